#include "VLDCamera.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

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
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &videoFrame) {
        const QImage picture = videoFrame.toImage();
        if (!picture.isNull())
            emit frame(picture);
    });
    connect(m_camera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error, const QString &reason) {
        emit failed(reason);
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
    m_camera->disconnect(this);
    m_camera->stop();
    m_session.reset();
    m_camera.reset();
    m_sink.reset();
}
