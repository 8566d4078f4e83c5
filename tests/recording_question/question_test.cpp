// The recording question: its row, the recording screen driven by fake devices, the upload of
// the take and the switch to a typed answer, against a scripted survey server.
#include "RecordingScreenTest.h"

#include "platform/VLDCaptureDevices.h"
#include "sdk/VLDDeployment.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "ui/VLDAlertController.h"
#include "ui/VLDText.h"
#include "widgets/RecordingPreviewManager.h"
#include "widgets/RecordingTableViewCell.h"
#include "widgets/SurveyCellFactory.h"
#include "widgets/VLDRecordingButtonView.h"
#include "widgets/VLDRecordingSurveyViewController.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>

using namespace vld::test;
using Screen = VLDRecordingSurveyViewController;

namespace {

// The recording rule's length is the most seconds a take may last. A length of 30 shows as
// "…/30s", and a length of 3 makes the take stop at 3 s.
Json voiceQuestion(int length = 30)
{
    return Json {{"objectId", "q7"}, {"questionType", "voice"}, {"text", "Tell us about your last trip"},
                 {"recordingRule", {{"length", length}}}};
}

class RecordingQuestionTest : public RecordingScreenTest
{
protected:
    /** Opens the screen and waits until it records. */
    Screen *openRecording(RecordingTableViewCell *cell)
    {
        // The 5 ms count-down lets the three count-down steps pass almost at once. The function
        // returns nullptr if the status never reaches Recording within waitUntil's wait.
        Screen *screen = open(cell);
        if (screen && !waitUntil([&] { return screen->recordingStatus == Screen::Recording; }))
            return nullptr;
        return screen;
    }
    static void tick(Screen *screen, double seconds)
    {
        // Time moves only here, in tenths of a second, because recordingIntervalMsecs is kHeld.
        // For example, 2.9 s gives qRound(29.0) = 29 calls of 0.1 s each.
        for (int step = 0; step < qRound(seconds * 10); ++step)
            screen->updateRecordingButton(0.1);
    }
    // This returns the first alert found under the window, or nullptr when none is shown.
    VLDAlertController *alert() const { return window->findChild<VLDAlertController *>(); }
    /** Presses the alert's button titled `title`. */
    bool press(const QString &title)
    {
        VLDAlertController *shown = alert();
        if (!shown)
            return false;
        // Titles must match exactly. settle() after the click lets the action chosen in the alert
        // run before the caller checks anything. The function returns false when there is no alert
        // or no matching button.
        for (QAbstractButton *button : shown->actionButtons()) {
            if (button->text() == title) {
                QTest::mouseClick(button, Qt::LeftButton);
                settle();
                return true;
            }
        }
        return false;
    }
    // This parses the body of the most recent request the fake server recorded for that function.
    Json lastBody(const char *function) const { return vld::json::parse(server.requestsFor(QLatin1String(function)).last().body); }
};

TEST_F(RecordingQuestionTest, TheFactoryGivesRecordingQuestionsTheRecordingRow)
{
    // The cell is never shown, so the unique_ptr owns it and deletes it at the end of each loop
    // pass.
    for (const char *type : {"voice", "video"}) {
        Json question = voiceQuestion();
        question["questionType"] = type;
        const auto dataObject = VLDSurveyDataObject::initAsQuestion(question, 0);
        std::unique_ptr<SurveyBaseTableViewCell> cell(SurveyCellFactory::cellForDataObject(*dataObject));
        EXPECT_TRUE(dynamic_cast<RecordingTableViewCell *>(cell.get())) << type;
    }
}

TEST_F(RecordingQuestionTest, AVoiceTakeIsRecordedTranscribedUploadedAndAnswered)
{
    auto *cell = show<RecordingTableViewCell>(voiceQuestion());
    EXPECT_TRUE(cell->redoButton->isHidden());
    EXPECT_EQ(cell->hintLabel->text(), vld::ui::text("text_tap_to_audio_record"));
    saveScreen(window.get(), QStringLiteral("voice_row"));

    // With kHeld the count-down never steps by itself, so the test drives it with onCountDown.
    Screen *screen = open(cell, kHeld);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->recordingStatus == Screen::CountDown; }));
    // The count-down starts at 3, so three steps of 1 reach Recording.
    EXPECT_EQ(screen->recordButton->title(), u"3");
    saveScreen(window.get(), QStringLiteral("voice_countdown"));
    screen->onCountDown(1);
    screen->onCountDown(1);
    screen->onCountDown(1);
    ASSERT_EQ(screen->recordingStatus, Screen::Recording);
    // The screen asks the microphone for 22050 Hz. With no locale in the recording rule, the
    // recogniser gets en_US.
    EXPECT_EQ(microphone.sampleRate, 22050);
    EXPECT_EQ(recognizer.locale, u"en_US");

    // The same samples also reach the recogniser, which is why bytesHeard grows.
    microphone.feed(2.0);
    EXPECT_GT(recognizer.bytesHeard, 0);
    // A final result followed by a pending partial are both kept and joined with a newline, which
    // gives "hello world\nit was" in the upload.
    recognizer.hearFinal(QStringLiteral("hello world"));
    recognizer.hearPartial(QStringLiteral("it was"));
    // Twenty ticks of 0.1 s give a displayTime of 2. The ring shows the time left, (30 − 2) / 30 =
    // 28/30.
    tick(screen, 2.0);
    EXPECT_EQ(screen->displayTime, 2);
    EXPECT_EQ(screen->recordButton->title(), u"2s");
    EXPECT_NEAR(screen->recordButton->strokeEnd(), 28.0 / 30.0, 0.001);
    saveScreen(window.get(), QStringLiteral("voice_recording"));

    screen->onRecordingStopButton();
    ASSERT_EQ(screen->recordingStatus, Screen::Recorded);
    EXPECT_FALSE(screen->confirmBar->isHidden());
    EXPECT_FALSE(screen->redoButton->isHidden());
    EXPECT_EQ(screen->statusLabel->text(), vld::ui::text("text_audio_recorded"));
    saveScreen(window.get(), QStringLiteral("voice_review"));

    // The reply is scripted before the confirm click, so the upload answers with rec-1 and a
    // duration of 2.
    server.script(QStringLiteral("makeRecordingObject"), FakeReply::result({{"objectId", "rec-1"}, {"duration", 2}}));
    const QString take = screen->takePath();
    // The file name is made from the question id and the question type.
    EXPECT_TRUE(take.endsWith(u"/tmp/q7_voice.m4a"));
    QFile file(take);
    // The take's bytes are read before confirming, so the base64 in the upload body can be
    // compared with them.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QTest::mouseClick(screen->confirmButton, Qt::LeftButton);
    // reported collects the answers the row passes on, and it fills only after the upload has
    // answered.
    ASSERT_TRUE(waitUntil([&] { return !reported.empty(); }));

    const Json body = lastBody("makeRecordingObject");
    EXPECT_EQ(vld::json::string(body, "type"), u"voice");
    EXPECT_EQ(QByteArray::fromBase64(vld::json::string(body, "base64").toLatin1()), bytes);
    EXPECT_NEAR(vld::json::number(body, "duration"), 2.0, 0.1);
    EXPECT_EQ(vld::json::string(body, "id"), u"user-1");
    EXPECT_EQ(vld::json::string(body, "questionId"), u"q7");
    EXPECT_EQ(vld::json::string(body, "transcription"), u"hello world\nit was");
    // The answer is the prefixed transcription, the server's object id and the length in whole
    // seconds.
    EXPECT_EQ(reported.back(), Json::array({"(Transcription) hello world\nit was", "rec-1", 2}));
    ASSERT_EQ(recordings.size(), 1u);
    EXPECT_EQ(recordings.front().first, QUrl::fromLocalFile(take));
    EXPECT_EQ(recordings.front().second, 2);
    // settle() lets the screen close, after which the row no longer points at it.
    settle();
    EXPECT_FALSE(cell->recordingScreen);

    EXPECT_EQ(cell->hintLabel->text(), vld::ui::text("text_audio_recorded"));
    // The row's title shows the recorded seconds over the allowed length.
    EXPECT_EQ(cell->recordButton->title(), u"2s/30s");
    EXPECT_FALSE(cell->playButton->isHidden());
    saveScreen(window.get(), QStringLiteral("voice_row_recorded"));

    QTest::mouseClick(cell->playButton, Qt::LeftButton);
    QWidget *popup = RecordingPreviewManager::shared().popup();
    ASSERT_TRUE(popup);
    saveScreen(window.get(), QStringLiteral("voice_preview"));
    // Until the player has read the take, its recorded length stands for it.
    const QList<QLabel *> labels = popup->findChildren<QLabel *>();
    // The label reads 0:02 because the take's recorded 2 s is shown before the player has read the
    // file.
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel *label) { return label->text() == u"0:00 / 0:02"; }));
    auto *play = popup->findChild<QToolButton *>(QStringLiteral("previewPlayButton"));
    ASSERT_TRUE(play && play->isVisible());
    EXPECT_FALSE(play->accessibleName().isEmpty());
    QTest::mouseClick(popup->findChild<QToolButton *>(QStringLiteral("previewCloseButton")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(RecordingPreviewManager::shared().popup());
}

TEST_F(RecordingQuestionTest, RecordingStopsByItselfAtTheQuestionsLength)
{
    // With a length of 3, the take must end by itself at 3 s.
    auto *cell = show<RecordingTableViewCell>(voiceQuestion(3));
    Screen *screen = openRecording(cell);
    ASSERT_TRUE(screen);
    microphone.feed(1.5);
    // After 2.9 s the take is still recording, and the title already reads 3s.
    tick(screen, 2.9);
    EXPECT_EQ(screen->recordingStatus, Screen::Recording);
    EXPECT_EQ(screen->recordButton->title(), u"3s");
    // The last tick reaches 3.0 s. The screen then stops the microphone and keeps the file.
    tick(screen, 0.1);
    EXPECT_EQ(screen->recordingStatus, Screen::Recorded);
    EXPECT_FALSE(microphone.running);
    EXPECT_TRUE(QFile::exists(screen->takePath()));

    // The sound's own limit may come a moment before the clock's: the take is kept all the same.
    QTest::mouseClick(screen->redoButton, Qt::LeftButton);
    // After redo, the same screen starts a new take, and the 5 ms count-down set in open() still
    // applies.
    QTest::mouseClick(screen->recordButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen->recordingStatus == Screen::Recording; }));
    // With the clock at 2.9 s, 4 s of sound goes past the 3 s limit before the next tick. The take
    // still ends, and ffprobe finds it about 3 s long.
    tick(screen, 2.9);
    microphone.feed(4.0);
    EXPECT_EQ(screen->recordingStatus, Screen::Recorded);
    // probeMedia needs ffprobe on the PATH. Without it, duration stays 0 and this check fails.
    EXPECT_NEAR(probeMedia(screen->takePath()).duration, 3.0, 0.1);
}

