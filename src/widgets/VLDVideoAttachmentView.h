#pragma once

#include <QUrl>
#include <QWidget>

class QMediaPlayer;
class QToolButton;

/**
 * The video attached to a question, section or asset, 200 points high. A link to the public
 * video-sharing service opens its embed page (with inline playback) in the system's browser,
 * as the SDK carries no web engine; any other link plays in place with a play/pause control.
 * The player is made on the first tap on play, so showing a video starts nothing.
 */
class VLDVideoAttachmentView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 200;

    explicit VLDVideoAttachmentView(const QString &link, QWidget *parent = nullptr);

    /** The address that plays: the embed page for a video-service link, else the link with "?playsinline=1". */
    QUrl playableURL() const { return m_playable; }
    bool isEmbedded() const { return m_embedded; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void togglePlayback();
    void makePlayer();

    QUrl m_playable;
    bool m_embedded;
    QMediaPlayer *m_player = nullptr;
    QToolButton *m_play;
};
