// Every screen the SDK shows, drawn on a phone-sized window, with a 150 % application font, on a
// 320 px narrow window and on a full-screen one: no text may be cut, and no row may be cut off.
// The pictures go to <build>/screens/a11y/<screen>-<variant>-x<scale>.png for people to look at;
// ctest runs the suite at a device-pixel scale of 1 and of 2.
#include "ForumScreenTest.h"
#include "RecordingScreenTest.h"
#include "RunnerTestSupport.h"
#include "TestSupport.h"
#include "TextFit.h"
#include "UiTestSupport.h"

#include "platform/VLDPlatform.h"
#include "recording/VLDScreenRecordingStatusView.h"
#include "runner/BottomConfirmView.h"
#include "runner/ScrollSurveyTableViewController.h"
#include "runner/SurveyNavigationView.h"
#include "runner/SurveyPackViewController.h"
#include "runner/VLDSurveyNavigationController.h"
#include "sdk/VLDSDK.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "survey/VLDSurveyAnswerStore.h"
#include "tasks/VLDInterceptManager.h"
#include "tasks/VLDStoreReviewManager.h"
#include "tasks/VLDSurveyPromptViewController.h"
#include "ui/VLDAlertController.h"
#include "ui/VLDImages.h"
#include "ui/VLDPopupManager.h"
#include "ui/VLDText.h"
#include "widgets/LikertTableViewCell.h"
#include "widgets/MultiGridRowTableViewCell.h"
#include "widgets/MultiGridsTableViewCell.h"
#include "widgets/MultipleGridViewController.h"
#include "widgets/StarTableViewCell.h"
#include "widgets/SurveyBaseTableViewCell.h"
#include "widgets/VLDAnimatedSelectionBox.h"

#include <QApplication>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QWindow>

using namespace vld::test;

