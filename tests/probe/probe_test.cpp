#include "TestSupport.h"
#include "network/VLDPinger.h"
#include "network/VLDSimplePing.h"

#include <QHostInfo>
#include <QtEndian>

#include <cerrno>
#include <iostream>
#include <numeric>
#include <optional>

using vld::test::drainEvents;
using vld::test::waitUntil;

namespace {

const QHostAddress kLoopback(QStringLiteral("127.0.0.1"));

/** An IPv4 packet carrying an intact echo reply; `optionWords` lengthens the IPv4 header. */
QByteArray echoReply(quint16 identifier, quint16 sequenceNumber, int optionWords = 0)
{
    // Starts from the engine's own request, so the payload matches what the engine sends for that
    // sequence number.
    QByteArray icmp = VLDSimplePing::echoRequest(identifier, sequenceNumber, VLDSimplePing::defaultPayload(sequenceNumber));
    // Type 0 turns the request into an echo reply. The checksum field is zeroed before the
    // checksum is recomputed over the whole ICMP message.
    icmp[0] = 0;
    icmp[2] = icmp[3] = 0;
    // Written big-endian into bytes 2 and 3 of the ICMP header.
    qToBigEndian(VLDSimplePing::internetChecksum(icmp.constData(), icmp.size()), icmp.data() + 2);
    QByteArray header(20 + 4 * optionWords, '\0');
    // The high nibble is version 4 and the low nibble is the header length in 32-bit words. Five
    // words is 20 bytes, and each option word adds four: optionWords 2 gives 0x47 and a 28-byte
    // header.
    header[0] = char(0x45 + optionWords);
    // Protocol field 1 marks the payload as ICMP.
    header[9] = 1;
    return header + icmp;
}

struct EngineEvents
{
    QList<QByteArray> responses;
    QList<QByteArray> unexpected;
    int sendFailures = 0;
    // Empty until the delegate reports a failure.
    std::optional<VLDPingError> failure;

    VLDSimplePingDelegate delegate()
    {
        VLDSimplePingDelegate d;
        d.didReceivePingResponsePacket = [this](VLDSimplePing &, const QByteArray &p) { responses.append(p); };
        d.didReceiveUnexpectedPacket = [this](VLDSimplePing &, const QByteArray &p) { unexpected.append(p); };
        d.didFailToSendPacket = [this](VLDSimplePing &, const QByteArray &, const VLDPingError &) { ++sendFailures; };
        d.didFailWithError = [this](VLDSimplePing &, const VLDPingError &e) { failure = e; };
        return d;
    }
};

struct PingerEvents
{
    QList<double> averages;
    std::optional<VLDPingError> error;

    VLDPingerDelegate delegate()
    {
        VLDPingerDelegate d;
        d.didUpdateWithAverageSeconds = [this](VLDPinger &, double average) { averages.append(average); };
        d.didEncounterError = [this](VLDPinger &, const VLDPingError &e) { error = e; };
        return d;
    }
};

double mean(const QList<double> &values)
{
    // Divides by the count, so an empty list would give NaN; every caller here passes a non-empty
    // window.
    return std::accumulate(values.cbegin(), values.cend(), 0.0) / double(values.size());
}

} // namespace

TEST(ProbePacketTest, ChecksumMatchesKnownValues)
{
    // Empty input sums to zero, and its one's complement is 0xffff.
    struct Case { QByteArray bytes; quint16 checksum; } cases[] = {
        {QByteArray::fromHex("0001f203f4f5f6f7"), 0x220d}, // the worked example of RFC 1071
        {QByteArray::fromHex("0001f203f4f5f6"), 0x2304},   // odd length: padded with a zero byte
        {QByteArray(), 0xffff},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VLDSimplePing::internetChecksum(c.bytes.constData(), c.bytes.size()), c.checksum) << c.bytes.toHex().constData();
}

