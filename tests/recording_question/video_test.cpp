// The video question: camera pictures into a movie, the camera switch, and the screen without a camera.
#include "RecordingScreenTest.h"

#include "platform/VLDCaptureDevices.h"
#include "recording/VLDTrackMuxer.h"
#include "sdk/VLDDeployment.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "ui/VLDAlertController.h"
#include "ui/VLDText.h"
#include "widgets/RecordingTableViewCell.h"
#include "widgets/VLDRecordingButtonView.h"
#include "widgets/VLDRecordingSurveyViewController.h"

#include <QAbstractButton>
#include <QDataStream>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace vld::test;

namespace {

// The question every test here shows; its objectId "q8" is what gives the take its name, so the
// take path ends in "/tmp/q8_video.mov".
Json videoQuestion()
{
    return Json {{"objectId", "q8"}, {"questionType", "video"}, {"text", "Show us how you unpack the box"},
                 {"recordingRule", {{"length", 20}}}};
}

// Adds to the recording-screen fixture a way to feed camera pictures and sound together, and a
// screenshot shortcut bound to the fixture's window.
class VideoQuestionTest : public RecordingScreenTest
{
protected:
    /** Sends `count` camera pictures a little more than a frame apart, with sound alongside. */
    void film(int count, const QColor &color)
    {
        // Each picture is followed by 0.04 seconds of sound, which matches the 40 ms wait, so
        // sound and pictures keep pace: 12 pictures give about 0.48 seconds of each.
        for (int frame = 0; frame < count; ++frame) {
            QImage picture(640, 480, QImage::Format_RGB32);
            picture.fill(color);
            camera.feed(picture);
            microphone.feed(0.04);
            // qWait keeps the event loop turning, so the screen receives and encodes each picture
            // before the next one arrives.
            QTest::qWait(40);
        }
    }
    void saveScreen(const QString &name) { RecordingScreenTest::saveScreen(window.get(), name); }
};

// One full take: the camera starts, pictures and sound go in, the movie is checked with a media
// probe, and the confirm button uploads it with the transcription as the answer text.
TEST_F(VideoQuestionTest, CameraPicturesBecomeAnH264MovieThatIsUploadedAsTheAnswer)
{
    auto *cell = show<RecordingTableViewCell>(videoQuestion());
    EXPECT_EQ(cell->hintLabel->text(), vld::ui::text("text_tap_to_answer"));
    Screen *screen = open(cell);
    ASSERT_TRUE(screen);
    // The screen opens the camera and counts down on its own; only then does the status reach
    // Recording.
    ASSERT_TRUE(waitUntil([&] { return camera.running; }));
    EXPECT_FALSE(camera.rearSide) << "the front camera first";
    ASSERT_TRUE(waitUntil([&] { return screen->recordingStatus == Screen::Recording; }));
    film(12, QColor(0x2E, 0x8B, 0x57));
    // bytesHeard counts the sound handed to the fake recogniser, so a positive value shows that
    // the microphone's sound reaches speech recognition during a video.
    EXPECT_GT(recognizer.bytesHeard, 0) << "a video's speech is transcribed too";
    recognizer.hearFinal(QStringLiteral("unpacking now"));
    screen->updateRecordingButton(0.5);
    saveScreen(QStringLiteral("video_recording"));
    screen->onRecordingStopButton();
    // Ten seconds are allowed because the movie is written between the stop and the Recorded
    // status.
    ASSERT_TRUE(waitUntil([&] { return screen->recordingStatus == Screen::Recorded; }, 10000));
    EXPECT_FALSE(camera.running);
    saveScreen(QStringLiteral("video_review"));

    const QString take = screen->takePath();
    EXPECT_TRUE(take.endsWith(u"/tmp/q8_video.mov"));
    const MediaFacts facts = probeMedia(take);
    ASSERT_TRUE(facts.readable);
    EXPECT_EQ(facts.videoCodec, u"h264");
    // The pictures went in at 640x480, so the movie's 352x288 shows that they are scaled to a
    // fixed size; 12 pictures went in and more than 5 must come out.
    EXPECT_EQ(facts.width, 352);
    EXPECT_EQ(facts.height, 288);
    EXPECT_GT(facts.frames, 5);
    EXPECT_TRUE(facts.formatName.contains(u"mov"));
    EXPECT_EQ(facts.audioStreams, 1) << "the microphone's sound is in the movie";
    // The separate picture and sound files beside the take must be gone once the single movie
    // holds both tracks.
    EXPECT_FALSE(QFile::exists(take + QStringLiteral(".picture.mp4")));
    EXPECT_FALSE(QFile::exists(take + QStringLiteral(".sound.m4a")));

    // The fake server's reply supplies the object id that the answer reports back as its second
    // value.
    server.script(QStringLiteral("makeRecordingObject"), FakeReply::result({{"objectId", "vid-1"}, {"duration", 0.4}}));
    QTest::mouseClick(screen->confirmButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !reported.empty(); }));
    const Json body = vld::json::parse(server.requestsFor(QStringLiteral("makeRecordingObject")).last().body);
    EXPECT_EQ(vld::json::string(body, "type"), u"video");
    EXPECT_GT(vld::json::number(body, "duration"), 0.2);
    // The first reported value is the transcription wrapped as the expected answer text; the
    // second is the server's object id.
    EXPECT_EQ(reported.back().front(), "(Transcription) unpacking now (NO VIDEO)");
    EXPECT_EQ(reported.back()[1], "vid-1");
}