namespace {

// One window setup to check every screen on: a file-name part, the window size, and the factor
// applied to the application font.
struct Variant
{
    const char *name;
    QSize window;
    qreal fontScale;
};

/** A phone held upright, the same with larger text, the narrowest window with larger text, a full screen. */
const Variant kVariants[] = {
    {"phone", {390, 844}, 1.0},
    {"phone-font150", {390, 844}, 1.5},
    {"narrow-font150", {320, 700}, 1.5},
    {"wide", {1920, 1080}, 1.0},
};

/** The application font scaled for as long as it lives, as a desktop set to larger text does. */
class ScaledApplicationFont
{
public:
    // Scales the point size, so a 10 pt application font becomes 15 pt at 1.5. The destructor
    // restores the saved font.
    explicit ScaledApplicationFont(qreal scale)
        : m_saved(QApplication::font())
    {
        QFont font = m_saved;
        font.setPointSizeF(m_saved.pointSizeF() * scale);
        QApplication::setFont(font);
    }
    ~ScaledApplicationFont() { QApplication::setFont(m_saved); }

private:
    QFont m_saved;
};

/**
 * Saves what `window` shows as <screen>-<variant>-x<scale>.png and fails on every text under `sdkScreen`
 * (the whole window unless given) that does not fit.
 */
void checkScreen(QWidget *window, const QString &screen, const Variant &variant, QWidget *sdkScreen = nullptr)
{
    // The folder comes from the VLD_SCREENS_DIR build definition and is created if absent.
    const QString folder = QStringLiteral(VLD_SCREENS_DIR);
    QDir().mkpath(folder);
    const QImage picture = window->grab().toImage();
    // The grabbed image carries the screen's device-pixel ratio, so the name ends in x1 or x2 and
    // the two ctest runs do not overwrite each other's pictures.
    picture.save(QStringLiteral("%1/%2-%3-x%4.png").arg(folder, screen, QLatin1String(variant.name)).arg(picture.devicePixelRatio()));
    // The picture always shows the whole window, while only `sdkScreen` is checked when it is
    // given. EXPECT lets the test go on and report every problem of every screen.
    const QStringList cut = textsThatDoNotFit(sdkScreen ? sdkScreen : window);
    EXPECT_TRUE(cut.isEmpty()) << screen.toStdString() << " " << variant.name << ":\n  " << cut.join(QStringLiteral("\n  ")).toStdString();
}

// Forces `required` to false on every question built through here, whatever `content` says.
Json q(const char *id, Json content)
{
    content["required"] = false;
    return question(id, content);
}

/** One section with a question of every type, with texts of the length real packs have. */
Json everyQuestionType()
{
    const Json likert = {"Strongly disagree", "Disagree", "Neither agree nor disagree", "Agree", "Strongly agree"};
    // Both grid questions share these four labels and scale 4, so they can be shown as rows of one
    // grid.
    const Json gridRule = {{"labels", {"Very unhappy", "Unhappy", "Happy", "Very happy"}}, {"scale", 4}};
    Json reply = described(sectionReply("sAll", "Your experience with the shop", {
        asset("aIntro", "Thank you for taking part. The questions take about five minutes; you can stop at any time."),
        q("qFeatures", {{"questionType", "multipleChoice"}, {"text", "Which of these features have you used in the last month?"},
                        {"choices", {"Wish list", "Price alerts for items you follow", "Gift cards"}},
                        {"multipleChoiceRule", {{"allowMultipleSelection", true}, {"allowLastTextEntry", true},
                                                {"noneOfAbove", "None of these"}}}}),
        q("qDevice", {{"questionType", "multipleChoice"}, {"text", "Which device do you shop on most?"},
                      {"choices", {"Phone", "Tablet", "Laptop or desktop computer"}}, {"multipleChoiceRule", {{"wheelType", true}}}}),
        q("qEasy", {{"questionType", "likert"}, {"text", "Finding products in the catalogue is easy."},
                    {"rangeRule", {{"scale", 5}, {"labels", likert}}}}),
        q("qRecommend", {{"questionType", "range"}, {"text", "How likely are you to recommend us to a friend?"},
                         {"rangeRule", {{"isZeroScale", true}, {"scale", 11}, {"labels", {"Not at all likely", "Extremely likely"}}}}}),
        q("qStars", {{"questionType", "star"}, {"text", "Rate our delivery."}, {"rangeRule", {{"scale", 5}}}}),
        q("qFeel", {{"questionType", "smiley"}, {"text", "How do you feel about the checkout?"}, {"rangeRule", {{"scale", 5}}}}),
        q("qRank", {{"questionType", "rankOrder"}, {"text", "Rank these by how much they matter to you."},
                    {"choices", {"Price", "Delivery speed", "Choice of products"}}}),
        q("qGridSearch", {{"questionType", "grid"}, {"text", "How happy are you with these parts of the shop?"},
                          {"rowText", "Searching for products"}, {"gridRule", gridRule}}),
        q("qBetter", {{"questionType", "openEnd"}, {"text", "What would make the checkout easier?"}}),
        q("qContact", {{"questionType", "openEnd"}, {"text", "Where should we send your voucher?"},
                       {"openEndRule", {{"isShortForm", true}, {"shortFormCount", 2}, {"keyboardType", "email"}}}}),
        q("qPoints", {{"questionType", "fillBlank"}, {"text", "Split 100 points between these."},
                      {"fillBlankRule", {{"prefixes", {"Price", "Delivery speed"}}, {"suffixes", {"points", "points"}},
                                         {"answerType", "number"}, {"totalNumber", 100}}}}),
        q("qAge", {{"questionType", "age"}, {"text", "When were you born?"}}),
        q("qWhere", {{"questionType", "location"}, {"text", "Where are you right now?"}}),
        q("qSetup", {{"questionType", "imageUpload"}, {"text", "Show us where you keep your coupons."}}),
        q("qVoice", {{"questionType", "voice"}, {"text", "Tell us about your last order."}, {"recordingRule", {{"maxLength", 30}}}}),
        q("qVideo", {{"questionType", "video"}, {"text", "Show us how you unpack a delivery."}, {"recordingRule", {{"maxLength", 30}}}}),
        q("qInfo", {{"questionType", "info"}, {"text", "The next questions are about delivery."}}),
    }), "A few questions about how you shop with us.");
    // The grid's rows are questions of their own, grouped in the layout.
    reply["questions"].push_back(q("qGridCheckout", {{"questionType", "grid"}, {"text", "How happy are you with these parts of the shop?"},
                                                     {"rowText", "Paying at the checkout"}, {"gridRule", gridRule}}));
    // The layout entry of qGridSearch becomes one grids entry holding both questions.
    // qGridCheckout, only appended to the questions, gets no layout entry of its own, so it
    // appears just as the grid's second row.
    for (Json &entry : reply["section"]["sectionLayout"]) {
        if (entry.value("question", "") == "qGridSearch")
            entry = {{"grids", {"qGridSearch", "qGridCheckout"}}};
    }
    return reply;
}

// A two-page in-app section: an intro, then a required choice among three answers.
const Json kQuickQuestion = Json::parse(R"({"sections": [{
    "section": {"objectId": "sA", "title": "sA", "desc": "", "sectionLayout": [{"question": "qHello"}, {"question": "qFound"}]},
    "questions": [
      {"objectId": "qHello", "className": "SurveyQuestions", "questionType": "intro", "text": "Do you have a minute for two questions?"},
      {"objectId": "qFound", "className": "SurveyQuestions", "questionType": "multipleChoice", "required": true,
       "text": "Did you find what you were looking for today?", "choices": ["Yes", "Partly, but not everything", "No"]}]}]})");
