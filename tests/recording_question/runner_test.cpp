// The recording question inside the paged survey runner: the answer and the take are kept on
// the item, and a switch to typing shows the question again as an open-ended one.
#include "CaptureTestSupport.h"
#include "FakeSurveyServer.h"
#include "TestSupport.h"
#include "../runner/RunnerTestSupport.h"
#include "../ui/UiTestSupport.h"

#include "platform/VLDCaptureDevices.h"
#include "platform/VLDPlatform.h"
#include "runner/SurveyNavigationView.h"
#include "runner/SurveyPackViewController.h"
#include "sdk/VLDLocalTempFiles.h"
#include "sdk/VLDSDK.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "widgets/OpenEndTableViewCell.h"
#include "widgets/RecordingTableViewCell.h"
#include "widgets/VLDRecordingButtonView.h"
#include "widgets/VLDRecordingSurveyViewController.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

using namespace vld::test;
using Screen = VLDRecordingSurveyViewController;

namespace {

// Runs a survey pack through the SDK, with a stored identity, a user id, the scripted server, fake
// haptics and capture devices, and one local pack, in a 390×844 window.
class RecordingInRunner : public SdkTest
{
protected:
    void SetUp() override
    {
        SdkTest::SetUp();
        storeIdentity();
        VLDSDKUserDefaults::setObject(QLatin1String(kVLDUserIdKey), "user-1");
        useAsSurveyServer(server);
        VLDPlatform::setHaptics(&haptics);
        VLDCaptureDevices::setMicrophone(&microphone);
        VLDCaptureDevices::setCamera(&camera);
        VLDCaptureDevices::setSpeechRecognizer(&recognizer);
        VLDSDKUserDefaults::setLocalSurveys(Json::array({kPack}));
        window = std::make_unique<HostWindow>(QSize(390, 844), false);
        window->show();
        waitUntil([&] { return window->isVisible(); });
    }
    void TearDown() override
    {
        // The window and its screens are destroyed, and pending events run, while the fakes are
        // still installed. Only after that are the devices unset.
        window.reset();
        drainEvents();
        VLDCaptureDevices::setMicrophone(nullptr);
        VLDCaptureDevices::setCamera(nullptr);
        VLDCaptureDevices::setSpeechRecognizer(nullptr);
        VLDPlatform::setHaptics(nullptr);
        SdkTest::TearDown();
    }

    SurveyPackViewController *runner() const { return window->findChild<SurveyPackViewController *>(); }
    // This returns the cell of the page the runner currently shows.
    SurveyBaseTableViewCell *shownCell() const { return runner()->cellAtPage(runner()->visibleCollectionViewCellIndex); }

    /** Opens a pack of one voice (or video) question and goes on to it. */
    RecordingTableViewCell *openVoiceQuestion(const char *type = "voice")
    {
        // The pack holds one section with one question. The type argument lets the video test use
        // the same path.
        const Json section = sectionReply("sV", "In your own voice", {question("qVoice", {{"questionType", type},
                                                                                          {"text", "Tell us about your last order."},
                                                                                          {"recordingRule", {{"length", 30}}}})});
        server.script(QStringLiteral("getFullSurveySections"), FakeReply::result(section));
        // Starting the pack asks the server for its sections, and the reply scripted just above
        // answers that request.
        VLDSDK::shared().getSurveyQuestionsWithSurveyPack(kPack);
        // The wait allows up to 8 s for the runner, its first page and a visible next button. The
        // function returns nullptr otherwise.
        if (!waitUntil([&] { return runner() && runner()->cellAtPage(0) && runner()->navigationView()->nextButton()->isVisible(); }, 8000))
            return nullptr;
        // One press of next brings the recording row into view.
        runner()->navigationView()->nextButton()->click();
        drainEvents();
        waitUntil([&] { return dynamic_cast<RecordingTableViewCell *>(shownCell()) != nullptr; });
        return dynamic_cast<RecordingTableViewCell *>(shownCell());
    }

    /** Opens the recording screen of `cell` and waits until it records; nullptr when it does not. */
    Screen *startTake(RecordingTableViewCell *cell)
    {
        QTest::mouseClick(cell->recordButton, Qt::LeftButton);
        Screen *screen = cell->recordingScreen;
        if (!screen)
            return nullptr;
        // As in the row tests, the count-down steps every 5 ms and the recording clock moves only
        // through updateRecordingButton.
        screen->countDownIntervalMsecs = 5;
        screen->recordingIntervalMsecs = kHeld;
        return waitUntil([&] { return screen->recordingStatus == Screen::Recording; }) ? screen : nullptr;
    }

