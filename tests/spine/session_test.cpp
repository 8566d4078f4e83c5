/*
 * Drives the whole SDK through SdkTest's fixtures: a scripted fake backend that records every
 * function call, a hand-advanced clock, and fake lifecycle, reachability, device and
 * background-task objects. Each test initialises VLDSDK, then compares what went over the wire
 * with what VLDSDKUserDefaults stored. Covered are the start registration, the session log of
 * screen visits and background markers, and how time in the background continues a segment or
 * opens a session. Kill replies, retries, credentials and data removal are covered too. waitUntil
 * and drainEvents let asynchronous sends finish before counts are read, and functionsSentBy
 * captures only the calls made inside its block.
 */
#include "TestSupport.h"

#include "network/VLDBackoff.h"
#include "network/VLDOutbox.h"
#include "sdk/VLDDeployment.h"
#include "sdk/VLDDeviceCredential.h"
#include "sdk/VLDSDK.h"
#include "sdk/VLDSDKDataStore.h"
#include "sdk/VLDSDKUserDefaults.h"

#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <QStackedWidget>
#include <QTest>
#include <QSettings>

using namespace vld::test;
using Keys = VLDSDKUserDefaults::Keys;

// Empty widget classes whose class names are the screen names the SDK logs: HomeScreen has view id
// 7 in the standard reply, while CartScreen and PayScreen have none and are logged by name with
// "X".
class HomeScreen : public QWidget
{
    Q_OBJECT
};
class CartScreen : public QWidget
{
    Q_OBJECT
};
class PayScreen : public QWidget
{
    Q_OBJECT
};

namespace {

// The standard start reply: device id dev-42, view version 3 mapping HomeScreen to 7, screen
// version 2, session count 4 and the store-review settings. Several tests compare stored values
// and logged entries against these fields, so changing one changes many expectations.
const Json kStartReply = Json::parse(R"({
    "devId": "dev-42", "viewVer": 3, "viewDic": {"HomeScreen": 7}, "screenVer": 2, "screenArr": [7],
    "customViewDic": {"HomeScreen": ["Start"]}, "sessionCount": 4,
    "storeReviewType": "advanced", "storeReviewSurveyId": "review-pack"})");

} // namespace

class Session : public SdkTest
{
protected:
    // Every test begins with the main window showing a HomeScreen at a phone-sized 390 by 844, so
    // the first visit logged after a start is HomeScreen.
    void SetUp() override
    {
        SdkTest::SetUp();
        window.setCentralWidget(new HomeScreen);
        window.resize(390, 844);
        window.show();
    }

    /** Starts the SDK against a scripted "setSDKUser" reply and waits for the first screen visit. */
    void start(const FakeReply &reply = FakeReply::result(kStartReply))
    {
        // The reply is scripted before initialising because the start sends setSDKUser and reads
        // this reply.
        server.script(QStringLiteral("setSDKUser"), reply);
        VLDSDK::shared().initializeWithClientKey(QStringLiteral("client-key"), QStringLiteral("product-key"), true);
        // A start counts as done only when the client is active and the first visit is in the
        // session log, both of which follow the applied reply.
        ASSERT_TRUE(waitUntil([] { return VLDSDKDataStore::shared().isClientActive() && !VLDSDKUserDefaults::sessionLog().empty(); }));
    }

    /** The screens of `window`, as a navigation stack whose first page is the home screen. */
    QStackedWidget *useNavigation()
    {
        // Page 0 is a HomeScreen so the stack begins where the fixture's window did; pages 1 and 2
        // are the targets of the navigation in the visit tests.
        auto *navigation = new QStackedWidget;
        navigation->addWidget(new HomeScreen);
        navigation->addWidget(new CartScreen);
        navigation->addWidget(new PayScreen);
        window.setCentralWidget(navigation);
        drainEvents(); // shown and laid out, as a host's window is before it calls the SDK
        return navigation;
    }

    /** Makes `function` unreachable: every call fails without an answer. */
    void useDeadServer()
    {
        // Points the SDK at port 1 on loopback; setCurrent replaces the current deployment, so
        // useFakeServer is what brings the fake backend back.
        VLDDeployment deployment;
        deployment.serverOverride = QUrl(QStringLiteral("http://127.0.0.1:1/parse/"));
        VLDDeployment::setCurrent(deployment);
    }
    void useFakeServer()
    {
        // Undoes useDeadServer by pointing the deployment at the fake backend's parse URL again.
        VLDDeployment deployment;
        deployment.serverOverride = server.parseUrl();
        VLDDeployment::setCurrent(deployment);
    }

    // A member, so it lives for the whole test; its central widget is the screen the SDK finds
    // showing.
    QMainWindow window;
};

TEST_F(Session, StartAppliesTheReplyAndOpensASegmentWithTheScreenShowing)
{
    start();
    EXPECT_EQ(VLDSDKUserDefaults::deviceId(), QStringLiteral("dev-42"));
    EXPECT_EQ(VLDSDKUserDefaults::viewVersion(), 3);
    EXPECT_EQ(VLDSDKUserDefaults::viewDictionary(), Json::parse(R"({"HomeScreen": 7})"));
    EXPECT_EQ(VLDSDKUserDefaults::screenVersion(), 2);
    EXPECT_EQ(VLDSDKUserDefaults::screenArray(), Json::parse("[7]"));
    EXPECT_EQ(VLDSDKUserDefaults::dictionaryForKey(Keys::customViewNames), Json::parse(R"({"HomeScreen": ["Start"]})"));
    EXPECT_EQ(VLDSDKUserDefaults::sessionCount(), 4);
    EXPECT_EQ(VLDSDKUserDefaults::stringForKey(Keys::storeReviewType), QStringLiteral("advanced"));
    EXPECT_EQ(VLDSDKUserDefaults::stringForKey(Keys::storeReviewSurveyPackId), QStringLiteral("review-pack"));
    EXPECT_TRUE(VLDSDKDataStore::shared().isClientActive());
    EXPECT_TRUE(VLDSDKUserDefaults::sessionIsNew());
    // The single entry pairs HomeScreen's id 7 from the reply with the fake clock's time; the log
    // is written only once the reply has named the screen.
    EXPECT_EQ(VLDSDKUserDefaults::sessionLog(), Json::parse("[[7, 1700000000]]"));
    // getMyTasks follows the start; waiting for it lets the request list settle before its first
    // entry is read.
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("getMyTasks")) == 1; }));
    EXPECT_EQ(server.functions().first(), QStringLiteral("setSDKUser"));

    const Json body = server.requestsFor(QStringLiteral("setSDKUser")).first().json();
    EXPECT_EQ(body["aKey"], "product-key");
    EXPECT_EQ(body["cKey"], "client-key");
    EXPECT_EQ(body["os"], "ios");
    // Both versions go out as 0 because nothing was stored before this first start; the reply then
    // raises them to 3 and 2.
    EXPECT_EQ(body["viewVer"], 0);
    EXPECT_EQ(body["screenVer"], 0);
    EXPECT_EQ(body["locale"], "en-GB");
    EXPECT_EQ(body["timeZoneStr"], "Europe/Berlin");
    EXPECT_EQ(body["deviceModel"], "x86_64");
    EXPECT_EQ(body["bundleId"], "com.example.Shop");
    EXPECT_EQ(body["UUID"], VLDSDKUserDefaults::stringForKey(Keys::uuid).toStdString());
    // A first launch has no device id, user, previous segment or events, so those keys are left
    // out of the body rather than sent empty.
    for (const char *absent : {"devId", "userId", "carrier", "prevSData", "prevSIsNew", "prevSId", "currentEvents"})
        EXPECT_FALSE(body.contains(absent)) << absent;
}