TEST(ProbePacketTest, EchoRequestHasHeaderChecksumAndDefaultPayload)
{
    const QByteArray packet = VLDSimplePing::echoRequest(0x1234, 1, VLDSimplePing::defaultPayload(1));

    ASSERT_EQ(packet.size(), VLDSimplePing::kICMPHeaderSize + VLDSimplePing::kDefaultPayloadSize);
    EXPECT_EQ(packet.left(8).toHex(), QByteArray("080006ed12340001"));
    // The payload is right-aligned with leading spaces to the fixed payload size.
    EXPECT_EQ(packet.mid(8), QByteArray(26, ' ') + "98 bottles of beer on the wall");
    // The count in the verse is 99 minus the sequence number modulo 100: 1 gives 98 and 199 gives
    // 0.
    EXPECT_EQ(VLDSimplePing::defaultPayload(0).trimmed(), "99 bottles of beer on the wall");
    EXPECT_EQ(VLDSimplePing::defaultPayload(199).trimmed(), "0 bottles of beer on the wall");
    EXPECT_EQ(VLDSimplePing::defaultPayload(199).size(), VLDSimplePing::kDefaultPayloadSize);
}

TEST(ProbePacketTest, ReceivePathSortsPackets)
{
    // Never started: sends fail without a socket but still use up sequence numbers 0 and 1.
    std::unique_ptr<VLDSimplePing> ping(VLDSimplePing::simplePingWithHostAddress(kLoopback));
    EngineEvents events;
    ping->setDelegate(events.delegate());
    // A send without a socket reports a send failure but still advances the sequence counter.
    ping->sendPingWithData();
    ping->sendPingWithData();
    ASSERT_EQ(events.sendFailures, 2);
    const quint16 id = ping->identifier();

    auto corrupted = [](QByteArray packet, int offset, char value) { packet[offset] = value; return packet; };
    // A packet counts as a response only with the engine's identifier, a sequence number already
    // sent, a correct checksum and a sane IPv4 header of protocol 1. Everything else goes to the
    // unexpected-packet callback.
    struct Case { const char *name; QByteArray packet; bool isResponse; } cases[] = {
        {"reply to the first request", echoReply(id, 0), true},
        {"reply to the latest request", echoReply(id, 1), true},
        {"reply behind an IPv4 header with options", echoReply(id, 1, 2), true},
        {"sequence number not yet sent", echoReply(id, 2), false},
        {"wrong identifier", echoReply(quint16(id + 1), 0), false},
        {"wrong checksum", corrupted(echoReply(id, 0), 22, char(echoReply(id, 0)[22] ^ 0x01)), false},
        {"payload changed under the checksum", corrupted(echoReply(id, 0), 40, 'X'), false},
        {"an echo request", VLDSimplePing::echoRequest(id, 0, {}).prepend(echoReply(id, 0).left(20)), false},
        {"short packet", echoReply(id, 0).left(VLDSimplePing::kMinimumReplySize - 1), false},
        {"not IPv4", corrupted(echoReply(id, 0), 0, char(0x65)), false},
        {"not ICMP", corrupted(echoReply(id, 0), 9, char(17)), false},
        {"header length past the end", corrupted(echoReply(id, 0).left(28), 0, char(0x4f)), false},
        {"header length below the minimum", corrupted(echoReply(id, 0), 0, char(0x44)), false},
    };
    for (const Case &c : cases) {
        events.responses.clear();
        events.unexpected.clear();
        ping->receivePacket(c.packet);
        EXPECT_EQ(events.responses.size(), c.isResponse ? 1 : 0) << c.name;
        EXPECT_EQ(events.unexpected.size(), c.isResponse ? 0 : 1) << c.name;
    }
}

TEST(ProbePacketTest, EverySequenceNumberCountsAsSentOnceTheCounterWrapped)
{
    std::unique_ptr<VLDSimplePing> ping(VLDSimplePing::simplePingWithHostAddress(kLoopback));
    EngineEvents events;
    ping->setDelegate(events.delegate());
    // 65535 sends use sequence numbers 0 to 65534, so 65535 has not been sent yet and its reply is
    // unexpected.
    for (int i = 0; i < 65535; ++i)
        ping->sendPingWithData();
    ping->receivePacket(echoReply(ping->identifier(), 65535));
    EXPECT_EQ(events.unexpected.size(), 1);

    // The next send uses 65535 and wraps the counter to 0. From then on every number counts as
    // sent, so replies to 65535 and to 7 both count.
    ping->sendPingWithData();
    ASSERT_EQ(ping->nextSequenceNumber(), 0);
    ping->receivePacket(echoReply(ping->identifier(), 65535));
    ping->receivePacket(echoReply(ping->identifier(), 7));
    EXPECT_EQ(events.responses.size(), 2);
}

