#pragma once

#include <QImage>
#include <QMutex>
#include <QVideoFrame>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoSink;

/**
 * The device's cameras, as a stream of pictures. Frames arrive through `frame` on the main
 * thread while the camera runs. A host with a capture service of its own installs it through
 * VLDCaptureDevices::setCamera.
 */
class VLDCamera : public QObject
{
    Q_OBJECT
public:
    using AccessHandler = std::function<void(bool granted)>;

    /** Whether the system has any camera. */
    virtual bool isAvailable() const = 0;
    /** Whether there is a camera on each side, so that switching means something. */
    virtual bool canSwitchSides() const = 0;
    /** Asks to use the cameras; `done` follows on the main thread, never before this returns. */
    virtual void requestAccess(AccessHandler done) = 0;
    /** Starts the back camera (`rear`) or the front one; false when it will not open. */
    virtual bool start(bool rear) = 0;
    /** Stops the camera; no frame arrives after it returns. */
    virtual void stop() = 0;

signals:
    void frame(const QImage &picture);
    /** The camera stopped by itself (unplugged, taken away). */
    void failed(const QString &reason);
};

/**
 * The computer's cameras through Qt Multimedia. A computer seldom says which side a camera
 * faces: when none says "back", the back camera is the second one, and there is none with
 * a single camera. Access is granted whenever a camera exists.
 */
class VLDDesktopCamera final : public VLDCamera
{
    Q_OBJECT
public:
    VLDDesktopCamera();
    ~VLDDesktopCamera() override;

    bool isAvailable() const override;
    bool canSwitchSides() const override;
    void requestAccess(AccessHandler done) override;
    bool start(bool rear) override;
    void stop() override;

private:
    /** On the main thread: hands on the newest picture, if the camera still runs. */
    void deliverLatestFrame();

    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QVideoSink> m_sink;
    QMutex m_frameLock;
    /** The newest picture not yet handed on, and whether a delivery is queued; under m_frameLock. */
    QVideoFrame m_latestFrame;
    bool m_deliveryQueued = false;
};
