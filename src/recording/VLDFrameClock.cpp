#include "VLDFrameClock.h"

VLDTimerFrameClock::VLDTimerFrameClock(QObject *parent)
    : VLDFrameClock(parent)
{
    // A coarse timer may stretch an interval by 5 %, which shows as uneven motion.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &VLDFrameClock::tick);
}

void VLDTimerFrameClock::start(int intervalMsecs)
{
    m_elapsed.start();
    m_timer.start(intervalMsecs);
}

void VLDTimerFrameClock::stop()
{
    m_timer.stop();
}

qint64 VLDTimerFrameClock::elapsedMsecs() const
{
    return m_elapsed.isValid() ? m_elapsed.elapsed() : 0;
}