TEST_F(Session, VersionZeroEmptiesTheViewDictionaryAndScreenList)
{
    VLDSDKUserDefaults::setViewVersion(5);
    VLDSDKUserDefaults::setViewDictionary(Json::parse(R"({"Old": 1})"));
    VLDSDKUserDefaults::setScreenArray(Json::parse("[1]"));
    // The reply names no versions, which reads as version 0 and empties the stored view dictionary
    // and screen list.
    start(FakeReply::result(Json::parse(R"({"devId": "d", "sessionCount": 1})")));
    EXPECT_EQ(VLDSDKUserDefaults::viewVersion(), 0);
    EXPECT_EQ(VLDSDKUserDefaults::viewDictionary(), Json::object());
    EXPECT_EQ(VLDSDKUserDefaults::screenArray(), Json::array());
    // With the dictionary emptied HomeScreen has no id, so it is logged by class name with the "X"
    // marker.
    EXPECT_EQ(VLDSDKUserDefaults::sessionLog(), Json::parse(R"([["HomeScreen", 1700000000, "X"]])"));
}

TEST_F(Session, RepliesOfTheWrongShapeAreReadLenientlyAndNeverCrash)
{
    // Every field has the wrong JSON type or an odd value; the loop clears settings and recorded
    // requests between replies so each one starts from nothing.
    const char *replies[] = {
        R"({"devId": 5, "viewVer": "7", "viewDic": [1, 2], "screenVer": true, "screenArr": "none",
            "customViewDic": ["x"], "sessionCount": "many", "storeReviewType": {"deep": [1]}})",
        R"({"devId": null, "viewVer": 1.9, "viewDic": {"HomeScreen": "seven"}, "sessionCount": -3})",
        R"({"unexpected": true})",
    };
    for (const char *reply : replies) {
        SCOPED_TRACE(reply);
        QSettings().clear();
        server.clearRequests();
        server.script(QStringLiteral("setSDKUser"), FakeReply::raw(200, QByteArray("{\"result\": ") + reply + "}"));
        // A second initializeWithClientKey is ignored, as a later test shows, so each reply is
        // taken through startNewSessionWithClientKey on the same SDK instance.
        VLDSDK::shared().startNewSessionWithClientKey(QStringLiteral("client-key"), QStringLiteral("product-key"));
        ASSERT_TRUE(waitUntil([] { return VLDSDKDataStore::shared().isClientActive(); }));
        drainEvents();
        // A device id that is a number, null or missing is stored as an empty string.
        EXPECT_EQ(VLDSDKUserDefaults::deviceId(), QString());
    }
    // A view id that is not a number leaves the visit unresolved (never a background marker).
    server.script(QStringLiteral("setSDKUser"), FakeReply::result(Json::parse(R"({"viewVer": 2, "viewDic": {"HomeScreen": "seven"}})")));
    VLDSDKDataStore::shared().setPreviousView(QString()); // a fresh launch
    VLDSDK::shared().startNewSessionWithClientKey(QStringLiteral("client-key"), QStringLiteral("product-key"));
    ASSERT_TRUE(waitUntil([] { return !VLDSDKUserDefaults::sessionLog().empty(); }));
    // The id "seven" is not a number, so HomeScreen is logged by name with "X", just like a screen
    // missing from the dictionary.
    EXPECT_EQ(VLDSDKUserDefaults::sessionLog(), Json::parse(R"([["HomeScreen", 1700000000, "X"]])"));
}

namespace {

// Warning texts gathered while collectWarnings is the installed Qt message handler; each user
// clears it first and reinstalls the previous handler afterwards.
QStringList warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Only warnings are kept; debug, info and other messages pass unrecorded.
    if (type == QtWarningMsg)
        warnings.append(message);
}

} // namespace

TEST_F(Session, AnInitialisationBeforeTheApplicationExistsIsRefusedOutLoudAndStartsNothing)
{
    QProcess host;
    host.setProcessChannelMode(QProcess::MergedChannels);
    // VLD_EARLY_HOST names the early-host executable, which initialises the SDK before its
    // QApplication, runs the event loop for 200 ms and prints the stored product key.
    host.start(QStringLiteral(VLD_EARLY_HOST), QStringList());
    ASSERT_TRUE(host.waitForFinished(60000));
    const QString said = QString::fromUtf8(host.readAll());
    EXPECT_TRUE(said.contains(QStringLiteral("VLDFieldLens does not start: initializeWithClientKey was called before the "
                                             "QApplication exists; create the QApplication first"))) << said.toStdString();
    // An empty stored key shows the refused initialisation kept nothing of its keys.
    EXPECT_TRUE(said.contains(QStringLiteral("stored product key: \"\""))) << said.toStdString();
    // No QObject::connect warning means nothing tried to wire signals before the application
    // existed.
    EXPECT_FALSE(said.contains(QStringLiteral("QObject::connect"))) << said.toStdString();
}

TEST_F(Session, CallsFromAnotherThreadRunOnTheApplicationsThreadInTheirOrder)
{
    start();
    // As many as the outbox holds at once, less the user id and the attribute around them.
    constexpr int kEvents = VLDOutbox::maxReports - 2;
    // Every call comes from a plain QThread, so the SDK must carry each one to the application's
    // thread; the numbered names let the check below prove the order was kept.
    QThread *caller = QThread::create([] {
        VLDSDK &sdk = VLDSDK::shared();
        sdk.setUserId(QStringLiteral("ann"));
        for (int index = 0; index < kEvents; ++index)
            sdk.logEvent(QStringLiteral("tap %1").arg(index));
        sdk.setUserAttribute(QStringLiteral("plan"), "pro");
    });
    caller->start();
    // The thread ends once its calls are handed over; delivery happens later on the main thread,
    // hence the long wait below.
    ASSERT_TRUE(caller->wait(60000));
    delete caller;
    // The outbox sends one report at a time: a thousand take a while.
    ASSERT_TRUE(waitUntil([this] {
        return server.count(QStringLiteral("logEvent")) >= kEvents && server.count(QStringLiteral("logUserAttributes")) == 1;
    }, 90000));
    EXPECT_EQ(server.count(QStringLiteral("setClientUserId")), 1);
    QStringList events;
    for (const RecordedRequest &request : server.requestsFor(QStringLiteral("logEvent")))
        events << vld::json::string(request.json(), "name");
    ASSERT_EQ(events.size(), kEvents);
    // Event i must carry the name "tap i": one report out of place fails here.
    for (int index = 0; index < kEvents; ++index)
        ASSERT_EQ(events[index], QStringLiteral("tap %1").arg(index));
    EXPECT_EQ(server.requestsFor(QStringLiteral("logUserAttributes")).last().json()["attributes"], Json::parse(R"({"plan": "pro"})"));
}

