#pragma once

#include "VLDExport.h"
#include "VLDSimplePing.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class VLDPinger;

/** What a VLDPinger reports; both members are optional and called on the main thread, queued. */
struct VLDPingerDelegate
{
    /** The mean round-trip time of the kept window, after each reply. */
    std::function<void(VLDPinger &pinger, double averageSeconds)> didUpdateWithAverageSeconds;
    /** The probe has stopped itself. */
    std::function<void(VLDPinger &pinger, const VLDPingError &error)> didEncounterError;
};

/**
 * A latency probe: sends one ICMP echo request at a time to `domainOrIp`, the next one
 * `pingWaitTime` seconds after each reply, and reports the moving average of the last
 * `averageNumberOfPings` round-trip times. Any failure stops it. Nothing in the SDK starts it.
 */
class VLD_EXPORT VLDPinger : public QObject
{
    Q_OBJECT
public:
    /** How many round trips the average covers unless set otherwise. */
    static constexpr unsigned kDefaultAverageNumberOfPings = 8;
    /** Seconds between a reply and the next request unless set otherwise. */
    static constexpr double kDefaultPingWaitTime = 1.0;

    /** A probe of `domainOrIp` (a host name or an address), not started. */
    explicit VLDPinger(const QString &domainOrIp, QObject *parent = nullptr);
    ~VLDPinger() override;

    /** Starts probing unless it is already wanted or an engine exists. */
    void startPinging();
    /** Stops probing and drops the engine; nothing further is reported, not even what was queued. */
    void stopPinging();

    /** The host name or address probed. */
    const QString &domainOrIp() const { return m_domainOrIp; }
    /** Probes `domainOrIp` from the next start on. */
    void setDomainOrIp(const QString &domainOrIp) { m_domainOrIp = domainOrIp; }
    /** What the probe reports to. */
    VLDPingerDelegate &delegate() { return m_delegate; }
    /** Reports to `delegate` from now on. */
    void setDelegate(VLDPingerDelegate delegate) { m_delegate = std::move(delegate); }
    /** How many of the last round trips the reported average covers. */
    unsigned averageNumberOfPings() const { return m_averageNumberOfPings; }
    /** Averages over the last `count` round trips. */
    void setAverageNumberOfPings(unsigned count) { m_averageNumberOfPings = count; }
    /** Seconds between a reply and the next request. */
    double pingWaitTime() const { return m_pingWaitTime; }
    /** Waits `seconds` between a reply and the next request. */
    void setPingWaitTime(double seconds) { m_pingWaitTime = seconds; }

    /** The round-trip times of the window in seconds, oldest first. */
    const QList<double> &lastPingTimes() const { return m_lastPingTimes; }
    /** Whether the probe was started and has not stopped since. */
    bool isPingingDesired() const { return m_pingingDesired; }
    /** When the last request went out, by the SDK's clock. */
    const QDateTime &pingStartTime() const { return m_pingStartTime; }
    /** The engine while probing, or nullptr. */
    VLDSimplePing *simplePing() const { return m_simplePing; }

    /** A value the caller keeps with the probe (a latency it worked out, say); the probe never touches it. */
    double averageLatency() const { return m_averageLatency; }
    /** Keeps `value` as averageLatency(). */
    void setAverageLatency(double value) { m_averageLatency = value; }
    /** A value the caller keeps with the probe; the probe never touches it. */
    double averagePingValue() const { return m_averagePingValue; }
    /** Keeps `value` as averagePingValue(). */
    void setAveragePingValue(double value) { m_averagePingValue = value; }
    /** A number the caller tells its probes apart by. */
    int tag() const { return m_tag; }
    /** Keeps `tag` as tag(). */
    void setTag(int tag) { m_tag = tag; }
    /** A name the caller tells its probes apart by. */
    const QString &name() const { return m_name; }
    /** Keeps `name` as name(). */
    void setName(const QString &name) { m_name = name; }

private:
    VLDSimplePingDelegate engineDelegate();
    void sendPing();
    void pingSent(const QByteArray &packet);
    void responseReceived(const QByteArray &packet);
    void recordRoundTrip(double seconds);
    void failed(const VLDPingError &error);
    /** Queues a delegate call; it is dropped when the probe stops before it runs. */
    void report(std::function<void()> call);

    QString m_domainOrIp;
    VLDPingerDelegate m_delegate;
    unsigned m_averageNumberOfPings = kDefaultAverageNumberOfPings;
    double m_pingWaitTime = kDefaultPingWaitTime;
    QList<double> m_lastPingTimes;
    bool m_pingingDesired = false;
    QDateTime m_pingStartTime;
    QElapsedTimer m_sinceSend;
    QTimer m_nextPing;
    VLDSimplePing *m_simplePing = nullptr;
    double m_averageLatency = 0;
    double m_averagePingValue = 0;
    int m_tag = 0;
    QString m_name;
    quint64 m_run = 0; ///< advanced by every stop
};
