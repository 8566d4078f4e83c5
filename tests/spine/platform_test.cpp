/*
 * Checks the desktop adapters the SDK relies on. VLDDesktopAppLifecycle turns Qt application-state
 * changes and quitting into background, foreground and terminate signals.
 * VLDDesktopBackgroundTasks holds tasks until their owner ends them or a time limit expires them.
 * The lifecycle's slots are invoked by name through QMetaObject, so no real window or state change
 * is needed. QSignalSpy or connected lambdas record what is emitted and in which order.
 */
#include "TestSupport.h"

#include "platform/VLDAppLifecycle.h"
#include "platform/VLDBackgroundTasks.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

using namespace vld::test;

TEST(DesktopLifecycle, InactiveHiddenAndSuspendedAreTheBackground)
{
    VLDDesktopAppLifecycle lifecycle;
    QSignalSpy background(&lifecycle, &VLDAppLifecycle::didEnterBackground);
    QSignalSpy foreground(&lifecycle, &VLDAppLifecycle::willEnterForeground);
    // The slot is reached by its name, so renaming applicationStateChanged in the lifecycle breaks
    // every call made through this lambda.
    const auto change = [&lifecycle](Qt::ApplicationState state) {
        QMetaObject::invokeMethod(&lifecycle, "applicationStateChanged", Q_ARG(Qt::ApplicationState, state));
    };
    change(Qt::ApplicationActive);
    EXPECT_EQ(background.count() + foreground.count(), 0) << "starting active is no transition";
    change(Qt::ApplicationInactive);
    change(Qt::ApplicationHidden);
    change(Qt::ApplicationSuspended);
    // Inactive, hidden and suspended in a row make one transition: only the first change away from
    // active emits.
    EXPECT_EQ(background.count(), 1);
    change(Qt::ApplicationActive);
    EXPECT_EQ(foreground.count(), 1);
}

TEST(DesktopLifecycle, QuittingFromTheForegroundGoesThroughTheBackground)
{
    VLDDesktopAppLifecycle lifecycle;
    QStringList order;
    QObject::connect(&lifecycle, &VLDAppLifecycle::didEnterBackground, [&order] { order << QStringLiteral("background"); });
    QObject::connect(&lifecycle, &VLDAppLifecycle::willTerminate, [&order] { order << QStringLiteral("terminate"); });
    // A quit while active emits the background signal first and then willTerminate, so observers
    // of the background see every quit.
    QMetaObject::invokeMethod(&lifecycle, "aboutToQuit");
    EXPECT_EQ(order, (QStringList{QStringLiteral("background"), QStringLiteral("terminate")}));
}

TEST(DesktopBackgroundTasks, ATaskEndsByItsOwnerOrExpires)
{
    // The argument is the expiry limit in milliseconds: 50 lets the forgotten task expire well
    // inside the two-second wait below.
    VLDDesktopBackgroundTasks tasks(50);
    int expired = 0;
    const int ended = tasks.begin([&expired] { ++expired; });
    tasks.end(ended);
    const int forgotten = tasks.begin([&expired] { ++expired; });
    EXPECT_NE(ended, forgotten);
    EXPECT_EQ(tasks.heldCount(), 1);
    ASSERT_TRUE(waitUntil([&tasks] { return tasks.heldCount() == 0; }, 2000));
    EXPECT_EQ(expired, 1) << "only the forgotten task expired";
}

TEST(DesktopBackgroundTasks, QuittingWaitsForHeldTasksUpToTheLimit)
{
    VLDDesktopBackgroundTasks tasks(5000);
    // A null expiry callback is allowed when nothing needs to run on expiry.
    const int task = tasks.begin(nullptr);
    QTimer::singleShot(30, [&tasks, task] { tasks.end(task); });
    QElapsedTimer waited;
    waited.start();
    tasks.waitForHeldTasks();
    EXPECT_EQ(tasks.heldCount(), 0);
    EXPECT_LT(waited.elapsed(), 4000) << "the wait ends with the last task, not at the limit";

    // With a limit of 100 a task nobody ends only delays the wait by that limit; the check is that
    // the call returns at all.
    VLDDesktopBackgroundTasks stuck(100);
    stuck.begin(nullptr);
    stuck.waitForHeldTasks(); // returns by the limit
    SUCCEED();
}