TEST(ProbeStartTest, UnusableTargetsFailTheStart)
{
    // Both cases must fail asynchronously with the kind and code given here, never reach the
    // started callback, and leave no socket open.
    struct Case { const char *name; VLDSimplePing *ping; VLDPingError::Kind kind; int code; } cases[] = {
        {"unresolvable name", VLDSimplePing::simplePingWithHostName(QStringLiteral("no-such-host.invalid")),
         VLDPingError::Kind::HostResolution, QHostInfo::HostNotFound},
        {"IPv6 address", VLDSimplePing::simplePingWithHostAddress(QHostAddress(QStringLiteral("::1"))),
         VLDPingError::Kind::Posix, EPROTONOSUPPORT},
    };
    for (const Case &c : cases) {
        std::unique_ptr<VLDSimplePing> ping(c.ping);
        EngineEvents events;
        bool started = false;
        VLDSimplePingDelegate delegate = events.delegate();
        delegate.didStartWithAddress = [&](VLDSimplePing &, const QHostAddress &) { started = true; };
        ping->setDelegate(delegate);
        ping->start();
        // Right after start() no failure may be seen yet, because the failure has to come later
        // through the event loop.
        EXPECT_FALSE(events.failure) << c.name << ": reported from inside start()";
        ASSERT_TRUE(waitUntil([&] { return events.failure.has_value(); }, 30000)) << c.name;
        EXPECT_EQ(events.failure->kind, c.kind) << c.name;
        EXPECT_EQ(events.failure->code, c.code) << c.name;
        EXPECT_FALSE(events.failure->message.isEmpty()) << c.name;
        EXPECT_FALSE(started) << c.name;
        EXPECT_EQ(ping->socketKind(), VLDSimplePing::SocketKind::None) << c.name;
    }
}

TEST(ProbeStartTest, StartingTwiceStartsOneProbe)
{
    VLDPinger pinger(QStringLiteral("127.0.0.1"));
    pinger.startPinging();
    VLDSimplePing *engine = pinger.simplePing();
    // A second start while already running keeps the same engine and creates no second child.
    pinger.startPinging();

    EXPECT_EQ(pinger.simplePing(), engine);
    EXPECT_EQ(pinger.findChildren<VLDSimplePing *>().size(), 1);
    EXPECT_TRUE(pinger.isPingingDesired());
}

TEST(ProbeStartTest, UnresolvableHostReportsAnErrorAndStopsTheProbe)
{
    VLDPinger pinger(QStringLiteral("no-such-host.invalid"));
    PingerEvents events;
    pinger.setDelegate(events.delegate());
    pinger.startPinging();

    ASSERT_TRUE(waitUntil([&] { return events.error.has_value(); }, 30000));
    EXPECT_EQ(events.error->kind, VLDPingError::Kind::HostResolution);
    // A resolution error clears the wish to ping and drops the engine, so no average is ever
    // reported.
    EXPECT_FALSE(pinger.isPingingDesired());
    EXPECT_EQ(pinger.simplePing(), nullptr);
    EXPECT_TRUE(events.averages.isEmpty());
}

/** A probe of 127.0.0.1 through a real ICMP socket. */
class LiveProbeTest : public ::testing::Test
{
protected:
    /**
     * Starts the probe and waits for `replies` averages. Skips the test when the machine permits
     * neither ICMP socket kind, fails it on any other error; callers return when either happened.
     */
    void probeLoopback(int replies)
    {
        pinger.setDelegate(events.delegate());
        pinger.startPinging();
        // Returns once enough averages or any error has arrived, or after 30 seconds.
        waitUntil([&] { return events.averages.size() >= replies || events.error; }, 30000);
        // EPERM or EACCES means neither socket kind is permitted here, so the test skips rather
        // than fails.
        if (events.error && events.error->kind == VLDPingError::Kind::Posix
            && (events.error->code == EPERM || events.error->code == EACCES))
            GTEST_SKIP() << "this machine permits neither ICMP socket kind: " << events.error->message.toStdString();
        ASSERT_FALSE(events.error) << events.error->message.toStdString();
        ASSERT_GE(events.averages.size(), replies) << "no reply from 127.0.0.1";
    }

