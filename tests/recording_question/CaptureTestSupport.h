#pragma once

#include "platform/VLDCamera.h"
#include "platform/VLDMicrophone.h"
#include "platform/VLDSpeechRecognizer.h"

#include <QByteArray>
#include <QImage>
#include <QStringList>

namespace vld::test {

/** A count-down period no test outlasts: the count moves only when the test steps it. */
constexpr int kHeld = 60 * 60 * 1000;

/** A microphone fed by the test: feed() hands samples to whoever listens while it runs. */
class FakeMicrophone final : public VLDMicrophone
{
    Q_OBJECT
public:
    bool available = true;
    bool grantAccess = true;
    bool opens = true;
    bool running = false;
    int sampleRate = 0;

    bool isAvailable() const override { return available; }
    void requestAccess(AccessHandler done) override;
    bool start(int rate) override;
    void stop() override { running = false; }
    /** Sends `seconds` of a tone (or silence) in buffers of 1024 samples; false when not running. */
    bool feed(double seconds, int amplitude = 8000);
    bool feedPcm(const QByteArray &pcm);
    /** The input goes away by itself, as an unplugged one does. */
    void fail()
    {
        running = false;
        emit failed(QStringLiteral("unplugged"));
    }
};

/** A camera fed by the test. */
class FakeCamera final : public VLDCamera
{
    Q_OBJECT
public:
    bool available = true;
    bool grantAccess = true;
    bool twoSides = true;
    bool running = false;
    bool rearSide = false;

    bool isAvailable() const override { return available; }
    bool canSwitchSides() const override { return twoSides; }
    void requestAccess(AccessHandler done) override;
    bool start(bool rear) override;
    void stop() override { running = false; }
    /** Sends one frame of `picture`; false when not running. */
    bool feed(const QImage &picture);
    /** The camera goes away by itself, as an unplugged one does. */
    void fail()
    {
        running = false;
        emit failed(QStringLiteral("unplugged"));
    }
};

/** A recogniser that hears the words the test says it hears. */
class FakeSpeechRecognizer final : public VLDSpeechRecognizer
{
    Q_OBJECT
public:
    bool grantAccess = true;
    bool running = false;
    /** Stopping waits for finishStop(), as a recogniser still decoding does. */
    bool slowToStop = false;
    QString locale;
    qint64 bytesHeard = 0;

    bool supportsLocale(const QString &) const override { return true; }
    void requestAccess(AccessHandler done) override;
    bool start(const QString &localeName, int) override;
    void append(const QByteArray &pcm) override { bytesHeard += pcm.size(); }
    void stop() override;
    void hearPartial(const QString &text) { emit partialResult(text); }
    void hearFinal(const QString &text) { emit finalResult(text); }
    void finishStop() { emit stopped(); }
};

/** 16-bit mono PCM of a tone, `seconds` long at `rate`. */
QByteArray tone(double seconds, int rate, int amplitude = 8000);

/** What ffprobe says about a media file: its container and first sound and picture tracks. */
struct MediaFacts
{
    bool readable = false;
    QString formatName;
    QString codec;
    int sampleRate = 0;
    int channels = 0;
    double duration = 0;
    int audioStreams = 0;
    QString videoCodec;
    int width = 0;
    int height = 0;
    int frames = 0;
};
MediaFacts probeMedia(const QString &path);

/** The folder where tests leave pictures of screens to look at. */
QString screenshotFolder();

} // namespace vld::test
