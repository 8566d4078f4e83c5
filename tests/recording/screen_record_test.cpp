// Screen recording of a host window: frames on a clock stepped by hand (one case on the real
// timer), the movie checked with ffprobe, sensitive screens, the length limit, stopping and the
// bubble.
#include "RecordingTestSupport.h"
#include "TestSupport.h"

#include "recording/VLDMovieWriter.h"
#include "recording/VLDScreenRecordManager.h"
#include "recording/VLDScreenRecordingStatusView.h"
#include "sdk/VLDConsent.h"
#include "sdk/VLDLocalTempFiles.h"
#include "sdk/VLDSDKDataStore.h"
#include "tracking/VLDScreenModel.h"
#include "tracking/VLDScreenshot.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <optional>

using namespace vld::test;

namespace {

constexpr qint64 kFrameMsecs = 1000 / VLDScreenRecordManager::kFramesPerSecond;

/** A phone-sized host window of one colour with a title. */
class HostWindow final : public QWidget
{
public:
    explicit HostWindow(const QSize &size)
    {
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, QColor(0x2E, 0x7D, 0x32));
        colours.setColor(QPalette::WindowText, Qt::white);
        setPalette(colours);
        auto *layout = new QVBoxLayout(this);
        auto *title = new QLabel(QStringLiteral("Checkout"), this);
        QFont font = title->font();
        font.setPixelSize(40);
        title->setFont(font);
        layout->addWidget(title, 0, Qt::AlignCenter);
        resize(size);
    }
};

class ScreenRecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VLDSDKDataStore::shared().setSensitiveScreens({QStringLiteral("PaymentScreen")});
        VLDSDKDataStore::shared().setPreviousView(QStringLiteral("HomeScreen"));
        manager().setFrameClock(&clock);
        showWindow(QSize(390, 844));
    }

    void TearDown() override
    {
        manager().onStopRecording();
        waitUntil([] { return !manager().isRecording(); });
        drainEvents();
        manager().setFrameClock(nullptr);
        VLDSDKDataStore::shared().setSensitiveScreens({});
        for (int i = 0; i < completions; ++i)
            VLDLocalTempFiles::release(VLDScreenRecordManager::fileURL().toLocalFile());
    }

    static VLDScreenRecordManager &manager() { return VLDScreenRecordManager::shared(); }

    void showWindow(const QSize &size)
    {
        window = std::make_unique<HostWindow>(size);
        window->show();
        window->activateWindow();
        drainEvents();
    }

    /** Starts a recording whose receiver holds the movie (as a receiver that sends it does). */
    void start(int maxLength)
    {
        manager().startScreenRecordingWithMaxLengh(maxLength, [this](const QUrl &file) {
            ++completions;
            result = file;
            if (!file.isEmpty())
                VLDLocalTempFiles::retain(file.toLocalFile());
        });
    }

    /** One frame interval on, once the writer can take a frame. */
    void stepFrame()
    {
        if (const VLDMovieWriter *writer = manager().writer()) {
            ASSERT_TRUE(waitUntil([writer] { return writer->isReadyForMoreMediaData(); }));
        }
        clock.step(kFrameMsecs);
    }

    void stepFrames(int count)
    {
        for (int i = 0; i < count; ++i)
            stepFrame();
    }

    int appendedFrames() const { return manager().writer() ? manager().writer()->appendedFrameCount() : -1; }

    bool waitForResult() { return waitUntil([this] { return result.has_value(); }); }

    ManualFrameClock clock;
    void showScreenNamed(const QString &name)
    {
        window->setObjectName(name);
        VLDScreenModel::screenMayHaveChanged();
    }

    std::unique_ptr<HostWindow> window;
    std::optional<QUrl> result;
    int completions = 0;
};

} // namespace

