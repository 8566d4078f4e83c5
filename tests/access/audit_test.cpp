// What a screen reader finds on every screen the SDK shows: the accessibility tree of each is
// walked from its top, and every control the keyboard can reach must have a name and a role;
// Tab must visit the controls in sight in reading order; a question whose answer was refused
// must say why in its description, not only in red.
#include "AccessTest.h"
#include "ForumScreenTest.h"
#include "RecordingScreenTest.h"

#include "platform/VLDPlatform.h"
#include "platform/VLDStoreReview.h"
#include "runner/BottomConfirmView.h"
#include "runner/ScrollSurveyTableViewController.h"
#include "runner/SurveyNavigationView.h"
#include "runner/SurveyPackViewController.h"
#include "runner/VLDSurveyNavigationController.h"
#include "tasks/VLDInterceptManager.h"
#include "tasks/VLDStoreReviewManager.h"
#include "tasks/VLDSurveyPromptViewController.h"
#include "ui/VLDAlertController.h"
#include "ui/VLDPopupManager.h"
#include "widgets/MultiGridsTableViewCell.h"
#include "widgets/MultipleGridViewController.h"
#include "widgets/RecordingTableViewCell.h"
#include "widgets/StarTableViewCell.h"
#include "widgets/SurveyBaseTableViewCell.h"
#include "widgets/VLDRecordingSurveyViewController.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

using namespace vld::test;

namespace {

class CountingReview final : public VLDStoreReview
{
public:
    void requestReview() override {}
};

/**
 * Walks the accessibility tree under `node`. Returns, as "where: Class 'name': problem", every
 * shown control that takes the focus without a role or a name, and every question row marked
 * invalid without a description.
 */
void audit(QAccessibleInterface *node, const QString &where, QStringList &problems, int depth = 0)
{
    if (!node || !node->isValid() || depth > 64)
        return;
    const QAccessible::State state = node->state();
    if (state.invisible)
        return;
    QObject *object = node->object();
    const QString what = QStringLiteral("%1: %2 '%3'").arg(where, object ? QLatin1String(object->metaObject()->className()) : QLatin1String("item"),
                                                           object ? object->objectName() : QString());
    if (state.focusable && !state.disabled) {
        if (node->role() == QAccessible::NoRole || node->role() == QAccessible::Client)
            problems << what + QStringLiteral(": no role");
        if (node->text(QAccessible::Name).trimmed().isEmpty())
            problems << what + QStringLiteral(": no name");
    }
    if (auto *row = qobject_cast<SurveyBaseTableViewCell *>(object); row && row->data && row->isInvalidCell()
        && node->text(QAccessible::Description).trimmed().isEmpty())
        problems << what + QStringLiteral(": invalid without a description");
    for (int index = 0; index < node->childCount(); ++index)
        audit(node->child(index), where, problems, depth + 1);
}

/**
 * Whether Tab visits the stops of `root` that are in sight in reading order: top to bottom, and
 * left to right along a line. The order is a cycle, so exactly one step may go back up, the one
 * from the last stop to the first; more than one means a stop is visited out of turn, and each
 * step back is listed. Stops scrolled out of sight are left out: Tab scrolls them in when it
 * gets there.
 */
void checkReadingOrder(QWidget *root, const QString &where, QStringList &problems)
{
    QList<QWidget *> stops;
    for (QWidget *stop = root->nextInFocusChain(); stop && stop != root; stop = stop->nextInFocusChain()) {
        if (root->isAncestorOf(stop) && stop->isVisible() && stop->isEnabled() && (stop->focusPolicy() & Qt::TabFocus)
            && !stop->visibleRegion().isEmpty())
            stops << stop;
    }
    const auto area = [root](QWidget *stop) { return QRect(stop->mapTo(root, QPoint()), stop->size()); };
    QStringList stepsBack;
    for (qsizetype index = 0; index < stops.size(); ++index) {
        QWidget *from = stops.at(index);
        QWidget *to = stops.at((index + 1) % stops.size());
        const QRect before = area(from);
        const QRect after = area(to);
        const bool sameLine = after.top() < before.bottom() && before.top() < after.bottom();
        if (after.bottom() < before.top() || (sameLine && after.right() < before.left()))
            stepsBack << QStringLiteral("%1: Tab goes from %2 at (%3, %4) back to %5 at (%6, %7)")
                             .arg(where, AccessTest::describe(from)).arg(before.x()).arg(before.y())
                             .arg(AccessTest::describe(to)).arg(after.x()).arg(after.y());
    }
    if (stepsBack.size() > 1)
        problems << stepsBack;
}

/**
 * Audits what `window` shows now: the SDK's screens over the host's own content, which is not
 * the SDK's to name.
 */
void auditWindow(QMainWindow *window, const QString &where, QStringList &problems)
{
    drainEvents();
    for (QWidget *child : window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child == window->centralWidget() || !child->isVisible())
            continue;
        audit(QAccessible::queryAccessibleInterface(child), where, problems);
        checkReadingOrder(child, where, problems);
    }
}

