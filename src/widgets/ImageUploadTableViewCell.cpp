/*
 * Runs the strip of an upload question. The picker hands a chosen item to didPick, which wraps it
 * in an UploadedImageView; addImageView puts that view in the strip and upload sends it to the
 * backend. Each view stays covered by a spinner until the reply either attaches a record with an
 * objectId or marks the view failed, and only views with a record count toward the answer.
 * updateFinalAnswers rebuilds the answer from the strip after uploads, removals and restores. A
 * stored answer comes back from data->localImages when that holds pictures, else from backend
 * records fetched by the stored ids.
 */
#include "ImageUploadTableViewCell.h"

#include "RecordingPreviewManager.h"
#include "VLDImagePickerManager.h"
#include "VLDRoundedImageView.h"
#include "sdk/VLDSurveyUtilities.h"
#include "survey/VLDSurveyCalls.h"
#include "ui/NotificationManager.h"
#include "ui/VLDAlertController.h"
#include "ui/VLDCommonFeedbackManager.h"
#include "ui/VLDImages.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDStackView.h"
#include "ui/VLDStyle.h"
#include "ui/VLDSurveyColor.h"
#include "ui/VLDText.h"

#include <QBuffer>
#include <QFile>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVariantMap>

namespace {
constexpr int kCornerRadius = 3;
constexpr int kCloseSide = 24;
constexpr int kCloseInset = 4;
constexpr int kStripToButton = 40;
constexpr int kGuideToStrip = 24;
constexpr int kButtonHeight = 48;
constexpr int kJpegQuality = 30;
constexpr double kCoverOpacity = 0.6;
constexpr int kSpinnerDiameter = 37;
constexpr int kEmptySymbolSide = 40;
constexpr double kVideoAspect = 16.0 / 9.0;

/** The picture as the upload sends it: JPEG at quality 0.3. */
QByteArray jpegBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kJpegQuality);
    writer.write(image.convertToFormat(QImage::Format_RGB32));
    return bytes;
}

/** What a stored video shows in the strip: a dark frame with a play mark. */
QImage videoPlaceholder()
{
    // At the item height of 116 the frame is int(116 × 16 / 9) = 206 wide, whatever the stored
    // video's real size.
    QImage image(QSize(int(UploadedImageView::kHeight * kVideoAspect), UploadedImageView::kHeight), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x2C, 0x2C, 0x2E));
    QPainter painter(&image);
    const QPixmap play = VLDImages::pixmap(QStringLiteral("play.fill"), QSize(36, 36), Qt::white);
    painter.drawPixmap((image.width() - play.width()) / 2, (image.height() - play.height()) / 2, play);
    return image;
}

// Anything other than a JSON array of at least two numbers gives a default QSizeF, whose negative
// height makes the view start square.
QSizeF sizeFrom(const Json &size)
{
    if (!size.is_array() || size.size() < 2)
        return {};
    return {vld::json::toNumber(size[0]), vld::json::toNumber(size[1])};
}

} // namespace

UploadScrollView::UploadScrollView(QWidget *parent)
    : QScrollArea(parent)
{
    setFixedHeight(kHeight);
    setFrameShape(QFrame::NoFrame);
    vld::ui::style::useThinScrollBars(this);
    setWidgetResizable(true);
    // Not a stop of its own for Tab: it scrolls to the picture whose button takes the focus.
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
}

