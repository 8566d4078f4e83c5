#include "VLDAppLifecycle.h"

#include <QCoreApplication>

VLDDesktopAppLifecycle::VLDDesktopAppLifecycle(QObject *parent)
    : VLDAppLifecycle(parent)
{
    auto *app = QCoreApplication::instance();
    if (!app)
        return;
    // Connected by name, so that the SDK's core needs no GUI library: a QGuiApplication has the
    // signal, a console application does not (and then only quitting is followed).
    if (app->metaObject()->indexOfSignal("applicationStateChanged(Qt::ApplicationState)") >= 0)
        connect(app, SIGNAL(applicationStateChanged(Qt::ApplicationState)), this, SLOT(applicationStateChanged(Qt::ApplicationState)));
    connect(app, &QCoreApplication::aboutToQuit, this, &VLDDesktopAppLifecycle::aboutToQuit);
}

void VLDDesktopAppLifecycle::applicationStateChanged(Qt::ApplicationState state)
{
    const bool background = state != Qt::ApplicationActive;
    if (background == m_inBackground)
        return;
    m_inBackground = background;
    if (background)
        emit didEnterBackground();
    else
        emit willEnterForeground();
}

void VLDDesktopAppLifecycle::aboutToQuit()
{
    if (!m_inBackground) {
        m_inBackground = true;
        emit didEnterBackground();
    }
    emit willTerminate();
}
