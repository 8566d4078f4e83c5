#pragma once

#include "SurveyBaseTableViewCell.h"

#include <QImage>
#include <QScrollArea>
#include <QUrl>

#include <optional>

class QHBoxLayout;
class QPushButton;
class VLDActivityIndicator;
class VLDRoundedImageView;
struct VLDPickedMedia;

/**
 * The horizontally scrolling strip of pictures, 120 points high, in a dashed grey frame. Empty, it
 * shows a picture symbol and a tap on it asks for a picture as the upload button does.
 */
class UploadScrollView : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int kHeight = 120;
    explicit UploadScrollView(QWidget *parent = nullptr);

signals:
    void emptyTapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool isEmpty() const;
};

/**
 * One picked or stored picture or video in the strip, 116 points high with the picture's
 * proportions (a video shows its first picture under a play mark, and plays when clicked). It
 * has no backend record while it uploads (a cover with a spinner lies over it) and keeps the
 * reply of its upload in `parseObject`.
 */
class UploadedImageView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 116;

    /** A picture picked on this device. */
    explicit UploadedImageView(const VLDPickedMedia &picked, QWidget *parent = nullptr);
    /** A picture kept from an earlier visit, with its backend record. */
    UploadedImageView(const QImage &image, const Json &record, QWidget *parent = nullptr);
    /** A stored upload shown from its address; `size` is [width, height] when known. */
    UploadedImageView(const QString &url, const QSizeF &size, const Json &record, QWidget *parent = nullptr);

    QImage image() const;
    QString uploadId() const { return vld::json::string(parseObject, "objectId"); }
    bool hasRecord() const { return !uploadId().isEmpty(); }

    /** Covers the picture with a spinner; its close button does nothing meanwhile. */
    void showLoading();
    /** The upload went through: keeps its record and lifts the cover. */
    void attachRecord(const Json &record);
    /** The upload failed: the cover shows it, and closing the view is allowed again. */
    void showUploadFailed();

    QString mediaType = QStringLiteral("image");
    Json EXIFData;
    QString profileName;
    /** A video picked here: the local MPEG-4 file that is uploaded. */
    QString videoSourceURL;
    Json parseObject;
    bool isVideo() const { return mediaType == u"video"; }
    /** Where the video plays from: its local file, else the stored upload's address; empty for a picture. */
    QUrl videoURL() const;
    QPushButton *closeButton = nullptr;
    VLDActivityIndicator *loadingIndicator = nullptr;
    QWidget *loadingLayer = nullptr;

signals:
    void closeTapped(UploadedImageView *view);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build(double aspectRatio);

    QImage m_image;
    VLDRoundedImageView *m_remote = nullptr;
};

/**
 * An "imageUpload" question: pictures and videos picked from the computer go into the strip and
 * are uploaded at once; the answer is the backend ids of the uploaded ones in strip order. A
 * video larger than the upload limit is refused with an alert before anything is sent.
 */
class ImageUploadTableViewCell : public SurveyBaseTableViewCell
{
    Q_OBJECT
public:
    static constexpr int kItemSpacing = 24;
    /** The largest video that is uploaded: the reference backend's limit for one video, by default. */
    static inline qint64 videoMaxBytes = 45 * 1024 * 1024;

    using SurveyBaseTableViewCell::SurveyBaseTableViewCell;

    void setCell() override;
    /** Medium tap, then the picker. */
    void onTapAddButton();
    /** Appends `view` to the strip and uploads it when it has no backend record yet. */
    void addImageView(UploadedImageView *view);
    /** Reports the pictures and then the ids of the uploaded views, in strip order. */
    void updateFinalAnswers();
    QList<UploadedImageView *> imageViews() const;

    UploadScrollView *scrollArea = nullptr;
    QWidget *imageStack = nullptr; ///< the strip's row of pictures, 24 points apart
    QPushButton *addButton = nullptr;

private:
    void buildControls();
    void didPick(const std::optional<VLDPickedMedia> &picked);
    void upload(UploadedImageView *view);
    void remove(UploadedImageView *view);
    void restoreStoredAnswer();
    void showStoredUploads(const Json &reply);

    QHBoxLayout *m_strip = nullptr;
};
