#pragma once

#include "recording/VLDFrameClock.h"
#include "sdk/VLDJson.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace vld::test {

/** A frame clock stepped by hand: each step moves time on and ticks. */
class ManualFrameClock final : public VLDFrameClock
{
public:
    void start(int intervalMsecs) override
    {
        m_running = true;
        m_elapsed = 0;
        m_interval = intervalMsecs;
    }
    void stop() override { m_running = false; }
    qint64 elapsedMsecs() const override { return m_elapsed; }

    bool isRunning() const { return m_running; }
    int interval() const { return m_interval; }
    /** Moves time on by `msecs` without a tick. */
    void advance(qint64 msecs) { m_elapsed += msecs; }
    /** Moves time on by `msecs` and ticks when running. */
    void step(qint64 msecs)
    {
        m_elapsed += msecs;
        if (m_running)
            emit tick();
    }

private:
    bool m_running = false;
    qint64 m_elapsed = 0;
    int m_interval = 0;
};

/** What ffprobe says about a movie's first video stream and its container. */
struct MovieFacts
{
    bool readable = false;
    QString formatName;
    QString majorBrand;
    QString codec;
    int width = 0;
    int height = 0;
    /** Frames per second the stream declares. */
    double frameRate = 0;
    int frames = 0;
    double duration = 0;
    int videoStreams = 0;
    int audioStreams = 0;
};
MovieFacts probeMovie(const QString &path);

/** The movie's frame at `seconds`, decoded by ffmpeg. */
QImage movieFrame(const QString &path, double seconds);

/** The folder where tests leave pictures to look at. */
QString screensFolder();

/** A picture of one colour, `size` pixels. */
QImage plainPicture(const QSize &size, const QColor &color);

} // namespace vld::test
