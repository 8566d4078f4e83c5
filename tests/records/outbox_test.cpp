// The host's reports wait on disk until the backend has them: in order, tried again after a
// failure, bounded, and still there after the process was killed.
#include "TestSupport.h"

#include "network/VLDBackoff.h"
#include "network/VLDOutbox.h"
#include "sdk/VLDDeployment.h"
#include "sdk/VLDSDK.h"
#include "sdk/VLDSDKDataStore.h"
#include "sdk/VLDSDKUserDefaults.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>

#include <csignal>
#include <cstdio>

using namespace vld::test;
using Keys = VLDSDKUserDefaults::Keys;

class Outbox : public SdkTest
{
protected:
    // Collects `field` from each request the fake server recorded for `function`, in the order
    // they arrived; the tests read "name" to check order and "reportId" to check that every retry
    // reuses one id.
    QStringList namesSent(const QString &function, const char *field = "name") const
    {
        QStringList names;
        for (const RecordedRequest &request : server.requestsFor(function))
            names.append(vld::json::string(request.json(), field));
        return names;
    }
};

TEST_F(Outbox, ReportsGoOutInOrderAndAFailedOneIsTriedAgainFirst)
{
    storeIdentity();
    // Three scripted logEvent replies, used in turn: an HTML page and a dropped connection both
    // count as failures to be retried, and only the third try gets a result.
    server.script(QStringLiteral("logEvent"), FakeReply::html());
    server.script(QStringLiteral("logEvent"), FakeReply::dropped());
    server.script(QStringLiteral("logEvent"), FakeReply::result(Json::object()));
    VLDSDK::shared().logEvent(QStringLiteral("first"));
    VLDSDK::shared().setUserAttribute(QStringLiteral("plan"), QStringLiteral("gold"));
    VLDSDK::shared().logEvent(QStringLiteral("second"));
    // Three is the two events plus the attribute report queued between them, all kept before any
    // reply arrives.
    EXPECT_EQ(VLDOutbox::shared().pendingCount(), 3) << "kept before the calls return";

    // Something waiting on the fake clock means a retry delay was armed after the failed first
    // try.
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("logEvent")) == 1 && clock.waiting() > 0; }));
    drainEvents();
    EXPECT_EQ(server.functions(), QStringList{QStringLiteral("logEvent")}) << "the rest waits its turn";
    // maxDelayMs is in milliseconds and advance takes seconds, so this moves past the longest
    // backoff, whatever delay the first failure chose.
    clock.advance(VLDBackoff::maxDelayMs / 1000.0);
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("logEvent")) == 2 && clock.waiting() > 0; }));
    emit reachability.becameOnline(); // no need to wait for the next try
    ASSERT_TRUE(waitUntil([] { return VLDOutbox::shared().pendingCount() == 0; }));

    // The attribute report stays behind the failing event until that event goes through, so order
    // holds across retries.
    EXPECT_EQ(server.functions(), (QStringList{"logEvent", "logEvent", "logEvent", "logUserAttributes", "logEvent"}));
    EXPECT_EQ(namesSent(QStringLiteral("logEvent")), (QStringList{"first", "first", "first", "second"}));
    // Every try of a report carries the same id: the backend keeps one record of it.
    const QStringList ids = namesSent(QStringLiteral("logEvent"), "reportId");
    EXPECT_FALSE(ids[0].isEmpty());
    EXPECT_EQ(ids.mid(0, 3), QStringList(3, ids[0]));
    EXPECT_NE(ids[3], ids[0]);
    // The counter for "first" is expected at 1 although the event was sent three times: only the
    // accepted try counts.
    EXPECT_EQ(VLDSDKUserDefaults::eventCounters()["first"][0], 1);
    EXPECT_EQ(VLDSDKUserDefaults::dictionaryForKey(Keys::userAttributes).size(), 0u) << "the fake server's reply was {}";
}