TEST_F(Session, SignalsSayWhenTheSdkStartsAndWhenDeliveryFailsAndRecovers)
{
    QSignalSpy started(&VLDSDK::shared(), &VLDSDK::started);
    QSignalSpy failing(&VLDSDK::shared(), &VLDSDK::deliveryFailing);
    QSignalSpy recovered(&VLDSDK::shared(), &VLDSDK::deliveryRecovered);
    start();
    EXPECT_EQ(started.count(), 1);
    // The start's own calls answer first: an answer to one of them after the failure below would be a recovery.
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("getMyTasks")) == 1; }));
    drainEvents();

    // An HTML page is not a backend answer, so this event's send counts as failing and raises
    // deliveryFailing.
    server.script(QStringLiteral("logEvent"), FakeReply::html());
    VLDSDK::shared().logEvent(QStringLiteral("tap"));
    ASSERT_TRUE(waitUntil([&] { return failing.count() == 1; }));
    EXPECT_EQ(recovered.count(), 0);
    server.clearScript(QStringLiteral("logEvent"));
    // With the script cleared the fake answers normally, so the retried send succeeds and raises
    // deliveryRecovered.
    VLDSDK::shared().retryNow();
    ASSERT_TRUE(waitUntil([&] { return recovered.count() == 1; }));
    EXPECT_EQ(failing.count(), 1) << "once per outage, not per call";
}

TEST_F(Session, FlushSendsWhatWaitsAndSaysWhetherItArrived)
{
    start();
    VLDSDK::shared().logEvent(QStringLiteral("checkout"));
    VLDSDK::shared().setUserAttribute(QStringLiteral("plan"), "gold");
    // flush takes a limit in milliseconds and returns true here only after the event, the
    // attribute and the session record have all arrived.
    EXPECT_TRUE(VLDSDK::shared().flush(30000));
    EXPECT_EQ(server.count(QStringLiteral("logEvent")), 1);
    EXPECT_EQ(server.count(QStringLiteral("logUserAttributes")), 1);
    EXPECT_GE(server.count(QStringLiteral("logSession")), 1) << "the session record too";

    useDeadServer();
    VLDSDK::shared().logEvent(QStringLiteral("cancel"));
    // Against the dead port the new event cannot arrive, so flush returns false when its three
    // seconds are up.
    EXPECT_FALSE(VLDSDK::shared().flush(3000)) << "nothing could arrive";
}

TEST_F(Session, TheBackendDisablingTheDeviceIsSignalled)
{
    QSignalSpy disabled(&VLDSDK::shared(), &VLDSDK::disabled);
    // Parse error 141 with the text productKilled is the kill reply; the disabled signal must
    // follow exactly once.
    server.script(QStringLiteral("setSDKUser"), FakeReply::parseError(141, QStringLiteral("productKilled")));
    VLDSDK::shared().initializeWithClientKey(QStringLiteral("client-key"), QStringLiteral("product-key"), true);
    ASSERT_TRUE(waitUntil([&] { return disabled.count() == 1; }));
}

TEST_F(Session, AttributesKeepTheirTypes)
{
    start();
    VLDSDK &sdk = VLDSDK::shared();
    sdk.setUserAttribute(QStringLiteral("plan"), "pro");
    sdk.setUserAttribute(QStringLiteral("trial"), true);
    sdk.setUserAttribute(QStringLiteral("visits"), 3);
    sdk.setUserAttribute(QStringLiteral("spent"), 12.5);
    // 2 to the 60th lies beyond 2 to the 53rd, where doubles stop holding every integer, so it
    // must go out as its exact decimal text.
    sdk.setUserAttribute(QStringLiteral("big"), qint64(1) << 60);
    sdk.setUserAttribute(QStringLiteral("nested"), Json::object({{"a", 1}}));
    // Six attributes are set but five calls are awaited: the nested object sends nothing, and the
    // expected set below has no "nested" key.
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("logUserAttributes")) == 5; }));
    drainEvents();
    Json sent = Json::object();
    for (const RecordedRequest &request : server.requestsFor(QStringLiteral("logUserAttributes")))
        sent.update(request.json()["attributes"]);
    EXPECT_EQ(sent, Json::parse(R"({"plan": "pro", "trial": true, "visits": 3, "spent": 12.5, "big": "1152921504606846976"})"))
        << "a number beyond 2^53 goes as its text, exactly";
}

TEST_F(Session, AnEmptyOrMalformedKeyIsRefusedAtOnceAndOutLoud)
{
    // Each row gives the two keys and the text the warning must carry after "VLDFieldLens does not
    // start: ".
    const struct {
        const char *client;
        const char *product;
        const char *said;
    } cases[] = {
        {"client-key", "", "the product key is empty"},
        {"", "product-key", "the client key is empty"},
        {"client key\n", "product-key", "the client key \"client key\" holds white space or control characters"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.said);
        warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
        const QStringList sent = functionsSentBy([&] {
            VLDSDK::shared().initializeWithClientKey(QString::fromUtf8(row.client), QString::fromUtf8(row.product), true);
            // Advancing an hour lets any delayed retry fire, so an empty list means nothing
            // started rather than nothing yet.
            clock.advance(3600);
        });
        qInstallMessageHandler(previous);
        EXPECT_EQ(sent, QStringList());
        EXPECT_TRUE(warnings.contains(QStringLiteral("VLDFieldLens does not start: ") + QLatin1String(row.said))) << warnings.join(u'|').toStdString();
        EXPECT_EQ(VLDSDKUserDefaults::apiKey(), QString()) << "nothing of it is kept";
    }
}

