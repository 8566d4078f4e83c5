#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class VLDMovieEncoder;

/**
 * Writes pictures as the H.264 video track of an MPEG-4 file, without sound. Frames are handed
 * over on the thread that owns the writer (the main thread) and are scaled, converted and encoded
 * in order on a worker thread of the writer's own; what the worker has to report comes back as
 * queued calls on the owner's thread.
 */
class VLDMovieWriter : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        /** Size of the video track. Odd sides lose their last pixel: the encoder needs even ones. */
        QSize size;
        int framesPerSecond = 15;
        /** Bits per second, on average and at most (over a one-second buffer). */
        int averageBitRate = 1'280'000;
    };

    enum class Status { Unknown, Writing, Completed, Failed, Cancelled };
    /** The stages at which writing can fail. */
    enum class Stage { Open, Header, Frame, Finish };

    /** Frames waiting for the worker beyond which new frames are refused: real time keeps no backlog. */
    static constexpr int kMaxPendingFrames = 3;

    VLDMovieWriter(const QString &path, const Settings &settings, QObject *parent = nullptr);
    /** The frame slot (frame number at the frame rate) that a frame `msecs` into the movie falls in. */
    static qint64 frameSlot(qint64 msecs, int framesPerSecond);
    /**
     * Waits for the worker. A movie that was not handed over through finishWriting's completion
     * (cancelled, failed, or still finishing) leaves no file behind.
     */
    ~VLDMovieWriter() override;

    QString path() const { return m_path; }
    /** The track's size: the requested size rounded down to even sides. */
    QSize videoSize() const { return m_videoSize; }
    Status status() const { return m_status; }
    /** Why the writer failed, for the diagnostic log. */
    QString errorString() const { return m_error; }
    /** Frames handed to the worker so far. */
    int appendedFrameCount() const { return m_appendedFrames; }

    /**
     * Opens the file and the encoder on the worker. The status is Writing from here on until a
     * failure comes back (`failed`). False, with nothing started, for an empty size or a second call.
     */
    bool startWriting();
    /** Whether a frame handed over now would be encoded without waiting behind a backlog. */
    bool isReadyForMoreMediaData() const;
    /**
     * Queues `frame`, shown from `msecs` after the start of the movie. Times must rise; a frame
     * that falls into the same frame slot as the previous one is dropped. The picture may have
     * any size and pixel ratio: it is fitted into the track with its aspect kept (black bars
     * when the aspect differs). False when the frame was not queued.
     */
    bool appendFrame(const QImage &frame, qint64 msecs);
    /**
     * Flushes the encoder and closes the file; `completion(ok)` follows as a queued call on the
     * owner's thread (ok: status Completed and the file written; otherwise no file is left and
     * errorString() says why). Only while Writing: false, and no completion, otherwise.
     */
    bool finishWriting(std::function<void(bool ok)> completion);
    /** Stops writing and removes the partial file. Not once finishing has begun. */
    void cancelWriting();

    /**
     * Makes `stage` fail as a full disk would (for Frame: the frame with index `frame`, counted
     * from 0), so that the way out of each stage can be exercised. Before startWriting only.
     */
    void injectFault(Stage stage, int frame = 0);

signals:
    /**
     * Writing stopped with an error before finishWriting was called; the status is Failed and
     * the partial file is gone. Emitted at most once. A failure once finishing has begun is
     * reported through finishWriting's completion instead, so every failure is reported once.
     * The writer may be deleted by a receiver (deleteLater is kinder to the worker's wait).
     */
    void failed(const QString &message);

private:
    /**
     * Runs `job` on the worker, in order with every job queued before it. Jobs may use the
     * writer: its destructor waits for them, and what they post back to it dies with it.
     */
    void onWorker(std::function<void()> job);
    /** On the worker: closes the movie and reports `error` to the owner's thread. */
    void failOnWorker(const QString &error);
    /** On the owner's thread: the first failure sets the status and, before finishing, emits failed. */
    void reportFailure(const QString &message);

    QString m_path;
    QSize m_videoSize;
    Settings m_settings;
    Status m_status = Status::Unknown;
    /** finishWriting was called: no more frames, no cancelling. */
    bool m_finishing = false;
    QString m_error;
    qint64 m_lastSlot = -1;
    int m_appendedFrames = 0;
    std::atomic<int> m_pendingFrames {0};

    QThread m_thread;
    QObject *m_workerContext;
    /** Used only on the worker thread (set up before it starts). */
    std::unique_ptr<VLDMovieEncoder> m_encoder;
    /** A failure was already sent to the owner's thread; later ones are echoes of it. Worker only. */
    bool m_failureSent = false;
};
