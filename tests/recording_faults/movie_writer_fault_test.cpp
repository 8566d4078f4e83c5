// The movie writer when writing fails: at every stage the failure is reported once, no file is
// left, and nothing touches what the failure freed (this suite also runs under AddressSanitizer).
#include "TestSupport.h"

#include "recording/VLDMovieWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <optional>
#include <sys/resource.h>

using namespace vld::test;
using Stage = VLDMovieWriter::Stage;

namespace {

constexpr int kFps = 15;
/** Generous: under AddressSanitizer the encoder runs several times slower. */
constexpr int kWaitMs = 60000;

QImage plain(const QColor &color)
{
    QImage picture(QSize(64, 64), QImage::Format_RGB32);
    picture.fill(color);
    return picture;
}

/** Noise compresses badly, so that a few frames make a file of some size. */
QImage noise(const QSize &size, quint32 seed)
{
    QImage picture(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    return picture;
}

/** What a writer reported about one movie: the failed signal and the finishing completion. */
struct Outcome
{
    int failedSignals = 0;
    std::optional<bool> completion;
    bool finishAccepted = false;
    /** Reports of a failure, whichever way they came. */
    int failureReports() const { return failedSignals + (completion == false ? 1 : 0); }
};

class MovieWriterFaultTest : public ::testing::Test
{
protected:
    /**
     * Hands `frames` frames to `writer` (those it takes), then asks it to finish, and waits until
     * it has said how it ended. With `deleteOnReport`, the report's receiver deletes the writer.
     */
    Outcome run(std::unique_ptr<VLDMovieWriter> &writer, int frames, const std::function<QImage(int)> &picture,
                bool deleteOnReport = false)
    {
        Outcome outcome;
        QObject::connect(writer.get(), &VLDMovieWriter::failed, [&](const QString &message) {
            ++outcome.failedSignals;
            EXPECT_FALSE(message.isEmpty());
            if (deleteOnReport)
                writer.reset();
        });
        EXPECT_TRUE(writer->startWriting());
        for (int i = 0; i < frames && writer; ++i) {
            waitUntil([&] { return !writer || writer->isReadyForMoreMediaData() || writer->status() != VLDMovieWriter::Status::Writing; }, kWaitMs);
            if (writer)
                writer->appendFrame(picture(i), qint64(i) * 1000 / kFps);
            QCoreApplication::processEvents();
        }
        if (writer) {
            outcome.finishAccepted = writer->finishWriting([&](bool ok) {
                outcome.completion = ok;
                if (deleteOnReport)
                    writer.reset();
            });
        }
        waitUntil([&] { return outcome.completion.has_value() || outcome.failedSignals > 0; }, kWaitMs);
        // Anything still on its way (a second report would be a fault) arrives now.
        drainEvents();
        return outcome;
    }

    QTemporaryDir folder;
};

/** Sets a limit on the size of any file the process writes, as a full disk would; undone at the end. */
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        // Beyond the limit a write fails with EFBIG instead of ending the process.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    bool isSet() const { return m_set; }

private:
    rlimit m_previous {};
    void (*m_previousHandler)(int) = nullptr;
    bool m_set = false;
};

} // namespace

