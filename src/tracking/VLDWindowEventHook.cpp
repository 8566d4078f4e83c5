#include "VLDWindowEventHook.h"

#include "VLDViewTrackingManager.h"
#include "VLDWebViewObserver.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace {

VLDWindowEventHook *&installedHook()
{
    static VLDWindowEventHook *hook = nullptr;
    return hook;
}

bool isWindowWidget(QObject *object)
{
    return object->isWidgetType() && static_cast<QWidget *>(object)->isWindow();
}

void installWindowEventHook()
{
    VLDWindowEventHook::install();
}

} // namespace

// Runs when the application object is created, or at once when the library loads into an
// application that already exists, so no host event is missed whatever the host's order.
Q_COREAPP_STARTUP_FUNCTION(installWindowEventHook)

void VLDWindowEventHook::install()
{
    auto *app = QCoreApplication::instance();
    if (!app || installedHook())
        return;
    installedHook() = new VLDWindowEventHook;
    installedHook()->moveToThread(app->thread());
    installedHook()->setParent(app);
    app->installEventFilter(installedHook());
}

VLDWindowEventHook *VLDWindowEventHook::instance()
{
    return installedHook();
}

bool VLDWindowEventHook::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchEnd:
    case QEvent::Wheel:
    case QEvent::WindowActivate:
        scheduleStep();
        break;
    case QEvent::Show:
    case QEvent::Hide:
        if (isWindowWidget(watched))
            scheduleStep();
        break;
    case QEvent::Polish:
        VLDWebViewObserver::observeIfWebView(watched);
        break;
    default:
        break;
    }
    return false;
}

void VLDWindowEventHook::scheduleStep()
{
    // The step runs after the event has been delivered, and once for a burst of events.
    if (m_stepPending)
        return;
    m_stepPending = true;
    QMetaObject::invokeMethod(this, &VLDWindowEventHook::runStep, Qt::QueuedConnection);
}

void VLDWindowEventHook::runStep()
{
    m_stepPending = false;
    VLDViewTrackingManager::shared().windowEventStep();
}
