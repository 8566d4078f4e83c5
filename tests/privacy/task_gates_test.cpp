/*
 * Checks that each reason a task can be held back is written to the vld.tasks log with its own
 * message. The fixture turns on debug mode and installs a handler that copies every vld.tasks
 * message into a file-level list. TearDown restores the earlier handler and turns debug mode off.
 * Each row arranges one gate, runs a step, and expects one collected line to contain its text. The
 * gates are reset before each row so one row's gate cannot mask the next.
 */
#include "TestSupport.h"

#include "sdk/VLDConsent.h"
#include "sdk/VLDSDK.h"
#include "sdk/VLDSDKDataStore.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "tasks/VLDSurveyPromptViewController.h"
#include "tracking/VLDViewTrackingManager.h"

#include <QLoggingCategory>
#include <QMainWindow>

using namespace vld::test;

// Its class name is the one the sensitive-screen row lists, so the screen on top reads as
// CheckoutScreen.
class CheckoutScreen : public QWidget
{
    Q_OBJECT
};

namespace {

// Shared with the message handler, which has no context pointer. It is cleared in SetUp and before
// each step.
QStringList taskLines;

void collectTaskLines(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // Messages of other categories are dropped here rather than passed on to the earlier handler,
    // so they are not printed while this handler is installed.
    if (qstrcmp(context.category, "vld.tasks") == 0)
        taskLines.append(message);
}

} // namespace

/** Every decision about a task says, in the vld.tasks log, which gate held it back. */
class TaskGates : public SdkTest
{
protected:
    void SetUp() override
    {
        SdkTest::SetUp();
        storeIdentity();
        taskLines.clear();
        VLDSDK::setDebugMode(true);
        // The earlier handler is kept so TearDown can put it back.
        m_previous = qInstallMessageHandler(collectTaskLines);
    }
    void TearDown() override
    {
        qInstallMessageHandler(m_previous);
        VLDSDK::setDebugMode(false);
        SdkTest::TearDown();
    }

    /** The task lines the step wrote, once what it sent has been answered. */
    QStringList linesOf(const std::function<void()> &step)
    {
        taskLines.clear();
        step();
        // Waits for the first task line, then drains events so lines written after a reply arrives
        // are collected too. If no line comes, the wait times out and an empty list is returned.
        waitUntil([] { return !taskLines.isEmpty(); });
        drainEvents();
        return taskLines;
    }

private:
    QtMessageHandler m_previous = nullptr;
};

