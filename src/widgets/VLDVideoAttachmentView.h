#pragma once

#include <QUrl>
#include <QWidget>

class QMediaPlayer;
class QSlider;
class QToolButton;

/**
 * The video attached to a question, section or asset, 200 points high. A link to the public
 * video-sharing service opens its embed page (with inline playback) in the system's browser,
 * as the SDK carries no web engine; any other link plays in place, with a large play control on
 * the picture and a bar below it: play/pause, a seek bar, the volume and a full-screen toggle,
 * each reached by Tab and worked with the arrow keys, Space or Return. Esc leaves full screen.
 * The player is made on the first tap on play, so showing a video starts nothing.
 */
class VLDVideoAttachmentView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 200;
    /** How far one arrow key press moves the seek bar, in seconds. */
    static constexpr int kSeekStepSeconds = 5;

    explicit VLDVideoAttachmentView(const QString &link, QWidget *parent = nullptr);

    /** The address that plays: the embed page for a video-service link, else the link with "?playsinline=1". */
    QUrl playableURL() const { return m_playable; }
    bool isEmbedded() const { return m_embedded; }

    /** The player once play was first asked for, else nullptr. The bar's controls are nullptr for an embedded video. */
    QMediaPlayer *player() const { return m_player; }
    /** The position in whole seconds; usable once the player knows the video's length. */
    QSlider *seekBar() const { return m_seek; }
    /** The volume in percent; it applies to the player whenever it is made. */
    QSlider *volumeBar() const { return m_volume; }
    QToolButton *fullScreenButton() const { return m_fullScreen; }

    /** Whether the picture and its controls fill the screen. */
    bool showsFullScreen() const;
    void setShowsFullScreen(bool fullScreen);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Stage;
    void togglePlayback();
    void makePlayer();
    void playbackChanged(bool playing);
    void layOutStage();

    QUrl m_playable;
    bool m_embedded;
    QMediaPlayer *m_player = nullptr;
    /** What goes full screen: the picture, the play control and the bar. */
    Stage *m_stage;
    QToolButton *m_play;
    QWidget *m_bar = nullptr;
    QToolButton *m_barPlay = nullptr;
    QSlider *m_seek = nullptr;
    QSlider *m_volume = nullptr;
    QToolButton *m_fullScreen = nullptr;
};
