#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

class QMediaPlayer;

/**
 * Plays a recorded take in a card over the key window: its title and a close button, a video or
 * a voice take's played and whole time, a thin bar of how far it has played, and play/pause. A
 * take the player cannot open says so. Tapping beside the card or Escape closes it too. One
 * popup at a time.
 */
class RecordingPreviewManager
{
public:
    static RecordingPreviewManager &shared();

    void videoPreviewWithURL(const QUrl &url);
    void voicePreviewWithURL(const QUrl &url);
    /** `knownSeconds`: the take's recorded length, shown until the player has read its own. */
    void preview(const QUrl &url, bool video, int knownSeconds = 0);
    /** The popup that is up, or nullptr. */
    QWidget *popup() const { return m_popup; }

private:
    RecordingPreviewManager() = default;

    QPointer<QWidget> m_popup;
};