TEST_F(ScreenRecordTest, RecordsTheKeyWindowForASecondIntoTheTemporaryFolder)
{
    start(60);
    EXPECT_TRUE(manager().isRecording());
    EXPECT_TRUE(clock.isRunning());
    EXPECT_EQ(clock.interval(), kFrameMsecs);
    EXPECT_EQ(manager().recordingStatusView(), nullptr) << "no bubble before the first frame";

    stepFrames(20);
    ASSERT_NE(manager().recordingStatusView(), nullptr);
    EXPECT_EQ(manager().recordingStatusView()->parentWidget(), window.get());
    EXPECT_EQ(appendedFrames(), 20);
    manager().onStopRecording();
    EXPECT_EQ(manager().recordingStatusView(), nullptr);
    EXPECT_FALSE(clock.isRunning());
    ASSERT_TRUE(waitForResult());

    const QString path = result->toLocalFile();
    EXPECT_EQ(*result, VLDScreenRecordManager::fileURL());
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(VLDLocalTempFiles::directory()).absolutePath());
    EXPECT_EQ(QFileInfo(path).fileName(), u"screen_video.mov");
    const MovieFacts movie = probeMovie(path);
    ASSERT_TRUE(movie.readable);
    EXPECT_EQ(movie.codec, u"h264");
    EXPECT_TRUE(movie.formatName.contains(u"mp4"));
    EXPECT_EQ(movie.width, 390);
    EXPECT_EQ(movie.height, 844);
    EXPECT_DOUBLE_EQ(movie.frameRate, VLDScreenRecordManager::kFramesPerSecond);
    EXPECT_EQ(movie.frames, 20);
    EXPECT_NEAR(movie.duration, 1.0, 0.07);
    EXPECT_EQ(movie.audioStreams, 0);

    // What the participant saw: the window's green, and the bubble in the top trailing corner.
    const QImage frame = movieFrame(path, 0.5);
    ASSERT_FALSE(frame.isNull());
    frame.save(screensFolder() + QStringLiteral("/recorded_frame.png"));
    EXPECT_NEAR(frame.pixelColor(40, 400).green(), 0x7D, 8);
    EXPECT_EQ(completions, 1);
}

TEST_F(ScreenRecordTest, RecordsOnTheRealTimerForAboutASecond)
{
    manager().setFrameClock(nullptr);
    start(1);
    ASSERT_TRUE(waitUntil([this] { return result.has_value(); }, 5000));
    const MovieFacts movie = probeMovie(result->toLocalFile());
    ASSERT_TRUE(movie.readable);
    EXPECT_EQ(movie.codec, u"h264");
    EXPECT_EQ(movie.width, 390);
    EXPECT_EQ(movie.height, 844);
    EXPECT_NEAR(movie.duration, 1.0, 0.15);
    // A loaded machine may skip a few ticks; a second of movie still has most of its frames.
    EXPECT_GE(movie.frames, VLDScreenRecordManager::kFramesPerSecond / 2);
    EXPECT_LE(movie.frames, VLDScreenRecordManager::kFramesPerSecond);
}

TEST_F(ScreenRecordTest, FramesOfASensitiveScreenAreDroppedAndTheBubbleSaysPaused)
{
    start(60);
    stepFrames(5);
    ASSERT_EQ(appendedFrames(), 5);
    VLDScreenRecordingStatusView *bubble = manager().recordingStatusView();
    ASSERT_NE(bubble, nullptr);

    // The screen on top becomes the payment screen (a stock widget is named by its object name),
    // as a timer or the host's code would switch it in: no input, nothing logged yet.
    showScreenNamed(QStringLiteral("PaymentScreen"));
    stepFrames(5);
    EXPECT_EQ(appendedFrames(), 5);
    ASSERT_TRUE(waitUntil([&] { return bubble->status() == u"paused"; }));
    EXPECT_TRUE(bubble->pausedView()->isVisible());
    EXPECT_FALSE(bubble->recordingLabel()->isVisible());

    showScreenNamed(QStringLiteral("HomeScreen"));
    stepFrames(5);
    EXPECT_EQ(appendedFrames(), 10);
    ASSERT_TRUE(waitUntil([&] { return bubble->status() == u"long"; }));
    EXPECT_FALSE(bubble->pausedView()->isVisible());

    manager().onStopRecording();
    ASSERT_TRUE(waitForResult());
    const MovieFacts movie = probeMovie(result->toLocalFile());
    EXPECT_EQ(movie.frames, 10);
    // The gap stays in the movie's time line: what follows the pause plays when it happened.
    EXPECT_NEAR(movie.duration, 15.0 / VLDScreenRecordManager::kFramesPerSecond, 0.07);
}

TEST_F(ScreenRecordTest, TheLengthLimitCountsFromTheFirstFrame)
{
    start(1);
    // The first frame comes late (a busy main thread): the limit starts with it, not with the call.
    clock.advance(5000);
    stepFrames(20);
    EXPECT_TRUE(manager().isRecording()) << "19 intervals after the first frame";
    stepFrame();
    EXPECT_FALSE(clock.isRunning());
    EXPECT_EQ(manager().recordingStatusView(), nullptr);
    ASSERT_TRUE(waitForResult());
    const MovieFacts movie = probeMovie(result->toLocalFile());
    EXPECT_EQ(movie.frames, 20);
    EXPECT_NEAR(movie.duration, 1.0, 0.07);
}