const Json kQuickPack = {{"objectId", "packQuick"}, {"packType", "inapp"}, {"title", "Quick question"}, {"isRequired", false}};

// A contact intercept that offers both phone and e-mail, which the confirmation card fills in.
const Json kContactIntercept = Json::parse(R"({"objectId": "int-1", "title": "Help us improve the shop",
    "desc": "Would you talk to us for twenty minutes about how you shop? We thank you with a voucher.",
    "type": "contact", "options": {"phone": true, "email": true}})");

} // namespace

class ScreenFit : public SdkTest
{
protected:
    // Registers this fixture's haptics and accessibility doubles with the platform layer and
    // stores kPack as the device's only local survey pack.
    void SetUp() override
    {
        SdkTest::SetUp();
        storeIdentity();
        VLDPlatform::setHaptics(&haptics);
        VLDPlatform::setAccessibility(&accessibility);
        VLDSDKUserDefaults::setLocalSurveys(Json::array({kPack}));
    }

    // The window is closed while the platform doubles are still set, and they are then cleared in
    // the reverse order of SetUp.
    void TearDown() override
    {
        closeWindow();
        VLDPlatform::setAccessibility(nullptr);
        VLDPlatform::setHaptics(nullptr);
        SdkTest::TearDown();
    }

    void showWindow(const Variant &variant)
    {
        // A fresh host window of the variant's size per call. An ASSERT failing here returns only
        // from this helper.
        window = std::make_unique<HostWindow>(variant.window, false);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
    }

