#pragma once

#include <QHash>
#include <QObject>

#include <functional>

class QTimer;

/**
 * Keeps work alive after the application went to the background: a task is begun with an
 * expiry handler and ended by its owner; the platform calls the handler when time runs out.
 */
class VLDBackgroundTasks
{
public:
    static constexpr int invalidTask = 0;

    virtual ~VLDBackgroundTasks() = default;
    /** Begins a task; `expired` runs if the task is still held when its time is up. */
    virtual int begin(std::function<void()> expired) = 0;
    virtual void end(int task) = 0;
    virtual int heldCount() const = 0;
};

/**
 * Desktop background tasks: each expires after `timeLimitMs`; when the application quits while
 * tasks are held, the quit waits for them (running the event loop) for at most the quit wait
 * (`setQuitWaitMs`), so that a host never hangs on a backend it cannot reach.
 */
class VLDDesktopBackgroundTasks final : public QObject, public VLDBackgroundTasks
{
    Q_OBJECT
public:
    /** Thirty seconds, the usual budget a mobile system grants for finishing work in the background. */
    static constexpr int defaultTimeLimitMs = 30'000;
    /** How long quitting waits for held tasks unless set otherwise. */
    static constexpr int defaultQuitWaitMs = 2'000;

    explicit VLDDesktopBackgroundTasks(int timeLimitMs = defaultTimeLimitMs, QObject *parent = nullptr);
    ~VLDDesktopBackgroundTasks() override;

    int begin(std::function<void()> expired) override;
    void end(int task) override;
    int heldCount() const override { return int(m_tasks.size()); }

    /** Quitting waits for held tasks `ms` at most (and never longer than a task's own limit). */
    void setQuitWaitMs(int ms);
    /** Runs the event loop until no task is held or the quit's time limit has passed. */
    void waitForHeldTasks();

private:
    struct Task
    {
        std::function<void()> expired;
        QTimer *timer = nullptr;
    };
    void expire(int task);

    int m_timeLimitMs;
    int m_quitWaitMs = defaultQuitWaitMs;
    int m_nextTask = 1;
    QHash<int, Task> m_tasks;
};
