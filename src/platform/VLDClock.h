#pragma once

#include <QDateTime>

/** The one source of "now" for the SDK, so that expirations, intervals and stamps can be tested. */
class VLDClock
{
public:
    virtual ~VLDClock() = default;
    /** The current time, in UTC. */
    virtual QDateTime now() const = 0;
};

/** The system's clock. */
class VLDSystemClock final : public VLDClock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};
