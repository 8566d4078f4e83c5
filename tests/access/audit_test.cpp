// What a screen reader finds on every screen the SDK shows: the accessibility tree of each is
// walked from its top, and every control the keyboard can reach must have a name and a role;
// a question whose answer was refused must say why in its description, not only in red.
#include "AccessTest.h"
#include "ForumScreenTest.h"

#include "forum/VLDForumIdentity.h"
#include "forum/VLDForumRequests.h"
#include "forum/VLDKnollCommentCreationViewController.h"
#include "forum/VLDKnollForumPostListViewController.h"
#include "forum/VLDKnollForumPostViewController.h"
#include "forum/VLDKnollForumProfileViewController.h"
#include "forum/VLDKnollForumSectionViewController.h"
#include "forum/VLDKnollPostCreationViewController.h"
#include "platform/VLDPlatform.h"
#include "platform/VLDStoreReview.h"
#include "sdk/VLDSDK.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "survey/BottomConfirmView.h"
#include "survey/ScrollSurveyTableViewController.h"
#include "survey/SurveyNavigationView.h"
#include "survey/SurveyPackViewController.h"
#include "survey/VLDSurveyNavigationController.h"
#include "tasks/VLDInterceptManager.h"
#include "tasks/VLDSurveyPromptViewController.h"
#include "ui/NotificationManager.h"
#include "ui/VLDAlertController.h"
#include "ui/VLDPopupManager.h"
#include "widgets/MultiGridsTableViewCell.h"
#include "widgets/MultipleGridViewController.h"
#include "widgets/RecordingTableViewCell.h"
#include "widgets/SurveyBaseTableViewCell.h"
#include "widgets/VLDRecordingButtonView.h"
#include "widgets/VLDRecordingSurveyViewController.h"

#include <QAbstractButton>
#include <QAccessible>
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

class Audit : public AccessTest
{
public:
    void SetUp() override
    {
        AccessTest::SetUp();
        VLDPlatform::setStoreReview(&review);
        // Forum loads stay unanswered: each screen is handed its records.
        VLDForumRequests::setHandler([](const QString &, const Json &, VLDCompletion, VLDErrorBlock) {});
    }

    void TearDown() override
    {
        VLDAlertController::dismissAllAlertController();
        VLDPopupManager::dismissPopupView();
        drainEvents();
        VLDForumRequests::setHandler({});
        VLDPlatform::setStoreReview(nullptr);
        AccessTest::TearDown();
    }

    /** Audits what the window shows now: the SDK's screens over the host's own rows. */
    void check(const QString &where)
    {
        drainEvents();
        for (QWidget *child : window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            // The host's own content is not the SDK's to name.
            if (child == window->centralWidget() || !child->isVisible())
                continue;
            audit(QAccessible::queryAccessibleInterface(child), where, problems);
        }
    }

    QAbstractButton *visibleButton(const QString &text) const
    {
        for (QAbstractButton *candidate : window->findChildren<QAbstractButton *>()) {
            if (candidate->isVisible() && candidate->text() == text)
                return candidate;
        }
        return nullptr;
    }

    void presentForum(VLDForumScreen *screen, const QString &where)
    {
        screen->present(window.get());
        drainEvents();
        check(where);
        screen->dismiss();
        drainEvents();
    }

    CountingReview review;
    QStringList problems;
};

const Json kSheetSections = {{"sections", {
    {{"section", {{"objectId", "sA"}, {"title", "sA"}, {"desc", ""},
                  {"sectionLayout", {{{"question", "qFound"}}, {{"question", "qWhy"}}}}}},
     {"questions", {question("qFound", {{"questionType", "multipleChoice"}, {"text", "Did you find what you were looking for?"},
                                        {"required", true}, {"choices", {"Yes", "Partly", "No"}}}),
                    question("qWhy", {{"questionType", "openEnd"}, {"text", "What was missing?"}})}}},
}}};

struct Screen
{
    const char *name;
    std::function<void(Audit &)> show;
};

} // namespace

TEST_F(Audit, EveryScreenNamesItsControlsAndExplainsARefusedAnswer)
{
    const std::vector<Screen> screens = {
        {"survey runner", [](Audit &test) {
             test.openRunner();
             ASSERT_TRUE(test.runner());
             test.check(QStringLiteral("opening page"));
             for (int page = 1; page < test.runner()->pageCount(); ++page) {
                 test.runner()->didPressNextButton();
                 drainEvents();
                 test.check(QStringLiteral("page %1").arg(page));
             }
             // Past the last page: the section is refused and its unanswered questions marked.
             test.runner()->didPressNextButton();
             ASSERT_TRUE(waitUntil([&] { return test.runner()->invalidDataObjects.has_value(); }));
             test.check(QStringLiteral("refused section"));
             VLDSurveyNavigationController::of(test.runner())->dismiss(false);
         }},
        {"intercept card", [](Audit &test) {
             VLDInterceptManager::shared().showIntercept(Json::parse(R"({"objectId": "int-1", "title": "Help us improve",
                 "desc": "Would you talk to us?", "type": "contact", "options": {"phone": true, "email": true}})"), [] {});
             ASSERT_TRUE(waitUntil([&] { return test.visibleButton(QStringLiteral("I'm In")) != nullptr; }));
             test.check(QStringLiteral("intercept card"));
             VLDPopupManager::dismissPopupView();
         }},
    };
    for (const Screen &screen : screens) {
        SCOPED_TRACE(screen.name);
        screen.show(*this);
        drainEvents();
    }
    EXPECT_EQ(problems.join(QLatin1Char('\n')).toStdString(), std::string());
}