    // Popups and alerts are dismissed and their fades allowed to end before the window goes.
    // Deferred deletes are then sent, so nothing from this variant is left for the next one.
    void closeWindow()
    {
        VLDPopupManager::dismissPopupView();
        VLDAlertController::dismissAllAlertController();
        settle();
        window.reset();
        drainEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    /** Waits until fades are over. */
    void settle()
    {
        // Each poll also runs pending deletions, so finished fades whose widgets were scheduled
        // for deletion drop their opacity effects. The wait result is ignored: on timeout the
        // check simply goes ahead.
        waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !window || window->findChildren<QGraphicsOpacityEffect *>().isEmpty();
        });
        drainEvents();
    }

    /** Runs `show` on a fresh window of every variant; `show` opens the screens and checks each. */
    void forEachVariant(const std::function<void(const Variant &)> &show)
    {
        // The scaled font is created before the window and lives until the end of the iteration,
        // after closeWindow. Every screen of a variant is therefore built and torn down under that
        // font.
        for (const Variant &variant : kVariants) {
            ScaledApplicationFont font(variant.fontScale);
            showWindow(variant);
            show(variant);
            closeWindow();
        }
    }

    QAbstractButton *visibleButton(const QString &text) const
    {
        // Finds the first visible button whose text matches exactly, or returns null.
        for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
            if (button->isVisible() && button->text() == text)
                return button;
        }
        return nullptr;
    }

    /** The grid screen that shows, if any: a closed one waits for its deletion hidden. */
    MultipleGridViewController *gridScreen() const
    {
        for (auto *screen : window->findChildren<MultipleGridViewController *>()) {
            if (screen->isVisible())
                return screen;
        }
        return nullptr;
    }

    /**
     * Opens the grid screen of `cell` and checks it with a choice in every row, so that Done shows;
     * where it asks to turn the window sideways, checks the guide and then the grid on the turned
     * window. Closes it again.
     */
    void checkGridScreen(MultiGridsTableViewCell *cell, const Variant &variant)
    {
        // The cell's action button opens the grid screen.
        cell->actionbutton->click();
        ASSERT_TRUE(waitUntil([&] { return gridScreen() != nullptr; }));
        settle();
        // The window's size is noted so it can be restored after a sideways turn.
        const QSize upright = window->size();
        if (gridScreen()->isShowingRotateGuide()) {
            checkScreen(window.get(), QStringLiteral("grid-turn-guide"), variant, gridScreen());
            // The host's own window content is cut on the turned window; only the grid screen is checked.
            window->resize(upright.transposed());
            ASSERT_TRUE(waitUntil([&] { return !gridScreen()->isShowingRotateGuide(); }));
        }
        // Choosing the first box of every row answers the grid completely, which is what makes
        // Done appear.
        for (MultiGridRowTableViewCell *row : std::as_const(gridScreen()->rows))
            QTest::mouseClick(row->boxes.first(), Qt::LeftButton);
        settle();
        EXPECT_TRUE(gridScreen()->doneButton->isVisible());
        // The rows' texts are read beside the column labels: never the smaller of the two.
        const auto *header = gridScreen()->findChild<VLDLikertLableRow *>();
        ASSERT_TRUE(header && !header->columns.isEmpty());
        // Compares pixel sizes of each row title with the first column label.
        for (MultiGridRowTableViewCell *row : std::as_const(gridScreen()->rows))
            EXPECT_GE(row->titleLabel->font().pixelSize(), header->columns.first()->font().pixelSize()) << row->titleLabel->text().toStdString();
        checkScreen(window.get(), QStringLiteral("grid"), variant, gridScreen());
        // The grid is closed and the window returned to its upright size before the runner goes
        // on.
        gridScreen()->onCloseButton();
        window->resize(upright);
        settle();
    }

    std::unique_ptr<HostWindow> window;
    TestHaptics haptics;
    TestAccessibility accessibility;
};

TEST_F(ScreenFit, RunnerPageOfEveryQuestionType)
{
    forEachVariant([&](const Variant &variant) {
        // Stored answers would let the pack resume part-way, so each variant starts again from the
        // first page.
        VLDSurveyAnswerStore::clearStoredAnswersOfSurveyPack(QStringLiteral("packFull"));
        server.script(QStringLiteral("getFullSurveySections"), FakeReply::result(everyQuestionType()));
        ASSERT_TRUE(SurveyPackViewController::presentSurveyPack(QStringLiteral("packFull"), SurveyPackDelegate{}));
        auto *runner = window->findChild<SurveyPackViewController *>();
        ASSERT_TRUE(runner);
        SurveyNavigationView *bar = runner->navigationView();
        // Up to 8 seconds for the first page and a visible Next button before checking starts.
        ASSERT_TRUE(waitUntil([&] { return runner->cellAtPage(0) && bar->isNextShown() && bar->nextButton()->isVisible(); }, 8000));
        for (int page = 0; page < runner->pageCount(); ++page) {
            ASSERT_TRUE(waitUntil([&] {
                // A page is ready when it is current, has slid fully into place at x 0, and the
                // Next button (if shown) lies inside the bar.
                return runner->visibleCollectionViewCellIndex == page && runner->pageAt(page)->mapTo(runner, QPoint()).x() == 0
                    && (!bar->nextButton()->isVisible() || bar->nextButton()->geometry().right() < bar->width());
            })) << "page " << page;
            SurveyBaseTableViewCell *cell = runner->cellAtPage(page);
            // The file name uses the question type for questions, the item type otherwise, and
            // "opening" for a page without cell data. A likert page at index 3 saves as
            // runner-03-likert.
            const QString type = !cell || !cell->data ? QStringLiteral("opening")
                               : cell->data->type == u"question" ? cell->data->questionType : cell->data->type;
            checkScreen(window.get(), QStringLiteral("runner-%1-%2").arg(page, 2, 10, QLatin1Char('0')).arg(type), variant);
            // Grid pages also open and check their separate grid screen.
            if (auto *grid = qobject_cast<MultiGridsTableViewCell *>(cell))
                checkGridScreen(grid, variant);
            if (page + 1 == runner->pageCount())
                break;
            // Next when it is shown, otherwise Skip; either way one must be visible to go on.
            QAbstractButton *onward = bar->isNextShown() ? bar->nextButton() : bar->skipButton();
            ASSERT_TRUE(onward->isVisible()) << "no way on from page " << page;
            onward->click();
            drainEvents();
        }
    });
}