TEST_F(RecordingQuestionTest, TappingDuringTheCountdownCancelsWithoutATake)
{
    auto *cell = show<RecordingTableViewCell>(voiceQuestion());
    Screen *screen = open(cell, kHeld);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->recordingStatus == Screen::CountDown; }));
    // After one count-down step, a tap on the button sends the screen back to Ready.
    screen->onCountDown(1);
    QTest::mouseClick(screen->recordButton, Qt::LeftButton);
    EXPECT_EQ(screen->recordingStatus, Screen::Ready);
    EXPECT_FALSE(screen->countDownInProgress);
    // The wait makes sure nothing starts late, from a step or from the devices' deferred answers.
    QTest::qWait(50);
    EXPECT_EQ(screen->recordingStatus, Screen::Ready);
    EXPECT_FALSE(microphone.running);
    EXPECT_FALSE(QFile::exists(screen->takePath()));
}

TEST_F(RecordingQuestionTest, RedoDiscardsTheTakeAndCloseAsksBeforeDroppingOne)
{
    auto *cell = show<RecordingTableViewCell>(voiceQuestion());
    Screen *screen = openRecording(cell);
    ASSERT_TRUE(screen);
    microphone.feed(1.0);
    tick(screen, 1.0);
    screen->onRecordingStopButton();
    ASSERT_TRUE(QFile::exists(screen->takePath()));
    // Redo deletes the take file and hides the confirm bar again.
    QTest::mouseClick(screen->redoButton, Qt::LeftButton);
    EXPECT_EQ(screen->recordingStatus, Screen::Ready);
    EXPECT_FALSE(QFile::exists(screen->takePath()));
    EXPECT_TRUE(screen->confirmBar->isHidden());

    QTest::mouseClick(screen->recordButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen->recordingStatus == Screen::Recording; }));
    microphone.feed(1.0);
    tick(screen, 1.0);
    screen->onRecordingStopButton();
    const QString take = screen->takePath();
    // Closing while a take exists asks first. Confirming calls cancelAnswersForObject once,
    // deletes the file and closes the screen without reporting an answer.
    QTest::mouseClick(screen->closeButton, Qt::LeftButton);
    ASSERT_TRUE(alert());
    ASSERT_TRUE(press(vld::ui::text("text_confirm")));
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(QFile::exists(take));
    EXPECT_FALSE(cell->recordingScreen);
    EXPECT_TRUE(reported.empty());
}

