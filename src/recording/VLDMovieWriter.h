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

    /** Frames waiting for the worker beyond which new frames are refused: real time keeps no backlog. */
    static constexpr int kMaxPendingFrames = 3;

    VLDMovieWriter(const QString &path, const Settings &settings, QObject *parent = nullptr);
    /** The frame slot (frame number at the frame rate) that a frame `msecs` into the movie falls in. */
    static qint64 frameSlot(qint64 msecs, int framesPerSecond);
    /** A movie that was not finished is cancelled (its partial file removed); waits for the worker. */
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
     * owner's thread (ok: status Completed and the file written). Only while Writing.
     */
    void finishWriting(std::function<void(bool ok)> completion);
    /** Stops writing and removes the partial file. Not once finishing has begun. */
    void cancelWriting();

signals:
    /** Encoding or writing stopped with an error; the status is Failed. */
    void failed(const QString &message);

private:
    /**
     * Runs `job` on the worker, in order with every job queued before it. Jobs may use the
     * writer: its destructor waits for them, and what they post back to it dies with it.
     */
    void onWorker(std::function<void()> job);
    /** On the worker: closes the movie and reports `error` to the owner's thread. */
    void failOnWorker(const QString &error);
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
    /** Used only on the worker thread. */
    std::unique_ptr<VLDMovieEncoder> m_encoder;
};