void UploadScrollView::paintEvent(QPaintEvent *event)
{
    QScrollArea::paintEvent(event);
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(VLDSurveyColor::base2GrayColor(), 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    // The half-point inset centres the 1-point dashed line on pixels, so it stays sharp and inside
    // the viewport.
    painter.drawRoundedRect(QRectF(viewport()->rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    if (isEmpty()) {
        const QPixmap symbol = VLDImages::pixmap(QStringLiteral("photo.fill"), QSize(kEmptySymbolSide, kEmptySymbolSide),
                                                 VLDSurveyColor::base3GrayColor(), devicePixelRatioF());
        const QSize shown = symbol.deviceIndependentSize().toSize();
        painter.drawPixmap((viewport()->width() - shown.width()) / 2, (viewport()->height() - shown.height()) / 2, symbol);
    }
}

void UploadScrollView::mouseReleaseEvent(QMouseEvent *event)
{
    if (isEmpty() && event->button() == Qt::LeftButton)
        emit emptyTapped();
    QScrollArea::mouseReleaseEvent(event);
}

bool UploadScrollView::isEmpty() const
{
    // Counts only UploadedImageView children of the inner widget, which is where the strip layout
    // reparents them. Having no inner widget at all also counts as empty.
    return !widget() || widget()->findChildren<UploadedImageView *>(Qt::FindDirectChildrenOnly).isEmpty();
}

UploadedImageView::UploadedImageView(const VLDPickedMedia &picked, QWidget *parent)
    : QWidget(parent),
      mediaType(picked.mediaType),
      EXIFData(picked.EXIFData),
      profileName(picked.profileName),
      videoSourceURL(picked.videoSourceURL),
      m_image(picked.image)
{
    // A zero-height image falls back to a square.
    build(m_image.height() > 0 ? double(m_image.width()) / m_image.height() : 1);
}

UploadedImageView::UploadedImageView(const QImage &image, const Json &record, QWidget *parent)
    : QWidget(parent),
      mediaType(vld::json::string(record, "mediaType") == u"video" ? QStringLiteral("video") : QStringLiteral("image")),
      parseObject(record),
      m_image(image)
{
    build(m_image.height() > 0 ? double(m_image.width()) / m_image.height() : 1);
}

UploadedImageView::UploadedImageView(const QString &url, const QSizeF &size, const Json &record, QWidget *parent)
    : QWidget(parent),
      parseObject(record),
      m_remote(new VLDRoundedImageView(kCornerRadius, this))
{
    m_remote->setFallbackHeight(kHeight);
    m_remote->setImageURL(url, size);
    // Example: a stored size of [4000, 3000] gives aspect 1.333 and a width of int(116 × 1.333) =
    // 154. An unknown size starts the view as a 116 × 116 square.
    build(size.height() > 0 ? size.width() / size.height() : 1);
    // Once the picture arrives, the width is recomputed from its real proportions, since the
    // stored size may be absent.
    connect(m_remote, &VLDRoundedImageView::loadFinished, this, [this] {
        const QImage loaded = m_remote->image();
        if (!loaded.isNull() && loaded.height() > 0)
            setFixedWidth(qMax(1, int(kHeight * double(loaded.width()) / loaded.height())));
    });
}

void UploadedImageView::build(double aspectRatio)
{
    setFixedSize(qMax(1, int(kHeight * aspectRatio)), kHeight);
    closeButton = new QPushButton(this);
    closeButton->setFixedSize(kCloseSide, kCloseSide);
    closeButton->setIcon(VLDImages::named(QStringLiteral("ic_menu_close_white")));
    closeButton->setIconSize(QSize(kCloseSide - 8, kCloseSide - 8));
    closeButton->setCursor(Qt::PointingHandCursor);
    closeButton->setAccessibleName(vld::ui::text("text_delete"));
    closeButton->setToolTip(closeButton->accessibleName());
    closeButton->setStyleSheet(QStringLiteral("QPushButton { background: rgba(0, 0, 0, 51); border: none; border-radius: %1px; }").arg(kCloseSide / 2));
    // The close button is created after any remote image view, so it is stacked over it, 4 points
    // in from the top-left corner.
    closeButton->move(kCloseInset, kCloseInset);
    connect(closeButton, &QPushButton::clicked, this, [this] { emit closeTapped(this); });
}

QUrl UploadedImageView::videoURL() const
{
    if (!isVideo())
        return {};
    // A picked video plays from its local file first, and a stored one from the url in the
    // record's video object.
    if (!videoSourceURL.isEmpty())
        return QUrl::fromLocalFile(videoSourceURL);
    const QString stored = vld::json::string(vld::json::member(parseObject, "video"), "url");
    return stored.isEmpty() ? QUrl() : QUrl(stored);
}

void UploadedImageView::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    const QUrl video = videoURL();
    // Plays only for a release inside the view and only while no cover is on it, so an uploading
    // or failed video does not open.
    if (!video.isEmpty() && rect().contains(event->position().toPoint()) && !loadingLayer)
        RecordingPreviewManager::shared().videoPreviewWithURL(video);
}

QImage UploadedImageView::image() const
{
    return m_remote ? m_remote->image() : m_image;
}

void UploadedImageView::showLoading()
{
    // The cover and spinner are made once and reused, so a repeated call only re-tints and
    // re-shows them.
    if (!loadingLayer) {
        loadingLayer = new QWidget(this);
        loadingLayer->setAutoFillBackground(true);
        loadingIndicator = new VLDActivityIndicator(loadingLayer, kSpinnerDiameter);
        loadingIndicator->setColor(VLDSurveyColor::base2GrayColor());
    }
    QColor cover = Qt::white;
    cover.setAlphaF(kCoverOpacity);
    QPalette palette = loadingLayer->palette();
    palette.setColor(QPalette::Window, cover);
    loadingLayer->setPalette(palette);
    loadingLayer->setGeometry(rect());
    loadingIndicator->show();
    loadingIndicator->startAnimating();
    // Centred: on a 154 × 116 item the 37-point spinner sits at (58, 39).
    loadingIndicator->move((width() - kSpinnerDiameter) / 2, (height() - kSpinnerDiameter) / 2);
    loadingLayer->show();
    loadingLayer->raise();
    // Under the cover the view takes no touches: its close button waits for the upload.
    closeButton->setEnabled(false);
}

void UploadedImageView::attachRecord(const Json &record)
{
    // From now on the record's objectId makes hasRecord true and counts the view in the answer.
    parseObject = record;
    if (loadingLayer) {
        // The pointers are cleared at once, so clicks, resizes and later calls treat the view as
        // uncovered before the layer is actually deleted.
        loadingLayer->deleteLater();
        loadingLayer = nullptr;
        loadingIndicator = nullptr;
    }
    closeButton->setEnabled(true);
}

void UploadedImageView::showUploadFailed()
{
    if (loadingIndicator)
        loadingIndicator->hide();
    // The cover stays, re-tinted red at 35 %, so the failure remains visible; only the spinner
    // goes.
    if (loadingLayer) {
        QColor cover = VLDSurveyColor::baseRedColor();
        cover.setAlphaF(0.35);
        QPalette palette = loadingLayer->palette();
        palette.setColor(QPalette::Window, cover);
        loadingLayer->setPalette(palette);
    }
    closeButton->setEnabled(true);
    closeButton->raise();
}

void UploadedImageView::paintEvent(QPaintEvent *)
{
    // A remote view is painted by its child image view, and a null image has nothing to draw.
    if (m_remote || m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.setClipPath(clip);
    // The image is stretched into a rect that build already sized to the picture's proportions,
    // and clipped to the rounded corners.
    painter.drawImage(QRectF(rect()), m_image);
    if (isVideo() && !videoSourceURL.isEmpty()) {
        // A picked video: its first picture under a play mark.
        const QPixmap play = VLDImages::pixmap(QStringLiteral("play.fill"), QSize(32, 32), Qt::white, devicePixelRatioF());
        painter.fillRect(rect(), QColor(0, 0, 0, 60));
        painter.drawPixmap((width() - play.width() / play.devicePixelRatio()) / 2, (height() - play.height() / play.devicePixelRatio()) / 2, play);
    }
}

void UploadedImageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the remote picture and the cover filling the view when a finished load changes its
    // width.
    if (m_remote)
        m_remote->setGeometry(rect());
    if (loadingLayer)
        loadingLayer->setGeometry(rect());
    closeButton->raise();
}

void ImageUploadTableViewCell::setCell()
{
    setQuestionHeader();
    if (!data)
        return;
    if (guideLabel)
        contentStackView->setCustomSpacing(kGuideToStrip, guideLabel);
    // Controls are built once per cell; later calls reuse the same strip and button.
    if (!scrollArea)
        buildControls();
    currentAnswers = hasStoredAnswer() ? data->answer : Json::array();
    if (hasStoredAnswer())
        restoreStoredAnswer();
}

void ImageUploadTableViewCell::buildControls()
{
    VLDStackView *area = controlsArea(0);
    scrollArea = new UploadScrollView;
    imageStack = new QWidget;
    m_strip = new QHBoxLayout(imageStack);
    m_strip->setContentsMargins(2, 2, 2, 2);
    m_strip->setSpacing(kItemSpacing);
    // The trailing stretch keeps items packed to the left, and addImageView always inserts in
    // front of it.
    m_strip->addStretch(1);
    scrollArea->setWidget(imageStack);
    connect(scrollArea, &UploadScrollView::emptyTapped, this, &ImageUploadTableViewCell::onTapAddButton);
    area->addArrangedSubview(scrollArea);
    area->setCustomSpacing(kStripToButton, scrollArea);

    addButton = new QPushButton(VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("text_upload")));
    addButton->setIcon(VLDImages::named(QStringLiteral("square.and.arrow.up.on.square"), Qt::white));
    addButton->setFixedHeight(kButtonHeight);
    vld::ui::style::makePrimaryButton(addButton);
    connect(addButton, &QPushButton::clicked, this, &ImageUploadTableViewCell::onTapAddButton);
    area->addArrangedSubview(addButton);
}

QList<UploadedImageView *> ImageUploadTableViewCell::imageViews() const
{
    QList<UploadedImageView *> views;
    // The trailing stretch's item has no widget, and qobject_cast of null gives null, so it is
    // skipped.
    for (int index = 0; index < m_strip->count(); ++index) {
        if (auto *view = qobject_cast<UploadedImageView *>(m_strip->itemAt(index)->widget()))
            views.append(view);
    }
    return views;
}

void ImageUploadTableViewCell::onTapAddButton()
{
    VLDCommonFeedbackManager::shared().mediumImpackFeedback();
    // The picker may answer after the cell is gone; the QPointer then skips didPick while the
    // spinner is still hidden.
    const QPointer<ImageUploadTableViewCell> self(this);
    VLDImagePickerManager::showImagePickerViewWithDismissBlock([] { NotificationManager::showLoadingSpinner(); },
                                                               [self](const std::optional<VLDPickedMedia> &picked) {
                                                                   NotificationManager::hideLoadingSpinner();
                                                                   if (self)
                                                                       self->didPick(picked);
                                                               });
}

void ImageUploadTableViewCell::didPick(const std::optional<VLDPickedMedia> &picked)
{
    if (!picked)
        return;
    // Example: a 50 MB video is over the 45 MB default. Its local file is removed, and the alert
    // shows 45 × 1024 × 1024 / (1024 × 1024) = 45.
    if (picked->mediaType == u"video" && picked->videoBytes > videoMaxBytes) {
        QFile::remove(picked->videoSourceURL);
        auto *alert = new VLDAlertController(QString(), VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("msg_video_too_large"))
                                                            .arg(videoMaxBytes / (1024 * 1024)));
        alert->addAction(VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("text_ok")), VLDAlertController::ActionStyle::Cancel);
        alert->present();
        return;
    }
    addImageView(new UploadedImageView(*picked));
}