TEST_F(RecordingQuestionTest, WithoutAMicrophoneTheScreenSaysSoAndOffersTyping)
{
    microphone.available = false;
    auto *cell = show<RecordingTableViewCell>(voiceQuestion());
    Screen *screen = open(cell);
    ASSERT_TRUE(screen);
    // The short wait lets the deferred device answers reach the screen.
    QTest::qWait(20);
    EXPECT_FALSE(screen->noDeviceView->isHidden());
    EXPECT_EQ(screen->noDeviceLabel->text(), vld::ui::text("msg_no_microphone_text_instead"));
    EXPECT_TRUE(screen->recordButton->isHidden());
    saveScreen(window.get(), QStringLiteral("voice_no_microphone"));

    QTest::mouseClick(screen->textInsteadButton, Qt::LeftButton);
    // item is the data object the row shows. The delegate receives that same object.
    EXPECT_EQ(switchedToText, item);
    settle();
    EXPECT_FALSE(cell->recordingScreen);
}

TEST_F(RecordingQuestionTest, ARefusedMicrophoneShowsThePermissionAlertAndRecordsNothing)
{
    microphone.grantAccess = false;
    auto *cell = show<RecordingTableViewCell>(voiceQuestion());
    Screen *screen = open(cell);
    // The refusal arrives through the deferred access answer. The screen then shows its alert and
    // stays Ready with the microphone never started.
    ASSERT_TRUE(waitUntil([&] { return alert() != nullptr; }));
    EXPECT_FALSE(screen->microphonePermissionGranted);
    EXPECT_EQ(screen->recordingStatus, Screen::Ready);
    EXPECT_FALSE(microphone.running);

    VLDAlertController::dismissAllAlertController();
    settle();
    // A second tap after the alert is dismissed shows the alert again instead of starting a
    // count-down.
    QTest::mouseClick(screen->recordButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return alert() != nullptr; }));
    QTest::qWait(30);
    EXPECT_FALSE(screen->countDownInProgress);
    EXPECT_FALSE(microphone.running);
}