QString joined(const QStringList &problems)
{
    return problems.join(QLatin1Char('\n'));
}

class Audit : public AccessTest
{
public:
    void SetUp() override
    {
        AccessTest::SetUp();
        VLDPlatform::setStoreReview(&review);
    }

    void TearDown() override
    {
        VLDAlertController::dismissAllAlertController();
        VLDPopupManager::dismissPopupView();
        drainEvents();
        VLDPlatform::setStoreReview(nullptr);
        AccessTest::TearDown();
    }

    void check(const QString &where) { auditWindow(window.get(), where, problems); }

    QAbstractButton *visibleButton(const QString &text) const
    {
        for (QAbstractButton *candidate : window->findChildren<QAbstractButton *>()) {
            if (candidate->isVisible() && candidate->text() == text)
                return candidate;
        }
        return nullptr;
    }

    /** Waits until the strip has come to rest on `page`, with the pages beside it hidden. */
    bool pageAtRest(int page) const
    {
        return waitUntil([&] {
            return runner()->visibleCollectionViewCellIndex == page && runner()->pageAt(page)->mapTo(runner(), QPoint()).x() == 0
                && (page == 0 || !runner()->pageAt(page - 1)->isVisible());
        });
    }

    MultipleGridViewController *gridScreen() const
    {
        // A closed grid screen waits for its deletion hidden.
        for (auto *screen : window->findChildren<MultipleGridViewController *>()) {
            if (screen->isVisible())
                return screen;
        }
        return nullptr;
    }

    /** Waits until the in-app sheet or review prompt is up and its animation is over. */
    bool sheetUp() const
    {
        return waitUntil([&] {
            auto *sheet = window->findChild<VLDSurveyPromptViewController *>();
            return sheet && sheet->isVisible() && sheet->viewDidAppeared;
        });
    }

    CountingReview review;
    QStringList problems;
};

struct Screen
{
    const char *name;
    std::function<void(Audit &)> show;
};

} // namespace