TEST_F(TaskGates, EachGateNamesItself)
{
    struct Row
    {
        const char *gate;
        std::function<void(FakeParseServer &)> arrange;
        std::function<void()> step;
        QString expected;
    };
    const auto checkTasks = [] { VLDSDK::shared().checkAvailableSurvey(); };
    QMainWindow window;
    window.setCentralWidget(new CheckoutScreen);
    window.resize(390, 844);
    window.show();
    drainEvents();
    // One section holding one five-star question, enough for a survey sheet to present.
    const Json oneQuestion = Json::parse(R"([{"section": {"objectId": "s1", "sectionLayout": [{"question": "q1"}]},
        "questions": [{"objectId": "q1", "questionType": "star", "text": "Rate us.", "rangeRule": {"scale": 5}}]}])");
    const auto sheetFor = [&](const char *packId) {
        auto *sheet = new VLDSurveyPromptViewController;
        sheet->data = oneQuestion;
        sheet->surveyPack = {{"objectId", packId}};
        return sheet;
    };
    // Declared outside the rows so the second sheet built in the arrange step is still there when
    // the step presents it.
    std::unique_ptr<VLDSurveyPromptViewController> secondSheet;
    const Row rows[] = {
        {"no consent", [](FakeParseServer &) {
             VLDConsent::setRequired(true);
         }, checkTasks, QStringLiteral("task check held back: no consent for research tasks")},
        {"killed", [](FakeParseServer &) {
             VLDSDKDataStore::shared().setDisabled(true);
         }, checkTasks, QStringLiteral("disabled on this device")},
        {"the backend's cooldown", [](FakeParseServer &backend) {
             backend.script(QStringLiteral("getMyTasks"), FakeReply::result(Json::parse(
                 R"({"availableSurveys": [], "held": [{"id": "p1", "type": "survey", "reason": "cooldown", "until": "2026-12-16T00:00:00.000Z"}]})")));
         }, checkTasks, QStringLiteral("survey p1 held back by the backend: cooldown until 2026-12-16T00:00:00.000Z")},
        {"the backend's sampling", [](FakeParseServer &backend) {
             backend.script(QStringLiteral("getMyTasks"), FakeReply::result(Json::parse(
                 R"({"availableIntercepts": [], "held": [{"id": "i1", "type": "intercept", "reason": "sampling"}]})")));
         }, checkTasks, QStringLiteral("intercept i1 held back by the backend: sampling")},
        {"no network", [](FakeParseServer &backend) {
             backend.script(QStringLiteral("getMyTasks"), FakeReply::dropped());
         }, checkTasks, QStringLiteral("no tasks: the backend was not reached or refused (No connetion)")},
        {"screen does not match", [](FakeParseServer &) {
             VLDSDKUserDefaults::setLocalSurveys(Json::parse(R"([{"objectId": "p2", "packType": "survey", "promtView": {"iOS": "CartScreen"}}])"));
         }, [] { VLDSDK::shared().vld_checkAvailableSurveyOnCurrentView(QStringLiteral("HomeScreen")); },
         QStringLiteral("pack p2 waits for screen CartScreen - now on HomeScreen")},
        {"a survey already shown", [](FakeParseServer &) {
             // A fresh session is created before a survey is marked as shown, so the mark belongs
             // to the current session.
             VLDSDKUserDefaults::createNewSessionDataIsNew(true);
             VLDSDKUserDefaults::setSurveyShown();
         }, [] { VLDViewTrackingManager::shared().postNotificationForAvailableSurveyCheckOnCurrentView(QStringLiteral("HomeScreen")); },
         QStringLiteral("no survey on HomeScreen - one was already shown in this session")},
        {"a sensitive screen", [](FakeParseServer &) {
             VLDSDKDataStore::shared().setSensitiveScreens({QStringLiteral("CheckoutScreen")});
             VLDSDKUserDefaults::setLocalSurveys(Json::parse(R"([{"objectId": "p3", "packType": "inapp"}])"));
         }, [] { VLDSDK::shared().vld_checkAvailableSurveyOnCurrentView(QStringLiteral("CheckoutScreen")); },
         QStringLiteral("survey held back: the screen on top, CheckoutScreen, is sensitive")},
        {"another sheet showing", [&](FakeParseServer &) {
             // The first sheet is really presented, so the second one meets the another-sheet
             // gate.
             ASSERT_TRUE(sheetFor("p4")->present(&window));
             secondSheet.reset(sheetFor("p5"));
         }, [&] { EXPECT_FALSE(secondSheet->present(&window)); },
         QStringLiteral("pack p5 held back: another survey sheet is showing")},
    };
    for (const Row &row : rows) {
        // Each row starts with consent not required, the device enabled and no scripted getMyTasks
        // reply, undoing what the previous row arranged.
        VLDConsent::setRequired(false);
        VLDSDKDataStore::shared().setDisabled(false);
        server.clearScript(QStringLiteral("getMyTasks"));
        row.arrange(server);
        const QStringList lines = linesOf(row.step);
        // A row passes when any collected line contains its expected text. On failure, the gate
        // name and every collected line are printed.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString &line) { return line.contains(row.expected); }))
            << row.gate << ": " << lines.join(QStringLiteral(" | ")).toStdString();
    }
    // Global state is reset after the last row so later tests start unaffected.
    VLDConsent::setRequired(false);
    VLDSDKDataStore::shared().setDisabled(false);
    VLDSDKDataStore::shared().setSensitiveScreens({});
}

#include "task_gates_test.moc"