TEST_F(RecordingQuestionTest, AFailedUploadKeepsTheTakeAndOffersRetryOrTyping)
{
    auto *cell = show<RecordingTableViewCell>(voiceQuestion());
    Screen *screen = openRecording(cell);
    ASSERT_TRUE(screen);
    microphone.feed(1.0);
    tick(screen, 1.0);
    screen->onRecordingStopButton();
    // The fake server answers the upload with error 141 and a message.
    server.script(QStringLiteral("makeRecordingObject"), FakeReply::parseError(141, QStringLiteral("storage full")));
    QTest::mouseClick(screen->confirmButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return alert() != nullptr; }));
    // The confirm button is enabled again and the take is kept, so the upload can be tried once
    // more.
    EXPECT_TRUE(screen->confirmButton->isEnabled());
    EXPECT_TRUE(QFile::exists(screen->takePath()));
    // Choosing to type from the failure alert switches the question to text without reporting any
    // answer.
    ASSERT_TRUE(press(vld::ui::text("text_text_input")));
    EXPECT_EQ(switchedToText, item);
    EXPECT_TRUE(reported.empty());
}

TEST_F(RecordingQuestionTest, ARecordedAnswerAsksBeforeRecordingAgain)
{
    // A stored answer of 12 seconds gives the title "12s/30s". There is no local recording, so the
    // play button stays hidden.
    Json answer = Json::array({"(Transcription) hi", "rec-9", 12});
    auto *cell = show<RecordingTableViewCell>(voiceQuestion(), answer);
    EXPECT_EQ(cell->recordButton->title(), u"12s/30s");
    EXPECT_FALSE(cell->redoButton->isHidden());
    EXPECT_TRUE(cell->playButton->isHidden()) << "no take on this device";
    // Tapping record on an answered row asks first. Cancel keeps the answer (cancels stays 0) and
    // opens no screen.
    QTest::mouseClick(cell->recordButton, Qt::LeftButton);
    ASSERT_TRUE(alert());
    ASSERT_TRUE(press(vld::ui::text("text_cancel")));
    EXPECT_FALSE(cell->recordingScreen);
    EXPECT_EQ(cancels, 0);

    QTest::mouseClick(cell->recordButton, Qt::LeftButton);
    // Redo clears the answer through the delegate and opens the screen. The row's redo button
    // hides because the answer is gone.
    ASSERT_TRUE(press(vld::ui::text("text_redo")));
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(cell->recordingScreen);
    EXPECT_TRUE(cell->redoButton->isHidden());
}