TEST_F(VideoQuestionTest, TheCameraSwitchRestartsTheOtherCameraBeforeRecording)
{
    auto *cell = show<RecordingTableViewCell>(videoQuestion());
    // Opened with kHeld, the screen stays Ready after the record button is pressed, so the switch
    // can be tried before any recording starts.
    Screen *screen = open(cell, kHeld);
    ASSERT_TRUE(waitUntil([&] { return camera.running; }));
    EXPECT_FALSE(screen->switchCameraButton->isHidden());
    QTest::mouseClick(screen->recordButton, Qt::LeftButton);
    ASSERT_EQ(screen->recordingStatus, Screen::Ready);
    // Switching while Ready must leave a camera running, now the rear one, with the screen's
    // rearCam flag set to match.
    QTest::mouseClick(screen->switchCameraButton, Qt::LeftButton);
    EXPECT_TRUE(screen->rearCam);
    EXPECT_TRUE(camera.rearSide);
    EXPECT_TRUE(camera.running);
}

TEST_F(VideoQuestionTest, TooLittleFreeSpaceStopsAVideoBeforeAndWhileItRecords)
{
    // 1 << 20 is 1,048,576 bytes, so 199 * kMiB is 208,666,624 bytes.
    constexpr qint64 kMiB = 1 << 20;
    auto *cell = show<RecordingTableViewCell>(videoQuestion());
    QTest::mouseClick(cell->recordButton, Qt::LeftButton);
    Screen *screen = cell->recordingScreen;
    ASSERT_TRUE(screen);
    // A 5 ms countdown lets the take start almost at once; the held recording interval keeps the
    // take from ending on its own.
    screen->countDownIntervalMsecs = 5;
    screen->recordingIntervalMsecs = kHeld;
    qint64 free = 199 * kMiB;
    // The lambda captures free by reference, so each later assignment changes what the screen
    // reads as free space.
    screen->freeSpace = [&](const QString &) { return free; };
    // With 199 MiB free, pressing record brings up an alert instead of a countdown, and the status
    // stays Ready; 200 MiB is then enough to start.
    ASSERT_TRUE(waitUntil([&] { return window->findChild<VLDAlertController *>() != nullptr; }));
    EXPECT_EQ(screen->recordingStatus, Screen::Ready);
    EXPECT_FALSE(screen->countDownInProgress);
    VLDAlertController::dismissAllAlertController();
    settle();

    free = 200 * kMiB;
    QTest::mouseClick(screen->recordButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen->recordingStatus == Screen::Recording; }));
    film(3, Qt::darkCyan);
    // Dropping to 49 MiB while recording must end the take within the next second of pictures, and
    // what was already recorded stays on disk.
    free = 49 * kMiB;
    QTest::qWait(1000);
    film(2, Qt::darkCyan);
    screen->updateRecordingButton(0.1);
    ASSERT_TRUE(waitUntil([&] { return screen->recordingStatus == Screen::Recorded; }, 10000));
    EXPECT_TRUE(QFile::exists(screen->takePath())) << "what was recorded is kept";
}

TEST_F(VideoQuestionTest, ADeviceLostMidTakeEndsTheTakeWithTheOfferToTypeInstead)
{
    enum class Loss { Camera, Microphone, CameraSendsNothing };
    struct Case
    {
        const char *name;
        Loss loss;
    };
    const Case cases[] = {{"camera unplugged", Loss::Camera},
                          {"microphone unplugged", Loss::Microphone},
                          {"camera that never sends a picture", Loss::CameraSendsNothing}};
    auto *cell = show<RecordingTableViewCell>(videoQuestion());
    Screen *screen = open(cell);
    ASSERT_TRUE(screen);
    // The cases run one after another on the same screen: each ends by pressing record again, so
    // the next case starts from a fresh Recording.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(waitUntil([&] { return screen->recordingStatus == Screen::Recording; }));
        // In the third case no picture is ever sent, and pressing stop on that empty take must
        // give the same outcome as a lost device.
        if (c.loss != Loss::CameraSendsNothing)
            film(3, Qt::darkCyan);
        switch (c.loss) {
        case Loss::Camera: camera.fail(); break;
        case Loss::Microphone: microphone.fail(); break;
        case Loss::CameraSendsNothing: screen->onRecordingStopButton(); break;
        }
        ASSERT_TRUE(waitUntil([&] { return window->findChild<VLDAlertController *>() != nullptr; }));
        QStringList buttons;
        for (QAbstractButton *button : window->findChild<VLDAlertController *>()->actionButtons())
            buttons << button->text();
        // The alert offers exactly two buttons, in this order: try again, then switch to text
        // input.
        EXPECT_EQ(buttons, QStringList({vld::ui::text("text_try_again"), vld::ui::text("text_text_input")}));
        EXPECT_EQ(screen->recordingStatus, Screen::Ready);
        EXPECT_FALSE(camera.running);
        EXPECT_FALSE(microphone.running);
        settle();
        // Neither the movie nor its separate sound and picture files may remain, and the confirm
        // bar stays hidden.
        EXPECT_FALSE(QFile::exists(screen->takePath()));
        EXPECT_FALSE(QFile::exists(screen->takePath() + QStringLiteral(".sound.m4a")));
        EXPECT_FALSE(QFile::exists(screen->takePath() + QStringLiteral(".picture.mp4")));
        EXPECT_TRUE(screen->confirmBar->isHidden()) << "nothing to upload";
        VLDAlertController::dismissAllAlertController();
        settle();
        // Trying again records anew.
        QTest::mouseClick(screen->recordButton, Qt::LeftButton);
    }
    // None of the three failed takes may reach the server.
    EXPECT_TRUE(server.requestsFor(QStringLiteral("makeRecordingObject")).isEmpty());
}