TEST_F(ScreenFit, ScrollModeWithEveryQuestionType)
{
    forEachVariant([&](const Variant &variant) {
        server.script(QStringLiteral("getFullSurveySections"), FakeReply::result(everyQuestionType()));
        auto *survey = new ScrollSurveyTableViewController;
        survey->packId = QStringLiteral("packFull");
        survey->packType = QStringLiteral("survey");
        // The survey is presented in the window without animation. The test then waits for the
        // header cell and for the bottom confirm view to finish sliding in.
        ASSERT_TRUE((new VLDSurveyNavigationController(survey))->present(window.get(), false));
        ASSERT_TRUE(waitUntil([&] { return survey->headerCell() != nullptr; }));
        drainEvents();
        QTest::qWait(BottomConfirmView::kSlideMsecs);
        // Every row of the list is checked, also those below the fold; the picture shows the top.
        checkScreen(window.get(), QStringLiteral("scroll"), variant);
    });
}

TEST_F(ScreenFit, InAppSheetAndReviewPrompt)
{
    // A sheet counts as up once it is visible and reports that it has appeared, within 3 seconds.
    const auto sheetUp = [&] {
        return waitUntil([&] {
            auto *sheet = window->findChild<VLDSurveyPromptViewController *>();
            return sheet && sheet->isVisible() && sheet->viewDidAppeared;
        }, 3000);
    };
    forEachVariant([&](const Variant &variant) {
        server.script(QStringLiteral("getInAppSurveySections"), FakeReply::result(kQuickQuestion));
        // Fetching the in-app pack gets the scripted two-question reply, which brings up the sheet
        // with its intro.
        VLDSDK::shared().getSurveyQuestionsWithSurveyPack(kQuickPack);
        ASSERT_TRUE(sheetUp());
        checkScreen(window.get(), QStringLiteral("inapp-intro"), variant);
        ASSERT_TRUE(visibleButton(QStringLiteral("Start")));
        visibleButton(QStringLiteral("Start"))->click();
        // Waits out the sheet's page animation before the choice page is checked.
        QTest::qWait(VLDSurveyPromptViewController::kAnimationMsecs);
        drainEvents();
        checkScreen(window.get(), QStringLiteral("inapp-choice"), variant);
        // The sheet is deleted directly so the review prompt starts on a clean window.
        delete window->findChild<VLDSurveyPromptViewController *>();

        auto *review = new VLDSurveyPromptViewController;
        review->setAsBaseStoreReviewPromptView(VLDStoreReviewManager::baseQuestions());
        ASSERT_TRUE(review->present(window.get()));
        ASSERT_TRUE(sheetUp());
        auto *stars = window->findChild<VLDStarView *>();
        ASSERT_TRUE(stars);
        // Picking the second star shows the step with a Next button leading to the feedback page.
        stars->stars.at(1)->click();
        QTest::qWait(VLDSurveyPromptViewController::kAnimationMsecs);
        drainEvents();
        checkScreen(window.get(), QStringLiteral("review-stars"), variant);
        ASSERT_TRUE(visibleButton(QStringLiteral("Next")));
        visibleButton(QStringLiteral("Next"))->click();
        QTest::qWait(VLDSurveyPromptViewController::kAnimationMsecs);
        drainEvents();
        checkScreen(window.get(), QStringLiteral("review-feedback"), variant);
        delete window->findChild<VLDSurveyPromptViewController *>();
    });
}

