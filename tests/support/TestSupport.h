#pragma once

#include "FakeParseServer.h"
#include "platform/VLDAppLifecycle.h"
#include "platform/VLDBackgroundTasks.h"
#include "platform/VLDClock.h"
#include "platform/VLDDeviceInfo.h"
#include "platform/VLDNetworkReachability.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QPointer>
#include <QSet>

#include <functional>

namespace vld::test {

/** Runs the event loop until `done` holds or `timeoutMs` passed; true when it held. Never a fixed sleep. */
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000);
/** Runs the event loop until everything queued so far (and what that queues) has run. */
void drainEvents();

/**
 * A clock that stands still until told to move. What waits on it runs when `advance` passes its
 * time, in the order of their times, each with the clock set to its own moment.
 */
class TestClock final : public VLDClock
{
public:
    QDateTime now() const override { return m_now; }
    void set(const QDateTime &now) { m_now = now.toUTC(); }
    void advance(double seconds);
    void singleShot(qint64 delayMs, QObject *context, std::function<void()> action) override;
    /** How many waits are pending. */
    int waiting() const { return int(m_waits.size()); }

private:
    struct Wait
    {
        QDateTime due;
        quint64 order;
        QPointer<QObject> context;
        std::function<void()> action;
    };
    QDateTime m_now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    QList<Wait> m_waits;
    quint64 m_order = 0;
};

/** Background tasks that only expire when a test says so. */
class TestBackgroundTasks final : public VLDBackgroundTasks
{
public:
    int begin(std::function<void()> expired) override;
    void end(int task) override { m_tasks.remove(task); }
    int heldCount() const override { return int(m_tasks.size()); }
    int begunCount() const { return m_begun; }
    /** Runs the expiry handlers of every held task. */
    void expireAll();

private:
    QHash<int, std::function<void()>> m_tasks;
    int m_next = 1;
    int m_begun = 0;
};

class TestDeviceInfo final : public VLDDeviceInfo
{
public:
    QString language = QStringLiteral("en-GB");
    QString timeZone = QStringLiteral("Europe/Berlin");
    QString carrier;
    QString model = QStringLiteral("x86_64");
    QString applicationId = QStringLiteral("com.example.Shop");
    QString vendorId;

    QString preferredLanguage() const override { return language; }
    QString timeZoneId() const override { return timeZone; }
    QString carrierName() const override { return carrier; }
    QString hardwareModel() const override { return model; }
    QString applicationIdentifier() const override { return applicationId; }
    QString vendorIdentifier() const override { return vendorId; }
};

/**
 * A test with the SDK pointed at a fake server, on a clock, lifecycle, background tasks and
 * device of the test's own, and an empty settings store.
 */
class SdkTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Stores the keys a successful session start leaves behind. */
    void storeIdentity(const QString &deviceId = QStringLiteral("dev-1"));

    /** The functions `call` sent: a marker call after it shows that anything sent before has arrived. */
    QStringList functionsSentBy(const std::function<void()> &call);

    FakeParseServer server;
    TestClock clock;
    VLDAppLifecycle lifecycle;
    TestBackgroundTasks tasks;
    TestDeviceInfo device;
    VLDNetworkReachability reachability;
};

} // namespace vld::test