TEST_F(VideoQuestionTest, WithoutACameraTheScreenSaysSoAndOffersTyping)
{
    // The camera is marked missing before the cell is shown, so the screen finds no camera when it
    // opens.
    camera.available = false;
    auto *cell = show<RecordingTableViewCell>(videoQuestion());
    Screen *screen = open(cell);
    ASSERT_TRUE(screen);
    // A short wait lets the screen notice that the camera is missing and show its no-device view.
    QTest::qWait(20);
    EXPECT_FALSE(screen->noDeviceView->isHidden());
    EXPECT_EQ(screen->noDeviceLabel->text(), vld::ui::text("msg_no_camera_text_instead"));
    saveScreen(QStringLiteral("video_no_camera"));
    QTest::mouseClick(screen->textInsteadButton, Qt::LeftButton);
    // The text-instead button must hand over the same item the cell was showing.
    EXPECT_EQ(switchedToText, item);
}

TEST(TrackMuxer, CopiesWhatItsRuleAllowsAndLeavesNoFileOtherwise)
{
    QTemporaryDir folder;
    // One second of silence as 16-bit PCM in a WAV file: a sound track MPEG-4 cannot hold as it is.
    const QString wav = folder.filePath(QStringLiteral("silence.wav"));
    {
        QFile file(wav);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QDataStream out(&file);
        out.setByteOrder(QDataStream::LittleEndian);
        // 8000 samples of 2 bytes each give 16000 data bytes, which is one second of mono 16-bit
        // sound.
        const quint32 rate = 8000, bytes = rate * 2;
        out.writeRawData("RIFF", 4);
        // The RIFF size covers everything after this field: 4 bytes for "WAVE", 8 for the fmt
        // chunk header, 16 for the fmt body and 8 for the data chunk header make 36, plus the
        // 16000 data bytes, so 16036.
        out << quint32(36 + bytes);
        out.writeRawData("WAVEfmt ", 8);
        // fmt body: chunk size 16, format 1 (PCM), 1 channel, sample rate, 16000 bytes per second,
        // block alignment 2, 16 bits per sample.
        out << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2) << quint16(16);
        out.writeRawData("data", 4);
        out << bytes;
        // All-zero samples are silence.
        file.write(QByteArray(int(bytes), '\0'));
    }
    struct Case
    {
        const char *name;
        QString input;
        vld::recording::MuxRule rule;
        bool copied;
    };
    const Case cases[] = {
        {"a phone's video into MPEG-4", QStringLiteral(VLD_TEST_VIDEO), {"mp4", true, true}, true},
        {"PCM sound into a QuickTime movie", wav, {}, true},
        {"PCM sound into MPEG-4 without re-encoding", wav, {"mp4", true, false}, false},
        {"sound where a picture is needed", wav, {"mp4", false, true}, false},
        {"a file that is no media", folder.filePath(QStringLiteral("missing.mp4")), {}, false},
    };
    for (const Case &c : cases) {
        // Every case writes to the same output path, so it is removed first; otherwise a file left
        // by an earlier case would make the existence check pass.
        const QString output = folder.filePath(QStringLiteral("out.mov"));
        QFile::remove(output);
        QString error;
        // Success, an output file and an empty error message must all agree: a refused copy leaves
        // no file behind and always says why.
        EXPECT_EQ(vld::recording::muxTracks({c.input}, output, &error, c.rule), c.copied) << c.name << ": " << error.toStdString();
        EXPECT_EQ(QFile::exists(output), c.copied) << c.name;
        EXPECT_EQ(error.isEmpty(), c.copied) << c.name;
    }
}

} // namespace