TEST_F(Session, AKillReplyDisablesTheNextLaunchBeforeAnything)
{
    server.script(QStringLiteral("setSDKUser"), FakeReply::parseError(141, QStringLiteral("productKilled")));
    VLDSDK::shared().initializeWithClientKey(QStringLiteral("client-key"), QStringLiteral("product-key"), true);
    // The kill is stored under productKilled as a list of the killed product keys, which the next
    // launch reads before doing anything.
    ASSERT_TRUE(waitUntil([] { return VLDSDKUserDefaults::hasObjectForKey(Keys::productKilled); }));
    EXPECT_FALSE(VLDSDKDataStore::shared().isClientActive());
    // No stored session id means no segment was opened for the killed product.
    EXPECT_FALSE(VLDSDKUserDefaults::hasObjectForKey(Keys::sessionId));
    EXPECT_EQ(VLDSDKUserDefaults::arrayForKey(Keys::productKilled), Json::parse(R"(["product-key"])"));
}

TEST_F(Session, AKillReplySilencesTheDeviceAtOnce)
{
    storeIdentity();
    server.script(QStringLiteral("setSDKUser"), FakeReply::parseError(141, QStringLiteral("clientKilled")));
    VLDSDK::shared().initializeWithClientKey(QStringLiteral("client-key"), QStringLiteral("product-key"), true);
    ASSERT_TRUE(waitUntil([] { return VLDSDK::shared().isDisabled(); }));
    // Every public entry point, the lifecycle and reachability signals and a week of clock time
    // are tried on the silenced device; none may send a call or begin a background task.
    const QStringList sent = functionsSentBy([this] {
        VLDSDK &sdk = VLDSDK::shared();
        sdk.logEvent(QStringLiteral("tap"));
        sdk.setUserId(QStringLiteral("u1"));
        sdk.setUserAttribute(QStringLiteral("plan"), QStringLiteral("gold"));
        sdk.setViewController(window.centralWidget(), QStringLiteral("Start"));
        sdk.setDefaultSurveyViewController(window.centralWidget());
        sdk.didDismissViewWithRecruit(Json{{"accepted", true}});
        sdk.checkAvailableSurvey();
        sdk.removeAllData();
        VLDSDKDataStore::shared().updateWebViewURL(QStringLiteral("https://example.com"));
        VLDSDKUserDefaults::createNewSessionDataIsNew(true);
        VLDSDKUserDefaults::addSessionLog(Json::array({7, 1700000000}));
        emit lifecycle.didEnterBackground();
        clock.advance(3600);
        emit lifecycle.willEnterForeground();
        emit reachability.becameOnline();
        clock.advance(7 * 24 * 3600);
    });
    EXPECT_EQ(sent, QStringList());
    EXPECT_EQ(tasks.begunCount(), 0);
}

TEST_F(Session, AKilledDeviceStoresTheKeysAndDoesNothingElse)
{
    // The kill switch is stored for the client key before initialising, so the SDK is disabled
    // from the start whatever the product key.
    VLDSDKUserDefaults::enableKillSwitchForClientKey(QStringLiteral("client-key"));
    VLDSDK::shared().initializeWithClientKey(QStringLiteral("client-key"), QStringLiteral("other-product"), true);
    EXPECT_TRUE(VLDSDK::shared().isDisabled());
    // The keys are still stored, even a product key never seen before.
    EXPECT_EQ(VLDSDKUserDefaults::apiKey(), QStringLiteral("other-product"));
    EXPECT_EQ(VLDSDKUserDefaults::clientKey(), QStringLiteral("client-key"));
    // No observer: lifecycle transitions do nothing.
    EXPECT_EQ(functionsSentBy([this] {
                  emit lifecycle.didEnterBackground();
                  emit lifecycle.willEnterForeground();
              }),
              QStringList());
    EXPECT_EQ(tasks.begunCount(), 0);
}

TEST_F(Session, ASecondInitialisationIsIgnoredWithAWarningNamingTheFirst)
{
    start();
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("getMyTasks")) == 1; })) << "the start's own calls are out";
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    const QStringList sent = functionsSentBy([] {
        // Other keys and false for the last argument: the warning below names the first client
        // key, and the stored product key and autoTracking keep the first call's values.
        VLDSDK::shared().initializeWithClientKey(QStringLiteral("other-client"), QStringLiteral("other-product"), false);
    });
    qInstallMessageHandler(previous);
    EXPECT_EQ(sent, QStringList()) << "no second registration";
    EXPECT_EQ(warnings, QStringList{QStringLiteral("VLDFieldLens: initializeWithClientKey was called again and is ignored; "
                                                   "the SDK keeps the first initialisation (client key \"client-key\")")});
    EXPECT_EQ(VLDSDKUserDefaults::apiKey(), QStringLiteral("product-key"));
    EXPECT_TRUE(VLDSDKDataStore::shared().autoTracking());

    // The lifecycle is still handled once.
    VLDSDKUserDefaults::addSessionLog(Json::array({7, 1700000000}));
    VLDSDKUserDefaults::addSessionLog(Json::array({7, 1700000000}));
    emit lifecycle.didEnterBackground();
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("logSession")) >= 1; }));
    drainEvents();
    // Exactly one logSession and one background task show the second initialisation added no
    // second lifecycle observer.
    EXPECT_EQ(server.count(QStringLiteral("logSession")), 1);
    EXPECT_EQ(tasks.begunCount(), 1);
}

TEST_F(Session, ShortBackgroundContinuesTheSegmentWhenTheRecordWasNotDelivered)
{
    start();
    const QString segment = VLDSDKUserDefaults::sessionId();
    // A dropped reply cuts the connection mid-answer, so the record counts as undelivered.
    server.script(QStringLiteral("logSession"), FakeReply::dropped());
    emit lifecycle.didEnterBackground();
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("logSession")) == 1; }));
    drainEvents();
    // A background task is held for as long as the record is undelivered; expireAll ends it as its
    // time limit would.
    EXPECT_EQ(tasks.heldCount(), 1) << "an undelivered record keeps the task until it expires";
    tasks.expireAll();
    EXPECT_EQ(tasks.heldCount(), 0);

    // 600 seconds away is still a short break (601 would open a session), and with the record
    // undelivered the same segment goes on: the marker added on leaving is gone again and the
    // count stays at 4.
    clock.advance(600);
    emit lifecycle.willEnterForeground();
    EXPECT_EQ(VLDSDKUserDefaults::sessionId(), segment);
    EXPECT_EQ(VLDSDKUserDefaults::sessionLog(), Json::parse("[[7, 1700000000]]"));
    EXPECT_EQ(VLDSDKUserDefaults::sessionCount(), 4);
}

