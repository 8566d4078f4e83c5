#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

/**
 * What drives a screen capture: it ticks once per frame and tells how long it has been running.
 * Frame times and the length limit are read from it, so a clock stepped by hand records a movie
 * with exact times.
 */
class VLDFrameClock : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    /** Starts ticking every `intervalMsecs`; the elapsed time starts again from 0. */
    virtual void start(int intervalMsecs) = 0;
    virtual void stop() = 0;
    /** Milliseconds since start(), from a clock that never goes back. */
    virtual qint64 elapsedMsecs() const = 0;

signals:
    void tick();
};

/** A precise timer on the main thread's event loop and the system's monotonic clock. */
class VLDTimerFrameClock final : public VLDFrameClock
{
    Q_OBJECT
public:
    explicit VLDTimerFrameClock(QObject *parent = nullptr);

    void start(int intervalMsecs) override;
    void stop() override;
    qint64 elapsedMsecs() const override;

private:
    QTimer m_timer;
    QElapsedTimer m_elapsed;
};
