// Every screen the SDK puts over the host's window keeps the keyboard while it shows: Tab stays in
// it, the host's shortcuts wait, Esc closes it as its close button or a tap beside it would (after
// ending the editing of a text first), and the focus goes back to where it was in the host.
#include "AccessTest.h"
#include "ForumScreenTest.h"

#include "forum/VLDForumRequests.h"
#include "forum/VLDKnollForumSectionViewController.h"
#include "forum/VLDKnollPostCreationViewController.h"
#include "platform/VLDPlatform.h"
#include "platform/VLDStoreReview.h"
#include "sdk/VLDSDK.h"
#include "tasks/VLDInterceptManager.h"
#include "tasks/VLDStoreReviewManager.h"
#include "tasks/VLDSurveyPromptViewController.h"
#include "ui/VLDAlertController.h"
#include "ui/VLDPopupManager.h"
#include "ui/VLDSurveyUIUtilities.h"
#include "widgets/RecordingPreviewManager.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>
#include <QTextEdit>
#include <QUrl>

using namespace vld::test;

namespace {

class NoReview final : public VLDStoreReview
{
public:
    void requestReview() override {}
};

class OverlayKeys : public AccessTest
{
public:
    void SetUp() override
    {
        AccessTest::SetUp();
        VLDPlatform::setStoreReview(&review);
        VLDForumRequests::setHandler([](const QString &, const Json &, VLDCompletion, VLDErrorBlock) {});
        hostField = new QLineEdit(window->centralWidget());
        hostField->setGeometry(16, 600, 200, 30);
        hostField->show();
        auto *save = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), window.get());
        QObject::connect(save, &QShortcut::activated, [this] { ++hostShortcuts; });
    }

    // Closes every alert and popup and drains events before the forum handler and store review are
    // reset, so a screen left open by a failed step is gone before the next test's SetUp.
    void TearDown() override
    {
        VLDAlertController::dismissAllAlertController();
        VLDPopupManager::dismissPopupView();
        drainEvents();
        VLDForumRequests::setHandler({});
        VLDPlatform::setStoreReview(nullptr);
        AccessTest::TearDown();
    }

    /** The screen `show` put over the window: its one new shown child. */
    QWidget *layerShownBy(const std::function<void()> &show)
    {
        // Only direct children of the window are compared, so a screen counts as new only if it is
        // placed straight on the window and was not there before `show` ran.
        const QList<QWidget *> before = window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        show();
        // If several new visible children appear, the last one found wins. If none appears, the
        // result of waitUntil is ignored and nullptr is returned, which the callers'
        // ASSERT_TRUE(layer) catches.
        QWidget *layer = nullptr;
        waitUntil([&] {
            for (QWidget *child : window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
                if (!before.contains(child) && child->isVisible())
                    layer = child;
            }
            return layer != nullptr;
        });
        // Fades and slides are over before a person starts typing.
        if (auto *sheet = qobject_cast<VLDSurveyPromptViewController *>(layer))
            waitUntil([&] { return sheet->viewDidAppeared; });
        // The full animation time is waited for every screen, not just the prompt sheet, after the
        // sheet reports that it has appeared.
        QTest::qWait(VLDSurveyPromptViewController::kAnimationMsecs);
        drainEvents();
        return layer;
    }

    // A null widget, such as when nothing has the focus, is never inside.
    static bool inside(const QWidget *widget, const QWidget *layer) { return widget && (widget == layer || layer->isAncestorOf(widget)); }
    // Only these three Qt text classes count as editing a text, so Esc handling is checked only
    // when one of them holds the focus.
    static bool editing(const QWidget *widget)
    {
        return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget)
            || qobject_cast<const QTextEdit *>(widget);
    }
    /** The widget keys go to: the focus widget, else the window. */
    QWidget *keyTarget() const { return QApplication::focusWidget() ? QApplication::focusWidget() : window.get(); }

    // SetUp gives its address to VLDPlatform, and TearDown sets it back to nullptr, so it is never
    // used after the fixture is gone.
    NoReview review;
    QLineEdit *hostField = nullptr;
    // Counts Ctrl+S activations of the host's shortcut. Each overlay's pass expects 0 while it
    // shows and 1 after it closes, then resets it.
    int hostShortcuts = 0;
};