TEST_F(Session, ShortBackgroundAfterADeliveredRecordContinuesTheSessionInANewSegment)
{
    start();
    const QString segment = VLDSDKUserDefaults::sessionId();
    emit lifecycle.didEnterBackground();
    // The task is held while the record is on its way and released once the stored log is cleared.
    EXPECT_EQ(tasks.heldCount(), 1);
    ASSERT_TRUE(waitUntil([] { return !VLDSDKUserDefaults::hasObjectForKey(Keys::sessionLogs); }));
    EXPECT_EQ(tasks.heldCount(), 0);
    const Json record = server.requestsFor(QStringLiteral("logSession")).first().json();
    // The record is the segment's log with a background marker [0, time of leaving] appended.
    EXPECT_EQ(record["log"], Json::parse("[[7, 1700000000], [0, 1700000000]]"));
    EXPECT_EQ(record["sId"], segment.toStdString());
    // new is true because this is the session's first segment.
    EXPECT_EQ(record["new"], true);
    EXPECT_EQ(record["sessionCount"], 4);
    EXPECT_EQ(record["devId"], "dev-42");

    clock.advance(30);
    emit lifecycle.willEnterForeground();
    // The delivered record closes its segment: after a 30-second break a new segment id is made,
    // and it is no longer a new session.
    EXPECT_NE(VLDSDKUserDefaults::sessionId(), segment);
    EXPECT_FALSE(VLDSDKUserDefaults::sessionIsNew());
    // Returning to the same screen logs it again.
    ASSERT_TRUE(waitUntil([] { return !VLDSDKUserDefaults::sessionLog().empty(); }));
    // The home screen is logged again at the return time, 30 seconds after the start.
    EXPECT_EQ(VLDSDKUserDefaults::sessionLog(), Json::parse("[[7, 1700000030]]"));
}

TEST_F(Session, LongBackgroundStartsANewSessionAfterDeliveringTheOldRecord)
{
    start();
    // Scripts for one function are used in order: the first send is cut, the second is answered.
    server.script(QStringLiteral("logSession"), FakeReply::dropped());
    server.script(QStringLiteral("logSession"), FakeReply::result("ok"));
    emit lifecycle.didEnterBackground();
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("logSession")) == 1; }));
    drainEvents();
    const QString segment = VLDSDKUserDefaults::sessionId();

    // 601 seconds exceeds the default interval of 600, so the return opens a new session and the
    // count goes from 4 to 5.
    clock.advance(601);
    emit lifecycle.willEnterForeground();
    EXPECT_EQ(VLDSDKUserDefaults::sessionCount(), 5);
    ASSERT_TRUE(waitUntil([&] { return VLDSDKUserDefaults::sessionId() != segment; }));
    // The undelivered old record is sent again before the new segment replaces it, making two
    // logSession calls in all.
    EXPECT_EQ(server.count(QStringLiteral("logSession")), 2) << server.functions().join(u' ').toStdString();
    EXPECT_TRUE(VLDSDKUserDefaults::sessionIsNew());
    ASSERT_TRUE(waitUntil([] { return !VLDSDKUserDefaults::sessionLog().empty(); }));
    EXPECT_EQ(VLDSDKUserDefaults::sessionLog(), Json::parse("[[7, 1700000601]]"));
}

TEST_F(Session, EverySessionAsksForTasksOnceAndAShortBreakDoesNot)
{
    start();
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("getMyTasks")) == 1; }));
    // An empty block sends nothing, so the start's single getMyTasks is not repeated.
    EXPECT_EQ(functionsSentBy([] {}), QStringList()) << "the launch asks once";

    // A short break continues the session: no tasks asked.
    EXPECT_EQ(functionsSentBy([this] {
        emit lifecycle.didEnterBackground();
        // The record is delivered before the return, so the break continues the session and sends
        // only the record.
        waitUntil([] { return !VLDSDKUserDefaults::hasObjectForKey(Keys::sessionLogs); });
        clock.advance(30);
        emit lifecycle.willEnterForeground();
    }), QStringList{QStringLiteral("logSession")});

    // A long break opens a session, which asks for them: at once when the last record was
    // delivered, and once the record is delivered when it was not.
    for (const bool delivered : {true, false}) {
        SCOPED_TRACE(delivered ? "record delivered on leaving" : "record delivered on return");
        if (!delivered) {
            server.script(QStringLiteral("logSession"), FakeReply::dropped());
            server.script(QStringLiteral("logSession"), FakeReply::result("ok"));
        }
        ASSERT_TRUE(waitUntil([] { return !VLDSDKUserDefaults::sessionLog().empty(); }));
        const QString segment = VLDSDKUserDefaults::sessionId();
        server.clearRequests();
        emit lifecycle.didEnterBackground();
        ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("logSession")) == 1; }));
        drainEvents();
        clock.advance(601);
        emit lifecycle.willEnterForeground();
        ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("getMyTasks")) == 1; })) << server.functions().join(u' ').toStdString();
        EXPECT_NE(VLDSDKUserDefaults::sessionId(), segment);
        EXPECT_TRUE(VLDSDKUserDefaults::sessionIsNew());
        const QStringList sent = server.functions();
        // getMyTasks comes right after the last logSession, so a new session asks for tasks only
        // once the old record is delivered.
        EXPECT_EQ(sent.lastIndexOf(QStringLiteral("logSession")), sent.indexOf(QStringLiteral("getMyTasks")) - 1)
            << "the tasks come after the old record: " << sent.join(u' ').toStdString();
        EXPECT_EQ(functionsSentBy([] {}), QStringList()) << "asked once";
    }
}

TEST_F(Session, OnlyTheBackendsAnswerDeliversARecord)
{
    struct Case
    {
        const char *name;
        FakeReply reply;
    } cases[] = {
        {"proxy page", FakeReply::html()},
        {"too large without a body", FakeReply::raw(413, "")},
        {"empty success", FakeReply::empty()},
        {"cut mid-body", FakeReply::dropped()},
    };
    start();
    const Json log = VLDSDKUserDefaults::sessionLog();
    // The four non-answers queue in order for the first four tries, and a real result follows for
    // the fifth.
    for (const Case &c : cases)
        server.script(QStringLiteral("logSession"), c.reply);
    server.script(QStringLiteral("logSession"), FakeReply::result(Json{{"entries", 2}}));

    emit lifecycle.didEnterBackground();
    for (int tries = 1; tries <= int(std::size(cases)); ++tries) {
        SCOPED_TRACE(cases[tries - 1].name);
        // Answered: the next try waits beside the periodic send.
        ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("logSession")) == tries && clock.waiting() == 2; }));
        drainEvents();
        EXPECT_EQ(VLDSDKUserDefaults::sessionLog().size(), log.size() + 1) << "the record stays stored";
        EXPECT_EQ(tasks.heldCount(), 1);
        // Advancing by the largest backoff delay fires the next try whatever delay the backoff
        // chose.
        clock.advance(VLDBackoff::maxDelayMs / 1000.0); // the next try
    }
    ASSERT_TRUE(waitUntil([] { return !VLDSDKUserDefaults::hasObjectForKey(Keys::sessionLogs); }));
    EXPECT_EQ(tasks.heldCount(), 0);
    const QList<RecordedRequest> sends = server.requestsFor(QStringLiteral("logSession"));
    // All five tries carry the same stored record, not one rebuilt at each try.
    EXPECT_EQ(sends.first().json(), sends.last().json()) << "every try carries the same record";
}