TEST_F(ScreenFit, InterceptCards)
{
    VLDInterceptManager &intercepts = VLDInterceptManager::shared();
    // Each card is reached by its own call. The confirmation card needs the contact step with both
    // fields typed in and Confirm pressed.
    const std::vector<std::pair<const char *, std::function<void()>>> cards = {
        {"intercept-invitation", [&] { intercepts.showIntercept(kContactIntercept, [] {}); }},
        {"intercept-contact", [&] { intercepts.handleContactType(); }},
        {"intercept-confirmation", [&] {
             // As a participant reaches it: both values typed in the contact step, then Confirm.
             intercepts.handleContactType();
             settle();
             auto *contact = window->findChild<VLDAlertController *>();
             ASSERT_TRUE(contact && contact->textFields().size() == 2);
             contact->textFields()[0]->setText(QStringLiteral("+44 20 7946 0958"));
             contact->textFields()[1]->setText(QStringLiteral("robin.example@example.org"));
             // The Confirm button is found by the SDK's localized text for text_confirm.
             contact->actionButton(vld::ui::text("text_confirm"))->click();
         }},
        {"intercept-progress", [&] { intercepts.showProgressPopup(0.4); }},
        {"intercept-thanks", [&] { intercepts.showThanksPopView(); }},
    };
    forEachVariant([&](const Variant &variant) {
        for (const auto &[name, show] : cards) {
            // The previous card is dismissed and its fade allowed to end, so each picture holds
            // one card.
            VLDPopupManager::dismissPopupView();
            settle();
            show();
            settle();
            checkScreen(window.get(), QLatin1String(name), variant);
        }
    });
}

TEST_F(ScreenFit, PopupsAndAlerts)
{
    forEachVariant([&](const Variant &variant) {
        // A long popup message, then an alert with a text field and two actions, then an action
        // sheet whose long address title has no spaces to wrap at.
        VLDPopupManager::shared().showPopupWithContentView(
            textContent(QStringLiteral("Your answers were saved. You can go on where you stopped the next time you open the app.")),
            QStringLiteral("OK"), true, false);
        settle();
        checkScreen(window.get(), QStringLiteral("popup"), variant);
        VLDPopupManager::dismissPopupView();
        settle();

        auto *alert = new VLDAlertController(QStringLiteral("Continue the survey?"),
                                             QStringLiteral("You answered part of this survey before. Start over or go on where you stopped?"));
        alert->addTextField({QStringLiteral("E-mail address")});
        alert->addAction(QStringLiteral("Start over"), VLDAlertController::ActionStyle::Default);
        alert->addAction(QStringLiteral("Continue"), VLDAlertController::ActionStyle::Default);
        alert->present();
        settle();
        checkScreen(window.get(), QStringLiteral("alert"), variant);
        VLDAlertController::dismissAllAlertController();
        settle();

        auto *sheet = new VLDAlertController(QStringLiteral("https://example.com/a/rather/long/address/of/a/help/page"), QString(),
                                             VLDAlertController::Style::ActionSheet);
        sheet->addAction(QStringLiteral("Copy address"), VLDAlertController::ActionStyle::Default);
        sheet->addAction(QStringLiteral("Open in the browser"), VLDAlertController::ActionStyle::Default);
        sheet->addAction(QStringLiteral("Cancel"), VLDAlertController::ActionStyle::Cancel);
        sheet->present();
        settle();
        // The action sheet is left open; closeWindow dismisses every alert before the next
        // variant.
        checkScreen(window.get(), QStringLiteral("action-sheet"), variant);
    });
}

TEST_F(ScreenFit, ScreenRecordingBubble)
{
    forEachVariant([&](const Variant &variant) {
        // Only the bubble is checked for text fit, and its whole geometry must also stay inside
        // the window in both states.
        auto *bubble = new VLDScreenRecordingStatusView(window.get());
        const auto settlesIn = [&](const char *status) {
            // Waits up to 2 seconds for the bubble's status text to reach the given value.
            return waitUntil([&] { return bubble->status() == QLatin1String(status); }, 2000);
        };
        bubble->setLongButtonView();
        drainEvents();
        checkScreen(window.get(), QStringLiteral("recording-bubble-long"), variant, bubble);
        EXPECT_TRUE(window->rect().contains(bubble->geometry())) << variant.name;
        bubble->showSensitivePausedView(true);
        ASSERT_TRUE(settlesIn("paused"));
        checkScreen(window.get(), QStringLiteral("recording-bubble-paused"), variant, bubble);
        EXPECT_TRUE(window->rect().contains(bubble->geometry())) << variant.name;
        delete bubble;
    });
}

