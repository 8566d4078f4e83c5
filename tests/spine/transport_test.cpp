/*
 * Tests VLDNetworkManager and VLDSurveyNetworkManager against the fixture's FakeSurveyServer. It
 * checks the shape of each request and how each reply shape maps to exactly one completion or
 * error callback. It also checks the Delivered/Rejected/Failed outcome of deliver, and how
 * VLDDeployment and the host's application id choose the server and keys. The survey transport's
 * session token, environment setup, plain routes and probes are covered too. Each test scripts a
 * reply per function name with server.script, makes the call, and then runs the event loop through
 * waitUntil and drainEvents until the callbacks arrive. server.requests() lists, in order, what
 * reached the fake server.
 */
#include "TestSupport.h"
#include "FakeSurveyServer.h"

#include "network/VLDNetworkManager.h"
#include "network/VLDSurveyNetworkManager.h"
#include "sdk/VLDDeployment.h"
#include "sdk/VLDSDKUserDefaults.h"

#include <QSettings>
#include <QCoreApplication>
#include <QThread>

#include <optional>

using namespace vld::test;

namespace {

/** What one call delivered. */
struct Delivery
{
    // Number of times the completion callback ran.
    int completions = 0;
    // Number of times the error callback ran.
    int errors = 0;
    // Argument of the most recent callback of either kind.
    Json value;
    // Starts true and is ANDed on each callback, so one call on another thread makes it false.
    bool onMainThread = true;
    // Starts true and is ANDed on each callback, so one callback that runs before post returns
    // makes it false.
    bool afterCallReturned = true;
};

} // namespace

class Transport : public SdkTest
{
protected:
    // Posts through the shared manager and records every callback into one Delivery. The error
    // callback is optional in post; this helper always passes one.
    Delivery call(const QString &function, const Json &body = Json::object())
    {
        Delivery delivery;
        // Stays false until post returns, so a callback invoked synchronously inside post is
        // caught.
        bool returned = false;
        const auto observe = [&delivery, &returned](int &counter, const Json &value) {
            ++counter;
            delivery.value = value;
            delivery.onMainThread = delivery.onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            delivery.afterCallReturned = delivery.afterCallReturned && returned;
        };
        VLDNetworkManager::shared().post(function, body,
            [&](const Json &value) { observe(delivery.completions, value); },
            [&](const Json &value) { observe(delivery.errors, value); });
        returned = true;
        // Waits only for the first callback. The drain that follows lets any duplicate show up in
        // the counters.
        waitUntil([&] { return delivery.completions + delivery.errors > 0; });
        drainEvents(); // a second callback would show up now
        return delivery;
    }
};

// The two Parse key headers must carry the fixture's configured values, Content-Type must be JSON,
// and no session token is sent on this transport.
TEST_F(Transport, SendsAPrettyPrintedPostWithTheThreeHeaders)
{
    call(QStringLiteral("logEvent"), Json{{"name", "tap"}, {"ts", 1}});
    ASSERT_EQ(server.requests().size(), 1);
    const RecordedRequest &request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/parse/functions/logEvent");
    EXPECT_EQ(request.header("X-Parse-REST-API-Key"), "Gd9Pf3KbEo0RgR6nKh9S");
    EXPECT_EQ(request.header("X-Parse-Application-Id"), "Rb7Tq2KxLm9VcW4nPz3H");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_FALSE(request.hasHeader("X-Parse-Session-Token"));
    // Beyond the three, only what HTTP itself needs.
    const QSet<QByteArray> transportHeaders{"host", "content-length", "connection", "accept-encoding", "accept-language", "user-agent",
                                            "x-parse-rest-api-key", "x-parse-application-id", "content-type"};
    // Header names are compared lowercased, so the casing the client uses does not matter.
    for (const auto &[name, value] : request.headers)
        EXPECT_TRUE(transportHeaders.contains(name.toLower())) << name.constData();
    // Pretty-printed JSON spans several lines, so a newline in the body marks it. The parsed body
    // must still equal what was sent.
    EXPECT_TRUE(request.body.contains("\n")) << "pretty-printed";
    EXPECT_EQ(request.json(), (Json{{"name", "tap"}, {"ts", 1}}));
}

