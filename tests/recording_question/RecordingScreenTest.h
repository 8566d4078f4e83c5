#pragma once

#include "CaptureTestSupport.h"
#include "FakeSurveyServer.h"
#include "WidgetTestSupport.h"

#include "platform/VLDCaptureDevices.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "ui/VLDAlertController.h"
#include "widgets/RecordingTableViewCell.h"
#include "widgets/VLDRecordingButtonView.h"
#include "widgets/VLDRecordingSurveyViewController.h"

#include <QTest>

#include <utility>
#include <vector>

namespace vld::test {

/**
 * A recording row shown in the phone-sized window, with fake devices installed, the survey
 * server scripted, a respondent id stored, and a delegate that keeps what the row reports.
 */
class RecordingScreenTest : public WidgetTest
{
protected:
    using Screen = VLDRecordingSurveyViewController;

    void SetUp() override
    {
        WidgetTest::SetUp();
        VLDCaptureDevices::setMicrophone(&microphone);
        VLDCaptureDevices::setCamera(&camera);
        VLDCaptureDevices::setSpeechRecognizer(&recognizer);
        useAsSurveyServer(server);
        VLDSDKUserDefaults::setObject(QLatin1String(kVLDUserIdKey), "user-1");
        delegate->recordingCreatedAtURL = [this](const QUrl &file, qint32 seconds, const VLDSurveyDataObjectPtr &answered) {
            answered->setLocalRecording(file, seconds);
            recordings.emplace_back(file, seconds);
        };
        delegate->cancelAnswersForObject = [this](const VLDSurveyDataObjectPtr &answered) {
            ++cancels;
            answered->answer = Json::array();
            answered->localRecording = Json::object();
        };
        delegate->reloadDataSourceWithOpenEndType = [this](const VLDSurveyDataObjectPtr &typed) { switchedToText = typed; };
    }
    void TearDown() override
    {
        VLDAlertController::dismissAllAlertController();
        settle();
        VLDCaptureDevices::setMicrophone(nullptr);
        VLDCaptureDevices::setCamera(nullptr);
        VLDCaptureDevices::setSpeechRecognizer(nullptr);
        WidgetTest::TearDown();
    }

    /** Opens the screen; its count-down steps every `countDownMsecs` (kHeld: only when the test steps it). */
    Screen *open(RecordingTableViewCell *cell, int countDownMsecs = 5)
    {
        QTest::mouseClick(cell->recordButton, Qt::LeftButton);
        Screen *screen = cell->recordingScreen;
        if (screen) {
            // Set before the count-down starts: it starts once the devices have answered, later.
            screen->countDownIntervalMsecs = countDownMsecs;
            screen->recordingIntervalMsecs = kHeld;
        }
        return screen;
    }
    void saveScreen(QWidget *view, const QString &name)
    {
        settle();
        ASSERT_TRUE(view->grab().toImage().save(QStringLiteral("%1/%2.png").arg(screenshotFolder(), name)));
    }

    FakeMicrophone microphone;
    FakeCamera camera;
    FakeSpeechRecognizer recognizer;
    FakeParseServer server;
    std::vector<std::pair<QUrl, qint32>> recordings;
    int cancels = 0;
    VLDSurveyDataObjectPtr switchedToText;
};

} // namespace vld::test