void ImageUploadTableViewCell::addImageView(UploadedImageView *view)
{
    connect(view, &UploadedImageView::closeTapped, this, &ImageUploadTableViewCell::remove);
    // count() - 1 is the stretch's position, so new items follow the earlier ones.
    m_strip->insertWidget(m_strip->count() - 1, view);
    // Views rebuilt from stored records already carry an objectId and are not sent again.
    if (!view->hasRecord())
        upload(view);
}

void ImageUploadTableViewCell::upload(UploadedImageView *view)
{
    // The cover goes on before the media is read, so an unreadable video file still ends in the
    // failed state.
    view->showLoading();
    VLDImageUpload upload;
    if (view->isVideo()) {
        QFile video(view->videoSourceURL);
        if (!video.open(QIODevice::ReadOnly)) {
            view->showUploadFailed();
            return;
        }
        upload.media = video.readAll();
    } else {
        upload.media = jpegBytes(view->image());
    }
    upload.questionId = vld::json::string(data->question, "objectId");
    // The 1-based strip position: the third item is sent as 3.
    upload.sequence = int(imageViews().indexOf(view)) + 1;
    // In device-independent pixels: a 2000 × 1500 image at pixel ratio 2 is sent as [1000, 750].
    upload.size = Json::array({view->image().width() / view->image().devicePixelRatio(),
                               view->image().height() / view->image().devicePixelRatio()});
    upload.exifData = view->EXIFData;
    upload.mediaType = view->mediaType;
    upload.profileName = view->profileName;
    // The upload outlives the row: it lands on the view only while both are still there.
    const QPointer<ImageUploadTableViewCell> self(this);
    const QPointer<UploadedImageView> target(view);
    const bool sent = VLDSurveyCalls::makeUserUploadImage(
        upload,
        [self, target](const Json &record) {
            VLDSurveyUtilities::bringToMainThreadWithBlock([self, target, record] {
                if (!target)
                    return;
                // A reply without an objectId counts as a failure and leaves the view out of the
                // answer.
                if (vld::json::string(record, "objectId").isEmpty()) {
                    target->showUploadFailed();
                    return;
                }
                target->attachRecord(record);
                // The view and the cell are checked separately, and the answer is rebuilt only
                // while the cell exists.
                if (self)
                    self->updateFinalAnswers();
            });
        },
        [target](const Json &) {
            VLDSurveyUtilities::bringToMainThreadWithBlock([target] {
                if (target)
                    target->showUploadFailed();
            });
        });
    // A call that could not start fails the view at once rather than leaving the spinner running.
    if (!sent)
        view->showUploadFailed();
}