TEST_F(Outbox, AReportTheBackendRefusesIsNotSentAgain)
{
    storeIdentity();
    // The refusal is a parse error from the backend, not a lost connection; the test expects that
    // report to be dropped rather than retried, so "after" goes out right behind it.
    server.script(QStringLiteral("setClientUserId"), FakeReply::parseError(141, QStringLiteral("\"userId\" is longer than 256 characters")));
    VLDSDK::shared().setUserId(QString(300, u'u'));
    VLDSDK::shared().logEvent(QStringLiteral("after"));
    ASSERT_TRUE(waitUntil([] { return VLDOutbox::shared().pendingCount() == 0; }));
    EXPECT_EQ(server.functions(), (QStringList{"setClientUserId", "logEvent"}));
    // The refused id is not kept in the store either.
    EXPECT_EQ(VLDSDKUserDefaults::userId(), QString());
}

TEST_F(Outbox, ReportsWaitForTheDevicesIdentity)
{
    VLDSDKUserDefaults::setApiKey(QStringLiteral("product-key"));
    VLDSDKUserDefaults::setClientKey(QStringLiteral("client-key"));
    EXPECT_TRUE(functionsSentBy([] {
                    VLDSDK::shared().logEvent(QStringLiteral("early"));
                    VLDSDK::shared().setUserId(QStringLiteral("u-1"));
                }).isEmpty());
    server.clearRequests();
    // devId is read when a report is sent, not when it is queued: the body below carries "dev-9",
    // stored after the calls, while "ts" keeps the time of the call.
    VLDSDKUserDefaults::setDeviceId(QStringLiteral("dev-9"));
    // Starts the queued reports now that the device id is stored.
    VLDOutbox::shared().sendNext();
    ASSERT_TRUE(waitUntil([] { return VLDOutbox::shared().pendingCount() == 0; }));
    EXPECT_EQ(server.functions(), (QStringList{"logEvent", "setClientUserId"}));
    EXPECT_EQ(server.requestsFor(QStringLiteral("logEvent")).first().json()["devId"], "dev-9");
    EXPECT_EQ(server.requestsFor(QStringLiteral("logEvent")).first().json()["ts"], 1700000000) << "the time of the call";
}

TEST_F(Outbox, TheOldestGoWhenItIsFullAndTheBackendLearnsHowMany)
{
    storeIdentity();
    // The held reply keeps the first logEvent in flight while the outbox fills behind it.
    server.hold(QStringLiteral("logEvent"));
    VLDSDK::shared().logEvent(QStringLiteral("on its way"));
    ASSERT_TRUE(waitUntil([this] { return server.heldCount() == 1; }));
    for (int i = 0; i < VLDOutbox::maxReports + 3; ++i)
        VLDSDK::shared().logEvent(QStringLiteral("e%1").arg(i));
    // Worked count: 1 in flight plus maxReports + 3 queued is maxReports + 4 reports; keeping
    // maxReports drops 4, and the report in flight is not one of them, since it is the first sent
    // below.
    EXPECT_EQ(VLDOutbox::shared().pendingCount(), VLDOutbox::maxReports);
    EXPECT_EQ(VLDOutbox::shared().droppedCount(), 4);

    server.release(QStringLiteral("logEvent"));
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("logEvent")) >= 2; }));
    // The errorLog about the drops goes out right after the report that was in flight and before
    // the next queued one.
    EXPECT_EQ(server.functions().mid(0, 3), (QStringList{"logEvent", "errorLog", "logEvent"}));
    EXPECT_EQ(server.requestsFor(QStringLiteral("errorLog")).first().json()["error"], "4 reports were dropped: the outbox was full");
    const QStringList names = namesSent(QStringLiteral("logEvent"));
    EXPECT_EQ(names.mid(0, 2), (QStringList{"on its way", "e4"})) << "e0 to e3 were the oldest waiting";
    // The dropped count goes back to zero once the backend has been told.
    EXPECT_EQ(VLDOutbox::shared().droppedCount(), 0);
}

