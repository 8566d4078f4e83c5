/*
 * Shows a picture downloaded from a URL on a black layer that covers the given window, with a
 * spinner while it loads and a close button in a corner. The constructor sets everything up, shows
 * and fades in the layer, and starts the download last. The reply handler decodes the bytes into
 * m_image, or marks the load as failed, then stops the spinner and emits loadFinished. paintEvent
 * draws the fitted image or a broken-image icon. The close button, a click anywhere or Escape all
 * go through dismiss, which fades the view out and deletes it once.
 */
#include "VLDFullScreenImageView.h"

#include "NotificationManager.h"
#include "VLDAccessibleControl.h"
#include "VLDImages.h"
#include "VLDOverlay.h"
#include "VLDText.h"
#include "VLDViewExtension.h"

#include <QBuffer>
#include <QImageReader>
#include <QKeyEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QToolButton>

namespace {

constexpr int kFadeMsecs = 150;
constexpr int kCloseSide = 44;
constexpr int kCloseMargin = 12;
constexpr int kBrokenImageSide = 64;

} // namespace

VLDFullScreenImageView::VLDFullScreenImageView(QWidget *window, const QUrl &url)
    : QWidget(window), m_network(new QNetworkAccessManager(this)), m_spinner(new VLDActivityIndicator(this)),
      m_close(new QToolButton(this))
{
    // Clicks stop at this view and never reach the window beneath it.
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    vld::ui::makeAccessibleScreen(this, vld::ui::text("text_picture"));
    VLDViewExtension::fillParent(this);
    VLDViewExtension::centerInParent(m_spinner);
    m_spinner->startAnimating();

    auto *close = static_cast<QToolButton *>(m_close);
    close->setIcon(VLDImages::named(QStringLiteral("ic_menu_close_white")));
    close->setIconSize(QSize(22, 22));
    close->setAutoRaise(true);
    // A dark disc keeps the white cross visible on a light picture.
    close->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0, 0, 0, 110); border: none; border-radius: 22px; }"));
    close->setCursor(Qt::PointingHandCursor);
    close->setToolTip(vld::ui::text("text_close"));
    close->setAccessibleName(close->toolTip());
    close->setFixedSize(kCloseSide, kCloseSide);
    VLDViewExtension::pinToParent(close, {std::nullopt, kCloseMargin, kCloseMargin, std::nullopt});
    connect(close, &QToolButton::clicked, this, &VLDFullScreenImageView::dismiss);

    // The view is made keyboard-modal before it is shown and given focus, so Escape reaches
    // keyPressEvent.
    vld::ui::makeKeyboardModal(this);
    show();
    raise();
    setFocus();
    vld::ui::fadeIn(this, kFadeMsecs);
    // The request starts only after the spinner, the close button and the focus are in place.
    load(url);
}

bool VLDFullScreenImageView::isLoading() const
{
    // The spinner runs from construction until the reply finishes, whether or not the load
    // succeeds.
    return m_spinner->isAnimating();
}

void VLDFullScreenImageView::load(const QUrl &url)
{
    QNetworkReply *reply = m_network->get(QNetworkRequest(url));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // Deletion is deferred, so the reply can still be read below, and it is freed on both the
        // success and the error path.
        reply->deleteLater();
        if (reply->error() == QNetworkReply::NoError) {
            const QByteArray bytes = reply->readAll();
            QBuffer buffer;
            buffer.setData(bytes);
            QImageReader reader(&buffer);
            // Photos from cameras carry their rotation in their metadata.
            reader.setAutoTransform(true);
            m_image = reader.read();
        }
        // Both a network error and bytes that do not decode leave m_image null and count as a
        // failure.
        m_failed = m_image.isNull();
        m_spinner->stopAnimating();
        update();
        emit loadFinished();
    });
}

void VLDFullScreenImageView::dismiss()
{
    if (m_closing)
        return;
    m_closing = true;
    vld::ui::fadeOutAndDelete(this, kFadeMsecs);
}

void VLDFullScreenImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_image.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The image is scaled up or down to fit while keeping its proportions. For example,
        // 4000x3000 in an 800x1000 view becomes 800x600, centred with 200 px above and below.
        const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
        QRect target(QPoint(), fitted);
        target.moveCenter(rect().center());
        painter.drawImage(target, m_image);
    } else if (m_failed) {
        QRect target(0, 0, kBrokenImageSide, kBrokenImageSide);
        target.moveCenter(rect().center());
        // The icon is rendered at the screen's pixel ratio so it stays sharp on high-density
        // displays.
        painter.drawPixmap(target, VLDImages::pixmap(QStringLiteral("photo.fill"), target.size(), QColor(0x63, 0x63, 0x66),
                                                     devicePixelRatioF()));
    }
}

void VLDFullScreenImageView::resizeEvent(QResizeEvent *)
{
    // This keeps the close button above the other children after each resize.
    m_close->raise();
}

void VLDFullScreenImageView::mouseReleaseEvent(QMouseEvent *event)
{
    // A release anywhere except on the close button, which handles its own clicks, closes the
    // view.
    event->accept();
    dismiss();
}

void VLDFullScreenImageView::keyPressEvent(QKeyEvent *event)
{
    // Every other key goes to QWidget's handler.
    if (event->key() == Qt::Key_Escape)
        dismiss();
    else
        QWidget::keyPressEvent(event);
}