TEST_F(Session, VisitsLoggedWhileTheRecordIsOnItsWayArriveLater)
{
    QStackedWidget *navigation = useNavigation();
    start();
    const QString segment = VLDSDKUserDefaults::sessionId();
    // hold keeps the logSession request unanswered until release, so the record stays on its way
    // across the return below.
    server.hold(QStringLiteral("logSession"));
    emit lifecycle.didEnterBackground();
    ASSERT_TRUE(waitUntil([this] { return server.heldCount() == 1; }));

    // Back before the answer (the segment goes on without its marker), and on to two more screens.
    clock.advance(20);
    emit lifecycle.willEnterForeground();
    // No marker is in the log: the return before the answer removed it and the segment goes on.
    EXPECT_EQ(VLDSDKUserDefaults::sessionLog(), Json::parse("[[7, 1700000000]]"));
    navigation->setCurrentIndex(1);
    QTest::mouseClick(navigation->currentWidget(), Qt::LeftButton);
    // The CartScreen visit is logged at 20 seconds after the start, the time the clock had
    // reached.
    ASSERT_TRUE(waitUntil([] { return VLDSDKUserDefaults::sessionLog().size() == 2; }));
    clock.advance(5);
    navigation->setCurrentIndex(2);
    QTest::mouseClick(navigation->currentWidget(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return VLDSDKUserDefaults::sessionLog().size() == 3; }));

    server.release(QStringLiteral("logSession"));
    // The answer delivers the old record, so its segment closes and a new id is made while the
    // session goes on.
    ASSERT_TRUE(waitUntil([&segment] { return VLDSDKUserDefaults::sessionId() != segment; }));
    EXPECT_EQ(server.requestsFor(QStringLiteral("logSession")).first().json()["log"], Json::parse("[[7, 1700000000], [0, 1700000000]]"));
    // Only the two visits logged after the return remain; the delivered entries left with their
    // record.
    EXPECT_EQ(VLDSDKUserDefaults::sessionLog(),
              Json::parse(R"([["CartScreen", 1700000020, "X"], ["PayScreen", 1700000025, "X"]])"));
    EXPECT_FALSE(VLDSDKUserDefaults::sessionIsNew()) << "the same session goes on";

    clock.advance(10);
    emit lifecycle.didEnterBackground();
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("logSession")) == 2; }));
    const Json later = server.requestsFor(QStringLiteral("logSession")).last().json();
    // The later record holds both visits and a marker at 35 seconds, when the app left again.
    EXPECT_EQ(later["log"], Json::parse(R"([["CartScreen", 1700000020, "X"], ["PayScreen", 1700000025, "X"], [0, 1700000035]])"));
    EXPECT_EQ(later["new"], false);
    // This record belongs to the new segment, not the one the held record closed.
    EXPECT_NE(later["sId"], segment.toStdString());
}

TEST_F(Session, AFailedStartIsTriedAgainForAWeekAndAtOnceWhenTheNetworkReturns)
{
    useDeadServer();
    VLDSDK::shared().initializeWithClientKey(QStringLiteral("client-key"), QStringLiteral("product-key"), true);
    // The failed start leaves a retry timer waiting on the fake clock.
    ASSERT_TRUE(waitUntil([this] { return clock.waiting() > 0; })) << "a retry waits";
    const qint64 launched = clock.now().toSecsSinceEpoch();
    qint64 tapped = 0;
    // Each simulated day fires the waiting retry and a new one must wait after it; the client
    // never becomes active while the port is dead.
    for (int day = 0; day < 7; ++day) {
        clock.advance(24 * 3600);
        ASSERT_TRUE(waitUntil([this] { return clock.waiting() > 0; }));
        EXPECT_FALSE(VLDSDKDataStore::shared().isClientActive());
        if (day == 0) {
            tapped = clock.now().toSecsSinceEpoch();
            VLDSDK::shared().logEvent(QStringLiteral("tapped offline")); // waits for the device's id
        }
    }
    // No request reaches the fake backend while the deployment points at the dead port.
    EXPECT_TRUE(server.requests().isEmpty());

    useFakeServer();
    server.script(QStringLiteral("setSDKUser"), FakeReply::result(kStartReply));
    // The network coming back starts a try at once, without waiting for the next retry.
    emit reachability.becameOnline();
    ASSERT_TRUE(waitUntil([] { return VLDSDKDataStore::shared().isClientActive() && !VLDSDKUserDefaults::sessionLog().empty(); }));
    EXPECT_EQ(server.count(QStringLiteral("setSDKUser")), 1);
    // The home screen's visit keeps the launch time a week back, though its id 7 came only now.
    EXPECT_EQ(VLDSDKUserDefaults::sessionLog(), Json::array({Json::array({7, launched})}))
        << "the visit of the week offline is kept, at the time it happened, and named once the backend answers";
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("logEvent")) == 1; }));
    const Json event = server.requestsFor(QStringLiteral("logEvent")).first().json();
    EXPECT_EQ(event["devId"], "dev-42");
    // The event carries the time it was logged offline, not the time it was sent.
    EXPECT_EQ(event["ts"], tapped);
    // The event joins the segment when the backend has it, so the record below carries it.
    ASSERT_TRUE(waitUntil([] { return VLDSDKUserDefaults::currentEvents().size() == 1; }));

    // A desktop application stays in the foreground: its record goes out while it runs.
    clock.advance(VLDSDK::checkpointIntervalMs / 1000.0);
    // One checkpoint interval on the clock sends the record while the app stays in the foreground.
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("logSession")) == 1; }));
    const Json record = server.requestsFor(QStringLiteral("logSession")).first().json();
    EXPECT_EQ(record["log"], Json::array({Json::array({7, launched})}));
    EXPECT_EQ(record["sId"], VLDSDKUserDefaults::sessionId().toStdString());
    // The log is not emptied by the checkpoint: the segment keeps its single visit.
    EXPECT_EQ(VLDSDKUserDefaults::sessionLog().size(), 1u) << "the segment goes on";
    // Unchanged since: nothing more goes out.
    EXPECT_EQ(functionsSentBy([this] { clock.advance(VLDSDK::checkpointIntervalMs / 1000.0); }), QStringList());
}