/** A picture of the SDK follows the window to a screen of another scale, and comes back. */
TEST_F(ScreenFit, IconsAreDrawnAgainOnAScreenOfAnotherScale)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    // The suite needs exactly two screens whose device-pixel ratios differ.
    ASSERT_EQ(screens.size(), 2) << "the suite runs on two offscreen screens of different scales";
    ASSERT_NE(screens[0]->devicePixelRatio(), screens[1]->devicePixelRatio());
    showWindow(kVariants[0]);
    auto *mark = new QLabel(window.get());
    VLDImages::showOn(mark, QStringLiteral("checkmark.circle"), QSize(20, 20));
    mark->show();
    const auto drawnAt = [mark] { return mark->pixmap().devicePixelRatio(); };
    EXPECT_EQ(drawnAt(), screens[0]->devicePixelRatio());
    // The pixmap is drawn at the screen's ratio: a 20x20 icon at ratio 2 is 40x40 pixels.
    EXPECT_EQ(mark->pixmap().size(), QSize(20, 20) * screens[0]->devicePixelRatio());

    // Moving the window to the other screen must redraw the icon at that screen's ratio, and
    // moving back must redraw it again.
    window->windowHandle()->setScreen(screens[1]);
    EXPECT_TRUE(waitUntil([&] { return drawnAt() == screens[1]->devicePixelRatio(); })) << drawnAt();
    EXPECT_EQ(mark->pixmap().size(), QSize(20, 20) * screens[1]->devicePixelRatio());

    window->windowHandle()->setScreen(screens[0]);
    EXPECT_TRUE(waitUntil([&] { return drawnAt() == screens[0]->devicePixelRatio(); })) << drawnAt();
}

namespace {

// An empty subclass so the forum screens run as their own suite on ForumScreenTest's fixture.
class ForumFit : public ForumScreenTest
{
};

TEST_F(ForumFit, EveryForumScreen)
{
    for (const Variant &variant : kVariants) {
        ScaledApplicationFont font(variant.fontScale);
        // Each sample forum screen gets a fresh window of the variant's size, is presented,
        // checked, dismissed, and allowed to finish fading.
        for (const auto &[name, make] : sample::everyScreen()) {
            showWindow(variant.window);
            VLDForumScreen *screen = make();
            present(screen);
            checkScreen(window.get(), QLatin1String(name), variant);
            screen->dismiss();
            settle();
        }
    }
}

class RecordingFit : public RecordingScreenTest
{
};

TEST_F(RecordingFit, RecordingScreenCountingDownRecordingAndRecorded)
{
    const Json question = {{"objectId", "qVoice"}, {"questionType", "voice"}, {"text", "Tell us about your last order."},
                           {"recordingRule", {{"length", 30}}}};
    for (const Variant &variant : kVariants) {
        ScaledApplicationFont font(variant.fontScale);
        showWindow(variant.window);
        auto *cell = show<RecordingTableViewCell>(question);
        // The recording screen is opened in the held state and must first show its countdown.
        Screen *screen = open(cell, kHeld);
        ASSERT_TRUE(screen);
        ASSERT_TRUE(waitUntil([&] { return screen->recordingStatus == Screen::CountDown; }));
        settle();
        checkScreen(window.get(), QStringLiteral("recording-countdown"), variant);
        // Three countdown steps of one each must bring the screen to Recording, which the
        // assertion below requires.
        for (int step = 0; step < 3; ++step)
            screen->onCountDown(1);
        ASSERT_EQ(screen->recordingStatus, Screen::Recording);
        microphone.feed(2.0);
        settle();
        checkScreen(window.get(), QStringLiteral("recording-recording"), variant);
        // Stopping moves the screen to Recorded, the third state checked.
        screen->onRecordingStopButton();
        ASSERT_EQ(screen->recordingStatus, Screen::Recorded);
        settle();
        checkScreen(window.get(), QStringLiteral("recording-recorded"), variant);
    }
}

} // namespace
