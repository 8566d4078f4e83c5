#pragma once

#include <QImage>
#include <QUrl>
#include <QWidget>

class QNetworkAccessManager;
class QAbstractButton;
class VLDActivityIndicator;

/**
 * An image over the whole key window on black, fitted to the window with its aspect ratio
 * kept. It loads the image from its address (a spinner shows meanwhile) and closes with its
 * close button, a tap or Escape.
 */
class VLDFullScreenImageView : public QWidget
{
    Q_OBJECT
public:
    /** Shows the image at `url` over `window` and starts loading it. */
    VLDFullScreenImageView(QWidget *window, const QUrl &url);

    QImage image() const { return m_image; }
    bool isLoading() const;
    QAbstractButton *closeButton() const { return m_close; }
    void dismiss();

signals:
    /** The load ended; `image()` is null when it failed. */
    void loadFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void load(const QUrl &url);

    QNetworkAccessManager *m_network;
    VLDActivityIndicator *m_spinner;
    QAbstractButton *m_close;
    QImage m_image;
    bool m_failed = false;
    bool m_closing = false;
};
