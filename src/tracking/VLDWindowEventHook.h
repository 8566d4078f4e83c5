#pragma once

#include <QObject>

/**
 * Watches the application's events from the moment the library loads: after any input event,
 * and after a window shows, hides or becomes active, it runs screen tracking's window-event step
 * once (many events in a row run it once). It also finds web views as they appear.
 */
class VLDWindowEventHook : public QObject
{
    Q_OBJECT
public:
    /** Installs the hook on the application, once; before an application exists, nothing happens. */
    static void install();
    static VLDWindowEventHook *instance();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    VLDWindowEventHook() = default;
    void scheduleStep();
    void runStep();

    bool m_stepPending = false;
};
