/*
 * Loads a picture from a link or from encoded bytes and paints it clipped to a rounded rectangle.
 * setImageURL first looks in the shared survey cache; on a miss it shows the spinner and fetches
 * through one process-wide network manager, and the finished reply is passed to show(), which
 * decodes it and, for ".gif" links, also starts a movie. Only bytes that decoded are put in the
 * cache. The reported height for a width comes from the decoded picture's ratio, else from the
 * given size information, else from the fallback height.
 */
#include "VLDRoundedImageView.h"

#include "sdk/VLDSurveyCache.h"
#include "sdk/VLDSurveyUtilities.h"
#include "ui/NotificationManager.h"
#include "ui/VLDSurveyColor.h"

#include <QBuffer>
#include <QImageReader>
#include <QMouseEvent>
#include <QMovie>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>

namespace {

QNetworkAccessManager &network()
{
    // Created on first use and shared by every view; the shown code never deletes it.
    static QNetworkAccessManager *manager = new QNetworkAccessManager;
    return *manager;
}

QString cacheKey(const QString &url)
{
    // Cache keys use the link exactly as given, before the development-address rewrite applied to
    // the request.
    return QStringLiteral("image:") + url;
}

} // namespace

VLDRoundedImageView::VLDRoundedImageView(int cornerRadius, QWidget *parent)
    : QWidget(parent), m_spinner(new VLDActivityIndicator(this, 24)), m_cornerRadius(cornerRadius)
{
    m_spinner->setColor(VLDSurveyColor::base2GrayColor());
    m_spinner->hide();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
}

void VLDRoundedImageView::setImageURL(const QString &url, const QSizeF &sizeInfo)
{
    m_url = url;
    m_sizeInfo = sizeInfo;
    // Dropping the old picture and movie makes paint show the grey fill and makes aspectRatio fall
    // back to the new size information.
    m_image = {};
    delete m_movie;
    updateGeometry();
    const QVariant cached = VLDSurveyCache::sharedCache().cachedObjectForKey(cacheKey(url));
    if (cached.isValid()) {
        // A cache hit is decoded at once, without the spinner; loadFinished is not emitted on this
        // path.
        show(cached.toByteArray());
        return;
    }
    m_loading = true;
    m_spinner->show();
    m_spinner->startAnimating();
    QNetworkReply *reply = network().get(QNetworkRequest(QUrl(VLDSurveyUtilities::developmentAddress(url))));
    // The reply goes whether or not the view still wants it.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        // A reply for a link that has since been replaced is ignored, so the newer request keeps
        // control of the spinner and loading state.
        if (url != m_url)
            return;
        // A failed request becomes empty bytes, so show() yields a null picture and loadFinished
        // reports the failure through a null image().
        const QByteArray bytes = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
        m_loading = false;
        m_spinner->stopAnimating();
        m_spinner->hide();
        show(bytes);
        // Undecodable bytes are not cached, so the same link is fetched again next time.
        if (!m_image.isNull())
            VLDSurveyCache::sharedCache().setObjectToCache(bytes, cacheKey(url));
        emit loadFinished();
    });
}

void VLDRoundedImageView::setImageData(const QByteArray &bytes)
{
    // Clearing the link makes any pending reply ignored and keeps the ".gif" check from matching.
    m_url.clear();
    show(bytes);
}

void VLDRoundedImageView::show(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the image, so width and height match what is drawn.
    reader.setAutoTransform(true);
    m_image = reader.read();
    // Whether it animates goes by the link's suffix; the first decoded frame still sets the aspect
    // ratio.
    if (!m_image.isNull() && m_url.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive)) {
        auto *source = new QBuffer(this);
        source->setData(bytes);
        m_movie = new QMovie(source, QByteArray(), this);
        // The buffer becomes the movie's child so it is freed with the movie, which in turn
        // belongs to the view.
        source->setParent(m_movie);
        connect(m_movie, &QMovie::frameChanged, this, qOverload<>(&QWidget::update));
        m_movie->start();
    }
    updateGeometry();
    update();
}

void VLDRoundedImageView::setFallbackHeight(int height)
{
    m_fallbackHeight = height;
    updateGeometry();
}

QImage VLDRoundedImageView::image() const
{
    return m_movie ? m_movie->currentImage() : m_image;
}

double VLDRoundedImageView::aspectRatio() const
{
    // Example: a 400×300 picture gives 1.333, and heightForWidth(200) returns 150.
    if (!m_image.isNull() && m_image.height() > 0)
        return double(m_image.width()) / m_image.height();
    if (m_sizeInfo.width() > 0 && m_sizeInfo.height() > 0)
        return m_sizeInfo.width() / m_sizeInfo.height();
    return 0;
}

bool VLDRoundedImageView::hasHeightForWidth() const
{
    return true;
}

int VLDRoundedImageView::heightForWidth(int width) const
{
    const double ratio = aspectRatio();
    // With no ratio known, the fallback height (150 unless set) is used whatever the width.
    return ratio > 0 ? qRound(width / ratio) : m_fallbackHeight;
}

QSize VLDRoundedImageView::sizeHint() const
{
    return {200, heightForWidth(200)};
}

void VLDRoundedImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.setClipPath(clip);
    const QImage picture = image();
    if (picture.isNull()) {
        painter.fillRect(rect(), VLDSurveyColor::base5GrayColor());
        return;
    }
    // Filled, not fitted: a view whose height follows the picture shows all of it, a square
    // thumbnail shows its middle.
    const QSize fitted = picture.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    QRect target(QPoint(), fitted);
    target.moveCenter(rect().center());
    painter.drawImage(target, picture);
}

void VLDRoundedImageView::resizeEvent(QResizeEvent *)
{
    QRect spinnerArea(QPoint(), m_spinner->sizeHint());
    spinnerArea.moveCenter(rect().center());
    m_spinner->setGeometry(spinnerArea);
}

void VLDRoundedImageView::mousePressEvent(QMouseEvent *event)
{
    // Taking the press makes the release come here.
    event->accept();
}

void VLDRoundedImageView::mouseReleaseEvent(QMouseEvent *event)
{
    // A release after dragging off the view does not count as a tap.
    if (rect().contains(event->position().toPoint())) {
        event->accept();
        emit tapped();
    }
}