TEST_F(Session, TheIntervalIsSettableAndFallsBackTo600)
{
    struct Case
    {
        qint64 interval;
        double away;
        bool newSession;
    } cases[] = {{0, 600, false}, {0, 601, true}, {-5, 600, false}, {-5, 601, true}, {60, 61, true}, {60, 60, false}};
    start();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.interval << " / " << c.away);
        VLDSDK::shared().setNewSessionInterval(c.interval);
        const qint64 count = VLDSDKUserDefaults::sessionCount();
        emit lifecycle.didEnterBackground();
        // Each break starts only after the record is delivered, so the outcome depends on time
        // alone.
        ASSERT_TRUE(waitUntil([] { return !VLDSDKUserDefaults::hasObjectForKey(Keys::sessionLogs); }));
        clock.advance(c.away);
        emit lifecycle.willEnterForeground();
        EXPECT_EQ(VLDSDKUserDefaults::sessionCount(), count + (c.newSession ? 1 : 0));
        EXPECT_EQ(VLDSDKUserDefaults::sessionIsNew(), c.newSession);
        // The next case waits for the following segment's first visit, keeping a log to send.
        ASSERT_TRUE(waitUntil([] { return VLDSDKDataStore::shared().isClientActive() && !VLDSDKUserDefaults::sessionLog().empty(); }));
    }
}

TEST_F(Session, BackgroundWithAnEmptyLogSendsNothingAndHoldsNoTask)
{
    window.hide(); // nothing showing: the new segment's log stays empty
    server.script(QStringLiteral("setSDKUser"), FakeReply::result(kStartReply));
    VLDSDK::shared().initializeWithClientKey(QStringLiteral("client-key"), QStringLiteral("product-key"), true);
    // The session log key exists once the segment is made, even though its log stays empty.
    ASSERT_TRUE(waitUntil([] { return VLDSDKUserDefaults::hasObjectForKey(Keys::sessionLogs); }));
    // The start asks for tasks; that request may still be on its way to the server.
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("getMyTasks")) == 1; }));
    // An empty log makes going to the background send no record and begin no task.
    EXPECT_EQ(functionsSentBy([this] { emit lifecycle.didEnterBackground(); }), QStringList());
    EXPECT_EQ(tasks.begunCount(), 0);
}

TEST_F(Session, AnUndeliveredRecordTravelsWithTheNextStart)
{
    // Stores a product key and a previous segment with two entries and an event, as a run that
    // ended before its record went out would leave.
    VLDSDKUserDefaults::setApiKey(QStringLiteral("product-key"));
    VLDSDKUserDefaults::createNewSessionDataIsNew(false);
    VLDSDKUserDefaults::addSessionLog(Json::parse(R"([7, 1699990000])"));
    VLDSDKUserDefaults::addSessionLog(Json::parse(R"(["Cart", 1699990005, "X"])"));
    VLDSDKUserDefaults::addEvent(QStringLiteral("tap"));
    const QString previous = VLDSDKUserDefaults::sessionId();

    start();
    const Json body = server.requestsFor(QStringLiteral("setSDKUser")).first().json();
    // The start carries the previous segment's log, its new flag, its id and its events.
    EXPECT_EQ(body["prevSData"], Json::parse(R"([[7, 1699990000], ["Cart", 1699990005, "X"]])"));
    EXPECT_EQ(body["prevSIsNew"], false);
    EXPECT_EQ(body["prevSId"], previous.toStdString());
    EXPECT_EQ(body["currentEvents"], Json::parse(R"(["tap"])"));
    // ...and is then replaced by the new segment.
    EXPECT_NE(VLDSDKUserDefaults::sessionId(), previous);
    // The events go with the start, and the new segment begins with none.
    EXPECT_EQ(VLDSDKUserDefaults::currentEvents(), Json::array());
}

TEST_F(Session, APreviousLogLongerThanOneRecordKeepsItsRestForTheNextRecord)
{
    VLDSDKUserDefaults::setApiKey(QStringLiteral("product-key"));
    VLDSDKUserDefaults::createNewSessionDataIsNew(false);
    Json log = Json::array();
    // Three entries more than one record can take.
    for (qsizetype i = 0; i < VLDSDKUserDefaults::maxRecordEntries + 3; ++i)
        log.push_back(Json::array({7, 1699990000 + i}));
    VLDSDKUserDefaults::setSessionLog(log);

    start();
    // The start takes exactly maxRecordEntries entries of the previous log.
    EXPECT_EQ(server.requestsFor(QStringLiteral("setSDKUser")).first().json()["prevSData"].size(),
              size_t(VLDSDKUserDefaults::maxRecordEntries));
    const Json kept = VLDSDKUserDefaults::sessionLog();
    ASSERT_GE(kept.size(), 3u);
    // The first three entries left stored are the last three of the old log.
    EXPECT_EQ(Json(kept.begin(), kept.begin() + 3), Json(log.end() - 3, log.end())) << "what one record could not take stays to be sent";
}

TEST_F(Session, ADirtyLogIsReportedBeforeTheRecordGoesOutUnchanged)
{
    // A reply with no view dictionary leaves HomeScreen unnamed in the log, and a count of 0.
    start(FakeReply::result(Json::parse(R"({"devId": "d", "sessionCount": 0})")));
    server.script(QStringLiteral("setViewName"), FakeReply::result(Json::object()));
    emit lifecycle.didEnterBackground();
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("logSession")) == 1; }));
    QStringList order = server.functions();
    // setViewName and getMyTasks are removed because their place among the other calls is not
    // fixed.
    order.removeAll(QStringLiteral("setViewName"));
    order.removeAll(QStringLiteral("getMyTasks"));
    EXPECT_EQ(order, (QStringList{QStringLiteral("setSDKUser"), QStringLiteral("reportForDirtyLog"), QStringLiteral("logSession")}));
    // The dirty-log report carries only the keys and the device id.
    EXPECT_EQ(server.requestsFor(QStringLiteral("reportForDirtyLog")).first().json(),
              Json::parse(R"({"aKey": "product-key", "os": "ios", "devId": "d", "cKey": "client-key"})"));
    const Json record = server.requestsFor(QStringLiteral("logSession")).first().json();
    EXPECT_EQ(record["log"], Json::parse(R"([["HomeScreen", 1700000000, "X"], [0, 1700000000]])"));
    // A stored count of 0 is sent as 1.
    EXPECT_EQ(record["sessionCount"], 1) << "a count of 0 goes out as 1";
}

TEST_F(Session, TheInstallationIdPrefersTheVendorsThenTheStoredOne)
{
    const QString fresh = VLDSDK::shared().UUID();
    // 36 characters is the length of a UUID in text with hyphens; once made it is stored and
    // returned again.
    EXPECT_EQ(fresh.size(), 36);
    EXPECT_EQ(VLDSDK::shared().UUID(), fresh);
    EXPECT_EQ(VLDSDKUserDefaults::stringForKey(Keys::uuid), fresh);
    // A vendor id, once the device has one, wins over the stored UUID and replaces it.
    device.vendorId = QStringLiteral("VENDOR-1");
    EXPECT_EQ(VLDSDK::shared().UUID(), QStringLiteral("VENDOR-1"));
    EXPECT_EQ(VLDSDKUserDefaults::stringForKey(Keys::uuid), QStringLiteral("VENDOR-1"));
}

