#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>

class QHostInfo;
class QSocketNotifier;
class VLDSimplePing;

/** Why a probe failed: an errno value of this system, or a host-resolution failure. */
struct VLDPingError
{
    enum class Kind { Posix, HostResolution };
    Kind kind = Kind::Posix;
    int code = 0; ///< errno for Posix; QHostInfo::HostInfoError for HostResolution
    QString message;

    static VLDPingError posix(int errorNumber);
};

/**
 * What a VLDSimplePing reports; every member is optional and called on the main thread.
 * Packets are whole IPv4 packets as received, or the ICMP message as sent.
 */
struct VLDSimplePingDelegate
{
    std::function<void(VLDSimplePing &ping, const QHostAddress &address)> didStartWithAddress;
    std::function<void(VLDSimplePing &ping, const QByteArray &packet)> didSendPacket;
    std::function<void(VLDSimplePing &ping, const QByteArray &packet)> didReceivePingResponsePacket;
    std::function<void(VLDSimplePing &ping, const QByteArray &packet)> didReceiveUnexpectedPacket;
    /** The engine has stopped itself. */
    std::function<void(VLDSimplePing &ping, const VLDPingError &error)> didFailWithError;
    std::function<void(VLDSimplePing &ping, const QByteArray &packet, const VLDPingError &error)> didFailToSendPacket;
};

/**
 * Sends ICMPv4 echo requests to one host and sorts what comes back.
 *
 * The socket is an unprivileged ICMP datagram socket where net.ipv4.ping_group_range admits
 * the process, otherwise a raw ICMP socket (root or CAP_NET_RAW). A raw socket delivers each
 * reply with its IPv4 header; a datagram socket delivers the ICMP message alone, so the engine
 * puts a minimal IPv4 header (version 4, protocol 1, the sender as source) in front of it and
 * both kinds reach delegates and the acceptance rules in the same shape. The kernel stamps a
 * datagram socket's port into every request as the identifier and filters replies by it, so
 * the socket is bound to `identifier()` (or, when another socket holds that port, to one the
 * kernel picks, which then becomes the identifier).
 */
class VLDSimplePing : public QObject
{
    Q_OBJECT
public:
    enum class SocketKind { None, Datagram, Raw };

    /** The request's size without payload, and the default payload's size. */
    static constexpr int kICMPHeaderSize = 8;
    static constexpr int kDefaultPayloadSize = 56;
    /** Smallest packet that can be a reply: a 20-byte IPv4 header and an ICMP header. */
    static constexpr int kMinimumReplySize = 28;

    static VLDSimplePing *simplePingWithHostName(const QString &hostName, QObject *parent = nullptr);
    static VLDSimplePing *simplePingWithHostAddress(const QHostAddress &hostAddress, QObject *parent = nullptr);
    ~VLDSimplePing() override;

    const QString &hostName() const { return m_hostName; }
    /** The address given at creation, or once started the one being probed. */
    const QHostAddress &hostAddress() const { return m_hostAddress; }
    quint16 identifier() const { return m_identifier; }
    quint16 nextSequenceNumber() const { return m_nextSequenceNumber; }
    SocketKind socketKind() const { return m_socketKind; }

    VLDSimplePingDelegate &delegate() { return m_delegate; }
    void setDelegate(VLDSimplePingDelegate delegate) { m_delegate = std::move(delegate); }

    /** Resolves the host if needed, opens the socket, then reports didStartWithAddress or didFailWithError. */
    void start();
    /** Closes the socket and forgets a pending resolution; nothing is reported after it. */
    void stop();
    /** Sends one echo request; an empty `payload` sends the default one. */
    void sendPingWithData(const QByteArray &payload = {});

    /**
     * The receive path: sorts one IPv4 packet into didReceivePingResponsePacket or
     * didReceiveUnexpectedPacket. The socket feeds it; callers holding captured packets may too.
     */
    void receivePacket(const QByteArray &ipv4Packet);

    /** The ICMP message inside an IPv4 packet carrying ICMP, or empty when the packet is not one. */
    static QByteArray icmpInPacket(const QByteArray &ipv4Packet);
    /** An echo request, checksum included. */
    static QByteArray echoRequest(quint16 identifier, quint16 sequenceNumber, const QByteArray &payload);
    /** "%28zd bottles of beer on the wall" with 99 minus the sequence number modulo 100: 56 bytes. */
    static QByteArray defaultPayload(quint16 sequenceNumber);
    /** The Internet checksum (RFC 1071), in network byte order when read big-endian. */
    static quint16 internetChecksum(const char *data, qsizetype size);

private:
    VLDSimplePing(const QString &hostName, const QHostAddress &hostAddress, QObject *parent);

    void hostLookedUp(const QHostInfo &info);
    void startWithAddress(const QHostAddress &address);
    bool openSocket();
    void readAvailable();
    bool isValidPingResponse(const QByteArray &ipv4Packet) const;
    bool wasSent(quint16 sequenceNumber) const;
    void failAndStop(const VLDPingError &error);

    QString m_hostName;
    QHostAddress m_hostAddress;
    quint16 m_identifier;
    quint16 m_nextSequenceNumber = 0;
    bool m_sequenceHasWrapped = false;
    quint64 m_attempt = 0; ///< a resolution or queued start of an older attempt is ignored
    int m_socket = -1;
    SocketKind m_socketKind = SocketKind::None;
    QSocketNotifier *m_notifier = nullptr;
    VLDSimplePingDelegate m_delegate;
};