TEST_F(ScreenRecordTest, TheLengthLimitFiresWhenTheWindowIsGone)
{
    start(1);
    stepFrames(5);
    window->hide();
    drainEvents();
    stepFrames(15);
    EXPECT_TRUE(manager().isRecording());
    stepFrame();
    EXPECT_FALSE(clock.isRunning());
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(probeMovie(result->toLocalFile()).frames, 5);
}

TEST_F(ScreenRecordTest, AFrameTakenWithADialogOpenShowsTheDialogOverTheWindowAndTheBubbleOnTop)
{
    start(60);
    stepFrames(2);
    QDialog dialog(window.get());
    dialog.setAutoFillBackground(true);
    QPalette red = dialog.palette();
    red.setColor(QPalette::Window, Qt::red);
    dialog.setPalette(red);
    dialog.show();
    dialog.setGeometry(QRect(window->mapToGlobal(QPoint(40, 300)), QSize(300, 200)));
    dialog.activateWindow();
    // An overlay added to the window after the bubble.
    auto *overlay = new QWidget(window.get());
    overlay->setGeometry(window->rect());
    overlay->show();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &dialog || !QApplication::activeWindow(); }));
    stepFrames(20);
    ASSERT_NE(manager().recordingStatusView(), nullptr);
    EXPECT_EQ(window->children().constLast(), manager().recordingStatusView()) << "the bubble stays on top";
    manager().onStopRecording();
    ASSERT_TRUE(waitForResult());

    const QString path = result->toLocalFile();
    const MovieFacts movie = probeMovie(path);
    EXPECT_EQ(movie.width, 390) << "the window's size, not the dialog's";
    EXPECT_EQ(movie.height, 844);
    const QImage frame = movieFrame(path, 1.0);
    ASSERT_FALSE(frame.isNull());
    frame.save(screensFolder() + QStringLiteral("/recorded_frame_with_dialog.png"));
    const QColor inDialog = frame.pixelColor(190, 400);
    EXPECT_GT(inDialog.red(), 200);
    EXPECT_LT(inDialog.green(), 60);
    EXPECT_NEAR(frame.pixelColor(20, 700).green(), 0x7D, 10) << "the window around the dialog";
}

TEST_F(ScreenRecordTest, StoppingTwiceOrStartingAgainLeavesTheRecordingAlone)
{
    manager().onStopRecording();
    EXPECT_FALSE(manager().isRecording()) << "stop without a recording";

    start(60);
    stepFrames(3);
    std::optional<QUrl> refused;
    manager().startScreenRecordingWithMaxLengh(30, [&](const QUrl &file) { refused = file; });
    ASSERT_TRUE(waitUntil([&] { return refused.has_value(); }));
    EXPECT_TRUE(refused->isEmpty());
    EXPECT_EQ(manager().maxLength(), 60);
    stepFrames(3);
    EXPECT_EQ(appendedFrames(), 6);

    manager().onStopRecording();
    manager().onStopRecording();
    ASSERT_TRUE(waitForResult());
    manager().onStopRecording();
    drainEvents();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(probeMovie(result->toLocalFile()).frames, 6);
}

TEST_F(ScreenRecordTest, WithoutConsentNothingIsRecordedAndWithdrawingEndsTheMovieAndDeletesItsFile)
{
    VLDConsent::setRequired(true);
    VLDConsent::setGranted(VLDConsentFeature::Recordings, false);
    start(60);
    ASSERT_TRUE(waitForResult());
    EXPECT_TRUE(result->isEmpty());
    EXPECT_FALSE(manager().isRecording());

    result.reset();
    VLDConsent::setGranted(VLDConsentFeature::Recordings, true);
    start(60);
    stepFrames(3);
    ASSERT_EQ(appendedFrames(), 3);
    VLDConsent::setGranted(VLDConsentFeature::Recordings, false);
    stepFrame();
    ASSERT_TRUE(waitForResult());
    EXPECT_TRUE(result->isEmpty());
    EXPECT_FALSE(manager().isRecording());
    drainEvents();
    EXPECT_FALSE(QFile::exists(VLDScreenRecordManager::fileURL().toLocalFile()));
    VLDConsent::setRequired(false);
}

TEST_F(ScreenRecordTest, ATapOnTheBubbleStopsAndDeliversTheMovie)
{
    start(60);
    stepFrames(4);
    VLDScreenRecordingStatusView *bubble = manager().recordingStatusView();
    ASSERT_NE(bubble, nullptr);
    QTest::mouseClick(bubble, Qt::LeftButton);
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(*result, VLDScreenRecordManager::fileURL());
    EXPECT_EQ(probeMovie(result->toLocalFile()).frames, 4);
}

