#include "VLDWindowEventHook.h"

#include "VLDScreenModel.h"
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
    VLDScreenModel::setChangesReported(true);
}

void VLDWindowEventHook::scheduleStepAfterChange()
{
    if (installedHook())
        installedHook()->scheduleStep();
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
        scheduleStep();
        break;
    case QEvent::Show:
        // A window that shows comes to the front; a page that shows may be a new screen.
        if (isWindowWidget(watched))
            VLDScreenModel::windowCameToFront(static_cast<QWidget *>(watched));
        [[fallthrough]];
    case QEvent::Hide:
        if (watched->isWidgetType()) {
            VLDScreenModel::screenMayHaveChanged();
            scheduleStep();
        }
        break;
    case QEvent::WindowActivate:
        if (isWindowWidget(watched))
            VLDScreenModel::windowCameToFront(static_cast<QWidget *>(watched));
        [[fallthrough]];
    case QEvent::WindowDeactivate:
        VLDScreenModel::screenMayHaveChanged();
        scheduleStep();
        break;
    case QEvent::WindowTitleChange:
    case QEvent::ParentChange:
        // The name of a screen may come from its window title; a page may move to another container.
        if (watched->isWidgetType())
            VLDScreenModel::screenMayHaveChanged();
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
