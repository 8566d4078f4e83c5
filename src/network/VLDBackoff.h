#pragma once

#include <QtGlobal>

/**
 * Waits between the tries of a send that keeps failing: 5 s, 10 s, 20 s and so on, doubling up to
 * 15 minutes. Each wait loses up to a quarter of its length at random, so that devices that lost
 * their network together do not all come back at the same moment.
 */
class VLDBackoff
{
public:
    static constexpr qint64 firstDelayMs = 5'000;
    static constexpr qint64 maxDelayMs = 15 * 60'000;

    /** Counts one more failure and returns how long to wait before the next try. */
    qint64 nextDelayMs();
    /** After a success: the next failure waits the first delay again. */
    void reset() { m_failures = 0; }
    int failures() const { return m_failures; }

    /** The wait after `failures` failures in a row, before jitter. */
    static qint64 ceilingMs(int failures);

private:
    int m_failures = 0;
};
