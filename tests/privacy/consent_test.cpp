/*
 * Checks that, with consent required, the SDK starts each feature only once its consent is given.
 * It also checks that the requirement and choices are kept in settings, and that withdrawing
 * consent drops what that feature still had waiting. Every test starts with a ShopScreen as the
 * central widget and a scripted setSDKUser reply whose view dictionary maps ShopScreen, so
 * sessions and screens have something to record once allowed.
 */
#include "TestSupport.h"

#include "network/VLDOutbox.h"
#include "sdk/VLDConsent.h"
#include "sdk/VLDSDK.h"
#include "sdk/VLDSDKDataStore.h"
#include "sdk/VLDSDKUserDefaults.h"

#include <QMainWindow>
#include <QSettings>

using namespace vld::test;

// A subclass with its own class name, so screen tracking sees ShopScreen rather than QWidget. The
// moc include at the end of the file builds its meta-object.
class ShopScreen : public QWidget
{
    Q_OBJECT
};

namespace {

const Json kStartReply = Json::parse(R"({"devId": "dev-7", "sessionToken": "r:t", "viewVer": 1, "viewDic": {"ShopScreen": 3}})");

} // namespace

class Consent : public SdkTest
{
protected:
    void SetUp() override
    {
        SdkTest::SetUp();
        window.setCentralWidget(new ShopScreen);
        window.show();
        server.script(QStringLiteral("setSDKUser"), FakeReply::result(kStartReply));
        // Set after the reply is scripted and before any test step, so every test starts with no
        // feature allowed.
        VLDSDK::setConsentRequired(true);
    }

    void initialise() { VLDSDK::shared().initializeWithClientKey(QStringLiteral("client-key"), QStringLiteral("product-key"), true); }

    /** What the host's calls send, after anything already on its way has arrived. */
    QStringList sent(const std::function<void()> &calls) { return functionsSentBy(calls); }

    void grant(std::initializer_list<VLDConsentFeature> features)
    {
        for (VLDConsentFeature feature : features)
            VLDSDK::shared().setConsent(feature, true);
    }

    QMainWindow window;
};

TEST_F(Consent, NothingIsCapturedStoredOrSentBeforeThePersonAgrees)
{
    // All four calls run inside sent(), so anything they queued or sent would show up. With no
    // consent given, the list stays empty.
    const QStringList calls = sent([] {
        VLDSDK::shared().initializeWithClientKey(QStringLiteral("client-key"), QStringLiteral("product-key"), true);
        VLDSDK::shared().logEvent(QStringLiteral("tap"));
        VLDSDK::shared().setUserAttribute(QStringLiteral("plan"), QStringLiteral("gold"));
        VLDSDK::shared().setUserId(QStringLiteral("ann"));
    });
    EXPECT_TRUE(calls.isEmpty()) << calls.join(u' ').toStdString();
    EXPECT_EQ(VLDOutbox::shared().pendingCount(), 0);
    EXPECT_TRUE(VLDSDKUserDefaults::sessionLog().empty());
    EXPECT_FALSE(VLDSDKDataStore::shared().isClientActive());
}

TEST_F(Consent, EachFeatureStartsWhenItsConsentIsGivenAndNoSooner)
{
    initialise();
    grant({VLDConsentFeature::Sessions});
    // Sessions consent alone activates the client and starts the session log.
    ASSERT_TRUE(waitUntil([] { return VLDSDKDataStore::shared().isClientActive() && !VLDSDKUserDefaults::sessionLog().empty(); }));
    drainEvents();
    // Sessions and screens only: no screenshot, no tasks, no events.
    EXPECT_EQ(server.count(QStringLiteral("setSDKUser")), 1);
    EXPECT_EQ(server.count(QStringLiteral("getMyTasks")), 0);
    EXPECT_EQ(server.count(QStringLiteral("logScreenShot")), 0);
    EXPECT_TRUE(sent([] { VLDSDK::shared().logEvent(QStringLiteral("tap")); }).isEmpty());

    grant({VLDConsentFeature::Events});
    // Once Events is granted, the same logEvent call sends exactly one logEvent request.
    EXPECT_EQ(sent([] { VLDSDK::shared().logEvent(QStringLiteral("tap")); }), QStringList{QStringLiteral("logEvent")});
    grant({VLDConsentFeature::Tasks});
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("getMyTasks")) == 1; }));
}

