#pragma once

#include "SurveyBaseTableViewCell.h"

#include <QImage>
#include <QScrollArea>

#include <optional>

class QHBoxLayout;
class QPushButton;
class VLDActivityIndicator;
class VLDRoundedImageView;
struct VLDPickedMedia;

/** The horizontally scrolling strip of pictures, 120 points high, in a dashed grey frame. */
class UploadScrollView : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int kHeight = 120;
    explicit UploadScrollView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

/**
 * One picked or stored picture in the strip, 116 points high with the picture's proportions. It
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
    Json parseObject;
    QPushButton *closeButton = nullptr;
    VLDActivityIndicator *loadingIndicator = nullptr;
    QWidget *loadingLayer = nullptr;

signals:
    void closeTapped(UploadedImageView *view);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build(double aspectRatio);

    QImage m_image;
    VLDRoundedImageView *m_remote = nullptr;
};

/**
 * An "imageUpload" question: pictures picked from the computer go into the strip and are
 * uploaded at once; the answer is the backend ids of the uploaded ones in strip order.
 */
class ImageUploadTableViewCell : public SurveyBaseTableViewCell
{
    Q_OBJECT
public:
    static constexpr int kItemSpacing = 24;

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
