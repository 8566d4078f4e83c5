#pragma once

#include <QObject>

/**
 * Watches the application's events from the moment the library loads: after any input event,
 * and after any widget shows or hides or a window becomes active or inactive, it runs screen
 * tracking's window-event step once (many events in a row run it once). So a page that a timer,
 * a network reply or code switches in is seen as one the user switched to. It also finds web
 * views as they appear.
 */
class VLDWindowEventHook : public QObject
{
    Q_OBJECT
public:
    /** Installs the hook on the application, once; before an application exists, nothing happens. */
    static void install();
    static VLDWindowEventHook *instance();
    /** Something changed on screen without an event the hook sees: the step runs after the current event. */
    static void scheduleStepAfterChange();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    VLDWindowEventHook() = default;
    void scheduleStep();
    void runStep();

    bool m_stepPending = false;
};