TEST_F(Consent, TheRequirementAndTheChoicesAreStoredForTheNextLaunch)
{
    grant({VLDConsentFeature::Sessions, VLDConsentFeature::Screenshots});
    VLDSDK::shared().setConsent(VLDConsentFeature::Screenshots, false);
    QSettings settings;
    EXPECT_TRUE(settings.value(QStringLiteral("vld_consent_required")).toBool());
    const Json stored = VLDSDKUserDefaults::dictionaryForKey(QStringLiteral("vld_consent"));
    // Two entries: a withdrawn feature is stored as false rather than removed, and a feature never
    // set has no entry at all.
    EXPECT_EQ(stored.size(), 2u);
    EXPECT_TRUE(vld::json::boolean(stored, "sessions"));
    EXPECT_TRUE(vld::json::has(stored, "screenshots") && !vld::json::boolean(stored, "screenshots"));
    EXPECT_TRUE(VLDSDK::hasConsent(VLDConsentFeature::Sessions));
    EXPECT_FALSE(VLDSDK::hasConsent(VLDConsentFeature::Screenshots));
    EXPECT_FALSE(VLDSDK::hasConsent(VLDConsentFeature::Recordings)) << "no choice stored is no consent";
}

TEST_F(Consent, WithdrawingStopsAFeatureAndDeletesWhatOfItWaits)
{
    grant({VLDConsentFeature::Sessions, VLDConsentFeature::Events, VLDConsentFeature::Tasks});
    initialise();
    ASSERT_TRUE(waitUntil([] { return VLDSDKDataStore::shared().isClientActive() && !VLDSDKUserDefaults::sessionLog().empty(); }));

    // Events: what waits goes (the one already on its way cannot be called back); other reports stay.
    server.hold(QStringLiteral("logEvent"));
    // With logEvent held, the first event is sent but stays unanswered, so it counts as already on
    // its way.
    VLDSDK::shared().logEvent(QStringLiteral("first"));
    ASSERT_TRUE(waitUntil([this] { return server.heldCount() == 1; }));
    VLDSDK::shared().logEvent(QStringLiteral("second"));
    VLDSDK::shared().setUserAttribute(QStringLiteral("plan"), QStringLiteral("gold"));
    VLDSDK::shared().setUserId(QStringLiteral("ann"));
    VLDSDK::shared().removeAllData();
    // Five are pending: the held first event, the second event, the attribute, the user id and the
    // erasure.
    EXPECT_EQ(VLDOutbox::shared().pendingCount(), 5);
    VLDSDK::shared().setConsent(VLDConsentFeature::Events, false);
    EXPECT_EQ(VLDOutbox::shared().pendingCount(), 2) << "the event on its way and the erasure";
    EXPECT_TRUE(VLDSDKUserDefaults::currentEvents().empty());

    // Tasks: the surveys waiting for their screens are forgotten.
    VLDSDKUserDefaults::setLocalSurveys(Json::parse(R"([{"objectId": "p1", "packType": "survey"}])"));
    VLDSDK::shared().setConsent(VLDConsentFeature::Tasks, false);
    EXPECT_TRUE(VLDSDKUserDefaults::localSurveys().empty());

    // Sessions: the segment that waited goes, and no visit is logged any more.
    VLDSDK::shared().setConsent(VLDConsentFeature::Sessions, false);
    EXPECT_FALSE(VLDSDKDataStore::shared().isClientActive());
    EXPECT_TRUE(VLDSDKUserDefaults::sessionLog().empty());
    // Replacing the central widget is a screen change. With Sessions withdrawn, it must leave the
    // session log empty.
    window.setCentralWidget(new QWidget);
    drainEvents();
    EXPECT_TRUE(VLDSDKUserDefaults::sessionLog().empty());
    // The held event is released so the fake server is not left holding it after the test.
    server.release(QStringLiteral("logEvent"));
}

#include "consent_test.moc"