TEST_F(Session, RemoveAllDataClearsTheFifteenKeysOnlyWhenTheBackendConfirms)
{
    start();
    VLDSDKUserDefaults::enableKillSwitchForProductKey(QStringLiteral("other"));
    VLDSDKUserDefaults::addEvent(QStringLiteral("tap"));
    VLDSDKUserDefaults::setUserId(QStringLiteral("u1"));
    VLDSDKUserDefaults::setNewUserAttributes(Json{{"plan", "gold"}});
    QSettings().sync();
    const QStringList before = QSettings().allKeys();

    // The first removal is refused with error 141 and the second confirmed.
    server.script(QStringLiteral("removeAllDB"), FakeReply::parseError(141, QStringLiteral("no")));
    server.script(QStringLiteral("removeAllDB"), FakeReply::result("removed"));
    VLDSDK::shared().removeAllData();
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("removeAllDB")) == 1; }));
    drainEvents();
    // The refused removal leaves every settings key as before.
    EXPECT_EQ(QSettings().allKeys().join(u' ').toStdString(), before.join(u' ').toStdString());
    Json request = server.requestsFor(QStringLiteral("removeAllDB")).first().json();
    // reportId differs at every request, so it is checked for presence and then erased before the
    // comparison.
    EXPECT_FALSE(vld::json::string(request, "reportId").isEmpty());
    request.erase("reportId");
    EXPECT_EQ(request, Json::parse(R"({"aKey": "product-key", "devId": "dev-42"})"));
    const QString secret = VLDDeviceCredential::secret();

    VLDSDK::shared().removeAllData();
    ASSERT_TRUE(waitUntil([] { return !VLDSDKUserDefaults::hasObjectForKey(Keys::apiKey); }));
    // After the confirmed removal these fifteen keys are gone.
    for (const char *gone : {Keys::apiKey, Keys::deviceId, Keys::userId, Keys::userAttributes, Keys::viewDict, Keys::viewDictVer,
                             Keys::uuid, Keys::sessionId, Keys::sessionLogs, Keys::sessionIsNew, Keys::screenArr, Keys::screenVer,
                             Keys::clientKilled, Keys::productKilled, Keys::eventLog})
        EXPECT_FALSE(VLDSDKUserDefaults::hasObjectForKey(gone)) << gone;
    // These five keys stay stored after the removal.
    for (const char *kept : {Keys::clientKey, Keys::sessionCount, Keys::customViewNames, Keys::currentEvents, Keys::storeReviewType})
        EXPECT_TRUE(VLDSDKUserDefaults::hasObjectForKey(kept)) << kept;
    // The backend ended the credential with the records: the next start is a new installation.
    EXPECT_TRUE(VLDDeviceCredential::sessionToken().isEmpty());
    // A new secret shows the next start registers as a new installation.
    EXPECT_NE(VLDDeviceCredential::secret(), secret);
}

namespace {

// Returns a copy of the standard start reply with a session token added.
Json startReplyWithToken(const char *token)
{
    Json reply = kStartReply;
    reply["sessionToken"] = token;
    return reply;
}

} // namespace

TEST_F(Session, TheInstallationRegistersWithItsSecretAndSendsItsTokenWithEveryOtherCall)
{
    start(FakeReply::result(startReplyWithToken("r:token-1")));
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("getMyTasks")) == 1; }));
    const RecordedRequest registration = server.requestsFor(QStringLiteral("setSDKUser")).first();
    const QString secret = vld::json::string(registration.json(), "devSecret");
    // The secret sent at registration is at least 43 characters long.
    EXPECT_GE(secret.size(), 43);
    // The registration itself carries no session token header; getMyTasks carries the token from
    // the reply.
    EXPECT_TRUE(registration.header("X-Parse-Session-Token").isEmpty());
    EXPECT_EQ(server.requestsFor(QStringLiteral("getMyTasks")).first().header("X-Parse-Session-Token"), "r:token-1");

    // Kept for the user alone, and the same secret at the next start.
    const QString file = QSettings().fileName() + QStringLiteral(".vld-credential");
    // The credential file sits beside the settings file with no read or write bits for group or
    // others.
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // A second start registers with the same stored secret.
    VLDSDK::shared().startNewSessionWithClientKey(QStringLiteral("client-key"), QStringLiteral("product-key"));
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("setSDKUser")) == 2; }));
    EXPECT_EQ(vld::json::string(server.requestsFor(QStringLiteral("setSDKUser")).last().json(), "devSecret"), secret);
}

TEST_F(Session, ARefusedTokenIsRenewedWithoutANewSessionAndTheReportGoesAgain)
{
    // Three setSDKUser replies queue in order: the start gets r:old, the renewal gets r:new, and
    // start's own script comes last.
    server.script(QStringLiteral("setSDKUser"), FakeReply::result(startReplyWithToken("r:old")));
    server.script(QStringLiteral("setSDKUser"), FakeReply::result(Json{{"devId", "dev-42"}, {"sessionToken", "r:new"}}));
    start(FakeReply::result(startReplyWithToken("r:new")));
    const QString session = VLDSDKUserDefaults::sessionId();
    // The first logEvent is refused with error 209, which makes the SDK renew its token and send
    // the event again.
    server.script(QStringLiteral("logEvent"), FakeReply::parseError(209, QStringLiteral("Invalid session token")));
    server.script(QStringLiteral("logEvent"), FakeReply::result(Json{{"eventId", "e1"}}));

    VLDSDK::shared().logEvent(QStringLiteral("tap"));
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("logEvent")) == 2; }));
    const auto events = server.requestsFor(QStringLiteral("logEvent"));
    EXPECT_EQ(events.first().header("X-Parse-Session-Token"), "r:old");
    EXPECT_EQ(events.last().header("X-Parse-Session-Token"), "r:new");
    // The retried report keeps its reportId, so the backend can see it is the same event.
    EXPECT_EQ(events.first().json()["reportId"], events.last().json()["reportId"]);
    const Json renewal = server.requestsFor(QStringLiteral("setSDKUser")).last().json();
    EXPECT_EQ(renewal["devId"], "dev-42");
    EXPECT_EQ(renewal["devSecret"], server.requestsFor(QStringLiteral("setSDKUser")).first().json()["devSecret"]);
    // The renewal sends the device id and the same secret, with no previous segment, so no new
    // session begins.
    EXPECT_FALSE(renewal.contains("prevSData"));
    ASSERT_TRUE(waitUntil([] { return VLDOutbox::shared().pendingCount() == 0; }));
    EXPECT_EQ(VLDSDKUserDefaults::sessionId(), session) << "renewing the credential is no new session";
}

#include "session_test.moc"
