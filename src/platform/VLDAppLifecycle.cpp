#include "VLDAppLifecycle.h"

#include <QGuiApplication>

VLDDesktopAppLifecycle::VLDDesktopAppLifecycle(QObject *parent)
    : VLDAppLifecycle(parent)
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this,
                &VLDDesktopAppLifecycle::applicationStateChanged);
    }
    if (auto *app = QCoreApplication::instance())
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
