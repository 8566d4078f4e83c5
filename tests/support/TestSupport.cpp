/*
 * Gives tests control over the SDK's platform. waitUntil and drainEvents run the event loop
 * instead of sleeping, and TestClock keeps a virtual time whose waits run only when advance passes
 * them. TestBackgroundTasks keeps expiry handlers until a test fires them. SdkTest installs these
 * fakes and the fake server's URL in SetUp, after clearing settings, credential and outbox, and
 * unhooks the platform in TearDown.
 */
#include "TestSupport.h"
#include "FakeSurveyServer.h"

#include "network/VLDNetworkManager.h"
#include "network/VLDOutbox.h"
#include "platform/VLDPlatform.h"
#include "sdk/VLDDeployment.h"
#include "sdk/VLDDeviceCredential.h"
#include "sdk/VLDSDKDataStore.h"
#include "sdk/VLDSDKUserDefaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTimer>

namespace vld::test {

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The loop sleeps until something happens; the tick wakes it to look at the condition again.
    // (processEvents with a time limit returns at once when nothing is queued: a wait would spin
    // a core that the backend or a child process it waits for needs.)
    QEventLoop loop;
    QTimer tick;
    // Each tick quits the inner loop, so done is checked about every 5 ms, some 1000 times in the
    // default 5000 ms.
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    tick.start();
    while (!done()) {
        // The deadline is checked only after done fails, so a condition that already holds returns
        // true even with a timeout of 0.
        if (deadline.hasExpired())
            return false;
        loop.exec();
    }
    return true;
}

void drainEvents()
{
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TestClock::singleShot(qint64 delayMs, QObject *context, std::function<void()> action)
{
    // Negative delays count as 0, and m_order makes waits due at the same moment run in the order
    // they were added.
    m_waits.append(Wait{m_now.addMSecs(qMax<qint64>(0, delayMs)), m_order++, context, std::move(action)});
}

void TestClock::advance(double seconds)
{
    const QDateTime target = m_now.addMSecs(qint64(seconds * 1000));
    for (;;) {
        auto next = m_waits.end();
        // The list is searched afresh on each pass, so waits that an action adds before target
        // also run in this advance.
        for (auto it = m_waits.begin(); it != m_waits.end(); ++it) {
            if (it->due <= target && (next == m_waits.end() || it->due < next->due || (it->due == next->due && it->order < next->order)))
                next = it;
        }
        if (next == m_waits.end())
            break;
        const Wait wait = *next;
        m_waits.erase(next);
        // Time only moves forward: an overdue wait runs at the current time.
        if (wait.due > m_now)
            m_now = wait.due;
        // A wait whose context object was deleted is dropped without running.
        if (wait.context)
            wait.action();
    }
    m_now = target;
}

int TestBackgroundTasks::begin(std::function<void()> expired)
{
    ++m_begun;
    const int id = m_next++;
    m_tasks.insert(id, std::move(expired));
    return id;
}

void TestBackgroundTasks::expireAll()
{
    // Iterates a copy because a handler may call end; handlers that don't end their task stay
    // held.
    const auto held = m_tasks;
    for (const auto &expired : held) {
        if (expired)
            expired();
    }
}

void SdkTest::SetUp()
{
    QSettings settings;
    settings.clear();
    settings.sync();
    VLDDeviceCredential::reset(); // every test is a new installation
    VLDDeployment deployment;
    deployment.serverOverride = server.parseUrl();
    VLDDeployment::setCurrent(deployment);
    VLDPlatform::setClock(&clock);
    VLDPlatform::setLifecycle(&lifecycle);
    VLDPlatform::setBackgroundTasks(&tasks);
    VLDPlatform::setDeviceInfo(&device);
    VLDPlatform::setReachability(&reachability);
    VLDSDKDataStore::shared().setDisabled(false);
    VLDOutbox::shared().discardAll();
}

void SdkTest::TearDown()
{
    // These hooks point at fixture members that are destroyed with the test.
    VLDPlatform::setClock(nullptr);
    VLDPlatform::setLifecycle(nullptr);
    VLDPlatform::setBackgroundTasks(nullptr);
    VLDPlatform::setDeviceInfo(nullptr);
    VLDPlatform::setReachability(nullptr);
}

void SdkTest::storeIdentity(const QString &deviceId)
{
    VLDSDKUserDefaults::setApiKey(QStringLiteral("product-key"));
    VLDSDKUserDefaults::setClientKey(QStringLiteral("client-key"));
    VLDSDKUserDefaults::setDeviceId(deviceId);
}

QStringList SdkTest::functionsSentBy(const std::function<void()> &call)
{
    server.clearRequests();
    call();
    VLDNetworkManager::shared().post(QStringLiteral("marker"), Json::object(), nullptr, nullptr);
    waitUntil([this] { return server.count(QStringLiteral("marker")) == 1; });
    drainEvents();
    QStringList functions = server.functions();
    functions.removeAll(QStringLiteral("marker"));
    return functions;
}

void useAsSurveyServer(const FakeParseServer &server)
{
    VLDDeployment deployment = VLDDeployment::current();
    // Starts from the current deployment so that the Parse override set in SetUp survives.
    deployment.surveyServer = server.url(QStringLiteral("/"));
    VLDDeployment::setCurrent(deployment);
}

} // namespace vld::test
