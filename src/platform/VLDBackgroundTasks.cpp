#include "VLDBackgroundTasks.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

VLDDesktopBackgroundTasks::VLDDesktopBackgroundTasks(int timeLimitMs, QObject *parent)
    : QObject(parent)
    , m_timeLimitMs(timeLimitMs)
{
    // Direct, and connected after the lifecycle's own quit handling (the platform creates that
    // first), which may begin a task to send the last record: the quit then waits for it.
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &VLDDesktopBackgroundTasks::waitForHeldTasks);
}

VLDDesktopBackgroundTasks::~VLDDesktopBackgroundTasks()
{
    for (const Task &task : std::as_const(m_tasks))
        delete task.timer;
}

int VLDDesktopBackgroundTasks::begin(std::function<void()> expired)
{
    const int id = m_nextTask++;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, id] { expire(id); });
    timer->start(m_timeLimitMs);
    m_tasks.insert(id, Task{std::move(expired), timer});
    return id;
}

void VLDDesktopBackgroundTasks::end(int task)
{
    const auto found = m_tasks.find(task);
    if (found == m_tasks.end())
        return;
    found->timer->deleteLater();
    m_tasks.erase(found);
}

void VLDDesktopBackgroundTasks::expire(int task)
{
    const auto found = m_tasks.find(task);
    if (found == m_tasks.end())
        return;
    auto expired = found->expired;
    if (expired)
        expired();
    end(task); // the handler normally ends the task itself; make sure it is gone
}

void VLDDesktopBackgroundTasks::setQuitWaitMs(int ms)
{
    m_quitWaitMs = qMax(0, ms);
}

void VLDDesktopBackgroundTasks::waitForHeldTasks()
{
    QDeadlineTimer deadline(qMin(m_timeLimitMs, m_quitWaitMs));
    QEventLoop loop;
    while (!m_tasks.isEmpty() && !deadline.hasExpired())
        loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
}
