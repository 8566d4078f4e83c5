/*
 * Records from the default input through QAudioSource in pull mode: start yields a QIODevice whose
 * readyRead drains into `samples`. stop cuts every connection before stopping the source, so no
 * sample or failure follows it; the destructor stops too.
 */
#include "VLDMicrophone.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>
#include <QTimer>

VLDDesktopMicrophone::VLDDesktopMicrophone() = default;

VLDDesktopMicrophone::~VLDDesktopMicrophone()
{
    stop();
}

bool VLDDesktopMicrophone::isAvailable() const
{
    return !QMediaDevices::audioInputs().isEmpty();
}

void VLDDesktopMicrophone::requestAccess(AccessHandler done)
{
    // Runs on the next event-loop pass, and not at all when the microphone is gone by then.
    QTimer::singleShot(0, this, [this, done = std::move(done)] { done(isAvailable()); });
}

bool VLDDesktopMicrophone::start(int sampleRate)
{
    // A second start replaces the first input.
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    // A rate the device cannot take as 16-bit mono is refused here.
    if (!device.isFormatSupported(format))
        return false;
    m_source = std::make_unique<QAudioSource>(device, format);
    m_input = m_source->start();
    if (!m_input || m_source->error() != QAudio::NoError) {
        stop();
        return false;
    }
    connect(m_input, &QIODevice::readyRead, this, [this] {
        const QByteArray pcm = m_input->readAll();
        if (!pcm.isEmpty())
            emit samples(pcm);
    });
    // stop() disconnects first, so the StoppedState it causes never reports a failure.
    connect(m_source.get(), &QAudioSource::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && m_source && m_source->error() != QAudio::NoError)
            emit failed(QStringLiteral("the sound input stopped (error %1)").arg(int(m_source->error())));
    });
    return true;
}

void VLDDesktopMicrophone::stop()
{
    if (!m_source)
        return;
    m_source->disconnect(this);
    if (m_input)
        m_input->disconnect(this);
    m_source->stop();
    m_input = nullptr;
    m_source.reset();
}
