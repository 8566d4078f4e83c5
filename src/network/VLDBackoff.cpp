/*
 * Computes retry waits: the ceiling doubles per failure up to maxDelayMs, and nextDelayMs
 * subtracts random jitter below a quarter.
 */
#include "VLDBackoff.h"

#include <QRandomGenerator>

qint64 VLDBackoff::ceilingMs(int failures)
{
    qint64 delay = firstDelayMs;
    for (int i = 1; i < failures && delay < maxDelayMs; ++i)
        delay *= 2;
    return qMin(delay, maxDelayMs);
}

qint64 VLDBackoff::nextDelayMs()
{
    ++m_failures;
    const qint64 ceiling = ceilingMs(m_failures);
    return ceiling - qint64(QRandomGenerator::global()->bounded(double(ceiling) / 4.0));
}
