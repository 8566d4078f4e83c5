#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>

/**
 * The one source of "now" for the SDK, so that expirations, intervals and stamps can be tested,
 * and of waits measured in that time (retries, periodic sends).
 */
class VLDClock
{
public:
    virtual ~VLDClock() = default;
    /** The current time, in UTC. */
    virtual QDateTime now() const = 0;
    /** Runs `action` on the main thread once `delayMs` have passed on this clock, unless `context` is gone by then. */
    virtual void singleShot(qint64 delayMs, QObject *context, std::function<void()> action)
    {
        QTimer::singleShot(std::chrono::milliseconds(delayMs), context, std::move(action));
    }
};

/** The system's clock. */
class VLDSystemClock final : public VLDClock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};
