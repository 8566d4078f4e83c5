// The host's reporting calls: the bodies the backend receives, what their replies change, and
// the calls that must send nothing.
#include "TestSupport.h"

#include "network/VLDNetworkManager.h"
#include "network/VLDOutbox.h"
#include "sdk/VLDSDK.h"
#include "sdk/VLDSDKDataStore.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "sdk/VLDSDKUtilities.h"

#include <QRegularExpression>
#include <QSet>
#include <QWidget>

#include <functional>

using namespace vld::test;
using Keys = VLDSDKUserDefaults::Keys;

namespace shop::checkout {
// An empty widget type with a meta-object of its own (Q_OBJECT, built by the moc include at the
// end); the expected bodies show the SDK reporting it as "CartScreen", without the namespace.
class CartScreen : public QWidget
{
    Q_OBJECT
};
} // namespace shop::checkout

namespace {

// Fields most report bodies carry; the custom-title and survey-screen bodies below carry only some
// of them.
const Json kBase = Json::parse(R"({"aKey": "product-key", "os": "ios", "devId": "dev-1", "cKey": "client-key"})");

/** Bodies compared field by field, whatever order they were written in. */
nlohmann::json unordered(const Json &value)
{
    // Round-trips through text into plain nlohmann::json, whose objects keep their keys sorted, so
    // two bodies with the same fields compare equal.
    return nlohmann::json::parse(value.dump());
}

Json withBase(const char *fields)
{
    // The given fields are laid over kBase, replacing any key kBase already has.
    Json body = kBase;
    const Json extra = Json::parse(fields);
    for (auto it = extra.begin(); it != extra.end(); ++it)
        body[it.key()] = it.value();
    return body;
}

} // namespace

class Reporting : public SdkTest
{
protected:
    /** The one body `function` received after `call`. */
    Json bodyOf(const QString &function, const std::function<void()> &call)
    {
        // Clearing first makes count(function) == 1 mean the request this call caused.
        server.clearRequests();
        call();
        // On timeout a null Json comes back, so the caller's comparison fails with a message
        // instead of first() running on an empty list.
        if (!waitUntil([&] { return server.count(function) == 1; }))
            return Json();
        return server.requestsFor(function).first().json();
    }

    // Lives as long as the fixture, so any test can hand its address to the SDK.
    shop::checkout::CartScreen cart;
};

