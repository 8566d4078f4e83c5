/*
 * Tests for screen-visit tracking, run through the TrackingTest fixture with its screens, scripted
 * fake backend, clock, log() and surveyChecks. Each test stores names or scripts backend replies,
 * then taps, switches screens or calls the SDK, and checks the log that comes back. A visit
 * appears as [id, time] once its name maps to an id, and as [name, time, "X"] while it does not.
 * Tests that depend on the backend poll with waitUntil, because requests and their replies are
 * handled through the event loop.
 */
#include "TrackingFixture.h"

#include "recording/VLDScreenRecordingStatusView.h"
#include "sdk/VLDSDK.h"
#include "tracking/VLDScreenModel.h"

using namespace vld::test;

// Twenty taps on one screen add one entry, and a tap after arriving at the catalogue adds nothing.
// So visits are logged on arrival, not per event.
TEST_F(TrackingTest, EachArrivalIsLoggedOnceWhateverEventsFollow)
{
    // With both names already mapped to ids, entries are logged as ids and no name request is
    // needed.
    VLDSDKUserDefaults::setViewDictionary(Json::parse(R"({"HomeScreen": 1, "CatalogueScreen": 2})"));
    VLDSDKUserDefaults::setScreenArray(Json::parse("[1, 2]"));
    for (int i = 0; i < 20; ++i)
        tap();
    EXPECT_EQ(log(), Json::parse("[[1, 1700000000]]"));

    // The clock moves 3 and then 4 seconds, so the later arrivals carry 1700000003 and 1700000007.
    clock.advance(3);
    show(catalogue);
    tap();
    clock.advance(4);
    show(home);
    EXPECT_EQ(log(), Json::parse("[[1, 1700000000], [2, 1700000003], [1, 1700000007]]"));
    // One survey check is made per logged arrival, in arrival order and by class name.
    EXPECT_EQ(surveyChecks, (QStringList{QStringLiteral("HomeScreen"), QStringLiteral("CatalogueScreen"), QStringLiteral("HomeScreen")}));
}

// The unknown HomeScreen triggers one setViewName request. The reply maps it to 9, and the entry
// already logged is rewritten from the name to 9.
TEST_F(TrackingTest, AnUnknownNameIsResolvedInPlaceWhenTheBackendNamesIt)
{
    server.script(QStringLiteral("setViewName"), FakeReply::result(Json::parse(R"({"viewDic": {"HomeScreen": 9}, "viewVer": 4, "screenArr": [9]})")));
    tap();
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("setViewName")) == 1; }));
    // The request carries the product key, os, device id and client key along with the name being
    // asked about.
    EXPECT_EQ(server.requestsFor(QStringLiteral("setViewName")).first().json(),
              Json::parse(R"({"aKey": "product-key", "os": "ios", "devId": "dev-1", "cKey": "client-key", "viewName": "HomeScreen"})"));
    ASSERT_TRUE(waitUntil([this] { return log() == Json::parse("[[9, 1700000000]]"); })) << vld::json::compact(log()).constData();
    // The reply's viewVer and screenArr are stored as well, not only the name-to-id mapping.
    EXPECT_EQ(VLDSDKUserDefaults::viewVersion(), 4);
    EXPECT_EQ(VLDSDKUserDefaults::screenArray(), Json::parse("[9]"));
}

// An empty viewDic leaves the name unknown. Requests stop at maxViewNameRequests, and the entry
// keeps its name form with "X".
TEST_F(TrackingTest, ANameTheBackendNeverResolvesIsAskedForABoundedNumberOfTimes)
{
    server.script(QStringLiteral("setViewName"), FakeReply::result(Json::parse(R"({"viewDic": {}})")));
    tap();
    drainEvents();
    waitUntil([this] { return server.count(QStringLiteral("setViewName")) >= VLDViewTrackingManager::maxViewNameRequests; });
    // Draining after the wait gives any extra retry time to be sent, so a request over the cap
    // would be counted.
    drainEvents();
    EXPECT_EQ(server.count(QStringLiteral("setViewName")), VLDViewTrackingManager::maxViewNameRequests);
    EXPECT_EQ(log(), Json::parse(R"([["HomeScreen", 1700000000, "X"]])"));
}

// With auto tracking off, taps and screen changes log nothing. A custom title is still logged, by
// name, because no id is stored for it.
TEST_F(TrackingTest, WithoutAutoTrackingOnlyCustomTitlesAreLogged)
{
    VLDSDKDataStore::shared().setAutoTracking(false);
    tap();
    show(catalogue);
    EXPECT_EQ(log(), Json::array());

    VLDSDK::shared().setCustomTrackingViewTitle(QStringLiteral("Spring sale"));
    EXPECT_EQ(log(), Json::parse(R"([["Spring sale", 1700000000, "X"]])"));
}

