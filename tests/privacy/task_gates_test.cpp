#include "TestSupport.h"

#include "sdk/VLDConsent.h"
#include "sdk/VLDSDK.h"
#include "sdk/VLDSDKDataStore.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "tracking/VLDViewTrackingManager.h"

#include <QLoggingCategory>

using namespace vld::test;

namespace {

QStringList taskLines;

void collectTaskLines(QtMsgType, const QMessageLogContext &context, const QString &message)
{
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
    const Row rows[] = {
        {"no consent", [](FakeParseServer &) {
             VLDConsent::setRequired(true);
         }, checkTasks, QStringLiteral("task check held back: no consent for research tasks")},
        {"killed", [](FakeParseServer &) {
             VLDSDKDataStore::shared().setDisabled(true);
         }, checkTasks, QStringLiteral("disabled on this device")},
        {"the backend's cooldown", [](FakeParseServer &server) {
             server.script(QStringLiteral("getMyTasks"), FakeReply::result(Json::parse(
                 R"({"availableSurveys": [], "held": [{"id": "p1", "type": "survey", "reason": "cooldown", "until": "2026-12-16T00:00:00.000Z"}]})")));
         }, checkTasks, QStringLiteral("survey p1 held back by the backend: cooldown until 2026-12-16T00:00:00.000Z")},
        {"the backend's sampling", [](FakeParseServer &server) {
             server.script(QStringLiteral("getMyTasks"), FakeReply::result(Json::parse(
                 R"({"availableIntercepts": [], "held": [{"id": "i1", "type": "intercept", "reason": "sampling"}]})")));
         }, checkTasks, QStringLiteral("intercept i1 held back by the backend: sampling")},
        {"no network", [](FakeParseServer &server) {
             server.script(QStringLiteral("getMyTasks"), FakeReply::dropped());
         }, checkTasks, QStringLiteral("no tasks: the backend was not reached or refused (No connetion)")},
        {"screen does not match", [](FakeParseServer &) {
             VLDSDKUserDefaults::setLocalSurveys(Json::parse(R"([{"objectId": "p2", "packType": "survey", "promtView": {"iOS": "CartScreen"}}])"));
         }, [] { VLDSDK::shared().vld_checkAvailableSurveyOnCurrentView(QStringLiteral("HomeScreen")); },
         QStringLiteral("pack p2 waits for screen CartScreen - now on HomeScreen")},
        {"a survey already shown", [](FakeParseServer &) {
             VLDSDKUserDefaults::createNewSessionDataIsNew(true);
             VLDSDKUserDefaults::setSurveyShown();
         }, [] { VLDViewTrackingManager::shared().postNotificationForAvailableSurveyCheckOnCurrentView(QStringLiteral("HomeScreen")); },
         QStringLiteral("no survey on HomeScreen - one was already shown in this session")},
    };
    for (const Row &row : rows) {
        VLDConsent::setRequired(false);
        VLDSDKDataStore::shared().setDisabled(false);
        server.clearScript(QStringLiteral("getMyTasks"));
        row.arrange(server);
        const QStringList lines = linesOf(row.step);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString &line) { return line.contains(row.expected); }))
            << row.gate << ": " << lines.join(QStringLiteral(" | ")).toStdString();
    }
    VLDConsent::setRequired(false);
    VLDSDKDataStore::shared().setDisabled(false);
}