void ImageUploadTableViewCell::remove(UploadedImageView *view)
{
    const QString uploadId = view->uploadId();
    // Taken out of the layout first, so imageViews no longer lists it even before deleteLater
    // runs.
    m_strip->removeWidget(view);
    view->deleteLater();
    if (uploadId.isEmpty())
        return; // never uploaded: nothing to delete, and it was never part of the answer
    const QPointer<ImageUploadTableViewCell> self(this);
    // The answer is recomputed once the backend confirms the deletion. With no failure handler,
    // nothing here recomputes it when deletion fails.
    const bool sent = VLDSurveyCalls::deleteUserUploadImage(
        uploadId,
        [self](const Json &) {
            VLDSurveyUtilities::bringToMainThreadWithBlock([self] {
                if (self)
                    self->updateFinalAnswers();
            });
        },
        nullptr);
    // Without a participant id no deletion can be asked for; the answer still follows the strip.
    if (!sent)
        updateFinalAnswers();
}

void ImageUploadTableViewCell::updateFinalAnswers()
{
    QVariantList pictures;
    Json ids = Json::array();
    // Views still uploading or failed have no record and are left out of both lists.
    for (const UploadedImageView *view : imageViews()) {
        if (!view->hasRecord())
            continue;
        // A one-entry map from upload id to image, the same shape restoreStoredAnswer reads back
        // from data->localImages.
        pictures.append(QVariantMap{{view->uploadId(), view->image()}});
        ids.push_back(vld::json::from(view->uploadId()));
    }
    const std::shared_ptr<SurveyAnswerDelegate> receiver = delegate.lock();
    // The delegate gets the pictures before the ids are reported.
    if (receiver && receiver->imageUploadAnswersWithImages)
        receiver->imageUploadAnswersWithImages(pictures, data);
    currentAnswers = ids;
    reportAnswer(currentAnswers);
}