TEST_F(Transport, ANoneBodySendsNoBody)
{
    // A null JSON body produces an empty request body while the headers are still sent.
    call(QStringLiteral("ping"), nullptr);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.requests().first().body.isEmpty());
    EXPECT_EQ(server.requests().first().header("X-Parse-Application-Id"), "Rb7Tq2KxLm9VcW4nPz3H");
}

// Expected mapping of reply shapes to callbacks. A dictionary result is passed through, a string
// result goes under "response", and other results go under "result". A Parse error becomes {code,
// error}, and a non-JSON failure body becomes "Unreadable reply (HTTP n)". An empty body, an empty
// object or a non-object 200 completes with null, and a dropped connection is an error.
TEST_F(Transport, EveryReplyShapeReachesOneCallbackOnceOnTheMainThreadLater)
{
    struct Case
    {
        const char *name;
        FakeReply reply;
        bool isError;
        Json expected;
    };
    const Case cases[] = {
        {"dictionary", FakeReply::result(Json{{"devId", "d1"}}), false, Json{{"devId", "d1"}}},
        {"string", FakeReply::result("done"), false, Json{{"response", "done"}}},
        {"array", FakeReply::result(Json::array({1, 2})), false, Json{{"result", Json::array({1, 2})}}},
        {"number", FakeReply::result(7), false, Json{{"result", 7}}},
        {"boolean", FakeReply::result(true), false, Json{{"result", true}}},
        {"parse error", FakeReply::parseError(141, QStringLiteral("clientKilled")), true, Json{{"code", 141}, {"error", "clientKilled"}}},
        {"unauthorized", FakeReply::unauthorized(), true, Json{{"error", "unauthorized"}}},
        {"malformed body", FakeReply::raw(400, R"({"error":"Invalid JSON"})"), true, Json{{"error", "Invalid JSON"}}},
        // Failures that Parse did not write are failures all the same.
        {"too large", FakeReply::raw(413, "request entity too large"), true, Json{{"error", "Unreadable reply (HTTP 413)"}}},
        {"html page", FakeReply::html(), true, Json{{"error", "Unreadable reply (HTTP 502)"}}},
        {"empty body", FakeReply::empty(), false, nullptr},
        {"empty object", FakeReply::raw(200, "{}"), false, nullptr},
        {"not an object", FakeReply::raw(200, "[1,2]"), false, nullptr},
        {"dropped connection", FakeReply::dropped(), true, Json{{"error", "No connetion"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case its own endpoint, so "parse error" becomes "f_parse_error" and a reply
        // scripted for one case cannot answer another.
        const QString function = QStringLiteral("f_%1").arg(QString::fromLatin1(c.name).replace(u' ', u'_'));
        server.script(function, c.reply);
        const Delivery delivery = call(function);
        EXPECT_EQ(delivery.completions, c.isError ? 0 : 1);
        EXPECT_EQ(delivery.errors, c.isError ? 1 : 0);
        EXPECT_EQ(delivery.value, c.expected);
        EXPECT_TRUE(delivery.onMainThread);
        EXPECT_TRUE(delivery.afterCallReturned);
    }
}

// Nothing listens on loopback port 1, so the call fails to connect. That failure yields the same
// error value as a dropped connection.
TEST_F(Transport, NoServerMeansNoConnection)
{
    VLDDeployment deployment;
    deployment.serverOverride = QUrl(QStringLiteral("http://127.0.0.1:1/parse/"));
    VLDDeployment::setCurrent(deployment);
    const Delivery delivery = call(QStringLiteral("setSDKUser"));
    EXPECT_EQ(delivery.errors, 1);
    EXPECT_EQ(delivery.value, (Json{{"error", "No connetion"}}));
}

// Application ids starting with makerBundlePrefix go to developmentServer and all others to
// productionServer, with "/parse/" appended to the base URL. The returned Parse keys change along
// with the server.
TEST_F(Transport, ServerFollowsTheHostIdentifier)
{
    VLDDeployment deployment;
    deployment.productionServer = QUrl(QStringLiteral("https://api.example.net"));
    deployment.developmentServer = QUrl(QStringLiteral("http://127.0.0.1:1337"));
    deployment.makerBundlePrefix = QStringLiteral("com.maker.");
    VLDDeployment::setCurrent(deployment);

    device.applicationId = QStringLiteral("com.example.Shop");
    EXPECT_EQ(VLDNetworkManager::shared().baseURL().toString(), QStringLiteral("https://api.example.net/parse/"));
    EXPECT_EQ(VLDNetworkManager::shared().parseKey(QStringLiteral("restKey")), QStringLiteral("Uy6Fm2HdQg8RbC5wVt9L"));
    EXPECT_EQ(VLDNetworkManager::shared().parseKey(QStringLiteral("appId")), QStringLiteral("Lp4Wc9ZrBv3TnK7qXs1J"));

    device.applicationId = QStringLiteral("com.maker.Field");
    EXPECT_EQ(VLDNetworkManager::shared().baseURL().toString(), QStringLiteral("http://127.0.0.1:1337/parse/"));
    EXPECT_EQ(VLDNetworkManager::shared().parseKey(QStringLiteral("restKey")), QStringLiteral("zztIHWVjt9"));
    EXPECT_EQ(VLDNetworkManager::shared().parseKey(QStringLiteral("appId")), QStringLiteral("aslFVLJDfr75"));
}

// The progress callback is post's fifth argument. The 200000-character payload makes the JSON body
// larger than 200000 bytes, so the wait runs until the single completion.
TEST_F(Transport, AProgressCallbackBelongsToTheCallItCameWith)
{
    QList<Json> progress;
    int done = 0;
    VLDNetworkManager::shared().post(QStringLiteral("upload"), Json{{"base64", std::string(200000, 'A')}},
                                     [&](const Json &) { ++done; }, nullptr, [&](const Json &p) { progress.append(p); });
    ASSERT_TRUE(waitUntil([&] { return done == 1; }));
    // Loopback reports only a few steps (one may carry a total of 0); the whole body is among them.
    const bool wholeBodyReported = std::any_of(progress.begin(), progress.end(), [](const Json &p) {
        // At least one step must report a total above 200000 with everything sent.
        return vld::json::integer(p, "total") > 200000 && p["sent"] == p["total"];
    });
    EXPECT_TRUE(wholeBodyReported);

    // A later call without a callback of its own reports to nobody.
    const qsizetype before = progress.size();
    // No progress callback is passed here, so an unchanged count shows that the earlier callback
    // was not reused for this call.
    VLDNetworkManager::shared().post(QStringLiteral("upload"), Json{{"base64", std::string(200000, 'B')}}, [&](const Json &) { ++done; }, nullptr);
    ASSERT_TRUE(waitUntil([&] { return done == 2; }));
    EXPECT_EQ(progress.size(), before);
}

// deliver reports Delivered only for a backend result. A Parse error with code 141 is Rejected.
// Every other case is Failed, including a 500 that carries a Parse error code and any empty or
// non-JSON 200. Each outcome other than Delivered must carry a non-empty "error" string.
TEST_F(Transport, ADeliveryCountsOnlyTheBackendsResultAsDelivered)
{
    struct Case
    {
        const char *name;
        FakeReply reply;
        VLDDelivery outcome;
    };
    const Case cases[] = {
        {"result", FakeReply::result(Json{{"sessionId", "s"}}), VLDDelivery::Delivered},
        {"string result", FakeReply::result("ok"), VLDDelivery::Delivered},
        {"parse refusal", FakeReply::parseError(141, QStringLiteral("bad log")), VLDDelivery::Rejected},
        {"parse server error", FakeReply{500, R"({"code":1,"error":"Internal server error."})"}, VLDDelivery::Failed},
        {"proxy page", FakeReply::html(), VLDDelivery::Failed},
        {"too large, no body", FakeReply::raw(413, ""), VLDDelivery::Failed},
        {"empty success", FakeReply::empty(), VLDDelivery::Failed},
        {"html success", FakeReply{200, "<html>portal</html>", "text/html"}, VLDDelivery::Failed},
        {"empty object", FakeReply::raw(200, "{}"), VLDDelivery::Failed},
        {"cut mid-body", FakeReply::dropped(), VLDDelivery::Failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // For example, "too large, no body" becomes "d_too_large_no_body"; removing the comma
        // keeps the name usable as a path segment.
        const QString function = QStringLiteral("d_%1").arg(QString::fromLatin1(c.name).replace(u' ', u'_').remove(u','));
        server.script(function, c.reply);
        std::optional<VLDDelivery> outcome;
        Json value;
        VLDNetworkManager::shared().deliver(function, Json::object(), [&](VLDDelivery o, const Json &v) {
            outcome = o;
            value = v;
        });
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(*outcome, c.outcome);
        if (c.outcome != VLDDelivery::Delivered) {
            EXPECT_FALSE(vld::json::string(value, "error").isEmpty()) << value.dump();
        }
    }
}

// Reuses the Transport fixture and its call helper under its own suite name.
class SurveyTransport : public Transport
{
};

// useAsSurveyServer is not called here. Both post and routeCall must fail exactly once with the
// connection error value, and no request may reach the fake server. The drain after the wait gives
// a duplicate callback time to appear.
TEST_F(SurveyTransport, WithoutAServerEveryCallFailsOnceAndSendsNothing)
{
    Json error;
    int errors = 0;
    VLDSurveyNetworkManager::shared().post(QStringLiteral("getForum"), Json::object(), nullptr, [&](const Json &e) { ++errors; error = e; });
    VLDSurveyNetworkManager::shared().routeCall(QStringLiteral("route"), Json::object(), nullptr, [&](const Json &) { ++errors; });
    ASSERT_TRUE(waitUntil([&] { return errors == 2; }));
    drainEvents();
    EXPECT_EQ(errors, 2);
    EXPECT_EQ(error, (Json{{"error", "No connetion"}}));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(SurveyTransport, CarriesTheSessionTokenAndWrapsArrays)
{
    // Points the survey transport at the fake server.
    useAsSurveyServer(server);
    // The token stored under "sessionToken" is sent as X-Parse-Session-Token. An array result
    // arrives wrapped under "response", whereas the main transport wraps it under "result".
    QSettings().setValue(QStringLiteral("sessionToken"), QStringLiteral("r:second"));
    server.script(QStringLiteral("posts"), FakeReply::result(Json::array({"a"})));
    Json received;
    VLDSurveyNetworkManager::shared().post(QStringLiteral("posts"), Json::object(), [&](const Json &r) { received = r; }, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !received.is_null(); }));
    EXPECT_EQ(received, (Json{{"response", Json::array({"a"})}}));
    const RecordedRequest &request = server.requests().first();
    EXPECT_EQ(request.path, "/parse/functions/posts");
    EXPECT_EQ(request.header("X-Parse-Session-Token"), "r:second");
    EXPECT_EQ(request.header("X-Parse-Application-Id"), "ownApp7");
    EXPECT_EQ(request.header("X-Parse-REST-API-Key"), "aslFVLJDfr75");

    // The first key wins over the second.
    QSettings().setValue(QStringLiteral("vld_session_token"), QStringLiteral("r:first"));
    // Resets the value so the wait below detects the second reply rather than the first.
    received = nullptr;
    VLDSurveyNetworkManager::shared().post(QStringLiteral("posts"), Json::object(), [&](const Json &r) { received = r; }, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !received.is_null(); }));
    EXPECT_EQ(server.requests().last().header("X-Parse-Session-Token"), "r:first");
}

TEST_F(SurveyTransport, IsConfiguredThroughTheEnvironmentLikeTheMainTransport)
{
    // The server may be named by its root or, like VLD_SERVER_URL, by its Parse mount.
    for (const QString &given : {server.url(QStringLiteral("/")).toString(), server.url(QStringLiteral("/parse/")).toString()}) {
        // VLDDeployment::fromEnvironment reads these variables. They are cleared right after it
        // runs, so tests that follow do not see them. Both the root form and the Parse-mount form
        // of the URL must produce the same /parse/functions path.
        qputenv("VLD_SURVEY_SERVER_URL", given.toUtf8());
        qputenv("VLD_SURVEY_PARSE_APP_ID", "survey-app");
        qputenv("VLD_SURVEY_PARSE_REST_KEY", "survey-rest");
        VLDDeployment::setCurrent(VLDDeployment::fromEnvironment());
        qunsetenv("VLD_SURVEY_SERVER_URL");
        qunsetenv("VLD_SURVEY_PARSE_APP_ID");
        qunsetenv("VLD_SURVEY_PARSE_REST_KEY");
        // Records the count first so the check below asserts exactly one new request for this
        // round.
        const qsizetype before = server.requests().size();
        bool done = false;
        VLDSurveyNetworkManager::shared().post(QStringLiteral("makeUserUploadImage"), Json::object(), [&](const Json &) { done = true; },
                                               [&](const Json &) { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        ASSERT_EQ(server.requests().size(), before + 1) << given.toStdString();
        const RecordedRequest &request = server.requests().last();
        EXPECT_EQ(request.path, "/parse/functions/makeUserUploadImage") << given.toStdString();
        EXPECT_EQ(request.header("X-Parse-Application-Id"), "survey-app");
        EXPECT_EQ(request.header("X-Parse-REST-API-Key"), "survey-rest");
    }
}

TEST_F(SurveyTransport, RoutesReadRepliesTheOtherWayRound)
{
    useAsSurveyServer(server);
    int completions = 0, errors = 0;
    Json value;
    const auto route = [&](const FakeReply &reply) {
        // A reply scripted with an empty function name answers requests that do not go through
        // /parse/functions.
        server.script(QString(), reply); // plain routes have no function name
        completions = errors = 0;
        // routeCall sends the request to "/verify" at the server root without Parse headers. A
        // plain JSON object reply reaches the completion callback unchanged.
        VLDSurveyNetworkManager::shared().routeCall(QStringLiteral("verify"), Json::object(),
            [&](const Json &v) { ++completions; value = v; }, [&](const Json &v) { ++errors; value = v; });
        waitUntil([&] { return completions + errors > 0; });
    };
    route(FakeReply::raw(200, R"({"status": "ok"})"));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(value, (Json{{"status", "ok"}}));
    EXPECT_EQ(server.requests().last().path, "/verify");
    EXPECT_FALSE(server.requests().last().hasHeader("X-Parse-Application-Id"));
}

TEST_F(SurveyTransport, ClockAndRegionProbeReadsTheSecondProbesHeaders)
{
    // Starts from the current deployment and changes only the two probe URLs.
    VLDDeployment deployment = VLDDeployment::current();
    deployment.firstProbe = server.url(QStringLiteral("/first.txt"));
    deployment.secondProbe = server.url(QStringLiteral("/second.txt"));
    VLDDeployment::setCurrent(deployment);
    server.scriptGet(QStringLiteral("/first.txt"), FakeReply::raw(200, "ok"));
    // The clock stands at 1 700 000 000 s; the server says 1 700 000 100 000 ms, 5 s old.
    server.scriptGet(QStringLiteral("/second.txt"), FakeReply::raw(200, "ok"),
                     {{"current-server-time", "1700000100000"}, {"Age", "5"}});
    // The expected timeDiff is server time 1700000100000 ms, which is 1700000100 s, plus Age 5,
    // minus the clock's 1700000000: 100 + 5 = 105. The facts must also include a time zone and a
    // country name string.
    Json facts;
    VLDSurveyNetworkManager::shared().collectFraudDataWithCompletionHandler([&](const Json &f) { facts = f; });
    ASSERT_TRUE(waitUntil([&] { return !facts.is_null(); }));
    EXPECT_DOUBLE_EQ(vld::json::number(facts, "timeDiff"), 105.0);
    EXPECT_TRUE(facts.contains("systemTimeZone"));
    EXPECT_TRUE(facts["systemCountryName"].is_string());
}