TEST_F(RecordingQuestionTest, TranscriptionTextsAndTimeFormats)
{
    // These cases show the rules: non-empty text gets the "(Transcription) " prefix, and a video
    // of 0.5 s adds "(NO VIDEO)". Empty text gives "NO TRANSCRIPTION AVAILABLE" when the second
    // argument is true and "SPEECH NOT RECOGNIZED" when it is false, with "(NO VOICE)" added at a
    // duration of 0.
    EXPECT_EQ(Screen::transcriptionText(QStringLiteral("hi"), true, 5, QStringLiteral("voice")), u"(Transcription) hi");
    EXPECT_EQ(Screen::transcriptionText(QStringLiteral("hi"), true, 0.5, QStringLiteral("video")), u"(Transcription) hi (NO VIDEO)");
    EXPECT_EQ(Screen::transcriptionText({}, true, 5, QStringLiteral("voice")), u"NO TRANSCRIPTION AVAILABLE");
    EXPECT_EQ(Screen::transcriptionText({}, false, 5, QStringLiteral("voice")), u"SPEECH NOT RECOGNIZED");
    EXPECT_EQ(Screen::transcriptionText({}, false, 0, QStringLiteral("voice")), u"SPEECH NOT RECOGNIZED (NO VOICE)");
    // 3725 s is 1 h 2 min 5 s, and 125 s is 2 min 5 s. Times under a minute are shown in seconds.
    EXPECT_EQ(Screen::timeFormatted(3725), u"(01:02:05)");
    EXPECT_EQ(Screen::timeFormatted(125), u"(02:05)");
    EXPECT_EQ(Screen::timeFormatted(45), u"(45 sec)");

    // Empty data and an empty transcription leave the base64 and transcription keys out of the
    // body entirely.
    const Json body = Screen::makeRecordingObjectBody(QStringLiteral("voice"), {}, 0, QStringLiteral("u"), QStringLiteral("q"), {});
    EXPECT_FALSE(vld::json::has(body, "base64"));
    EXPECT_FALSE(vld::json::has(body, "transcription"));

    Json withLocale = voiceQuestion();
    withLocale["recordingRule"]["locale"] = "en_GB";
    // The locale comes from recordingRule.locale when it is present, and en_US otherwise.
    Screen british(VLDSurveyDataObject::initAsQuestion(withLocale, 0), {});
    EXPECT_EQ(british.locale, u"en_GB");
    Screen plain(VLDSurveyDataObject::initAsQuestion(voiceQuestion(), 0), {});
    EXPECT_EQ(plain.locale, u"en_US");
}