TEST_F(Reporting, EachCallSendsItsOwnBody)
{
    storeIdentity();
    VLDSDKDataStore::shared().setIsClientActive(true);
    // Each case holds a label for failure messages, the call, the backend function it should reach
    // and the body expected, minus reportId.
    struct Case
    {
        const char *name;
        std::function<void()> call;
        const char *function;
        Json body;
    } cases[] = {
        {"user id", [] { VLDSDK::shared().setUserId(QStringLiteral("u-7")); }, "setClientUserId",
         withBase(R"({"userId": "u-7"})")},
        {"event", [] { VLDSDK::shared().logEvent(QStringLiteral("purchase")); }, "logEvent",
         withBase(R"({"type": "event", "name": "purchase", "ts": 1700000000})")},
        {"text attribute", [] { VLDSDK::shared().setUserAttribute(QStringLiteral("plan"), QStringLiteral("gold")); },
         "logUserAttributes", withBase(R"({"attributes": {"plan": "gold"}})")},
        {"number attribute", [] { VLDSDK::shared().setUserAttribute(QStringLiteral("age"), 41.5); }, "logUserAttributes",
         withBase(R"({"attributes": {"age": 41.5}})")},
        {"custom title", [this] { VLDSDK::shared().setViewController(&cart, QStringLiteral("Basket")); }, "setCustomViewName",
         Json::parse(R"({"aKey": "product-key", "os": "ios", "original": "CartScreen", "custom": "Basket"})")},
        {"default survey screen", [this] { VLDSDK::shared().setDefaultSurveyViewController(&cart); }, "setDefaultSurveyView",
         Json::parse(R"({"viewName": "CartScreen", "os": "ios", "aKey": "product-key"})")},
        {"intercept response", [] { VLDSDK::shared().didDismissViewWithRecruit(Json::parse(R"({"accepted": false})")); },
         "respondToIntercept", withBase(R"({"details": {"accepted": false}})")},
        {"web page", [] { VLDSDKDataStore::shared().updateWebViewURL(QStringLiteral("https://example.com/help")); }, "logEvent",
         withBase(R"({"type": "url", "text": "https://example.com/help", "ts": 1700000000})")},
    };
    QSet<QString> reportIds;
    for (const Case &c : cases) {
        Json body = bodyOf(QString::fromLatin1(c.function), c.call);
        // Each report carries an id of its own, so that the backend stores a repeat of it once.
        const QString reportId = vld::json::string(body, "reportId");
        // The id must be 32 lowercase hex digits.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(reportId).hasMatch()) << c.name << ": " << body.dump();
        reportIds.insert(reportId);
        // The id differs per report, so it is checked above and removed before the body is
        // compared with the fixed expectation.
        body.erase("reportId");
        EXPECT_EQ(unordered(body), unordered(c.body)) << c.name << ": " << body.dump();
        // Where a time is sent, it must be a whole number of seconds.
        if (body.contains("ts")) {
            EXPECT_TRUE(body["ts"].is_number_integer()) << c.name;
        }
    }
    // Equal sizes mean no two of the eight reports shared an id.
    EXPECT_EQ(reportIds.size(), std::size(cases));
}

TEST_F(Reporting, BeforeTheFirstSessionStartBodiesCarryOnlyTheirOwnFields)
{
    VLDSDKUserDefaults::setApiKey(QStringLiteral("product-key"));
    // API and client keys are stored but no device id; the survey lookup still goes out.
    VLDSDKUserDefaults::setClientKey(QStringLiteral("client-key"));
    // (The host's own reports wait for the device's id instead: see the outbox's tests.)
    EXPECT_EQ(bodyOf(QStringLiteral("getInAppSurveySections"),
                     [] { VLDSDK::shared().getSurveyQuestionsWithSurveyPack(Json::parse(R"({"objectId": "p1", "packType": "inapp"})")); }),
              Json::parse(R"({"packId": "p1"})"));
}

TEST_F(Reporting, EventsCountAndJoinTheSegmentOnlyOnceTheBackendTookThem)
{
    storeIdentity();
    VLDSDKUserDefaults::createNewSessionDataIsNew(true);
    // The first logEvent is refused and the second accepted.
    server.script(QStringLiteral("logEvent"), FakeReply::parseError(141, QStringLiteral("busy")));
    server.script(QStringLiteral("logEvent"), FakeReply::result(Json::object()));

    bodyOf(QStringLiteral("logEvent"), [] { VLDSDK::shared().logEvent(QStringLiteral("purchase")); });
    // Lets the refused reply be handled before checking that nothing was logged.
    drainEvents();
    EXPECT_FALSE(VLDSDKUserDefaults::hasObjectForKey(Keys::eventLog)) << "a failed event is lost";

    bodyOf(QStringLiteral("logEvent"), [] { VLDSDK::shared().logEvent(QStringLiteral("purchase")); });
    // currentEvents grows only once the backend accepted an event.
    ASSERT_TRUE(waitUntil([] { return VLDSDKUserDefaults::currentEvents().size() == 1; }));
    clock.advance(42.6);
    // Worked time: the clock is moved 42.6 seconds past the 1700000000 the other bodies carry,
    // reading 1700000042.6; the body's ts is expected as 1700000043, rounded to a whole second.
    const Json second = bodyOf(QStringLiteral("logEvent"), [] { VLDSDK::shared().logEvent(QStringLiteral("purchase")); });
    ASSERT_TRUE(waitUntil([] { return VLDSDKUserDefaults::currentEvents().size() == 2; }));

    EXPECT_EQ(second["ts"], 1700000043);
    EXPECT_TRUE(second["ts"].is_number_integer());
    // The counter holds the count and the last time: 2, because the refused first event is not
    // counted, and the time as a double.
    EXPECT_EQ(VLDSDKUserDefaults::eventCounters(), Json::parse(R"({"purchase": [2, 1700000043.0]})"));
    EXPECT_EQ(VLDSDKUserDefaults::currentEvents(), Json::parse(R"(["purchase", "purchase"])"));
}

TEST_F(Reporting, AnAttributeSetTwiceWhileItWaitsIsQueuedOnceAndAChangedValueStillGoes)
{
    storeIdentity();
    // The held reply keeps the first attribute report in flight, so the calls after it meet a
    // non-empty queue.
    server.hold(QStringLiteral("logUserAttributes"));
    VLDSDK::shared().setUserAttribute(QStringLiteral("plan"), QStringLiteral("gold"));
    ASSERT_TRUE(waitUntil([this] { return server.heldCount() == 1; }));
    VLDSDK::shared().setUserAttribute(QStringLiteral("plan"), QStringLiteral("gold")); // on its way already
    VLDSDK::shared().setUserAttribute(QStringLiteral("seats"), 2.0);
    VLDSDK::shared().setUserAttribute(QStringLiteral("seats"), 2.0); // waiting already
    VLDSDK::shared().setUserAttribute(QStringLiteral("plan"), QStringLiteral("silver"));
    VLDSDK::shared().setUserAttribute(QStringLiteral("plan"), QStringLiteral("gold")); // the newest waiting says silver
    // Worked count: gold in flight, then seats, silver and gold waiting; the second gold and
    // second seats matched the newest report for their name and were not queued, while the last
    // gold differs from the waiting silver.
    EXPECT_EQ(VLDOutbox::shared().pendingCount(), 4);
    server.release(QStringLiteral("logUserAttributes"));
    ASSERT_TRUE(waitUntil([] { return VLDOutbox::shared().pendingCount() == 0; }));
    QStringList sent;
    for (const RecordedRequest &request : server.requestsFor(QStringLiteral("logUserAttributes")))
        sent.append(QString::fromUtf8(vld::json::compact(request.json()["attributes"])));
    EXPECT_EQ(sent, (QStringList{R"({"plan":"gold"})", R"({"seats":2.0})", R"({"plan":"silver"})", R"({"plan":"gold"})"}));
}

TEST_F(Reporting, RepliesUpdateTheStoreAndTheSameValueIsNotSentAgain)
{
    storeIdentity();
    // Each reply is what the store is expected to take on: the id, the attributes, the title map
    // and the survey screen.
    server.script(QStringLiteral("setClientUserId"), FakeReply::result(Json::parse(R"({"userId": "u-7"})")));
    server.script(QStringLiteral("logUserAttributes"), FakeReply::result(Json::parse(R"({"plan": "gold"})")));
    server.script(QStringLiteral("setCustomViewName"), FakeReply::result(Json::parse(R"({"CartScreen": ["Basket"]})")));
    server.script(QStringLiteral("setDefaultSurveyView"), FakeReply::result(Json::parse(R"({"defaultSurveyView": "CartScreen"})")));

    VLDSDK::shared().setUserId(QStringLiteral("u-7"));
    VLDSDK::shared().setUserAttribute(QStringLiteral("plan"), QStringLiteral("gold"));
    VLDSDK::shared().setViewController(&cart, QStringLiteral("Basket"));
    VLDSDK::shared().setDefaultSurveyViewController(&cart);
    ASSERT_TRUE(waitUntil([] {
        return VLDSDKUserDefaults::userId() == u"u-7" && VLDSDKUserDefaults::hasObjectForKey(Keys::userAttributes)
            && VLDSDKUserDefaults::hasObjectForKey(Keys::customViewNames)
            && VLDSDKUserDefaults::hasObjectForKey(Keys::defaultSurveyView);
    }));
    EXPECT_EQ(VLDSDKUserDefaults::dictionaryForKey(Keys::userAttributes), Json::parse(R"({"plan": "gold"})"));
    EXPECT_EQ(VLDSDKUserDefaults::dictionaryForKey(Keys::customViewNames), Json::parse(R"({"CartScreen": ["Basket"]})"));
    EXPECT_EQ(VLDSDKUserDefaults::stringForKey(Keys::defaultSurveyView), QStringLiteral("CartScreen"));

    // With the store now matching each value, none of these calls is expected to reach the server.
    const QStringList sent = functionsSentBy([this] {
        VLDSDK::shared().setUserId(QStringLiteral("u-7"));
        VLDSDK::shared().setUserAttribute(QStringLiteral("plan"), QStringLiteral("gold"));
        VLDSDK::shared().setUserAttribute(QStringLiteral("plan"), 3.0); // a number where a string is stored
        VLDSDK::shared().setViewController(&cart, QStringLiteral("Basket"));
        VLDSDK::shared().setDefaultSurveyViewController(&cart);
    });
    EXPECT_TRUE(sent.isEmpty()) << sent.join(u' ').toStdString();

    // A changed value does go out, carrying only that attribute.
    EXPECT_EQ(bodyOf(QStringLiteral("logUserAttributes"),
                     [] { VLDSDK::shared().setUserAttribute(QStringLiteral("plan"), QStringLiteral("silver")); })["attributes"],
              Json::parse(R"({"plan": "silver"})"));
}

TEST_F(Reporting, CallsWithoutWhatTheyNeedSendNothing)
{
    // Keys are stored but no device id yet.
    VLDSDKUserDefaults::setApiKey(QStringLiteral("product-key"));
    VLDSDKUserDefaults::setClientKey(QStringLiteral("client-key"));
    struct Case
    {
        const char *name;
        std::function<void()> call;
    } beforeADeviceId[] = {
        {"user id", [] { VLDSDK::shared().setUserId(QStringLiteral("u-7")); }},
        {"event", [] { VLDSDK::shared().logEvent(QStringLiteral("purchase")); }},
        {"attribute", [] { VLDSDK::shared().setUserAttribute(QStringLiteral("plan"), QStringLiteral("gold")); }},
    };
    // These may be kept for later, as the outbox tests show, but none is sent during the call.
    for (const Case &c : beforeADeviceId)
        EXPECT_TRUE(functionsSentBy(c.call).isEmpty()) << c.name;

    storeIdentity();
    // The identity is complete from here, so an empty result below comes from the input alone.
    Case emptyOrInvalid[] = {
        {"empty event", [] { VLDSDK::shared().logEvent(QString()); }},
        {"empty attribute name", [] { VLDSDK::shared().setUserAttribute(QString(), QStringLiteral("gold")); }},
        {"attribute neither text, number nor boolean", [] { VLDSDK::shared().setUserAttribute(QStringLiteral("vip"), Json::array({1, 2})); }},
        {"custom title without a screen", [] { VLDSDK::shared().setViewController(nullptr, QStringLiteral("Basket")); }},
        {"empty custom title", [this] { VLDSDK::shared().setViewController(&cart, QString()); }},
        {"default survey screen without a screen", [] { VLDSDK::shared().setDefaultSurveyViewController(nullptr); }},
        {"test survey prompt", [] { VLDSDK::shared().testSurveyPrompt(); }},
    };
    for (const Case &c : emptyOrInvalid)
        EXPECT_TRUE(functionsSentBy(c.call).isEmpty()) << c.name;
}

TEST_F(Reporting, TheErrorReportTakesTheMessageElseTheErrorAndNeverInventsOne)
{
    storeIdentity();
    struct Case
    {
        const char *reply;
        const char *reported; ///< the report's "error"; none when nothing is to be sent
    } cases[] = {
        {R"({"code": 141, "error": "bad url", "message": "Bad URL"})", "Bad URL"},
        {R"({"code": 141, "error": "bad url"})", "bad url"},
        {R"({"error": "No connetion"})", "No connetion"},
        {R"({"message": "", "error": ""})", nullptr},
        {R"({"code": 141})", nullptr},
        {"null", nullptr},
    };
    for (const Case &c : cases) {
        const Json report = VLDSDKUtilities::errorLogPayload(Json::parse(c.reply));
        if (!c.reported) {
            EXPECT_TRUE(report.is_null()) << c.reply;
            continue;
        }
        // The expected report is kBase plus the chosen text and the time of the call.
        Json expected = kBase;
        expected["error"] = c.reported;
        expected["ts"] = 1700000000;
        EXPECT_EQ(unordered(report), unordered(expected)) << c.reply;
    }
}

TEST_F(Reporting, TheReviewPromptGoesToTheReviewFlow)
{
    int shown = 0;
    // Replaces the presenter with a counter, so nothing is shown.
    VLDSDK::shared().taskPresenters().showReviewPrompt = [&shown] { ++shown; };
    VLDSDK::shared().showAppStoreReviewPrompt();
    // Cleared before the test ends, since the lambda refers to the local `shown`, which dies with
    // the test.
    VLDSDK::shared().taskPresenters().showReviewPrompt = nullptr;
    EXPECT_EQ(shown, 1);
}

#include "reporting_test.moc"
