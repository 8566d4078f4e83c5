// A host drives the SDK against the reference backend; the backend's report must show exactly
// what happened.
#include "Backend.h"
#include "TestSupport.h"

#include "network/VLDDeployment.h"
#include "platform/VLDPlatform.h"
#include "sdk/VLDSDK.h"
#include "sdk/VLDSDKDataStore.h"
#include "sdk/VLDSDKUserDefaults.h"

#include <QMainWindow>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>

using namespace vld::test;
using namespace vld::e2e;
using Keys = VLDSDKUserDefaults::Keys;

class WelcomeScreen : public QWidget { Q_OBJECT };
class BasketScreen : public QWidget { Q_OBJECT };

TEST(EndToEnd, ASessionWithScreensEventsAndAttributesArrivesAsItHappened)
{
    QSettings().clear();
    VLDDeployment deployment;
    deployment.serverOverride = parseUrl();
    VLDDeployment::setCurrent(deployment);
    VLDAppLifecycle lifecycle;
    TestBackgroundTasks tasks;
    VLDPlatform::setLifecycle(&lifecycle);
    VLDPlatform::setBackgroundTasks(&tasks);

    QMainWindow window;
    auto *navigation = new QStackedWidget;
    auto *welcome = new WelcomeScreen;
    auto *basket = new BasketScreen;
    navigation->addWidget(welcome);
    navigation->addWidget(basket);
    window.setCentralWidget(navigation);
    window.resize(390, 844);
    window.show();

    VLDSDK::shared().initializeWithClientKey(QStringLiteral("vld-demo-client"), QStringLiteral("vld-test-product"), true);
    ASSERT_TRUE(waitUntil([] { return VLDSDKDataStore::shared().isClientActive() && !VLDSDKUserDefaults::sessionLog().empty(); }, 20000))
        << "is the reference backend running? ./dev test starts it; by hand: ./dev backend start && ./dev backend seed";
    const QString devId = VLDSDKUserDefaults::deviceId();

    navigation->setCurrentWidget(basket);
    QTest::mouseClick(basket, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return VLDSDKUserDefaults::sessionLog().size() == 2; }));
    VLDSDK::shared().logEvent(QStringLiteral("e2e_purchase"));
    VLDSDK::shared().setUserAttribute(QStringLiteral("tier"), QStringLiteral("silver"));
    ASSERT_TRUE(waitUntil([] {
        return VLDSDKUserDefaults::eventCounters().contains("e2e_purchase")
            && VLDSDKUserDefaults::dictionaryForKey(Keys::userAttributes).contains("tier");
    }));

    // A short trip to the background and back, then away again: the record goes out each time.
    emit lifecycle.didEnterBackground();
    ASSERT_TRUE(waitUntil([] { return !VLDSDKUserDefaults::hasObjectForKey(Keys::sessionLogs); }));
    emit lifecycle.willEnterForeground();
    ASSERT_TRUE(waitUntil([] { return VLDSDKUserDefaults::sessionLog().size() == 1; }));
    emit lifecycle.didEnterBackground();
    ASSERT_TRUE(waitUntil([] { return !VLDSDKUserDefaults::hasObjectForKey(Keys::sessionLogs); }));

    const QStringList lines = report(QStringLiteral("vld-test-product"));
    ASSERT_FALSE(lines.isEmpty()) << "the backend's report could not be read";
    EXPECT_EQ(recordsOf(lines, QStringLiteral("device"), devId).size(), 1);
    const QStringList sessions = recordsOf(lines, QStringLiteral("session"), devId);
    ASSERT_EQ(sessions.size(), 1) << sessions.join(u'\n').toStdString();
    EXPECT_EQ(field(sessions.first(), QStringLiteral("segments")), QStringLiteral("2"));
    EXPECT_EQ(journey(lines, devId), (QStringList{QStringLiteral("WelcomeScreen"), QStringLiteral("BasketScreen"), QStringLiteral("background"),
                                                  QStringLiteral("BasketScreen"), QStringLiteral("background")}));
    const QStringList events = recordsOf(lines, QStringLiteral("event"), devId);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(field(events.first(), QStringLiteral("name")), QStringLiteral("e2e_purchase"));
    const QStringList attributes = recordsOf(lines, QStringLiteral("attribute"), devId);
    ASSERT_EQ(attributes.size(), 1);
    EXPECT_EQ(field(attributes.first(), QStringLiteral("name")), QStringLiteral("tier"));
    EXPECT_EQ(field(attributes.first(), QStringLiteral("value")), QStringLiteral("silver"));

    VLDPlatform::setLifecycle(nullptr);
    VLDPlatform::setBackgroundTasks(nullptr);
}

#include "sdk_e2e_test.moc"
