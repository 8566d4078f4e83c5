#include "TestSupport.h"

#include "network/VLDDeployment.h"
#include "network/VLDNetworkManager.h"
#include "platform/VLDPlatform.h"
#include "sdk/VLDSDKUserDefaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSettings>

namespace vld::test {

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

void drainEvents()
{
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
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
    VLDDeployment deployment;
    deployment.serverOverride = server.parseUrl();
    VLDDeployment::setCurrent(deployment);
    VLDPlatform::setClock(&clock);
    VLDPlatform::setLifecycle(&lifecycle);
    VLDPlatform::setBackgroundTasks(&tasks);
    VLDPlatform::setDeviceInfo(&device);
}

void SdkTest::TearDown()
{
    VLDPlatform::setClock(nullptr);
    VLDPlatform::setLifecycle(nullptr);
    VLDPlatform::setBackgroundTasks(nullptr);
    VLDPlatform::setDeviceInfo(nullptr);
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

} // namespace vld::test
