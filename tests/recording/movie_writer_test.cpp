// The movie writer on its own: pictures in, an H.264 MPEG-4 file out, no window involved.
#include "RecordingTestSupport.h"
#include "TestSupport.h"

#include "recording/VLDMovieWriter.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <optional>

using namespace vld::test;

namespace {

class MovieWriterTest : public ::testing::Test
{
protected:
    /** Hands over `count` frames a frame slot apart, letting the worker keep up. */
    void appendFrames(VLDMovieWriter &writer, int count, const QImage &picture)
    {
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(waitUntil([&] { return writer.isReadyForMoreMediaData(); }));
            ASSERT_TRUE(writer.appendFrame(picture, qint64(i) * 1000 / fps));
        }
    }

    std::optional<bool> finish(VLDMovieWriter &writer)
    {
        std::optional<bool> result;
        writer.finishWriting([&](bool ok) { result = ok; });
        waitUntil([&] { return result.has_value(); });
        return result;
    }

    static constexpr int fps = 15;
    QTemporaryDir folder;
};

} // namespace

TEST_F(MovieWriterTest, WritesFramesAsAnH264Mp4AtTheFrameRate)
{
    const QString path = folder.filePath(QStringLiteral("movie.mov"));
    // A picture at twice the track's size, as a window at pixel ratio 2 draws.
    VLDMovieWriter writer(path, {QSize(390, 844), fps, 1'280'000});
    ASSERT_TRUE(writer.startWriting());
    EXPECT_FALSE(writer.startWriting());
    appendFrames(writer, 30, plainPicture(QSize(780, 1688), QColor(0x20, 0x90, 0xE0)));

    ASSERT_EQ(finish(writer), true);
    EXPECT_EQ(writer.status(), VLDMovieWriter::Status::Completed);
    const MovieFacts movie = probeMovie(path);
    ASSERT_TRUE(movie.readable);
    EXPECT_TRUE(movie.formatName.contains(u"mp4"));
    EXPECT_EQ(movie.majorBrand, u"isom");
    EXPECT_EQ(movie.codec, u"h264");
    EXPECT_EQ(movie.videoStreams, 1);
    EXPECT_EQ(movie.audioStreams, 0);
    EXPECT_EQ(movie.width, 390);
    EXPECT_EQ(movie.height, 844);
    EXPECT_DOUBLE_EQ(movie.frameRate, fps);
    EXPECT_EQ(movie.frames, 30);
    EXPECT_NEAR(movie.duration, 2.0, 0.07);

    const QImage frame = movieFrame(path, 1.0);
    ASSERT_FALSE(frame.isNull());
    const QColor centre = frame.pixelColor(frame.rect().center());
    EXPECT_NEAR(centre.red(), 0x20, 6);
    EXPECT_NEAR(centre.green(), 0x90, 6);
    EXPECT_NEAR(centre.blue(), 0xE0, 6);
}

TEST_F(MovieWriterTest, OddSidesRoundDownAndAnotherShapeGetsBlackBars)
{
    const QString path = folder.filePath(QStringLiteral("odd.mov"));
    VLDMovieWriter writer(path, {QSize(201, 101), fps, 1'280'000});
    EXPECT_EQ(writer.videoSize(), QSize(200, 100));
    ASSERT_TRUE(writer.startWriting());
    // A square picture in a wide track: centred, with black on both sides.
    appendFrames(writer, 3, plainPicture(QSize(100, 100), Qt::white));
    ASSERT_EQ(finish(writer), true);

    const MovieFacts movie = probeMovie(path);
    EXPECT_EQ(movie.width, 200);
    EXPECT_EQ(movie.height, 100);
    const QImage frame = movieFrame(path, 0);
    ASSERT_FALSE(frame.isNull());
    EXPECT_GT(qGray(frame.pixel(100, 50)), 235);
    EXPECT_LT(qGray(frame.pixel(10, 50)), 20);
    EXPECT_LT(qGray(frame.pixel(190, 50)), 20);
}

TEST_F(MovieWriterTest, RefusesFramesOutOfOrderOrInTheSameSlot)
{
    VLDMovieWriter writer(folder.filePath(QStringLiteral("slots.mov")), {QSize(64, 64), fps, 1'280'000});
    const QImage picture = plainPicture(QSize(64, 64), Qt::gray);
    EXPECT_FALSE(writer.appendFrame(picture, 0)) << "not writing yet";
    ASSERT_TRUE(writer.startWriting());
    EXPECT_TRUE(writer.appendFrame(picture, 0));
    EXPECT_FALSE(writer.appendFrame(picture, 20)) << "same slot as 0 ms at 15 fps";
    EXPECT_TRUE(writer.appendFrame(picture, 67));
    EXPECT_FALSE(writer.appendFrame(picture, 40)) << "earlier than the last frame";
    EXPECT_FALSE(writer.appendFrame(QImage(), 500));
    EXPECT_EQ(writer.appendedFrameCount(), 2);
    ASSERT_EQ(finish(writer), true);
    EXPECT_FALSE(writer.appendFrame(picture, 1000)) << "finished";
    EXPECT_EQ(probeMovie(writer.path()).frames, 2);
}

TEST_F(MovieWriterTest, AFileThatCannotBeCreatedFailsAndFinishesWithoutAMovie)
{
    const QString path = folder.filePath(QStringLiteral("missing-folder/movie.mov"));
    VLDMovieWriter writer(path, {QSize(64, 64), fps, 1'280'000});
    QSignalSpy failed(&writer, &VLDMovieWriter::failed);
    ASSERT_TRUE(writer.startWriting());
    ASSERT_TRUE(waitUntil([&] { return failed.count() == 1; }));
    EXPECT_EQ(writer.status(), VLDMovieWriter::Status::Failed);
    EXPECT_FALSE(writer.errorString().isEmpty());
    EXPECT_FALSE(writer.appendFrame(plainPicture(QSize(64, 64), Qt::gray), 0));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(MovieWriterTest, AWriterDroppedUnfinishedLeavesNoFile)
{
    const QString path = folder.filePath(QStringLiteral("dropped.mov"));
    {
        VLDMovieWriter writer(path, {QSize(64, 64), fps, 1'280'000});
        ASSERT_TRUE(writer.startWriting());
        appendFrames(writer, 3, plainPicture(QSize(64, 64), Qt::gray));
    }
    EXPECT_FALSE(QFile::exists(path));
}