TEST_F(ScreenRecordTest, TheNextRecordingReplacesTheFileWithEvenSides)
{
    start(60);
    stepFrames(3);
    manager().onStopRecording();
    ASSERT_TRUE(waitForResult());
    const QUrl first = *result;

    result.reset();
    showWindow(QSize(321, 481));
    start(60);
    EXPECT_FALSE(QFile::exists(first.toLocalFile())) << "the old movie goes when the next starts";
    stepFrames(2);
    manager().onStopRecording();
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(*result, first);
    const MovieFacts movie = probeMovie(result->toLocalFile());
    EXPECT_EQ(movie.width, 320);
    EXPECT_EQ(movie.height, 480);
    EXPECT_EQ(movie.frames, 2);
}

TEST_F(ScreenRecordTest, NothingToRecordEndsWithoutAMovie)
{
    struct Case
    {
        const char *name;
        bool windowShown;
        int maxLength;
    };
    for (const Case &c : {Case {"no window", false, 60}, Case {"no length", true, 0}}) {
        SCOPED_TRACE(c.name);
        window->setVisible(c.windowShown);
        drainEvents();
        result.reset();
        start(c.maxLength);
        EXPECT_FALSE(manager().isRecording());
        ASSERT_TRUE(waitForResult());
        EXPECT_TRUE(result->isEmpty());
    }

    // Stopped before a single frame arrived.
    window->show();
    drainEvents();
    result.reset();
    start(60);
    manager().onStopRecording();
    ASSERT_TRUE(waitForResult());
    EXPECT_TRUE(result->isEmpty());
}

TEST_F(ScreenRecordTest, ClearingTheSdksFolderMidRecordingKeepsTheMovie)
{
    start(60);
    stepFrames(5);
    const QString path = VLDScreenRecordManager::fileURL().toLocalFile();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(path); }));
    // What opening a survey does.
    VLDLocalTempFiles::clearAllLocalTempFiles();
    VLDLocalTempFiles::removeStaleFiles(std::chrono::seconds(0));
    EXPECT_TRUE(QFile::exists(path));
    stepFrames(5);
    manager().onStopRecording();
    ASSERT_TRUE(waitForResult());
    ASSERT_FALSE(result->isEmpty());
    EXPECT_EQ(probeMovie(path).frames, 10);
}

TEST_F(ScreenRecordTest, TheMovieGoesOnceItsReceiverIsDoneWithIt)
{
    std::optional<bool> existedForReceiver;
    manager().startScreenRecordingWithMaxLengh(60, [&](const QUrl &file) {
        existedForReceiver = !file.isEmpty() && QFile::exists(file.toLocalFile());
    });
    stepFrames(3);
    manager().onStopRecording();
    ASSERT_TRUE(waitUntil([&] { return existedForReceiver.has_value(); }));
    EXPECT_TRUE(*existedForReceiver);
    drainEvents();
    EXPECT_FALSE(QFile::exists(VLDScreenRecordManager::fileURL().toLocalFile()));
}

TEST_F(ScreenRecordTest, QuittingTheApplicationAbandonsTheMovie)
{
    start(60);
    stepFrames(3);
    ASSERT_TRUE(waitUntil([] { return QFile::exists(VLDScreenRecordManager::fileURL().toLocalFile()); }));
    // What QCoreApplication::quit() announces, without ending the test's event loop.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_FALSE(manager().isRecording());
    EXPECT_EQ(manager().recordingStatusView(), nullptr);
    EXPECT_FALSE(QFile::exists(VLDScreenRecordManager::fileURL().toLocalFile()));
    drainEvents();
    EXPECT_EQ(completions, 0);
}

TEST(WindowDrawing, AtAChosenPixelRatioWithThePresentedDialog)
{
    HostWindow window(QSize(300, 200));
    window.show();
    QDialog dialog(&window);
    dialog.setAutoFillBackground(true);
    QPalette red = dialog.palette();
    red.setColor(QPalette::Window, Qt::red);
    dialog.setPalette(red);
    dialog.show();
    dialog.setGeometry(QRect(window.mapToGlobal(QPoint(20, 20)), QSize(50, 30)));
    drainEvents();

    const QImage picture = vld::screenshot::drawWindow(&window, 2.0);
    EXPECT_EQ(picture.size(), window.size() * 2);
    EXPECT_DOUBLE_EQ(picture.devicePixelRatio(), 2.0);
    EXPECT_EQ(picture.pixelColor(2 * window.width() - 10, 2 * window.height() - 10), QColor(0x2E, 0x7D, 0x32));
    EXPECT_EQ(picture.pixelColor(2 * 45, 2 * 35), QColor(Qt::red));
}