TEST_F(Audit, EveryScreenNamesItsControlsAndExplainsARefusedAnswer)
{
    const std::vector<Screen> screens = {
        {"survey runner and its grid screen", [](Audit &test) {
             test.openRunner();
             ASSERT_TRUE(test.runner());
             test.check(QStringLiteral("opening page"));
             for (int page = 1; page < test.runner()->pageCount(); ++page) {
                 test.runner()->didPressNextButton();
                 if (test.runner()->visibleCollectionViewCellIndex == page - 1 && page > 1) {
                     // Next held a required question: it must say why; then it is passed as an optional one would be.
                     test.check(QStringLiteral("page %1 refused").arg(page - 1));
                     const VLDSurveyDataObjectPtr held = test.runner()->cellAtPage(page - 1)->data;
                     held->required = false;
                     test.runner()->didPressNextButton();
                     held->required = true;
                 }
                 ASSERT_TRUE(test.pageAtRest(page));
                 test.check(QStringLiteral("page %1").arg(page));
                 if (auto *grid = test.row<MultiGridsTableViewCell>()) {
                     grid->actionbutton->click();
                     ASSERT_TRUE(waitUntil([&] { return test.gridScreen() != nullptr; }));
                     test.check(QStringLiteral("grid screen"));
                     test.gridScreen()->closeButton->click();
                     ASSERT_TRUE(waitUntil([&] { return test.gridScreen() == nullptr; }));
                 }
             }
             // Past the last page: the section is refused and its unanswered questions marked.
             test.runner()->didPressNextButton();
             ASSERT_TRUE(waitUntil([&] { return test.runner()->invalidDataObjects.has_value(); }));
             test.check(QStringLiteral("refused section"));
             VLDSurveyNavigationController::of(test.runner())->dismiss(false);
         }},
        {"scroll mode", [](Audit &test) {
             ScrollSurveyTableViewController *survey = test.openScrollMode();
             QTest::qWait(BottomConfirmView::kSlideMsecs);
             test.check(QStringLiteral("scroll list"));
             // Confirmed with nothing answered: every required question is marked.
             BottomConfirmView *bar = survey->bottomConfirmView();
             ASSERT_TRUE(bar && bar->nextButton()->isEnabled());
             bar->nextButton()->click();
             ASSERT_TRUE(waitUntil([&] { return survey->invalidDataObjects.has_value(); }));
             test.check(QStringLiteral("refused scroll list"));
             VLDSurveyNavigationController::of(survey)->dismiss(false);
         }},
        {"in-app sheet", [](Audit &test) {
             test.offerSheet();
             ASSERT_TRUE(test.sheetUp());
             test.check(QStringLiteral("sheet opening"));
             ASSERT_TRUE(test.visibleButton(QStringLiteral("Start")));
             test.visibleButton(QStringLiteral("Start"))->click();
             QTest::qWait(VLDSurveyPromptViewController::kAnimationMsecs);
             test.check(QStringLiteral("sheet question"));
             delete test.window->findChild<VLDSurveyPromptViewController *>();
         }},
        {"review prompt", [](Audit &test) {
             auto *prompt = new VLDSurveyPromptViewController;
             prompt->setAsBaseStoreReviewPromptView(VLDStoreReviewManager::baseQuestions());
             ASSERT_TRUE(prompt->present(test.window.get()));
             ASSERT_TRUE(test.sheetUp());
             test.check(QStringLiteral("review stars"));
             auto *stars = test.window->findChild<VLDStarView *>();
             ASSERT_TRUE(stars);
             stars->stars.at(1)->click();
             QTest::qWait(VLDSurveyPromptViewController::kAnimationMsecs);
             ASSERT_TRUE(test.visibleButton(QStringLiteral("Next")));
             test.visibleButton(QStringLiteral("Next"))->click();
             QTest::qWait(VLDSurveyPromptViewController::kAnimationMsecs);
             test.check(QStringLiteral("review feedback"));
             delete test.window->findChild<VLDSurveyPromptViewController *>();
         }},
        {"intercept cards", [](Audit &test) {
             VLDInterceptManager &intercepts = VLDInterceptManager::shared();
             intercepts.showIntercept(Json::parse(R"({"objectId": "int-1", "title": "Help us improve",
                 "desc": "Would you talk to us?", "type": "contact", "options": {"phone": true, "email": true}})"), [] {});
             ASSERT_TRUE(waitUntil([&] { return test.visibleButton(QStringLiteral("I'm in")) != nullptr; }));
             test.check(QStringLiteral("invitation"));
             intercepts.handleContactType();
             test.check(QStringLiteral("contact entry"));
             VLDAlertController::dismissAllAlertController();
             intercepts.showContactInfoConfirmation();
             test.check(QStringLiteral("confirmation"));
             intercepts.showThanksPopView();
             test.check(QStringLiteral("thanks"));
             VLDPopupManager::dismissPopupView();
         }},
        {"popups and alerts", [](Audit &test) {
             VLDPopupManager::shared().showPopupWithContentView(textContent(QStringLiteral("Your answers were saved.")),
                                                                QStringLiteral("OK"), true, false);
             test.check(QStringLiteral("popup"));
             VLDPopupManager::dismissPopupView();
             auto *alert = new VLDAlertController(QStringLiteral("Where are you?"), QStringLiteral("Type the name of the place."));
             alert->addTextField({QStringLiteral("Town or city")});
             alert->addAction(QStringLiteral("Cancel"), VLDAlertController::ActionStyle::Cancel);
             alert->addAction(QStringLiteral("OK"), VLDAlertController::ActionStyle::Default);
             alert->present();
             test.check(QStringLiteral("alert"));
             VLDAlertController::dismissAllAlertController();
             auto *sheet = new VLDAlertController(QStringLiteral("https://example.com/help"), QString(),
                                                  VLDAlertController::Style::ActionSheet);
             sheet->addAction(QStringLiteral("Copy address"), VLDAlertController::ActionStyle::Default);
             sheet->addAction(QStringLiteral("Cancel"), VLDAlertController::ActionStyle::Cancel);
             sheet->present();
             test.check(QStringLiteral("action sheet"));
         }},
    };
    for (const Screen &screen : screens) {
        SCOPED_TRACE(screen.name);
        screen.show(*this);
        VLDAlertController::dismissAllAlertController();
        VLDPopupManager::dismissPopupView();
        drainEvents();
    }
    EXPECT_EQ(joined(problems).toStdString(), std::string());
}

namespace {

class ForumAudit : public ForumScreenTest
{
};

} // namespace

TEST_F(ForumAudit, EveryForumScreenNamesItsControls)
{
    QStringList problems;
    for (const auto &[name, make] : sample::everyScreen()) {
        VLDForumScreen *screen = present(make());
        auditWindow(window.get(), QLatin1String(name), problems);
        screen->dismiss();
        settle();
    }
    EXPECT_EQ(joined(problems).toStdString(), std::string());
}

namespace {

class RecordingAudit : public RecordingScreenTest
{
};

} // namespace

TEST_F(RecordingAudit, TheRecordingScreenNamesItsControlsInEveryState)
{
    const Json question = {{"objectId", "qVoice"}, {"questionType", "voice"}, {"text", "Tell us about your last order."},
                           {"recordingRule", {{"length", 30}}}};
    auto *cell = show<RecordingTableViewCell>(question);
    Screen *screen = open(cell, kHeld);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->recordingStatus == Screen::CountDown; }));
    QStringList problems;
    auditWindow(window.get(), QStringLiteral("counting down"), problems);
    for (int step = 0; step < 3; ++step)
        screen->onCountDown(1);
    ASSERT_EQ(screen->recordingStatus, Screen::Recording);
    microphone.feed(2.0);
    auditWindow(window.get(), QStringLiteral("recording"), problems);
    screen->onRecordingStopButton();
    ASSERT_EQ(screen->recordingStatus, Screen::Recorded);
    settle();
    auditWindow(window.get(), QStringLiteral("recorded"), problems);
    EXPECT_EQ(joined(problems).toStdString(), std::string());
}