TEST_F(TrackingTest, ACustomTitleHoldsBackItsScreensClassUntilAnotherNameIsLogged)
{
    VLDSDKUserDefaults::setViewDictionary(Json::parse(R"({"HomeScreen": 1, "CatalogueScreen": 2, "Spring sale": 3})"));
    VLDSDKUserDefaults::setScreenArray(Json::parse("[1, 2]"));
    show(catalogue);
    // The title maps to 3 and is logged after the catalogue's 2, both at the same clock time.
    VLDSDK::shared().setCustomTrackingViewTitle(QStringLiteral("Spring sale"));
    // The custom report's screenshot is taken although the class on top is another name.
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("logScreenShot")) == 1; }));
    EXPECT_EQ(server.requestsFor(QStringLiteral("logScreenShot")).first().json()["viewName"], "Spring sale");

    // Clearing the previous view makes the next tap count as a fresh arrival.
    VLDSDKDataStore::shared().setPreviousView(QString()); // as after a return from the background
    tap();
    // The tap adds nothing: the catalogue class under the title is not logged again until another
    // name is.
    EXPECT_EQ(log(), Json::parse("[[2, 1700000000], [3, 1700000000]]")) << "the class under the title is held back";
    // Once home is logged, the catalogue counts again: 1 and then 2 are appended.
    show(home);
    show(catalogue);
    EXPECT_EQ(log(), Json::parse("[[2, 1700000000], [3, 1700000000], [1, 1700000000], [2, 1700000000]]"));
}

TEST_F(TrackingTest, ExcludedAndNeverLoggedScreensLogNothingAndCheckNoSurvey)
{
    show(catalogue);
    // Disabling tracking while the catalogue is on top stores CatalogueScreen in nonTrackingViews,
    // checked at the end.
    VLDSDK::shared().disableViewTracking();
    show(home);
    // Checks from the arrivals above are cleared, so only those from the excluded screen and the
    // prompt are seen.
    surveyChecks.clear();
    const Json before = log();
    show(catalogue);
    EXPECT_EQ(log(), before);

    auto *prompt = new VLDSurveyPromptViewController;
    navigation->addWidget(prompt);
    show(prompt);
    EXPECT_EQ(log(), before);
    EXPECT_TRUE(surveyChecks.isEmpty());
    EXPECT_EQ(VLDSDKUserDefaults::arrayForKey(VLDSDKUserDefaults::Keys::nonTrackingViews), Json::parse(R"(["CatalogueScreen"])"));
}

// A recording bubble raised over a host must not change the screen name, and a click must log the
// host's screen. Both the navigation window and a plain window are tried.
TEST_F(TrackingTest, TheScreenRecordingBubbleIsNeverTakenForTheHostsScreen)
{
    // A window of hand-placed screens beside the fixture's navigation window.
    QWidget plain;
    plain.resize(390, 844);
    (new OrdersScreen)->setParent(&plain);
    for (QWidget *host : {static_cast<QWidget *>(&window), &plain}) {
        host->show();
        host->activateWindow();
        drainEvents();
        // Detection is refreshed before each reading, so the name compared is the current one.
        VLDScreenModel::screenMayHaveChanged();
        const QString before = VLDScreenModel::screenName(VLDScreenModel::getUIViewController());
        auto *bubble = new VLDScreenRecordingStatusView(host);
        bubble->setLongButtonView();
        bubble->show();
        bubble->raise();
        drainEvents();
        VLDScreenModel::screenMayHaveChanged();
        EXPECT_EQ(VLDScreenModel::screenName(VLDScreenModel::getUIViewController()), before);
        // The click lands 5 px inside the host's bottom-left corner.
        QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(5, host->height() - 5));
        drainEvents();
        EXPECT_FALSE(vld::json::compact(log()).contains("Recording")) << vld::json::compact(log()).constData();
        EXPECT_EQ(VLDSDKDataStore::shared().previousView(), before) << "the visit logged is the host's";
        delete bubble;
    }
}

// Once a survey is marked shown, visits are still logged (two here) but no survey check is made.
TEST_F(TrackingTest, NoSurveyCheckOnceASurveyWasShownInTheSegment)
{
    VLDSDKUserDefaults::setSurveyShown();
    tap();
    show(catalogue);
    EXPECT_EQ(log().size(), 2u);
    EXPECT_TRUE(surveyChecks.isEmpty());
}

TEST_F(TrackingTest, BeforeTheBackendAcceptedTheSessionVisitsAreKeptAndNothingIsSent)
{
    VLDSDKDataStore::shared().setIsClientActive(false);
    // functionsSentBy returns the backend functions called while the lambda runs. With the client
    // inactive it is empty.
    EXPECT_EQ(functionsSentBy([this] {
                  tap();
                  show(catalogue);
              }),
              QStringList());
    // Visits are kept in name form with "X", since no ids are known and nothing was asked.
    EXPECT_EQ(log(), Json::parse(R"([["HomeScreen", 1700000000, "X"], ["CatalogueScreen", 1700000000, "X"]])"))
        << "the visits wait in the segment for the backend";
    EXPECT_TRUE(surveyChecks.isEmpty()) << "and so do the survey checks";
}