// Run only as the child of AHostKilledMidSessionLeavesItsVisitsAndReportsBehind.
TEST(OutboxChild, ReportsAndIsKilled)
{
    if (!qEnvironmentVariableIsSet("VLD_OUTBOX_CHILD"))
        GTEST_SKIP() << "runs only as a child process";
    // The event's reply is lost on the way; the next try waits for the backoff, and the kill comes first.
    FakeParseServer server;
    // The dropped reply makes the outbox back off before its next try; nothing here advances the
    // clock, so the kill comes while the event is still queued.
    server.script(QStringLiteral("logEvent"), FakeReply::dropped());
    VLDDeployment deployment;
    deployment.serverOverride = server.parseUrl();
    VLDDeployment::setCurrent(deployment);
    VLDSDKUserDefaults::setApiKey(QStringLiteral("product-key"));
    VLDSDKUserDefaults::setClientKey(QStringLiteral("client-key"));
    VLDSDKUserDefaults::setDeviceId(QStringLiteral("dev-1"));
    VLDSDKUserDefaults::createNewSessionDataIsNew(true);
    // A session entry written before the first try; a second follows after it, and the parent
    // expects both after the kill.
    VLDSDKUserDefaults::addSessionLog(Json::array({7, 1700000000}));
    VLDSDK::shared().logEvent(QStringLiteral("before the kill"));
    // Returning here skips the kill, so the parent sees a normal exit and fails its CrashExit
    // check.
    if (!waitUntil([&server] { return server.count(QStringLiteral("logEvent")) == 1; }))
        return;
    std::printf("first try: %s\n", vld::json::string(server.requestsFor(QStringLiteral("logEvent")).first().json(), "reportId").toUtf8().constData());
    // SIGKILL throws away unflushed stdio buffers, so the id is flushed first for the parent to
    // read.
    std::fflush(stdout);
    VLDSDKUserDefaults::addSessionLog(Json::array({8, 1700000005}));
    VLDSDK::shared().setUserAttribute(QStringLiteral("plan"), QStringLiteral("gold"));
    // SIGKILL cannot be caught, so no shutdown code runs: all the parent finds afterwards was
    // already on disk.
    std::raise(SIGKILL);
}

TEST(OutboxKill, AHostKilledMidSessionLeavesItsVisitsAndReportsBehind)
{
    // Nothing of this process has read the store yet: it starts as the next launch would.
    QSettings().clear();
    // Writes the cleared store out before the child starts, so the child begins from nothing.
    QSettings().sync();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VLD_OUTBOX_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    // Reruns this same test binary with gtest_filter limited to the child test; the environment
    // variable set above is what lets that test run.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=OutboxChild.*")});
    // Waits up to 60 seconds for the child to end.
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    // SIGKILL shows up as a crash exit; the child's output is printed if it ended any other way.
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << output.toStdString();
    // Takes the report id the child printed after "first try: ".
    const QString firstTry = QRegularExpression(QStringLiteral("first try: (\\w+)")).match(output).captured(1);
    ASSERT_FALSE(firstTry.isEmpty()) << output.toStdString();

    // Rereads the store so this process sees what the child wrote.
    QSettings().sync();
    EXPECT_EQ(VLDSDKUserDefaults::sessionLog(), Json::parse("[[7, 1700000000], [8, 1700000005]]"));
    FakeParseServer server;
    VLDDeployment deployment;
    deployment.serverOverride = server.parseUrl();
    VLDDeployment::setCurrent(deployment);
    // Two is the child's event plus its attribute report, both still queued when it was killed.
    EXPECT_EQ(VLDOutbox::shared().pendingCount(), 2);
    VLDOutbox::shared().sendNext();
    ASSERT_TRUE(waitUntil([] { return VLDOutbox::shared().pendingCount() == 0; }));
    // The survivors are sent in the order they were queued.
    EXPECT_EQ(server.functions(), (QStringList{"logEvent", "logUserAttributes"}));
    EXPECT_EQ(server.requestsFor(QStringLiteral("logEvent")).first().json()["name"], "before the kill");
    EXPECT_EQ(vld::json::string(server.requestsFor(QStringLiteral("logEvent")).first().json(), "reportId"), firstTry)
        << "the next launch sends the report under the id of its first try";
}
