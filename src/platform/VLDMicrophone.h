#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QAudioSource;
class QIODevice;

/**
 * The device's sound input, as 16-bit little-endian signed mono PCM at a rate the caller picks.
 * Samples arrive through `samples` on the thread that started the input, in order, for as long
 * as it runs. A host with a capture service of its own installs it through
 * VLDCaptureDevices::setMicrophone.
 */
class VLDMicrophone : public QObject
{
    Q_OBJECT
public:
    using AccessHandler = std::function<void(bool granted)>;

    /** Whether the system has a sound input at all. */
    virtual bool isAvailable() const = 0;
    /** Asks to use the input; `done` follows on the main thread, never before this returns. */
    virtual void requestAccess(AccessHandler done) = 0;
    /** Starts sending samples at `sampleRate`; false (and nothing sent) when the input will not open. */
    virtual bool start(int sampleRate) = 0;
    /** Stops sending samples; nothing more arrives after it returns. */
    virtual void stop() = 0;

signals:
    void samples(const QByteArray &pcm);
    /** The input stopped by itself (unplugged, taken away). */
    void failed(const QString &reason);
};

/**
 * The computer's default sound input through Qt Multimedia. A desktop application needs no
 * permission of its own, so access is granted whenever an input exists.
 */
class VLDDesktopMicrophone final : public VLDMicrophone
{
    Q_OBJECT
public:
    VLDDesktopMicrophone();
    ~VLDDesktopMicrophone() override;

    bool isAvailable() const override;
    void requestAccess(AccessHandler done) override;
    bool start(int sampleRate) override;
    void stop() override;

private:
    std::unique_ptr<QAudioSource> m_source;
    QIODevice *m_input = nullptr;
};
