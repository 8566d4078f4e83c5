#include "VLDCamera.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMutexLocker>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <utility>

namespace {

QCameraDevice cameraOnSide(bool rear)
{
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    const QCameraDevice::Position wanted = rear ? QCameraDevice::BackFace : QCameraDevice::FrontFace;
    for (const QCameraDevice &camera : cameras) {
        if (camera.position() == wanted)
            return camera;
    }
    if (rear)
        return cameras.size() > 1 ? cameras.at(1) : QCameraDevice();
    return cameras.isEmpty() ? QCameraDevice() : cameras.first();
}

} // namespace

VLDDesktopCamera::VLDDesktopCamera() = default;

VLDDesktopCamera::~VLDDesktopCamera()
{
    stop();
}

bool VLDDesktopCamera::isAvailable() const
{
    return !QMediaDevices::videoInputs().isEmpty();
}

bool VLDDesktopCamera::canSwitchSides() const
{
    return QMediaDevices::videoInputs().size() > 1;
}

void VLDDesktopCamera::requestAccess(AccessHandler done)
{
    QTimer::singleShot(0, this, [this, done = std::move(done)] { done(isAvailable()); });
}

bool VLDDesktopCamera::start(bool rear)
{
    stop();
    const QCameraDevice device = cameraOnSide(rear);
    if (device.isNull())
        return false;
    m_camera = std::make_unique<QCamera>(device);
    m_sink = std::make_unique<QVideoSink>();
    m_session = std::make_unique<QMediaCaptureSession>();
    m_session->setCamera(m_camera.get());
    m_session->setVideoSink(m_sink.get());
    // The sink may call from the capture's own thread. Only the newest picture waits for the main
    // thread, and at most one delivery is queued: a busy main thread drops stale pictures instead
    // of queueing every one of them.
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, m_sink.get(), [this](const QVideoFrame &videoFrame) {
        QMutexLocker lock(&m_frameLock);
        m_latestFrame = videoFrame;
        if (std::exchange(m_deliveryQueued, true))
            return;
        QMetaObject::invokeMethod(this, [this] { deliverLatestFrame(); }, Qt::QueuedConnection);
    }, Qt::DirectConnection);
    connect(m_camera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error, const QString &reason) {
        emit failed(reason);
    });
    // Stopped without an error (the device went away): only stop() may end it.
    connect(m_camera.get(), &QCamera::activeChanged, this, [this](bool active) {
        if (!active)
            emit failed(QStringLiteral("the camera stopped"));
    });
    m_camera->start();
    if (m_camera->error() != QCamera::NoError) {
        stop();
        return false;
    }
    return true;
}

void VLDDesktopCamera::stop()
{
    if (!m_camera)
        return;
    m_sink->disconnect(this);
    m_sink->disconnect(m_sink.get());
    m_camera->disconnect(this);
    m_camera->stop();
    m_session.reset();
    m_camera.reset();
    m_sink.reset();
    QMutexLocker lock(&m_frameLock);
    m_latestFrame = QVideoFrame();
}

void VLDDesktopCamera::deliverLatestFrame()
{
    QVideoFrame videoFrame;
    {
        QMutexLocker lock(&m_frameLock);
        m_deliveryQueued = false;
        videoFrame = std::exchange(m_latestFrame, QVideoFrame());
    }
    // Stopped since the delivery was queued: nothing arrives after stop().
    if (!m_camera || !videoFrame.isValid())
        return;
    const QImage picture = videoFrame.toImage();
    if (!picture.isNull())
        emit frame(picture);
}
