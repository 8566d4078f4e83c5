/*
 * Sends ICMP echo requests to one IPv4 host and checks the replies, reporting each step to a
 * delegate. start() resolves a host name or takes an address after returning, then openSocket()
 * tries a datagram ICMP socket and falls back to a raw one. A socket notifier calls
 * readAvailable(), which drains the socket and passes each packet, with an IPv4 header synthesized
 * for datagram sockets, to receivePacket(). A reply counts when its checksum holds and its
 * identifier and sequence number match requests sent here. stop() closes the socket and advances
 * m_attempt so callbacks still pending from an earlier start are ignored, and every failure goes
 * through failAndStop().
 */
#include "VLDSimplePing.h"

#include <QHostInfo>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QtEndian>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr quint8 kEchoRequestType = 8;
constexpr quint8 kEchoReplyType = 0;
constexpr int kIPv4MinimumHeaderSize = 20;
constexpr int kIPv4ProtocolOffset = 9;
/** The largest IPv4 datagram: every read fits in one buffer of this size. */
constexpr int kMaximumDatagramSize = 65535;

quint16 readBigEndian16(const QByteArray &bytes, int offset)
{
    // The caller must make sure two bytes exist at offset.
    return qFromBigEndian<quint16>(bytes.constData() + offset);
}

/**
 * An IPv4 header for an ICMP message that a datagram socket delivered without one. Only what
 * the receive path and delegates may read is filled in: version, header length, total length,
 * protocol and source; the rest (TTL, destination) is unknown and left 0.
 */
QByteArray withIPv4Header(const QByteArray &icmp, const in_addr &source)
{
    QByteArray packet(kIPv4MinimumHeaderSize, '\0');
    // 0x45 packs version 4 with a header length of 5 32-bit words, which is 20 bytes.
    packet[0] = char(0x45);
    qToBigEndian<quint16>(quint16(kIPv4MinimumHeaderSize + icmp.size()), packet.data() + 2);
    packet[kIPv4ProtocolOffset] = char(IPPROTO_ICMP);
    std::memcpy(packet.data() + 12, &source.s_addr, sizeof source.s_addr);
    // The checksum field at bytes 10-11 is still zero while the sum is taken, as the IPv4 checksum
    // requires.
    qToBigEndian<quint16>(VLDSimplePing::internetChecksum(packet.constData(), packet.size()), packet.data() + 10);
    return packet + icmp;
}

sockaddr_in socketAddress(const QHostAddress &address, quint16 port)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    // toIPv4Address() returns host order, so htonl converts it to the network order sockaddr_in
    // expects.
    result.sin_addr.s_addr = htonl(address.toIPv4Address());
    return result;
}

/**
 * Binds a datagram ICMP socket so that the kernel's identifier is `identifier`, or when another
 * socket holds it, to a port of the kernel's choosing written back to `identifier`.
 */
