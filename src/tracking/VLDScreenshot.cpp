#include "VLDScreenshot.h"

#include "VLDMasking.h"

#include <QApplication>
#include <QBackingStore>
#include <QBuffer>
#include <QDialog>
#include <QFont>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QMutex>
#include <QPainter>
#include <QWidget>

#include <exiv2/exiv2.hpp>

#include <functional>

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

namespace {

/** The dialogs open over `window`: visible dialogs whose parent lives in it. */
QList<QWidget *> dialogsOver(QWidget *window)
{
    QList<QWidget *> dialogs;
    for (QWidget *candidate : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(candidate);
        if (dialog && dialog != window && dialog->isVisible() && dialog->parentWidget() && dialog->parentWidget()->window() == window)
            dialogs.append(dialog);
    }
    return dialogs;
}

/** Content that Qt composes at flush time, not into the window's pixels. */
bool hasComposedContent(QWidget *window)
{
    const QList<QWidget *> children = window->findChildren<QWidget *>();
    return std::any_of(children.begin(), children.end(), [](const QWidget *child) {
        return child->inherits("QOpenGLWidget") || child->inherits("QQuickWidget") || child->testAttribute(Qt::WA_NativeWindow);
    });
}

/** A copy of the pixels Qt painted for the window, or a null image where it keeps none to copy. */
QImage paintedPixels(QWidget *window)
{
    QBackingStore *store = window->backingStore();
    if (!store || hasComposedContent(window))
        return {};
    // Any paint that is due happens now (it would a moment later anyway), so the pixels are current.
    QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
    QPaintDevice *device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return {};
    const auto *pixels = static_cast<const QImage *>(device);
    const qreal ratio = window->devicePixelRatioF();
    const QSize wanted = (QSizeF(window->size()) * ratio).toSize();
    if (pixels->isNull() || pixels->size() != store->size() * ratio || pixels->width() < wanted.width() || pixels->height() < wanted.height())
        return {};
    QImage copy = pixels->copy(QRect(QPoint(0, 0), wanted));
    copy.setDevicePixelRatio(ratio);
    return copy;
}

QImage windowPixels(QWidget *window)
{
    QImage pixels = paintedPixels(window);
    // grab() renders at the window's device pixel ratio, so the picture has the screen's pixels.
    return pixels.isNull() ? window->grab().toImage() : pixels;
}

} // namespace

namespace {

/**
 * `window` and the dialogs over it, each drawn by `draw` and masked on the copy: nothing unmasked is
 * ever handed on. Empty when what one of them must mask cannot be placed: then no picture at all.
 */
WindowPicture maskedPicture(QWidget *window, const std::function<QImage(QWidget *)> &draw)
{
    WindowPicture picture;
    picture.window = masking::masked(draw(window), window);
    if (picture.window.isNull())
        return {};
    // A dialog presented over the window is part of what the user sees, though Qt gives it a
    // window of its own.
    for (QWidget *dialog : dialogsOver(window)) {
        QImage pixels = masking::masked(draw(dialog), dialog);
        if (pixels.isNull())
            return {};
        picture.dialogs.append({dialog->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)), pixels});
    }
    return picture;
}

} // namespace

WindowPicture takeWindowPicture(QWidget *window)
{
    if (!window)
        return {};
    return maskedPicture(window, windowPixels);
}

QImage compose(const WindowPicture &picture)
{
    if (picture.dialogs.isEmpty())
        return picture.window;
    QImage composed = picture.window;
    // The painter places each dialog at its size in points, whatever its pixel ratio.
    QPainter painter(&composed);
    for (const WindowPicture::Layer &dialog : picture.dialogs)
        painter.drawImage(dialog.offset, dialog.pixels);
    return composed;
}

QImage drawWindow(QWidget *window)
{
    return compose(takeWindowPicture(window));
}

QImage drawWindow(QWidget *window, qreal pixelRatio)
{
    if (!window || pixelRatio <= 0)
        return {};
    if (qFuzzyCompare(pixelRatio, window->devicePixelRatioF()))
        return drawWindow(window);
    return compose(maskedPicture(window, [pixelRatio](QWidget *shown) {
        QImage pixels((QSizeF(shown->size()) * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
        pixels.setDevicePixelRatio(pixelRatio);
        pixels.fill(Qt::transparent);
        shown->render(&pixels);
        return pixels;
    }));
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

namespace {

/** The APP1 segment carrying the EXIF user comment "UUID: <uuid>"; made once per installation id. */
QByteArray exifSegment(const QString &uuid)
{
    static QMutex mutex;
    static QString madeFor;
    static QByteArray made;
    QMutexLocker lock(&mutex);
    if (madeFor == uuid && !made.isEmpty())
        return made;
    muteExiv2();
    try {
        Exiv2::ExifData exif;
        exif["Exif.Photo.UserComment"] = "charset=Ascii UUID: " + uuid.toStdString();
        Exiv2::Blob tiff;
        Exiv2::ExifParser::encode(tiff, Exiv2::bigEndian, exif);
        static const QByteArray kExifHeader("Exif\0\0", 6);
        const qsizetype length = 2 + kExifHeader.size() + qsizetype(tiff.size());
        if (tiff.empty() || length > 0xFFFF)
            return {};
        QByteArray segment;
        segment.reserve(2 + length);
        segment.append(char(0xFF)).append(char(0xE1)).append(char(length >> 8)).append(char(length & 0xFF));
        segment.append(kExifHeader);
        segment.append(reinterpret_cast<const char *>(tiff.data()), qsizetype(tiff.size()));
        madeFor = uuid;
        made = segment;
        return made;
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace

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
        // Pixels painted on an opaque window are in this format already, so nothing is converted.
        if (!writer.write(image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32)))
            return {};
    }
    const QByteArray exif = exifSegment(uuid);
    if (exif.isEmpty() || jpeg.size() < 4 || uchar(jpeg[0]) != 0xFF || uchar(jpeg[1]) != 0xD8)
        return {};
    // The EXIF segment goes after the start of the image and the JFIF header, where readers look for it.
    qsizetype at = 2;
    if (uchar(jpeg[2]) == 0xFF && uchar(jpeg[3]) == 0xE0 && jpeg.size() >= 6)
        at = 4 + ((qsizetype(uchar(jpeg[4])) << 8) | uchar(jpeg[5]));
    if (at > jpeg.size())
        return {};
    jpeg.insert(at, exif);
    return jpeg;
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