void ImageUploadTableViewCell::restoreStoredAnswer()
{
    // Existing items are deleted outright so a re-shown cell does not show them twice; the stretch
    // stays.
    for (UploadedImageView *view : imageViews()) {
        m_strip->removeWidget(view);
        delete view;
    }
    // Locally kept pictures are shown at once, with records holding just their objectId, so
    // nothing is uploaded or fetched.
    if (!data->localImages.isEmpty()) {
        for (const QVariant &entry : std::as_const(data->localImages)) {
            const QVariantMap picture = entry.toMap();
            for (auto it = picture.cbegin(); it != picture.cend(); ++it)
                addImageView(new UploadedImageView(it.value().value<QImage>(), Json{{"objectId", vld::json::from(it.key())}}));
        }
        return;
    }
    const QPointer<ImageUploadTableViewCell> self(this);
    // Otherwise the ids in data->answer are looked up on the backend and shown when the reply
    // reaches the main thread.
    VLDSurveyCalls::getUserImageUploads(
        data->answer,
        [self](const Json &reply) {
            VLDSurveyUtilities::bringToMainThreadWithBlock([self, reply] {
                if (self)
                    self->showStoredUploads(reply);
            });
        },
        nullptr);
}

void ImageUploadTableViewCell::showStoredUploads(const Json &reply)
{
    // Records without an objectId are skipped, so they drop out of the answer reported at the end.
    for (const Json &record : vld::json::array(reply, "response")) {
        const QString uploadId = vld::json::string(record, "objectId");
        if (uploadId.isEmpty())
            continue;
        if (vld::json::string(record, "mediaType") == u"video") {
            // A stored video shows a play mark, plays from its address when clicked, and stays part of the answer.
            addImageView(new UploadedImageView(videoPlaceholder(), Json{{"objectId", vld::json::from(uploadId)}, {"mediaType", "video"},
                                                                        {"video", vld::json::member(record, "video")}}));
            continue;
        }
        // A picture record gives its url and an optional [width, height], and the view loads it
        // from there.
        const Json &picture = vld::json::member(record, "image");
        addImageView(new UploadedImageView(vld::json::string(picture, "url"), sizeFrom(vld::json::member(picture, "size")),
                                           Json{{"objectId", vld::json::from(uploadId)}}));
    }
    // The answer is reported again from the restored items, so it now holds only ids the backend
    // returned.
    updateFinalAnswers();
}