    // GTEST_SKIP and ASSERT return only from probeLoopback, so the test body has to check this and
    // return itself.
    bool stoppedEarly() { return IsSkipped() || HasFatalFailure(); }

    VLDPinger pinger{QStringLiteral("127.0.0.1")};
    PingerEvents events;
};

TEST_F(LiveProbeTest, ReportsAveragesOfLoopbackRoundTrips)
{
    // A 10 ms wait between pings gathers three replies quickly.
    pinger.setPingWaitTime(0.01);
    probeLoopback(3);
    if (stoppedEarly())
        return;
    // The socket kind and averages are printed for a person reading the log; they are not checked.
    const char *kind = pinger.simplePing()->socketKind() == VLDSimplePing::SocketKind::Raw ? "raw" : "datagram";
    std::cout << "ICMP socket: " << kind << ", averages:";
    for (double average : events.averages)
        std::cout << ' ' << average;
    std::cout << " s\n";

    for (double average : events.averages) {
        EXPECT_GT(average, 0.0);
        EXPECT_LT(average, 1.0);
    }
    EXPECT_TRUE(pinger.pingStartTime().isValid());

    pinger.stopPinging();
    const qsizetype reported = events.averages.size();
    drainEvents();
    EXPECT_EQ(pinger.simplePing(), nullptr);
    // No average arrives after stopping, even once queued events are drained.
    EXPECT_EQ(events.averages.size(), reported);
}

TEST_F(LiveProbeTest, UnexpectedRepliesLeaveTheAverageAndTheWindowKeepsTheLastEight)
{
    // After the first real reply the next request waits an hour: from then on only the packets
    // fed in below reach the receive path as responses (replies to request 0 arrive again).
    pinger.setPingWaitTime(3600);
    probeLoopback(1);
    if (stoppedEarly())
        return;
    drainEvents();
    VLDSimplePing &engine = *pinger.simplePing();
    const quint16 id = engine.identifier();
    const QList<double> firstWindow = pinger.lastPingTimes();
    ASSERT_EQ(firstWindow.size(), 1);
    ASSERT_EQ(events.averages.size(), 1);

    QByteArray badChecksum = echoReply(id, 0);
    // Flipping one bit of the checksum makes the packet fail verification.
    badChecksum[22] = char(badChecksum[22] ^ 0x01);
    // Five unexpected packets: a wrong identifier, a bad checksum, a number not yet sent, a
    // 27-byte packet and a non-IPv4 version. None of them may change the window or report an
    // average.
    for (const QByteArray &packet : {echoReply(quint16(id + 1), 0), badChecksum, echoReply(id, engine.nextSequenceNumber()),
                                     echoReply(id, 0).left(27), QByteArray(echoReply(id, 0)).replace(0, 1, "\x65")}) {
        engine.receivePacket(packet);
        drainEvents();
    }
    EXPECT_EQ(pinger.lastPingTimes(), firstWindow);
    EXPECT_EQ(events.averages.size(), 1);

    QList<double> roundTrips = firstWindow;
    // Eight more replies to request 0 each add one round trip, making nine in all.
    for (int reply = 2; reply <= 9; ++reply) {
        engine.receivePacket(echoReply(id, 0));
        drainEvents();
        roundTrips.append(pinger.lastPingTimes().constLast());
    }
    ASSERT_EQ(events.averages.size(), 9);
    // The eighth average covers the first eight round trips. The ninth reply pushes out the
    // oldest, so the window holds the last eight.
    EXPECT_EQ(events.averages[7], mean(roundTrips.mid(0, 8)));
    EXPECT_EQ(pinger.lastPingTimes(), roundTrips.mid(1));
    EXPECT_DOUBLE_EQ(events.averages[8], mean(roundTrips.mid(1)));
}
