/*
 * Runs a VLDSimplePing engine as a repeating latency probe. startPinging() creates the engine,
 * whose delegate sends the first ping once an address is known. Each reply restarts a single-shot
 * timer that sends the next ping, and adds the round trip to a moving window. Averages and errors
 * reach the public delegate through report(), which queues them and drops them once a later stop
 * has advanced m_run.
 */
#include "VLDPinger.h"

#include "platform/VLDClock.h"
#include "platform/VLDPlatform.h"
#include "sdk/VLDLog.h"

#include <QDebug>
#include <QtEndian>

#include <numeric>

namespace {

quint16 sequenceNumberOf(const QByteArray &icmp)
{
    // Reads bytes 6-7 of an ICMP header, the big-endian sequence number.
    return qFromBigEndian<quint16>(icmp.constData() + 6);
}

} // namespace

VLDPinger::VLDPinger(const QString &domainOrIp, QObject *parent)
    : QObject(parent)
    , m_domainOrIp(domainOrIp)
{
    // Single-shot, so each reply schedules exactly one next request.
    m_nextPing.setSingleShot(true);
    connect(&m_nextPing, &QTimer::timeout, this, &VLDPinger::sendPing);
}

VLDPinger::~VLDPinger()
{
    stopPinging();
}

void VLDPinger::startPinging()
{
    if (m_pingingDesired || m_simplePing)
        return;
    m_pingingDesired = true;
    m_simplePing = VLDSimplePing::simplePingWithHostName(m_domainOrIp, this);
    m_simplePing->setDelegate(engineDelegate());
    m_simplePing->start();
}

void VLDPinger::stopPinging()
{
    m_pingingDesired = false;
    // Advancing the run makes every report() still queued from before this stop do nothing.
    ++m_run;
    m_nextPing.stop();
    if (!m_simplePing)
        return;
    // The delegate is cleared first, so a callback from an engine that is being stopped cannot
    // reach this probe.
    m_simplePing->setDelegate({});
    m_simplePing->stop();
    // The engine may be reporting to us right now; it goes once its call has returned.
    m_simplePing->deleteLater();
    m_simplePing = nullptr;
}

VLDSimplePingDelegate VLDPinger::engineDelegate()
{
    VLDSimplePingDelegate delegate;
    // The first request goes out only if the probe is still wanted when the address arrives.
    delegate.didStartWithAddress = [this](VLDSimplePing &, const QHostAddress &) {
        if (m_pingingDesired)
            sendPing();
    };
    delegate.didSendPacket = [this](VLDSimplePing &, const QByteArray &packet) { pingSent(packet); };
    delegate.didReceivePingResponsePacket = [this](VLDSimplePing &, const QByteArray &packet) { responseReceived(packet); };
    delegate.didFailWithError = [this](VLDSimplePing &, const VLDPingError &error) { failed(error); };
    delegate.didFailToSendPacket = [this](VLDSimplePing &, const QByteArray &, const VLDPingError &error) { failed(error); };
    return delegate;
}

void VLDPinger::sendPing()
{
    if (m_simplePing)
        m_simplePing->sendPingWithData();
}

void VLDPinger::pingSent(const QByteArray &packet)
{
    // The wall-clock start is kept for callers; the round trip itself uses m_sinceSend.
    m_pingStartTime = VLDPlatform::clock().now();
    // Round trips are timed on the monotonic clock: the SDK's clock counts whole milliseconds
    // and may be set, while a reply over a short path takes microseconds.
    m_sinceSend.start();
    qCDebug(lcNetwork).noquote() << QStringLiteral("#%1 sent").arg(sequenceNumberOf(packet));
}

void VLDPinger::responseReceived(const QByteArray &packet)
{
    // Nanoseconds to seconds: 2,500,000 ns gives 0.0025 s.
    const double roundTrip = double(m_sinceSend.nsecsElapsed()) / 1e9;
    qCDebug(lcNetwork).noquote() << QStringLiteral("#%1 received").arg(sequenceNumberOf(VLDSimplePing::icmpInPacket(packet)));
    // The wait is in seconds and the timer in ms: 1.0 gives 1000.
    if (m_pingingDesired)
        m_nextPing.start(qRound64(m_pingWaitTime * 1000));
    recordRoundTrip(roundTrip);
}

void VLDPinger::recordRoundTrip(double seconds)
{
    // Trims to one below the window size before appending. Example: 8 of 8 drops one, then the new
    // time makes 8 again. With a size of 0 the list empties and the average covers only the new
    // value.
    while (!m_lastPingTimes.isEmpty() && m_lastPingTimes.size() >= qsizetype(m_averageNumberOfPings))
        m_lastPingTimes.removeFirst();
    m_lastPingTimes.append(seconds);
    const double average = std::accumulate(m_lastPingTimes.cbegin(), m_lastPingTimes.cend(), 0.0) / double(m_lastPingTimes.size());
    report([this, average] {
        if (auto updated = m_delegate.didUpdateWithAverageSeconds)
            updated(*this, average);
    });
}

void VLDPinger::failed(const VLDPingError &error)
{
    // Stopping before report() captures the new run, so this error still arrives; only a later
    // stop drops it.
    stopPinging();
    report([this, error] {
        if (auto encountered = m_delegate.didEncounterError)
            encountered(*this, error);
    });
}

void VLDPinger::report(std::function<void()> call)
{
    // The call is queued on this object's thread and runs only if no stop happened since it was
    // queued.
    QMetaObject::invokeMethod(this, [this, run = m_run, call = std::move(call)] {
        if (run == m_run)
            call();
    }, Qt::QueuedConnection);
}