bool bindIdentifier(int socket, quint16 &identifier)
{
    sockaddr_in local = socketAddress(QHostAddress(QHostAddress::AnyIPv4), identifier);
    if (::bind(socket, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0)
        return true;
    // Only a taken port is retried: port 0 lets the kernel pick, and getsockname reads back the
    // port it chose.
    if (errno != EADDRINUSE)
        return false;
    local.sin_port = 0;
    socklen_t localSize = sizeof local;
    if (::bind(socket, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0
        || ::getsockname(socket, reinterpret_cast<sockaddr *>(&local), &localSize) != 0)
        return false;
    // The identifier is replaced so that isValidPingResponse compares replies against the kernel's
    // value.
    identifier = ntohs(local.sin_port);
    return true;
}

} // namespace

VLDPingError VLDPingError::posix(int errorNumber)
{
    return {Kind::Posix, errorNumber, QString::fromLocal8Bit(std::strerror(errorNumber))};
}

VLDSimplePing::VLDSimplePing(const QString &hostName, const QHostAddress &hostAddress, QObject *parent)
    : QObject(parent)
    , m_hostName(hostName)
    , m_hostAddress(hostAddress)
    , m_identifier(quint16(QRandomGenerator::global()->generate()))
{
}

VLDSimplePing *VLDSimplePing::simplePingWithHostName(const QString &hostName, QObject *parent)
{
    return new VLDSimplePing(hostName, {}, parent);
}

VLDSimplePing *VLDSimplePing::simplePingWithHostAddress(const QHostAddress &hostAddress, QObject *parent)
{
    return new VLDSimplePing({}, hostAddress, parent);
}

VLDSimplePing::~VLDSimplePing()
{
    stop();
}

void VLDSimplePing::start()
{
    // stop() advances m_attempt, so a lookup or queued start left from an earlier call is ignored.
    stop();
    const quint64 attempt = m_attempt;
    // Both ways report after start() has returned, so a caller never hears back from inside it.
    if (!m_hostName.isEmpty()) {
        QHostInfo::lookupHost(m_hostName, this, [this, attempt](const QHostInfo &info) {
            if (attempt == m_attempt)
                hostLookedUp(info);
        });
    } else {
        QMetaObject::invokeMethod(this, [this, attempt] {
            if (attempt == m_attempt)
                startWithAddress(m_hostAddress);
        }, Qt::QueuedConnection);
    }
}

void VLDSimplePing::stop()
{
    // Advancing the attempt makes pending lookup and queued-start callbacks do nothing.
    ++m_attempt;
    if (m_notifier) {
        // stop() may run inside the notifier's own signal.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
    m_socketKind = SocketKind::None;
}

void VLDSimplePing::hostLookedUp(const QHostInfo &info)
{
    if (info.error() != QHostInfo::NoError) {
        failAndStop({VLDPingError::Kind::HostResolution, info.error(), info.errorString()});
        return;
    }
    // The first IPv4 address is used; a host with only IPv6 addresses fails below.
    for (const QHostAddress &address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            startWithAddress(address);
            return;
        }
    }
    failAndStop({VLDPingError::Kind::HostResolution, QHostInfo::HostNotFound,
                 QStringLiteral("%1 has no IPv4 address").arg(m_hostName)});
}

void VLDSimplePing::startWithAddress(const QHostAddress &address)
{
    if (address.protocol() != QAbstractSocket::IPv4Protocol) {
        // Only IPv4 is handled, so any other address fails with EPROTONOSUPPORT.
        failAndStop(VLDPingError::posix(EPROTONOSUPPORT));
        return;
    }
    m_hostAddress = address;
    // openSocket() reports its own failure through failAndStop().
    if (!openSocket())
        return;
    if (auto started = m_delegate.didStartWithAddress)
        started(*this, m_hostAddress);
}

bool VLDSimplePing::openSocket()
{
    // A datagram socket is tried first; it works when the process's group is allowed, and only
    // otherwise is a raw socket tried.
    m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (m_socket >= 0 && bindIdentifier(m_socket, m_identifier)) {
        m_socketKind = SocketKind::Datagram;
    } else {
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (m_socket < 0) {
            VLDPingError error = VLDPingError::posix(errno);
            error.message = QStringLiteral("no ICMP socket: %1 (datagram ICMP sockets need the process's group in "
                                           "net.ipv4.ping_group_range, raw ones need CAP_NET_RAW)").arg(error.message);
            failAndStop(error);
            return false;
        }
        m_socketKind = SocketKind::Raw;
    }
    // Notifier and socket share the engine's lifetime; stop() releases both.
    m_notifier = new QSocketNotifier(m_socket, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &VLDSimplePing::readAvailable);
    return true;
}

void VLDSimplePing::sendPingWithData(const QByteArray &payload)
{
    const quint16 sequenceNumber = m_nextSequenceNumber++;
    // The counter is 16 bits: sending seq 65535 makes the next number 0 and marks the counter as
    // wrapped.
    if (m_nextSequenceNumber == 0)
        m_sequenceHasWrapped = true;
    const QByteArray packet = echoRequest(m_identifier, sequenceNumber,
                                          payload.isEmpty() ? defaultPayload(sequenceNumber) : payload);

    int failure = 0;
    if (m_socket < 0) {
        failure = EBADF;
    } else {
        const sockaddr_in target = socketAddress(m_hostAddress, 0);
        const ssize_t sent = ::sendto(m_socket, packet.constData(), size_t(packet.size()), 0,
                                      reinterpret_cast<const sockaddr *>(&target), sizeof target);
        if (sent < 0)
            failure = errno;
        else if (sent != packet.size())
            failure = ENOBUFS;
    }

    // Delegates run synchronously, inside sendPingWithData().
    if (failure == 0) {
        if (auto sentPacket = m_delegate.didSendPacket)
            sentPacket(*this, packet);
    } else if (auto failedToSend = m_delegate.didFailToSendPacket) {
        failedToSend(*this, packet, VLDPingError::posix(failure));
    }
}

void VLDSimplePing::readAvailable()
{
    // One buffer of the maximum datagram size holds any read, so no datagram is truncated.
    QByteArray buffer(kMaximumDatagramSize, Qt::Uninitialized);
    // A delegate may stop the engine while it handles a packet; the loop ends with the socket.
    while (m_socket >= 0) {
        sockaddr_in sender{};
        socklen_t senderSize = sizeof sender;
        const ssize_t received = ::recvfrom(m_socket, buffer.data(), size_t(buffer.size()), 0,
                                            reinterpret_cast<sockaddr *>(&sender), &senderSize);
        // EINTR retries the read; EAGAIN or EWOULDBLOCK means the socket is drained; any other
        // error stops the engine.
        if (received < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                failAndStop(VLDPingError::posix(errno));
            return;
        }
        const QByteArray datagram = buffer.left(received);
        // Datagram sockets deliver only the ICMP message, so a header is added and delegates
        // always receive a full IPv4 packet.
        receivePacket(m_socketKind == SocketKind::Datagram ? withIPv4Header(datagram, sender.sin_addr) : datagram);
    }
}

void VLDSimplePing::receivePacket(const QByteArray &ipv4Packet)
{
    if (isValidPingResponse(ipv4Packet)) {
        if (auto response = m_delegate.didReceivePingResponsePacket)
            response(*this, ipv4Packet);
    } else if (auto unexpected = m_delegate.didReceiveUnexpectedPacket) {
        unexpected(*this, ipv4Packet);
    }
}

bool VLDSimplePing::isValidPingResponse(const QByteArray &ipv4Packet) const
{
    const QByteArray icmp = icmpInPacket(ipv4Packet);
    if (icmp.isEmpty())
        return false;
    // Summed with its checksum field, an intact message adds up to all ones.
    return internetChecksum(icmp.constData(), icmp.size()) == 0
        && quint8(icmp[0]) == kEchoReplyType && quint8(icmp[1]) == 0
        && readBigEndian16(icmp, 4) == m_identifier
        && wasSent(readBigEndian16(icmp, 6));
}

bool VLDSimplePing::wasSent(quint16 sequenceNumber) const
{
    // Once the counter has wrapped every number has gone out at least once.
    return m_sequenceHasWrapped || sequenceNumber < m_nextSequenceNumber;
}

void VLDSimplePing::failAndStop(const VLDPingError &error)
{
    // Stopping first lets the delegate restart the engine from inside its callback.
    stop();
    if (auto failed = m_delegate.didFailWithError)
        failed(*this, error);
}

QByteArray VLDSimplePing::icmpInPacket(const QByteArray &ipv4Packet)
{
    if (ipv4Packet.size() < kMinimumReplySize)
        return {};
    const auto versionAndLength = quint8(ipv4Packet[0]);
    // The low nibble counts 32-bit words: 0x45 gives a 20-byte header. The checks below require at
    // least that much and room for an ICMP header after it.
    const int headerLength = (versionAndLength & 0x0F) * 4;
    if ((versionAndLength >> 4) != 4 || quint8(ipv4Packet[kIPv4ProtocolOffset]) != IPPROTO_ICMP
        || headerLength < kIPv4MinimumHeaderSize || ipv4Packet.size() < headerLength + kICMPHeaderSize)
        return {};
    // The result runs from the end of the IP header to the end of the packet, payload included.
    return ipv4Packet.mid(headerLength);
}

QByteArray VLDSimplePing::echoRequest(quint16 identifier, quint16 sequenceNumber, const QByteArray &payload)
{
    // The zeroed header leaves code 0 and a checksum field of 0 while the sum is taken.
    QByteArray packet(kICMPHeaderSize, '\0');
    packet[0] = char(kEchoRequestType);
    qToBigEndian(identifier, packet.data() + 4);
    qToBigEndian(sequenceNumber, packet.data() + 6);
    packet += payload;
    // The checksum is computed after the payload is appended, so it covers the whole message.
    qToBigEndian(internetChecksum(packet.constData(), packet.size()), packet.data() + 2);
    return packet;
}

QByteArray VLDSimplePing::defaultPayload(quint16 sequenceNumber)
{
    // The number is padded to a 28-character field, so every payload has the same length; seq 3
    // gives 96.
    return QStringLiteral("%1 bottles of beer on the wall").arg(99 - sequenceNumber % 100, 28).toLatin1();
}

quint16 VLDSimplePing::internetChecksum(const char *data, qsizetype size)
{
    const auto *bytes = reinterpret_cast<const quint8 *>(data);
    quint32 sum = 0;
    for (qsizetype i = 0; i + 1 < size; i += 2)
        sum += quint32(bytes[i]) << 8 | bytes[i + 1];
    if (size % 2)
        sum += quint32(bytes[size - 1]) << 8;
    // Carries are folded back in, then the sum is complemented. Example: 0x0001 + 0xFFFF = 0x10000
    // folds to 0x0001, giving 0xFFFE.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}
