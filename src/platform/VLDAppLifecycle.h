#pragma once

#include <QObject>

/**
 * The application's foreground, background and terminate transitions. The desktop
 * implementation follows QGuiApplication; tests emit the signals themselves.
 */
class VLDAppLifecycle : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void willEnterForeground();
    void didEnterBackground();
    void willTerminate();
};

/**
 * Desktop mapping: an application that is suspended, hidden or inactive is in the background;
 * becoming active again brings it to the foreground. Quitting from the foreground first counts
 * as going to the background, so that the session record is sent before the process ends.
 */
class VLDDesktopAppLifecycle final : public VLDAppLifecycle
{
    Q_OBJECT
public:
    explicit VLDDesktopAppLifecycle(QObject *parent = nullptr);

private slots:
    void applicationStateChanged(Qt::ApplicationState state);
    void aboutToQuit();

private:

    bool m_inBackground = false;
};