TEST_F(RecordingQuestionTest, ConfirmingWaitsForTheRecognisersLastWords)
{
    // With slowToStop set, the recogniser's stop stays unfinished until the test calls
    // finishStop().
    recognizer.slowToStop = true;
    auto *cell = show<RecordingTableViewCell>(voiceQuestion());
    Screen *screen = openRecording(cell);
    ASSERT_TRUE(screen);
    microphone.feed(1.0);
    tick(screen, 1.0);
    screen->onRecordingStopButton();
    QTest::mouseClick(screen->confirmButton, Qt::LeftButton);
    QTest::qWait(50);
    // Confirming waits for the recogniser to stop. Until it does, nothing is uploaded and the
    // confirm button stays disabled.
    EXPECT_EQ(server.count(QStringLiteral("makeRecordingObject")), 0);
    EXPECT_FALSE(screen->confirmButton->isEnabled());
    recognizer.hearFinal(QStringLiteral("the last words"));
    // Once the recogniser has stopped, the upload goes out carrying the final words heard during
    // the wait.
    recognizer.finishStop();
    ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("makeRecordingObject")) == 1; }));
    // The body carries the plain text. The "(Transcription) " prefix belongs only to the answer.
    EXPECT_EQ(vld::json::string(lastBody("makeRecordingObject"), "transcription"), u"the last words");
}

TEST_F(RecordingQuestionTest, WithoutSpeechRecognitionTheAnswerSaysSpeechWasNotRecognized)
{
    // A refused recogniser does not block recording. The recogniser is simply never started.
    recognizer.grantAccess = false;
    auto *cell = show<RecordingTableViewCell>(voiceQuestion());
    Screen *screen = openRecording(cell);
    ASSERT_TRUE(screen);
    EXPECT_FALSE(recognizer.running);
    microphone.feed(1.0);
    tick(screen, 1.0);
    screen->onRecordingStopButton();
    server.script(QStringLiteral("makeRecordingObject"), FakeReply::result({{"objectId", "rec-2"}, {"duration", 1}}));
    QTest::mouseClick(screen->confirmButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !reported.empty(); }));
    // With nothing recognised, the answer text reads "SPEECH NOT RECOGNIZED", and the body has no
    // transcription key.
    EXPECT_EQ(reported.back().front(), "SPEECH NOT RECOGNIZED");
    EXPECT_FALSE(vld::json::has(lastBody("makeRecordingObject"), "transcription"));
}

} // namespace

namespace {

/** The computer's own devices: on a machine without a microphone the screen says so at once. */
class DesktopDevicesTest : public WidgetTest
{
};

TEST_F(DesktopDevicesTest, WithoutASoundInputTheScreenOffersTypingAndNeverWaits)
{
    // No fakes are installed in this fixture, so the real devices answer. The test is skipped on a
    // machine that has a sound input.
    if (VLDCaptureDevices::microphone().isAvailable())
        GTEST_SKIP() << "this computer has a sound input";
    auto *cell = show<RecordingTableViewCell>(voiceQuestion());
    QTest::mouseClick(cell->recordButton, Qt::LeftButton);
    Screen *screen = cell->recordingScreen;
    ASSERT_TRUE(screen);
    // The no-device view is checked right after the click, with no wait, so the screen must decide
    // at once.
    EXPECT_FALSE(screen->noDeviceView->isHidden());
    EXPECT_TRUE(screen->recordButton->isHidden());
    // Without a take, close ends the screen directly, with no alert to answer.
    QTest::mouseClick(screen->closeButton, Qt::LeftButton);
    settle();
    EXPECT_FALSE(cell->recordingScreen);
}

} // namespace
