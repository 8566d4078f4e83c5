#pragma once

#include "VLDScreenRecordingStatusView.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class VLDFrameClock;
class VLDMovieWriter;

/**
 * Records the application's own key window into a movie while the participant does a research
 * task. Frames are drawn from the window on the main thread at kFramesPerSecond and encoded on
 * the movie writer's worker; frames are dropped while a sensitive screen shows. A bubble on the
 * window says that the screen is being recorded; tapping it, or reaching the length limit
 * (counted from the first frame), stops the recording and hands over the file.
 */
class VLDScreenRecordManager : public QObject
{
    Q_OBJECT
public:
    /** Receives the finished movie, or an empty URL when no movie could be made. */
    using RecordingBlock = std::function<void(const QUrl &file)>;

    /** Smooth enough for scrolling, and a whole number of milliseconds apart. */
    static constexpr int kFramesPerSecond = 20;
    static constexpr int kAverageBitRate = 1'280'000;
    /** The movie's name inside the SDK's temporary folder; MPEG-4 whatever the name ends in. */
    static constexpr char kFileName[] = "screen_video.mov";

    static VLDScreenRecordManager &shared();

    /**
     * Starts recording the key window for at most `maxLength` seconds from the first frame.
     * `completion` (always called later, on the main thread, and once) receives the movie, or
     * an empty URL when it cannot be made: no window, a writer that fails, a limit below one
     * second, or a recording already under way (which goes on undisturbed). The movie is
     * removed once the completion returns, unless the receiver holds it (VLDLocalTempFiles::retain)
     * and then removes it itself when it is sent.
     */
    void startScreenRecordingWithMaxLengh(int maxLength, RecordingBlock completion);
    /** Stops and finishes the movie. Does nothing when no recording runs. */
    void onStopRecording();
    /** Puts the status bubble on the key window, once. */
    void addRecordingStatusView();
    /** Removes any previous movie and prepares the writer for the key window. */
    bool setupAssetWriter();
    /** Where the movie is written. */
    static QUrl fileURL();

    /** From the start until the completion has been handed the result. */
    bool isRecording() const { return m_state != State::Idle; }
    /** The writer of the current recording, or nullptr. */
    const VLDMovieWriter *writer() const { return m_writer.get(); }
    VLDScreenRecordingStatusView *recordingStatusView() const { return m_recordingStatusView; }
    int maxLength() const { return m_maxLength; }

    /**
     * Takes the next frame: the clock's tick. Before the first frame nothing is shown; the
     * first one shows the bubble and starts the length limit.
     */
    void captureFrame();
    /** Drives captures from `clock` instead of the built-in timer; nullptr restores the timer. Not while recording. */
    void setFrameClock(VLDFrameClock *clock);

private:
    enum class State { Idle, Starting, Recording, Finishing };

    VLDScreenRecordManager();
    ~VLDScreenRecordManager() override;
    VLDFrameClock &frameClock() const;
    /** At quit: the recording ends without a movie and without calling its completion. */
    void abandonRecording();
    void removeRecordingStatusView();
    /** Returns to idle and hands `file` (empty: none) to the completion, as a queued call. */
    void complete(const QUrl &file);
    static void deliverLater(RecordingBlock completion, const QUrl &file);

    State m_state = State::Idle;
    std::unique_ptr<VLDMovieWriter> m_writer;
    /** Clock time of the first frame. */
    qint64 m_sessionStartTime = 0;
    QPointer<VLDScreenRecordingStatusView> m_recordingStatusView;
    int m_maxLength = 0;
    RecordingBlock m_recordingBlock;
    /** The movie's file is held against clearing of the SDK's folder. */
    bool m_holdingFile = false;
    VLDFrameClock *m_defaultClock;
    QPointer<VLDFrameClock> m_installedClock;
};