// One screen to check: `name` labels failures through SCOPED_TRACE, and `show` opens it on the
// fixture it is given.
struct Overlay
{
    const char *name;
    std::function<void(OverlayKeys &)> show;
};

} // namespace

TEST_F(OverlayKeys, EveryOverlayKeepsTheKeyboardClosesOnEscAndGivesTheFocusBack)
{
    const std::vector<Overlay> overlays = {
        {"survey runner", [](OverlayKeys &test) { test.openRunner(); }},
        {"scroll mode", [](OverlayKeys &test) { test.openScrollMode(); }},
        {"in-app sheet", [](OverlayKeys &test) { test.offerSheet(); }},
        {"review prompt", [](OverlayKeys &test) {
             auto *prompt = new VLDSurveyPromptViewController;
             prompt->setAsBaseStoreReviewPromptView(VLDStoreReviewManager::baseQuestions());
             prompt->present(test.window.get());
         }},
        {"intercept invitation", [](OverlayKeys &) {
             VLDInterceptManager::shared().showIntercept(Json::parse(R"({"objectId": "int-1", "title": "Help us improve",
                 "desc": "Would you talk to us?", "type": "contact", "options": {"phone": true, "email": true}})"), [] {});
         }},
        {"forum", [](OverlayKeys &test) {
             auto *screen = new VLDKnollForumSectionViewController(false);
             screen->setSections(sample::sections());
             screen->present(test.window.get());
         }},
        {"forum post editor", [](OverlayKeys &test) {
             auto *screen = new VLDKnollPostCreationViewController;
             screen->sectionId = "s-1";
             screen->present(test.window.get());
         }},
        {"full-screen picture", [](OverlayKeys &test) {
             VLDSurveyUIUtilities::showFullScreenImageURL(QUrl::fromLocalFile(test.picture));
         }},
        {"recording preview", [](OverlayKeys &test) {
             RecordingPreviewManager::shared().voicePreviewWithURL(QUrl::fromLocalFile(test.folder.filePath(QStringLiteral("none.m4a"))));
         }},
    };
    for (const Overlay &overlay : overlays) {
        SCOPED_TRACE(overlay.name);
        // Every overlay starts from the host's own field having the focus, so the test can check
        // that the focus moves into the overlay and comes back to this field.
        hostField->setFocus();
        ASSERT_TRUE(waitUntil([&] { return hostField->hasFocus(); }));
        // QPointer turns null if the overlay deletes itself on close, so the checks below treat a
        // deleted layer the same as a hidden one.
        QPointer<QWidget> layer = layerShownBy([&] { overlay.show(*this); });
        ASSERT_TRUE(layer);
        EXPECT_TRUE(inside(QApplication::focusWidget(), layer)) << describe(QApplication::focusWidget()).toStdString();

        // Steps where step % 3 == 2 send Backtab: steps 2, 5, 8 and 11. The 12 presses are
        // therefore 8 Tabs and 4 Backtabs, so the focus cycle is checked in both directions.
        for (int step = 0; step < 12; ++step) {
            QTest::keyClick(keyTarget(), step % 3 == 2 ? Qt::Key_Backtab : Qt::Key_Tab);
            EXPECT_TRUE(inside(QApplication::focusWidget(), layer)) << "Tab " << step << " left for "
                                                                    << describe(QApplication::focusWidget()).toStdString();
        }
        // Ctrl+S goes to the widget inside the overlay. The window's shortcut must not fire while
        // the overlay holds the keyboard.
        QTest::keyClick(keyTarget(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(hostShortcuts, 0) << "the host's shortcut ran under the overlay";

        // A text being edited takes the first Esc: the overlay must stay shown and the focus must
        // leave the text. The next Esc then closes the overlay.
        if (editing(QApplication::focusWidget())) {
            QTest::keyClick(keyTarget(), Qt::Key_Escape);
            EXPECT_TRUE(layer && layer->isVisible()) << "Esc in a text closed the overlay instead of ending the editing";
            EXPECT_FALSE(editing(QApplication::focusWidget()));
        }
        QTest::keyClick(keyTarget(), Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !layer || !layer->isVisible(); })) << "Esc did not close it";
        EXPECT_TRUE(waitUntil([&] { return hostField->hasFocus(); })) << describe(QApplication::focusWidget()).toStdString();
        // The key is sent straight to the host field, proving the shortcut works again once the
        // overlay is gone.
        QTest::keyClick(hostField, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(hostShortcuts, 1) << "the host's shortcut did not come back";
        hostShortcuts = 0;
        // Clears any leftover alert or popup before the next overlay, so its new child is found on
        // a clean window.
        VLDAlertController::dismissAllAlertController();
        VLDPopupManager::dismissPopupView();
        drainEvents();
    }
}


TEST_F(OverlayKeys, PageKeysScrollALongTextThatHoldsNoControl)
{
    // 200 lines are meant to be far taller than any screen, so the text gets a vertical scroll
    // range.
    QStringList lines;
    for (int line = 1; line <= 200; ++line)
        lines.append(QStringLiteral("Line %1 of the terms the participant is asked to read.").arg(line));
    const QString terms = lines.join(u'\n');
    const std::vector<Overlay> overlays = {
        {"popup message above its button", [&terms](OverlayKeys &) {
             VLDPopupManager::shared().showPopupWithContentView(new QLabel(terms), QStringLiteral("OK"), false, false);
         }},
        {"runner's section description above its buttons", [&terms](OverlayKeys &test) {
             // A section holding a single info question. The terms become its description, which
             // the runner shows above its buttons.
             const Json section = sectionReply("sTerms", "Terms", {question("qDone", {{"questionType", "info"}, {"text", "Thank you."}})}, "FINISH");
             test.server.script(QStringLiteral("getFullSurveySections"), FakeReply::result(described(section, terms.toUtf8().constData())));
             VLDSDK::shared().getSurveyQuestionsWithSurveyPack(kPack);
         }},
    };
    for (const Overlay &overlay : overlays) {
        SCOPED_TRACE(overlay.name);
        QPointer<QWidget> layer = layerShownBy([&] { overlay.show(*this); });
        ASSERT_TRUE(layer);
        // The text in sight that does not fit: the one scroll area on screen with somewhere to go.
        QAbstractScrollArea *text = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (auto *area : layer->findChildren<QAbstractScrollArea *>()) {
                // Only a visible scroll area that has somewhere to scroll qualifies. If more than
                // one qualifies, the last found is used.
                if (area->isVisible() && !area->visibleRegion().isEmpty() && area->verticalScrollBar()->maximum() > 0)
                    text = area;
            }
            return text != nullptr;
        }, 8000)) << "the text should not fit";
        ASSERT_TRUE(inside(QApplication::focusWidget(), layer));
        // The focus sits on a button, not in the text, so Page keys must reach the text from
        // outside it.
        ASSERT_FALSE(text->isAncestorOf(QApplication::focusWidget())) << "the focus should be on a control outside the text";
        QScrollBar *bar = text->verticalScrollBar();

        QTest::keyClick(keyTarget(), Qt::Key_PageDown);
        // One PageDown moves exactly one page, capped at the end. Example: a pageStep of 400 with
        // a maximum of 3000 gives 400, and a maximum of 250 gives 250.
        EXPECT_EQ(bar->value(), qMin(bar->pageStep(), bar->maximum()));
        // At most 100 more presses to reach the bottom, so a text that never scrolls cannot hang
        // the test.
        for (int press = 0; press < 100 && bar->value() < bar->maximum(); ++press)
            QTest::keyClick(keyTarget(), Qt::Key_PageDown);
        QTest::keyClick(keyTarget(), Qt::Key_PageUp);
        // From the bottom, PageUp goes back one page, never below 0. Example: 3000 − 400 = 2600.
        EXPECT_EQ(bar->value(), qMax(0, bar->maximum() - bar->pageStep()));
        EXPECT_TRUE(layer->isVisible());
        // Both screens are shown through the popup manager or the runner and are closed here
        // before the next overlay.
        VLDPopupManager::dismissPopupView();
        drainEvents();
    }
}
