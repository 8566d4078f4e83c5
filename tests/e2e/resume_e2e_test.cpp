// A respondent leaves a full survey pack in its second section and comes back to it later: the
// pack resumes in that section with the answers given, and the backend ends up with the answers
// of every section.
#include "Backend.h"
#include "TestSupport.h"

#include "network/VLDNetworkManager.h"
#include "runner/SurveyPackViewController.h"
#include "runner/VLDSurveyNavigationController.h"
#include "sdk/VLDSDK.h"
#include "sdk/VLDSDKDataStore.h"
#include "sdk/VLDSDKUtilities.h"
#include "survey/VLDSurveyAnswerStore.h"
#include "ui/VLDAlertController.h"

#include <QAbstractButton>
#include <QMainWindow>

using namespace vld::test;
using namespace vld::e2e;

namespace {

SurveyPackViewController *runnerIn(QWidget *window)
{
    return window->findChild<SurveyPackViewController *>();
}

/** The item of the section on screen that asks `text`. */
VLDSurveyDataObjectPtr itemAsking(SurveyPackViewController *runner, const char *text)
{
    for (const VLDSurveyDataObjectPtr &item : std::as_const(runner->dataSource)) {
        if (item->text == QLatin1String(text))
            return item;
    }
    return nullptr;
}

bool showsSection(QWidget *window, const char *title)
{
    SurveyPackViewController *runner = runnerIn(window);
    return runner && vld::json::string(runner->section, "title") == QLatin1String(title) && !runner->isSubmitting();
}

} // namespace

TEST(EndToEnd, APackLeftInItsSecondSectionResumesThereWithItsAnswers)
{
    // The pack is opened by the test, not by the tasks reply.
    VLDSDK::shared().taskPresenters() = {};

    QMainWindow window;
    window.setCentralWidget(new QWidget);
    window.resize(390, 844);
    window.show();
    window.activateWindow();

    ReferenceHost host(QStringLiteral("vld-test-product"));
    ASSERT_TRUE(waitForBackend([] { return VLDSDKDataStore::shared().isClientActive(); }))
        << "is the reference backend running? ./dev test starts it; by hand: ./dev backend start && ./dev backend seed";
    const QString devId = host.devId;

    Json tasks;
    VLDNetworkManager::shared().post(QStringLiteral("getMyTasks"), VLDSDKUtilities::basePayloadWithDictionary(Json::object()),
                                     [&](const Json &reply) { tasks = reply; }, nullptr);
    ASSERT_TRUE(waitForBackend([&] { return !tasks.is_null(); }));
    QString packId;
    for (const Json &pack : vld::json::array(tasks, "availableSurveys")) {
        if (vld::json::string(pack, "packType") == u"survey")
            packId = vld::json::string(pack, "objectId");
    }
    ASSERT_FALSE(packId.isEmpty());
    int finished = 0;
    SurveyPackDelegate delegate;
    delegate.didFinishSurveyPack = [&](const QString &, const Json &) { ++finished; };

    // First visit: section one answered and sent, one answer given in section two, then closed.
    ASSERT_TRUE(SurveyPackViewController::presentSurveyPack(packId, delegate, {}, false));
    ASSERT_TRUE(waitForBackend([&] { return showsSection(&window, "About you"); }));
    SurveyPackViewController *runner = runnerIn(&window);
    runner->didAnswer(Json::array({"Monthly"}), itemAsking(runner, "How often do you shop with us?"));
    runner->confirmSection();
    ASSERT_TRUE(waitForBackend([&] { return showsSection(&window, "Tell us more"); }));
    runner = runnerIn(&window);
    const QString secondSection = vld::json::string(runner->section, "objectId");
    runner->didAnswer(Json::array({"Faster delivery"}), itemAsking(runner, "What should we improve first?"));
    runner->onDismiss();
    ASSERT_TRUE(waitForBackend([&] { return !window.findChild<VLDSurveyNavigationController *>(); }));
    EXPECT_EQ(VLDSurveyAnswerStore::currentTempSectionIdForPackId(packId), secondSection);

    // Second visit: offered to continue, it opens in section two with the answer given there.
    SurveyPackViewController::openSurveyPack(packId, delegate);
    VLDAlertController *offer = nullptr;
    ASSERT_TRUE(waitForBackend([&] { return (offer = window.findChild<VLDAlertController *>()) != nullptr; }));
    QAbstractButton *resume = offer->actionButton(QStringLiteral("Continue"));
    ASSERT_TRUE(resume);
    resume->click();
    ASSERT_TRUE(waitForBackend([&] { return showsSection(&window, "Tell us more"); }));
    runner = runnerIn(&window);
    EXPECT_EQ(itemAsking(runner, "What should we improve first?")->answer, Json::array({"Faster delivery"}));
    runner->confirmSection();
    ASSERT_TRUE(waitForBackend([&] { return showsSection(&window, "In your own voice"); }));
    runnerIn(&window)->confirmSection();
    ASSERT_TRUE(waitForBackend([&] { return finished == 1; }));

    // Both visits' answers are stored, each section once.
    const QStringList answers = recordsOf(report(QStringLiteral("vld-test-product")), QStringLiteral("answer"), devId);
    const auto answeredIn = [&](const QString &value) {
        QStringList sections;
        for (const QString &line : answers) {
            if (field(line, QStringLiteral("pack")) == packId && line.endsWith(QStringLiteral(" value=") + value))
                sections << field(line, QStringLiteral("section"));
        }
        return sections;
    };
    EXPECT_EQ(answeredIn(QStringLiteral("[\"Monthly\"]")).size(), 1) << answers.join(u'\n').toStdString();
    EXPECT_EQ(answeredIn(QStringLiteral("[\"Faster delivery\"]")), QStringList{secondSection}) << answers.join(u'\n').toStdString();
    EXPECT_TRUE(VLDSurveyAnswerStore::tempAnswersForSurveyPack(packId).is_null());
}
