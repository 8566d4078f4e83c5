#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

class QMediaPlayer;

/**
 * Plays a recorded take in a popup over the key window: a video in a player with rounded
 * corners, a voice take with its played and whole time; a thin bar shows how far it has played.
 * Tapping outside the card or Escape closes it. One popup at a time.
 */
class RecordingPreviewManager
{
public:
    static RecordingPreviewManager &shared();

    void videoPreviewWithURL(const QUrl &url);
    void voicePreviewWithURL(const QUrl &url);
    void preview(const QUrl &url, bool video);
    /** The popup that is up, or nullptr. */
    QWidget *popup() const { return m_popup; }

private:
    RecordingPreviewManager() = default;

    QPointer<QWidget> m_popup;
};
