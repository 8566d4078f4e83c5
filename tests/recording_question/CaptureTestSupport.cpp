/*
 * Test doubles for the microphone, camera and speech recogniser whose behaviour is set through
 * public flags, plus helpers that make a test tone, read facts about a written media file through
 * ffprobe and pick a folder for screenshots. Every fake answers requestAccess later, from a
 * zero-delay timer, so the code under test sees the grant only after the event loop runs. start()
 * stores its arguments and sets running. The feed methods emit only while running, so the code
 * under test must have started a device before the test feeds it. probeMedia returns default facts
 * with readable false whenever ffprobe cannot be run or its output cannot be read.
 */
#include "CaptureTestSupport.h"

#include "sdk/VLDJson.h"

#include <QDir>
#include <QProcess>
#include <QTimer>

#include <cmath>

namespace vld::test {

void FakeMicrophone::requestAccess(AccessHandler done)
{
    // The zero-delay timer posts the answer to the next pass of the event loop. Because the timer
    // is bound to this, the answer is dropped if the fake is destroyed first.
    QTimer::singleShot(0, this, [this, done = std::move(done)] { done(grantAccess); });
}

bool FakeMicrophone::start(int rate)
{
    // If either flag is false, start is refused and running stays false.
    if (!available || !opens)
        return false;
    running = true;
    sampleRate = rate;
    return true;
}

bool FakeMicrophone::feed(double seconds, int amplitude)
{
    if (!running)
        return false;
    // The tone uses the rate that start() received. For example, 2.0 s at 22050 Hz gives 44100
    // samples, which is 88200 bytes.
    const QByteArray pcm = tone(seconds, sampleRate, amplitude);
    // Each buffer is 1024 samples of 2 bytes, so 2048 bytes. The 88200 bytes above go out as 43
    // full buffers and a last one of 136 bytes.
    constexpr qsizetype kBuffer = 1024 * 2;
    // running is checked again before each buffer. A listener that stops the microphone partway
    // through, for example when the length limit is reached, gets no further buffers, and feed
    // still returns true.
    for (qsizetype offset = 0; offset < pcm.size() && running; offset += kBuffer)
        emit samples(pcm.mid(offset, kBuffer));
    return true;
}

bool FakeMicrophone::feedPcm(const QByteArray &pcm)
{
    if (!running)
        return false;
    // The whole block goes out in one emission, without being split into buffers.
    emit samples(pcm);
    return true;
}

void FakeCamera::requestAccess(AccessHandler done)
{
    QTimer::singleShot(0, this, [this, done = std::move(done)] { done(grantAccess); });
}

bool FakeCamera::start(bool rear)
{
    if (!available)
        return false;
    running = true;
    rearSide = rear;
    return true;
}

bool FakeCamera::feed(const QImage &picture)
{
    if (!running)
        return false;
    emit frame(picture);
    return true;
}

void FakeSpeechRecognizer::requestAccess(AccessHandler done)
{
    QTimer::singleShot(0, this, [this, done = std::move(done)] { done(grantAccess); });
}

bool FakeSpeechRecognizer::start(const QString &localeName, int)
{
    running = true;
    locale = localeName;
    return true;
}

void FakeSpeechRecognizer::stop()
{
    // A second stop does nothing. With slowToStop set, stopped comes only from finishStop().
    if (!running)
        return;
    running = false;
    if (!slowToStop)
        emit stopped();
}

QByteArray tone(double seconds, int rate, int amplitude)
{
    // The sample count is rounded. For example, 1.5 s at 22050 Hz gives 33075 samples, and each
    // sample takes 2 bytes.
    const qsizetype count = qsizetype(std::llround(seconds * rate));
    QByteArray pcm(count * 2, Qt::Uninitialized);
    auto *samples = reinterpret_cast<qint16 *>(pcm.data());
    for (qsizetype index = 0; index < count; ++index)
        samples[index] = qint16(amplitude * std::sin(2 * M_PI * 440.0 * double(index) / rate));
    return pcm;
}

MediaFacts probeMedia(const QString &path)
{
    QProcess probe;
    // -count_frames fills nb_read_frames for the video stream, and the report is written as JSON.
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                                            QStringLiteral("-show_streams"), QStringLiteral("-show_format"),
                                            QStringLiteral("-of"), QStringLiteral("json"), path});
    MediaFacts facts;
    // The wait is up to 10 s. A timeout or a nonzero exit code returns facts with readable false
    // and all fields zero.
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
        return facts;
    // The JSON is parsed without exceptions, so unreadable output gives a value that is not an
    // object.
    const Json report = Json::parse(probe.readAllStandardOutput().toStdString(), nullptr, false);
    if (!report.is_object())
        return facts;
    facts.readable = true;
    const Json format = json::object(report, "format");
    facts.formatName = json::string(format, "format_name");
    // ffprobe reports duration as a string, so it is converted here.
    facts.duration = json::string(format, "duration").toDouble();
    for (const Json &stream : json::array(report, "streams")) {
        const QString type = json::string(stream, "codec_type");
        // Only the first video stream fills the picture fields.
        if (type == u"video" && facts.videoCodec.isEmpty()) {
            facts.videoCodec = json::string(stream, "codec_name");
            facts.width = int(json::integer(stream, "width"));
            facts.height = int(json::integer(stream, "height"));
            facts.frames = json::string(stream, "nb_read_frames").toInt();
        }
        // Every audio stream is counted, but the post-increment lets only the first one through.
        // With two audio streams, audioStreams becomes 2 and the codec, rate and channels come
        // from the first stream.
        if (type != u"audio" || facts.audioStreams++ > 0)
            continue;
        facts.codec = json::string(stream, "codec_name");
        facts.sampleRate = json::string(stream, "sample_rate").toInt();
        facts.channels = int(json::integer(stream, "channels"));
    }
    return facts;
}

QString screenshotFolder()
{
    // The environment variable, when set, overrides the compiled-in default folder.
    const QString folder = qEnvironmentVariableIsSet("VLD_SCREENS_DIR") ? qEnvironmentVariable("VLD_SCREENS_DIR")
                                                                         : QStringLiteral(VLD_DEFAULT_SCREENS_DIR);
    // mkpath also creates any missing parent folders. Its result is not checked.
    QDir().mkpath(folder);
    return folder;
}

} // namespace vld::test