TEST_F(MovieWriterFaultTest, AFailureAtAnyStageIsReportedOnceAndLeavesNoFile)
{
    struct Case
    {
        const char *name;
        Stage stage;
        int frame;
        bool deleteOnReport;
    };
    const Case cases[] = {
        {"open", Stage::Open, 0, false},
        {"header", Stage::Header, 0, false},
        {"first frame", Stage::Frame, 0, false},
        {"mid-stream, frames queued behind it", Stage::Frame, 3, false},
        {"finish", Stage::Finish, 0, false},
        {"header, writer deleted by the report's receiver", Stage::Header, 0, true},
        {"mid-stream, writer deleted by the report's receiver", Stage::Frame, 2, true},
        {"finish, writer deleted by the report's receiver", Stage::Finish, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QStringLiteral("%1.mov").arg(QLatin1String(c.name)));
        auto writer = std::make_unique<VLDMovieWriter>(path, VLDMovieWriter::Settings {QSize(64, 64), kFps, 1'280'000});
        writer->injectFault(c.stage, c.frame);
        const Outcome outcome = run(writer, 8, [](int i) { return plain(QColor::fromHsv(i * 40 % 360, 200, 200)); }, c.deleteOnReport);

        EXPECT_EQ(outcome.failureReports(), 1);
        EXPECT_NE(outcome.completion, true);
        if (writer) {
            EXPECT_EQ(writer->status(), VLDMovieWriter::Status::Failed);
            EXPECT_FALSE(writer->errorString().isEmpty());
            EXPECT_FALSE(writer->appendFrame(plain(Qt::red), 10'000));
            EXPECT_FALSE(writer->finishWriting([](bool) { ADD_FAILURE() << "a failed writer finished"; }));
            writer.reset();
        }
        drainEvents();
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST_F(MovieWriterFaultTest, AFileSizeLimitReachedMidStreamFailsTheMovieOnce)
{
    const QString path = folder.filePath(QStringLiteral("limited.mov"));
    // A bit rate far above what the frames need, so that noise reaches the limit within a few frames.
    auto writer = std::make_unique<VLDMovieWriter>(path, VLDMovieWriter::Settings {QSize(320, 240), kFps, 40'000'000});
    FileSizeLimit limit(64 * 1024);
    ASSERT_TRUE(limit.isSet());
    const Outcome outcome = run(writer, 60, [](int i) { return noise(QSize(320, 240), quint32(i)); });

    EXPECT_EQ(outcome.failureReports(), 1);
    EXPECT_EQ(writer->status(), VLDMovieWriter::Status::Failed);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(MovieWriterFaultTest, AFileSizeLimitReachedWhileFinishingFailsThroughTheCompletion)
{
    const QString path = folder.filePath(QStringLiteral("trailer.mov"));
    auto writer = std::make_unique<VLDMovieWriter>(path, VLDMovieWriter::Settings {QSize(64, 64), kFps, 1'280'000});
    Outcome outcome;
    QObject::connect(writer.get(), &VLDMovieWriter::failed, [&] { ++outcome.failedSignals; });
    ASSERT_TRUE(writer->startWriting());
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(waitUntil([&] { return writer->isReadyForMoreMediaData(); }, kWaitMs));
        ASSERT_TRUE(writer->appendFrame(plain(QColor::fromHsv(i * 30, 200, 200)), qint64(i) * 1000 / kFps));
    }
    // The frames are still in the muxer's buffer: what finishing writes (frames, index) will not fit.
    FileSizeLimit limit(rlim_t(QFileInfo(path).size()) + 1);
    ASSERT_TRUE(limit.isSet());
    ASSERT_TRUE(writer->finishWriting([&](bool ok) { outcome.completion = ok; }));
    ASSERT_TRUE(waitUntil([&] { return outcome.completion.has_value(); }, kWaitMs));
    drainEvents();

    EXPECT_EQ(outcome.completion, false);
    EXPECT_EQ(outcome.failedSignals, 0);
    EXPECT_EQ(writer->status(), VLDMovieWriter::Status::Failed);
    EXPECT_FALSE(writer->errorString().isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(MovieWriterFaultTest, AWriterDeletedWhileFinishingLeavesNoFile)
{
    const QString path = folder.filePath(QStringLiteral("abandoned.mov"));
    {
        VLDMovieWriter writer(path, {QSize(64, 64), kFps, 1'280'000});
        ASSERT_TRUE(writer.startWriting());
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(waitUntil([&] { return writer.isReadyForMoreMediaData(); }, kWaitMs));
            ASSERT_TRUE(writer.appendFrame(plain(Qt::gray), qint64(i) * 1000 / kFps));
        }
        ASSERT_TRUE(writer.finishWriting([](bool) { ADD_FAILURE() << "the completion outlived its writer"; }));
    }
    drainEvents();
    EXPECT_FALSE(QFile::exists(path));
}
