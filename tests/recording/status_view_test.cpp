// The recording bubble's forms and the way it moves between them.
#include "RecordingTestSupport.h"
#include "TestSupport.h"

#include "recording/VLDScreenRecordingStatusView.h"

#include <QLabel>
#include <QTest>

using namespace vld::test;

namespace {

class StatusViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(390, 844);
        window.setAutoFillBackground(true);
        window.show();
        bubble = new VLDScreenRecordingStatusView(&window);
        bubble->setLongButtonView();
        drainEvents();
    }

    bool settlesIn(const char *status)
    {
        return waitUntil([&] { return bubble->status() == QLatin1String(status); }, 2000);
    }

    void save(const char *name)
    {
        QTest::qWait(VLDScreenRecordingStatusView::kAnimationMsecs / 4);
        window.grab().copy(QRect(130, 0, 260, 100)).save(screensFolder() + QLatin1String(name));
    }

    QWidget window;
    VLDScreenRecordingStatusView *bubble = nullptr;
};

} // namespace

TEST_F(StatusViewTest, SitsInTheTopTrailingCornerAsAPill)
{
    EXPECT_EQ(bubble->status(), u"long");
    EXPECT_EQ(bubble->height(), VLDScreenRecordingStatusView::kHeight);
    EXPECT_EQ(bubble->geometry().right() + 1, window.width() - VLDScreenRecordingStatusView::kTrailingMargin);
    EXPECT_EQ(bubble->y(), VLDScreenRecordingStatusView::kTopMargin);
    EXPECT_TRUE(bubble->recordingIcon()->isVisible());
    EXPECT_TRUE(bubble->recordingLabel()->isVisible());
    EXPECT_FALSE(bubble->recordingLabel()->text().isEmpty());
    EXPECT_FALSE(bubble->pausedView()->isVisible());
    save("/bubble_long.png");

    // The bubble keeps to the corner when the window changes size.
    window.resize(600, 844);
    EXPECT_EQ(bubble->geometry().right() + 1, 600 - VLDScreenRecordingStatusView::kTrailingMargin);
}

TEST_F(StatusViewTest, ShrinksToTheDotAfterFiveSeconds)
{
    const int longWidth = bubble->width();
    // setLongButtonView fired the first tick at once: ten more make 5.5 s.
    for (int tick = 0; tick < 9; ++tick)
        bubble->onShrinkTimer();
    EXPECT_DOUBLE_EQ(bubble->shrinkTime(), 5.0);
    EXPECT_TRUE(bubble->recordingLabel()->isVisible()) << "5.0 s is not yet over the limit";
    bubble->onShrinkTimer();
    EXPECT_FALSE(bubble->recordingLabel()->isVisible());
    EXPECT_TRUE(bubble->recordingIcon()->isVisible());
    ASSERT_TRUE(settlesIn("short"));
    EXPECT_LT(bubble->width(), longWidth);
    save("/bubble_short.png");
}

TEST_F(StatusViewTest, PausesOnSensitiveScreensAndComesBackLong)
{
    // Every dropped frame repeats the request; the animation is not restarted by them.
    for (int frame = 0; frame < 5; ++frame) {
        bubble->showSensitivePausedView(true);
        QTest::qWait(50);
    }
    ASSERT_TRUE(settlesIn("paused"));
    EXPECT_TRUE(bubble->pausedView()->isVisible());
    EXPECT_FALSE(bubble->recordingIcon()->isVisible());
    EXPECT_FALSE(bubble->recordingLabel()->isVisible());
    save("/bubble_paused.png");

    bubble->showSensitivePausedView(false);
    EXPECT_DOUBLE_EQ(bubble->shrinkTime(), 0.5) << "the shrink timer starts again, first tick at once";
    ASSERT_TRUE(settlesIn("long"));
    EXPECT_TRUE(bubble->recordingLabel()->isVisible());
    EXPECT_FALSE(bubble->pausedView()->isVisible());
}

TEST_F(StatusViewTest, ATapAnywhereRunsTheTarget)
{
    int taps = 0;
    bubble->setTarget([&] { ++taps; });
    QTest::mouseClick(bubble, Qt::LeftButton, {}, QPoint(4, 16));
    QTest::mouseClick(bubble, Qt::LeftButton, {}, QPoint(bubble->width() - 4, 16));
    EXPECT_EQ(taps, 2);
}
