/*
 * Reads facts about recorded movies by running the ffprobe and ffmpeg command-line tools, and
 * gives tests a folder for screenshots and single-colour pictures. probeMovie parses ffprobe's
 * JSON report. A timeout, a non-zero exit or output that is not a JSON object leaves the returned
 * MovieFacts unreadable.
 */
#include "RecordingTestSupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

namespace vld::test {

namespace {

// Turns a fraction such as "30000/1001" into about 29.97. Malformed text or a zero denominator, as
// in "0/0", gives 0.
double rate(const QString &fraction)
{
    const QStringList parts = fraction.split(u'/');
    if (parts.size() != 2 || parts[1].toDouble() == 0)
        return 0;
    return parts[0].toDouble() / parts[1].toDouble();
}

} // namespace

MovieFacts probeMovie(const QString &path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                 QStringLiteral("-show_streams"), QStringLiteral("-show_format"),
                 QStringLiteral("-of"), QStringLiteral("json"), path});
    MovieFacts facts;
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
        return facts;
    const Json report = json::parse(probe.readAllStandardOutput());
    if (!report.is_object())
        return facts;
    facts.readable = true;
    const Json format = json::object(report, "format");
    facts.formatName = json::string(format, "format_name");
    facts.majorBrand = json::string(json::object(format, "tags"), "major_brand");
    facts.duration = json::string(format, "duration").toDouble();
    for (const Json &stream : json::array(report, "streams")) {
        const QString type = json::string(stream, "codec_type");
        if (type == u"audio")
            ++facts.audioStreams;
        // Audio streams are only counted. The post-increment lets the first video stream fill the
        // fields; with two video streams, the second one only raises the count to 2.
        if (type != u"video" || facts.videoStreams++ > 0)
            continue;
        facts.codec = json::string(stream, "codec_name");
        facts.width = int(json::integer(stream, "width"));
        facts.height = int(json::integer(stream, "height"));
        facts.frameRate = rate(json::string(stream, "r_frame_rate"));
        facts.frames = json::string(stream, "nb_read_frames").toInt();
    }
    return facts;
}

QImage movieFrame(const QString &path, double seconds)
{
    // The temporary folder is removed at scope exit, so the picture is loaded into memory before
    // returning.
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("frame.png"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"), QString::number(seconds),
                  QStringLiteral("-i"), path, QStringLiteral("-frames:v"), QStringLiteral("1"), picture});
    if (!ffmpeg.waitForFinished(10000) || ffmpeg.exitCode() != 0)
        return {};
    return QImage(picture);
}

QString screensFolder()
{
    // The VLD_SCREENS_DIR environment variable overrides the built-in default folder, and the
    // folder is created if missing.
    const QString folder = qEnvironmentVariableIsSet("VLD_SCREENS_DIR") ? qEnvironmentVariable("VLD_SCREENS_DIR")
                                                                         : QStringLiteral(VLD_DEFAULT_SCREENS_DIR);
    QDir().mkpath(folder);
    return folder;
}

QImage plainPicture(const QSize &size, const QColor &color)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(color);
    return picture;
}

} // namespace vld::test