    std::unique_ptr<HostWindow> window;
    TestHaptics haptics;
    FakeMicrophone microphone;
    FakeCamera camera;
    FakeSpeechRecognizer recognizer;
};

TEST_F(RecordingInRunner, AConfirmedTakeBecomesTheAnswerAndTheRowShowsIt)
{
    RecordingTableViewCell *cell = openVoiceQuestion();
    ASSERT_TRUE(cell);
    Screen *screen = startTake(cell);
    ASSERT_TRUE(screen);
    microphone.feed(3.0);
    recognizer.hearFinal(QStringLiteral("it came on time"));
    // Thirty ticks of 0.1 s give 3 s, which matches the 3 s of sound fed above.
    for (int step = 0; step < 30; ++step)
        screen->updateRecordingButton(0.1);
    screen->onRecordingStopButton();
    server.script(QStringLiteral("makeRecordingObject"), FakeReply::result({{"objectId", "rec-5"}, {"duration", 3}}));
    QTest::mouseClick(screen->confirmButton, Qt::LeftButton);

    // The data object is kept so the answer can be checked after the upload has answered.
    const VLDSurveyDataObjectPtr item = cell->data;
    ASSERT_TRUE(waitUntil([&] { return !item->answer.empty(); }));
    EXPECT_EQ(item->answer, Json::array({"(Transcription) it came on time", "rec-5", 3}));
    const Json body = vld::json::parse(server.requestsFor(QStringLiteral("makeRecordingObject")).last().body);
    // devId and aKey come from the identity stored in SetUp.
    EXPECT_EQ(vld::json::string(body, "devId"), u"dev-1") << "the server checks which device sends the take";
    EXPECT_FALSE(vld::json::string(body, "aKey").isEmpty());
    // The local recording keeps the duration and the URL of the take, which is named after the
    // question id and type.
    EXPECT_EQ(vld::json::integer(item->localRecording, "duration"), 3);
    EXPECT_TRUE(vld::json::string(item->localRecording, "url").endsWith(u"qVoice_voice.m4a"));
    // After draining events, the shown cell is fetched again rather than reusing the earlier
    // pointer.
    drainEvents();
    auto *shown = dynamic_cast<RecordingTableViewCell *>(shownCell());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->recordButton->title(), u"3s/30s");
    EXPECT_FALSE(shown->playButton->isHidden());
}

TEST_F(RecordingInRunner, AfterAVideoTakeIsUploadedAndTheSurveyClosedNoFileIsLeft)
{
    RecordingTableViewCell *cell = openVoiceQuestion("video");
    ASSERT_TRUE(cell);
    Screen *screen = startTake(cell);
    ASSERT_TRUE(screen);
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // Eight frames are interleaved with 0.05 s of sound each. The 40 ms waits give the screen time
    // to take in each frame.
    for (int frame = 0; frame < 8; ++frame) {
        camera.feed(picture);
        microphone.feed(0.05);
        QTest::qWait(40);
    }
    for (int step = 0; step < 10; ++step)
        screen->updateRecordingButton(0.1);
    screen->onRecordingStopButton();
    // The longer 10 s wait allows for the video take being finished after the stop.
    ASSERT_TRUE(waitUntil([&] { return screen->recordingStatus == Screen::Recorded; }, 10000));
    const QString take = screen->takePath();
    // The take is written inside the SDK's temporary folder.
    EXPECT_TRUE(take.startsWith(VLDLocalTempFiles::directory() + u'/'));
    EXPECT_TRUE(QFile::exists(take));
    server.script(QStringLiteral("makeRecordingObject"), FakeReply::result({{"objectId", "rec-9"}, {"duration", 1}}));
    QTest::mouseClick(screen->confirmButton, Qt::LeftButton);
    const VLDSurveyDataObjectPtr item = cell->data;
    ASSERT_TRUE(waitUntil([&] { return !item->answer.empty(); }));
    // The take is still there after the upload.
    EXPECT_TRUE(QFile::exists(take)) << "kept for playing back while the survey is open";

    auto *close = window->findChild<QAbstractButton *>(QStringLiteral("surveyCloseButton"));
    ASSERT_TRUE(close);
    close->click();
    ASSERT_TRUE(waitUntil([&] { return !runner(); }));
    // The closed screens are deleted later, by the event loop the test does not run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    drainEvents();
    // After the survey closes, the temporary folder must be empty, hidden entries included.
    EXPECT_EQ(QDir(VLDLocalTempFiles::directory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_FALSE(QDir::home().exists(QStringLiteral("tmp"))) << "nothing is written outside the SDK's own folder";
}

TEST_F(RecordingInRunner, TypingInsteadShowsTheQuestionAsAnOpenEndedOne)
{
    // Without a microphone, the screen offers typing right away.
    microphone.available = false;
    RecordingTableViewCell *cell = openVoiceQuestion();
    ASSERT_TRUE(cell);
    const VLDSurveyDataObjectPtr item = cell->data;
    QTest::mouseClick(cell->recordButton, Qt::LeftButton);
    ASSERT_TRUE(cell->recordingScreen);
    QTest::mouseClick(cell->recordingScreen->textInsteadButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<OpenEndTableViewCell *>(shownCell()) != nullptr; }));
    // The same data object is kept, and its type becomes openEnd, so the runner shows it in an
    // open-ended row.
    EXPECT_EQ(item->questionType, u"openEnd");
    EXPECT_EQ(shownCell()->data, item);
}

} // namespace