TEST_F(TrackingTest, WebPagesAreReportedOncePerChangeWhileTheClientIsActive)
{
    auto *web = new QWebEngineView;
    navigation->addWidget(web);
    show(web);
    // Loading a page while active sends one logEvent of type "url" with the full address.
    web->load(QUrl(QStringLiteral("https://example.com/help?q=1")));
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("logEvent")) == 1; }));
    // A view polished again (its style changed) is still watched once: one report per page.
    QEvent polish(QEvent::Polish);
    // A second Polish event must not add a second observer; the count after the next load stays at
    // 2.
    QCoreApplication::sendEvent(web, &polish);
    web->load(QUrl(QStringLiteral("https://example.com/next")));
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("logEvent")) == 2; }));
    drainEvents();
    EXPECT_EQ(server.count(QStringLiteral("logEvent")), 2);
    const Json event = server.requestsFor(QStringLiteral("logEvent")).first().json();
    EXPECT_EQ(event["type"], "url");
    EXPECT_EQ(event["text"], "https://example.com/help?q=1");
    EXPECT_EQ(event["ts"], 1700000000);

    // Once the client is inactive, a page change sends no report.
    VLDSDKDataStore::shared().setIsClientActive(false);
    web->load(QUrl(QStringLiteral("https://example.com/quiet")));
    drainEvents();
    EXPECT_EQ(server.count(QStringLiteral("logEvent")), 2);
    delete web; // the observation ends with the view
}

TEST_F(TrackingTest, AFailedPageReportSendsAnErrorLogWithTheBackendsWords)
{
    // The backend answers the page report with error 141 and the message "bad url". That message
    // is what errorLog must carry.
    server.script(QStringLiteral("logEvent"), FakeReply::parseError(141, QStringLiteral("bad url")));
    VLDSDKDataStore::shared().updateWebViewURL(QStringLiteral("https://example.com"));
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("errorLog")) == 1; }));
    Json report = server.requestsFor(QStringLiteral("errorLog")).first().json();
    // A report of its own, with its own id.
    EXPECT_NE(vld::json::string(report, "reportId"), vld::json::string(server.requestsFor(QStringLiteral("logEvent")).first().json(), "reportId"));
    // reportId is compared above and removed, so the rest of the report can be matched exactly.
    report.erase("reportId");
    EXPECT_EQ(report, Json::parse(R"({"aKey": "product-key", "os": "ios", "devId": "dev-1", "cKey": "client-key", "error": "bad url", "ts": 1700000000})"));
}

TEST_F(TrackingTest, ASensitivePageSwitchedInByCodeCountsAtOnce)
{
    show(payment);
    // The payment screen, on top at this call, is marked sensitive; home afterwards is not.
    VLDSDK::shared().setAsSensitiveScreen();
    show(home);
    auto &tracking = VLDViewTrackingManager::shared();
    EXPECT_FALSE(tracking.currentViewIsSensitive());
    // A timer's page change, before any event has been processed: the screen on top decides.
    navigation->setCurrentWidget(payment);
    EXPECT_TRUE(tracking.currentViewIsSensitive());
    navigation->setCurrentWidget(catalogue);
    EXPECT_FALSE(tracking.currentViewIsSensitive());
}

TEST_F(TrackingTest, AnOutageUsesUpNoRequestsForANameAndItsScreenshotGoesOutWhenTheNetworkIsBack)
{
    // Every name request is dropped as if the network were down.
    server.script(QStringLiteral("setViewName"), FakeReply::dropped());
    tap();
    // Each pass arrives at the catalogue and at home again, giving more HomeScreen arrivals than
    // the cap allows.
    for (int visit = 0; visit < VLDViewTrackingManager::maxViewNameRequests; ++visit) {
        show(catalogue);
        show(home);
    }
    // More HomeScreen requests than maxViewNameRequests shows that dropped requests do not count
    // toward the cap.
    ASSERT_TRUE(waitUntil([this] {
        int homeRequests = 0;
        for (const auto &request : server.requestsFor(QStringLiteral("setViewName")))
            homeRequests += request.json()["viewName"] == "HomeScreen" ? 1 : 0;
        return homeRequests > VLDViewTrackingManager::maxViewNameRequests;
    })) << "every new screen during the outage asks again for the names still unknown";
    // The screenshots for the two unknown screens are held, and none is sent.
    ASSERT_TRUE(waitUntil([] { return VLDViewTrackingManager::shared().heldScreenshotCount() == 2; }));
    EXPECT_EQ(server.count(QStringLiteral("logScreenShot")), 0);

    server.script(QStringLiteral("setViewName"),
                  FakeReply::result(Json::parse(R"({"viewDic": {"HomeScreen": 1, "CatalogueScreen": 2}, "viewVer": 2, "screenArr": []})")));
    // Back online, names are asked again; both screenshots go out and the held count returns to 0.
    emit reachability.becameOnline();
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("logScreenShot")) == 2; }));
    EXPECT_EQ(VLDViewTrackingManager::shared().heldScreenshotCount(), 0);
    // The first entry, logged as HomeScreen, now reads as id 1.
    EXPECT_EQ(log().front(), Json::parse("[1, 1700000000]"));
}
