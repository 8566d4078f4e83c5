#include "VLDScreenshot.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QFont>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QPainter>
#include <QWidget>

#include <exiv2/exiv2.hpp>

namespace vld::screenshot {

namespace {

/** The mobile platform's system grey. */
const QColor kSystemGrey(0x8E, 0x8E, 0x93);
const QString kSensitiveText = QStringLiteral("SENSITIVE VIEW");

void muteExiv2()
{
    static const bool muted = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        return true;
    }();
    Q_UNUSED(muted);
}

} // namespace

QImage drawWindow(QWidget *window)
{
    return window ? drawWindow(window, window->devicePixelRatioF()) : QImage();
}

QImage drawWindow(QWidget *window, qreal pixelRatio)
{
    if (!window || pixelRatio <= 0)
        return {};
    QImage picture;
    if (qFuzzyCompare(pixelRatio, window->devicePixelRatioF())) {
        // grab() renders at the window's device pixel ratio, so the picture has the screen's pixels.
        picture = window->grab().toImage();
    } else {
        picture = QImage((QSizeF(window->size()) * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(pixelRatio);
        picture.fill(Qt::transparent);
        window->render(&picture);
    }
    // A dialog presented over the window is part of what the user sees, though Qt gives it a
    // window of its own. The painter draws each at its size in points, whatever its pixel ratio.
    QPainter painter(&picture);
    for (QWidget *candidate : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(candidate);
        if (!dialog || dialog == window || !dialog->isVisible() || !dialog->parentWidget()
            || dialog->parentWidget()->window() != window)
            continue;
        const QPoint offset = dialog->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0));
        painter.drawPixmap(offset, dialog->grab());
    }
    return picture;
}

QImage sensitivePlaceholder(const QSize &size, qreal devicePixelRatio)
{
    const QSize pixels = (QSizeF(size) * devicePixelRatio).toSize().expandedTo(QSize(1, 1));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(kSystemGrey);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::black);
    // The label is sized to fit the text; the text is as large as the screen comfortably allows.
    QFont font;
    font.setBold(true);
    font.setPointSizeF(17);
    const qreal available = size.width() * 0.8;
    const qreal natural = QFontMetricsF(font).horizontalAdvance(kSensitiveText);
    if (natural > 0 && natural > available)
        font.setPointSizeF(17 * available / natural);
    painter.setFont(font);
    painter.drawText(QRectF(QPointF(0, 0), QSizeF(size)), Qt::AlignCenter, kSensitiveText);
    return image;
}

QByteArray encodeJpeg(const QImage &image, const QString &uuid)
{
    if (image.isNull())
        return {};
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(kJpegQuality);
        if (!writer.write(image.convertToFormat(QImage::Format_RGB32)))
            return {};
    }
    muteExiv2();
    try {
        auto picture = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(jpeg.constData()), long(jpeg.size()));
        picture->readMetadata();
        Exiv2::ExifData exif = picture->exifData();
        exif["Exif.Photo.UserComment"] = "charset=Ascii UUID: " + uuid.toStdString();
        picture->setExifData(exif);
        picture->writeMetadata();
        Exiv2::BasicIo &io = picture->io();
        io.seek(0, Exiv2::BasicIo::beg);
        const Exiv2::DataBuf written = io.read(long(io.size()));
        return QByteArray(reinterpret_cast<const char *>(written.pData_), written.size_);
    } catch (const std::exception &) {
        return {};
    }
}

QString userComment(const QByteArray &jpeg)
{
    muteExiv2();
    try {
        auto picture = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(jpeg.constData()), long(jpeg.size()));
        picture->readMetadata();
        const Exiv2::ExifData &exif = picture->exifData();
        const auto found = exif.findKey(Exiv2::ExifKey("Exif.Photo.UserComment"));
        if (found == exif.end())
            return {};
        const auto *comment = dynamic_cast<const Exiv2::CommentValue *>(&found->value());
        return QString::fromStdString(comment ? comment->comment() : found->toString());
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace vld::screenshot
