#pragma once

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class QMovie;
class VLDActivityIndicator;

/**
 * A picture loaded from a link, drawn with rounded corners, filling the view with its aspect
 * ratio kept. A spinner
 * shows while it loads; loaded pictures are kept in the survey cache; a ".gif" picture plays.
 * Its height follows its width: by the picture's own proportions once loaded, before that by
 * the size information it was given, else it keeps its fallback height.
 */
class VLDRoundedImageView : public QWidget
{
    Q_OBJECT
public:
    explicit VLDRoundedImageView(int cornerRadius, QWidget *parent = nullptr);

    /** Starts loading `url`; `sizeInfo` is [width, height] when known. */
    void setImageURL(const QString &url, const QSizeF &sizeInfo = {});
    /** Shows a picture the caller already holds (encoded bytes in any format Qt reads). */
    void setImageData(const QByteArray &bytes);
    /** The height used while neither the picture nor its size is known. */
    void setFallbackHeight(int height);

    QString imageURL() const { return m_url; }
    QImage image() const;
    bool isLoading() const { return m_loading; }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void tapped();
    /** The load ended; `image()` is null when it failed. */
    void loadFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void show(const QByteArray &bytes);
    double aspectRatio() const; ///< width over height; 0 when unknown

    QString m_url;
    QSizeF m_sizeInfo;
    QImage m_image;
    QPointer<QMovie> m_movie;
    VLDActivityIndicator *m_spinner;
    int m_cornerRadius;
    int m_fallbackHeight = 150;
    bool m_loading = false;
};
