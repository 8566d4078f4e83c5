/*
 * Drives the whole survey runner through the SDK facade inside a host window, with a scripted
 * server that answers getFullSurveySections and surveySectionCompletion. Each test opens a pack
 * (kPack is seeded as the only local survey), moves through pages by tapping the bar's buttons
 * like a respondent, and checks four things: what is shown, what the bar offers, what
 * VLDSurveyAnswerStore and VLDSDKUserDefaults keep, and which request bodies reach the server. The
 * fixture's helpers wait for asynchronous page and bar transitions instead of assuming them. A
 * reply must be scripted before the tap that sends its request, and scripted replies are used in
 * the order they were queued. The single-question, continue and start-over paths have tests of
 * their own.
 */
#include "RunnerTestSupport.h"
#include "TestSupport.h"
#include "../ui/UiTestSupport.h"

#include "platform/VLDPlatform.h"
#include "runner/SurveyNavigationView.h"
#include "runner/SurveyPackViewController.h"
#include "runner/VLDSurveyNavigationController.h"
#include "sdk/VLDSDK.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "survey/VLDSurveyAnswerStore.h"
#include "ui/VLDAlertController.h"
#include "widgets/StarTableViewCell.h"
#include "widgets/SurveyBaseTableViewCell.h"
#include "widgets/VLDMultipleChoiceButton.h"

#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTest>
#include <QToolButton>

using namespace vld::test;

class Runner : public SdkTest
{
protected:
    // Every test starts with a stored identity, recording haptics, kPack as the one local survey
    // and a light window; a test that needs dark calls showWindow(true), which replaces this
    // window.
    void SetUp() override
    {
        SdkTest::SetUp();
        storeIdentity();
        VLDPlatform::setHaptics(&haptics);
        VLDSDKUserDefaults::setLocalSurveys(Json::array({kPack}));
        showWindow(false);
    }

    void showWindow(bool dark)
    {
        // A fresh 390 by 844 host window; the dark flag gives screenshots such as
        // question_page_dark their dark look.
        window = std::make_unique<HostWindow>(QSize(390, 844), dark);
        window->show();
        window->activateWindow();
        waitUntil([&] { return window->isVisible(); });
    }

    void TearDown() override
    {
        // The window, and the runner inside it, is destroyed and its events drained before the
        // platform drops the haptics pointer. Members die in reverse order, so haptics would
        // otherwise go before window.
        window.reset();
        drainEvents();
        VLDPlatform::setHaptics(nullptr);
        SdkTest::TearDown();
    }

    // Null while no runner is open, so waits use runner() as the "has it opened" test; bar() and
    // navigation() need it non-null.
    SurveyPackViewController *runner() const { return window->findChild<SurveyPackViewController *>(); }
    SurveyNavigationView *bar() const { return runner()->navigationView(); }
    VLDSurveyNavigationController *navigation() const { return VLDSurveyNavigationController::of(runner()); }

    /** Opens the pack the way the facade does and waits for the first section's opening page and its bar. */
    void open(const Json &firstSection)
    {
        // The reply is scripted first because the facade asks for the first section during this
        // call.
        server.script(QStringLiteral("getFullSurveySections"), FakeReply::result(firstSection));
        VLDSDK::shared().getSurveyQuestionsWithSurveyPack(kPack);
        ASSERT_TRUE(waitUntil([&] { return runner() && runner()->cellAtPage(0); }));
        ASSERT_TRUE(openingPageReady());
    }

    /** The opening page is up once its bar has come in (a second after the section was built). */
    bool openingPageReady() const
    {
        // visibleCollectionViewCellIndex 0 is the opening page; the 8000 timeout leaves room for
        // the bar's delayed arrival.
        return waitUntil([&] { return runner()->visibleCollectionViewCellIndex == 0 && bar()->isNextShown()
                                      && bar()->nextButton()->isVisible(); }, 8000);
    }

    // The cell of the page in view; it can be null, as on the sectionless screen.
    SurveyBaseTableViewCell *shownCell() const { return runner()->cellAtPage(runner()->visibleCollectionViewCellIndex); }

    QString shownText() const
    {
        SurveyBaseTableViewCell *cell = shownCell();
        if (!cell)
            return {};
        // A cell with a section title label is the opening page, so its title is returned;
        // otherwise an asset gives its desc and a question its text. For kAboutYou, page 0 reads
        // "About you" and page 1 "Thank you for helping us improve the shop."
        if (cell->sectionTitleLabel)
            return cell->sectionTitleLabel->text();
        return cell->data ? (cell->data->type == u"asset" ? vld::json::string(cell->data->sectionAsset, "desc") : cell->data->text)
                          : QString();
    }

    void choose(const QString &choice)
    {
        // Matches by choice text, so tests name answers as the respondent reads them; draining
        // events lets the answer reach the bar and the store before the next check.
        for (auto *button : shownCell()->findChildren<VLDMultipleChoiceButton *>()) {
            if (button->choiceText() == choice) {
                QTest::mouseClick(button, Qt::LeftButton);
                drainEvents();
                return;
            }
        }
        FAIL() << "no choice " << choice.toStdString();
    }

    void rate(int star)
    {
        auto *stars = shownCell()->findChild<VLDStarView *>();
        ASSERT_TRUE(stars);
        // star is a zero-based index into the star buttons: rate(3) is later submitted as [4].
        QTest::mouseClick(stars->stars.at(star), Qt::LeftButton);
        drainEvents();
    }

    void next() { tap(bar()->nextButton(), "Next"); }
    void back() { tap(bar()->backButton(), "Back"); }
    void skip() { tap(bar()->skipButton(), "Skip"); }

    void tap(QAbstractButton *button, const char *name)
    {
        // Refuses a hidden or disabled button, so the test fails with the button's name instead of
        // clicking one the respondent could not reach.
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << name << " cannot be tapped";
        button->click();
        drainEvents();
    }

    Json lastBody(const QString &function)
    {
        EXPECT_TRUE(waitUntil([&] { return server.count(function) > 0; }));
        // Returns the body of the latest request to that function, or a null Json if none came
        // before the wait ran out.
        return server.count(function) ? server.requestsFor(function).last().json() : Json();
    }

    bool runnerGone() const
    {
        // Gone once no navigation controller is left under the window; the 8000 timeout covers
        // closing delays such as the finishing toast.
        return waitUntil([&] { return !window->findChild<VLDSurveyNavigationController *>(); }, 8000);
    }

    QLabel *toast() const
    {
        // Found only among visible labels and by exact text, so a hidden leftover label does not
        // count.
        for (QLabel *label : window->findChildren<QLabel *>()) {
            if (label->isVisible() && label->text() == u"Thank you! All done.")
                return label;
        }
        return nullptr;
    }

    /** What the respondent sees once pages and buttons have come to rest: <build>/screens/runner/<name>.png. */
    void saveScreen(const QString &name)
    {
        // The shot waits until the page has settled at x 0 and Next is hidden or fully inside the
        // bar, so the image never catches a half-finished slide.
        ASSERT_TRUE(waitUntil([&] {
            QScrollArea *page = runner()->pageAt(runner()->visibleCollectionViewCellIndex);
            QWidget *next = bar()->nextButton();
            return page->mapTo(runner(), QPoint()).x() == 0
                && (!next->isVisible() || next->geometry().right() < bar()->width());
        }));
        QDir().mkpath(QStringLiteral(VLD_SCREENS_DIR));
        window->grab().save(QStringLiteral(VLD_SCREENS_DIR "/%1.png").arg(name));
    }

    /** Answers the first section so that its branching says "FINISH", and sends it; `reply` answers. */
    void sendFirstSectionFinishing(const Json &reply)
    {
        // Passes the opening page and the welcome asset, answers qOften "Rarely" (its
        // sectionSequence sends Rarely to FINISH), rates qStars on its first star so the last
        // question is answered and Next confirms, then scripts the reply before the final press.
        open(kAboutYou);
        next();
        next();
        choose(QStringLiteral("Rarely"));
        next();
        rate(0);
        server.script(QStringLiteral("surveySectionCompletion"), FakeReply::result(reply));
        next();
    }

    std::unique_ptr<HostWindow> window;
    TestHaptics haptics;
};

TEST_F(Runner, WalksThePackSectionBySectionAndReportsItFinished)
{
    open(kAboutYou);
    // Opening alone marks a survey as shown in this session and asks the backend for the pack by
    // its packId.
    EXPECT_TRUE(VLDSDKUserDefaults::surveyShownInCurrentSession());
    EXPECT_EQ(server.requestsFor(QStringLiteral("getFullSurveySections")).first().json()["packId"], "packFull");
    EXPECT_EQ(shownText(), "About you");
    EXPECT_EQ(navigation()->title(), "") << "no progress on the opening page";
    EXPECT_FALSE(bar()->isBackShown());
    EXPECT_EQ(bar()->nextButton()->title(), "Next");
    saveScreen(QStringLiteral("opening_page"));

    next();
    EXPECT_EQ(shownText(), "Thank you for helping us improve the shop.");
    EXPECT_EQ(navigation()->title(), "") << "no progress on an asset";

    // This is the only clock movement inside sA, so the section's sectionAnswerDuration is sent as
    // 42.
    clock.advance(42);
    next();
    EXPECT_EQ(shownText(), "How often do you shop with us?");
    // Progress counts questions only: sA has one asset and two questions, so qOften shows 1 / 2.
    EXPECT_EQ(navigation()->title(), "1 / 2");
    EXPECT_TRUE(bar()->isBackShown());
    EXPECT_TRUE(bar()->isNextShown()) << "a way on, even before the answer";
    EXPECT_FALSE(bar()->isSkipShown());
    const QColor blue = textColour(shownCell()->guideLabel);
    // Next on an unanswered required question keeps the page and changes the guide label's colour.
    next();
    EXPECT_EQ(shownText(), "How often do you shop with us?") << "a required question needs its answer first";
    EXPECT_NE(textColour(shownCell()->guideLabel), blue) << "and says so";
    EXPECT_FALSE(shownCell()->accessibleDescription().isEmpty()) << "in words too";
    choose(QStringLiteral("Weekly"));
    EXPECT_EQ(textColour(shownCell()->guideLabel), blue) << "the answer clears the mark";
    EXPECT_TRUE(bar()->isNextShown());
    // An answer is kept per section and question as soon as it is given, before the section is
    // sent.
    EXPECT_EQ(VLDSurveyAnswerStore::tempAnswersForSurveyPack(QStringLiteral("packFull")),
              Json::parse(R"({"sA": {"qOften": ["Weekly"]}})")) << "kept against an interruption";
    saveScreen(QStringLiteral("question_page"));

    next();
    EXPECT_EQ(navigation()->title(), "2 / 2");
    EXPECT_TRUE(bar()->isSkipShown()) << "an optional last question may be skipped";
    rate(3);
    EXPECT_TRUE(bar()->isConfirmButton());
    EXPECT_FALSE(bar()->isSkipShown());

    // Two replies are queued: the first answers sA's completion with section sB, the second
    // answers sB's completion with kDone.
    server.script(QStringLiteral("surveySectionCompletion"), FakeReply::result(kMood));
    server.script(QStringLiteral("surveySectionCompletion"), FakeReply::result(kDone));
    next();
    const Json first = lastBody(QStringLiteral("surveySectionCompletion"));
    EXPECT_EQ(first["packId"], "packFull");
    EXPECT_EQ(first["packType"], "survey");
    EXPECT_EQ(first["sectionId"], "sA");
    EXPECT_EQ(first["device"], "ios");
    // rate(3) picked the fourth star, so qStars is sent as [4].
    EXPECT_EQ(first["answers"], Json::parse(R"({"qOften": ["Weekly"], "qStars": [4]})"));
    // Weekly's branch and the section's own nextSectionId both lead to sB.
    EXPECT_EQ(first["nextSectionId"], "sB");
    EXPECT_EQ(first["sectionAnswerDuration"], 42);
    EXPECT_FALSE(first.contains("campaignId"));

    ASSERT_TRUE(waitUntil([&] { return shownText() == u"Your mood"; }));
    ASSERT_TRUE(openingPageReady());
    // Once sA is accepted its kept answers are cleared and sB becomes the section to resume.
    EXPECT_TRUE(VLDSurveyAnswerStore::tempAnswersForSurveyPack(QStringLiteral("packFull")).is_null());
    EXPECT_EQ(VLDSurveyAnswerStore::currentTempSectionIdForPackId(QStringLiteral("packFull")), "sB");
    EXPECT_EQ(navigation()->title(), "");

    next();
    EXPECT_EQ(navigation()->title(), "1 / 1");
    choose(QStringLiteral("Yes"));
    ASSERT_TRUE(bar()->isConfirmButton());
    next();
    ASSERT_TRUE(waitUntil([&] { return toast() != nullptr; }));
    saveScreen(QStringLiteral("finished_toast"));
    choose(QStringLiteral("No")); // a tap while the pack says goodbye
    // The late tap sends nothing more: the completion count below stays at 2.
    const Json last = lastBody(QStringLiteral("surveySectionCompletion"));
    EXPECT_EQ(last["sectionId"], "sB");
    EXPECT_FALSE(last.contains("nextSectionId")) << "the section's FINISH is not sent";

    ASSERT_TRUE(runnerGone());
    // The pack leaves localSurveys and is not offered for continuing.
    EXPECT_EQ(VLDSDKUserDefaults::localSurveys(), Json::array()) << "the facade marked the pack completed";
    EXPECT_EQ(server.count(QStringLiteral("surveySectionCompletion")), 2);
    EXPECT_FALSE(VLDSurveyAnswerStore::shouldShowSurveyContinueOptionForPackId(QStringLiteral("packFull")))
        << "a completed pack offered again starts afresh";
}

TEST_F(Runner, BackFromTheFirstItemReturnsToTheOpeningPage)
{
    // Replaces the light window with a dark one before the pack opens.
    showWindow(true);
    open(sectionReply("sM", "Your mood", {choiceQuestion("qHappy", "Are you happy?", true), starQuestion("qStars", "Rate us.", false)}));
    next();
    EXPECT_EQ(shownText(), "Are you happy?");
    choose(QStringLiteral("Yes"));
    next();
    saveScreen(QStringLiteral("question_page_dark"));
    // Back from the second question shows the first with its answer kept; a second Back returns to
    // the opening page, where progress and Back disappear and the title is Next again.
    back();
    EXPECT_EQ(shownText(), "Are you happy?");
    EXPECT_TRUE(bar()->isNextShown()) << "the kept answer lets the respondent go on";
    back();
    EXPECT_EQ(runner()->visibleCollectionViewCellIndex, 0);
    EXPECT_FALSE(bar()->isBackShown());
    EXPECT_TRUE(bar()->isNextShown());
    EXPECT_EQ(bar()->nextButton()->title(), "Next");
    EXPECT_EQ(navigation()->title(), "");
    next();
    EXPECT_EQ(navigation()->title(), "1 / 2");
}

TEST_F(Runner, ASectionOfAssetsShowsNoProgressAndItsLastAssetConfirms)
{
    // Two assets only: progress stays empty and the last asset's button still reads Next, yet
    // pressing it submits an empty answers object with no nextSectionId.
    open(sectionReply("sInfo", "Before you start", {asset("a1", "First read this."), asset("a2", "Then this.")}));
    server.script(QStringLiteral("surveySectionCompletion"), FakeReply::result(kDone));
    next();
    EXPECT_EQ(navigation()->title(), "");
    next();
    EXPECT_EQ(shownText(), "Then this.");
    EXPECT_EQ(navigation()->title(), "");
    EXPECT_EQ(bar()->nextButton()->title(), "Next");
    next();
    const Json body = lastBody(QStringLiteral("surveySectionCompletion"));
    EXPECT_EQ(body["answers"], Json::object());
    EXPECT_FALSE(body.contains("nextSectionId"));
    EXPECT_TRUE(runnerGone());
}

TEST_F(Runner, SkippingAnOptionalLastQuestionSubmitsTheSection)
{
    open(sectionReply("sM", "Your mood", {choiceQuestion("qHappy", "Are you happy?", true), starQuestion("qStars", "Rate us.", false)}));
    server.script(QStringLiteral("surveySectionCompletion"), FakeReply::result(kDone));
    next();
    choose(QStringLiteral("No"));
    next();
    // The optional last question is unanswered, so Next is hidden and Skip submits the section
    // without qStars.
    EXPECT_FALSE(bar()->isNextShown());
    skip();
    EXPECT_EQ(lastBody(QStringLiteral("surveySectionCompletion"))["answers"], Json::parse(R"({"qHappy": ["No"]})"));
    EXPECT_TRUE(runnerGone());
}

TEST_F(Runner, SkippingAQuestionWhoseTextTheChecksRefuseSendsItAsUnanswered)
{
    open(sectionReply("sC", "Contact", {question("qMail", {{"questionType", "openEnd"}, {"text", "Your e-mail, if you like?"},
                                                             {"required", false}, {"openEndRule", {{"keyboardType", "email"}}}}),
                                         choiceQuestion("qHappy", "Are you happy?", true)}));
    next();
    auto *input = shownCell()->findChild<QTextEdit *>();
    ASSERT_TRUE(input);
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("foo"));
    // Typing alone does not set the answer; it is taken when the field loses focus, so the drain
    // must come after clearFocus.
    input->clearFocus(); // leaving the field gives the answer
    drainEvents();
    ASSERT_EQ(runner()->dataSource[0]->answer, Json::array({"foo"}));
    // The email rule rejects "foo", which hides Next while Skip stays available.
    EXPECT_FALSE(bar()->isNextShown()) << "not an e-mail address";
    skip();
    choose(QStringLiteral("Yes"));
    // Back to the skipped question: the rejected text is still in its field.
    back();
    EXPECT_EQ(input->toPlainText(), QStringLiteral("foo")) << "the text is still there to mend";
    // Skipping again lands on qHappy, answered and last, so the bar confirms; "foo" is left out of
    // the answers sent.
    skip();
    ASSERT_TRUE(bar()->isConfirmButton());
    server.script(QStringLiteral("surveySectionCompletion"), FakeReply::result(kDone));
    next();
    EXPECT_EQ(lastBody(QStringLiteral("surveySectionCompletion"))["answers"], Json::parse(R"({"qHappy": ["Yes"]})"));
    EXPECT_TRUE(runnerGone());
}

TEST_F(Runner, ConfirmingWithInvalidQuestionsMovesToTheFirstAndMarksThemRed)
{
    open(sectionReply("sM", "Your mood", {choiceQuestion("q1", "Are you happy?", true), choiceQuestion("q2", "Would you come back?", true),
                                          starQuestion("q3", "Rate us.", false)}));
    next();
    choose(QStringLiteral("Yes"));
    next();
    choose(QStringLiteral("Yes"));
    next();
    rate(4);
    // Answers restored from an earlier run may not satisfy the section's rules.
    runner()->dataSource[0]->answer = Json::array();
    runner()->dataSource[1]->answer = Json::array();
    // Confirming checks every question, not only the page in view: q1 and q2 fail, nothing is
    // sent, and the runner moves to q1 on page 1, since page 0 is the opening page.
    next();

    EXPECT_EQ(server.count(QStringLiteral("surveySectionCompletion")), 0) << "nothing is sent";
    ASSERT_TRUE(runner()->invalidDataObjects);
    EXPECT_EQ(runner()->invalidDataObjects->size(), 2);
    EXPECT_EQ(shownText(), "Are you happy?");
    EXPECT_EQ(navigation()->title(), "1 / 3");
    // Pages 1 to 3 hold q1 to q3; q3 is valid and keeps the normal colour, which gives the
    // comparison.
    const QColor red = textColour(runner()->cellAtPage(1)->guideLabel);
    EXPECT_NE(red, textColour(runner()->cellAtPage(3)->guideLabel)) << "the valid question stays blue";
    EXPECT_EQ(textColour(runner()->cellAtPage(2)->guideLabel), red);
    EXPECT_EQ(textColour(runner()->cellAtPage(1)->numberLabel), red);
    EXPECT_TRUE(bar()->isNextShown()) << "Next stays: it keeps the page until the answer is given";
    saveScreen(QStringLiteral("invalid_question"));

    // Answering q1 clears only its own mark and drops it from invalidDataObjects, so the count
    // goes from 2 to 1.
    choose(QStringLiteral("No"));
    EXPECT_NE(textColour(runner()->cellAtPage(1)->guideLabel), red) << "an answer clears the mark";
    EXPECT_EQ(textColour(runner()->cellAtPage(2)->guideLabel), red);
    EXPECT_EQ(runner()->invalidDataObjects->size(), 1);
}

TEST_F(Runner, AFinishingBranchEndsThePackRatherThanFollowingTheSectionsSuccessor)
{
    // "Rarely" sends sA's branch to FINISH instead of to sB, so kDone ends the pack after one
    // submission.
    sendFirstSectionFinishing(kDone);
    const Json body = lastBody(QStringLiteral("surveySectionCompletion"));
    EXPECT_EQ(body["sectionId"], "sA");
    EXPECT_FALSE(body.contains("nextSectionId")) << "not the section's own successor, sB";
    ASSERT_TRUE(runnerGone());
    EXPECT_EQ(server.count(QStringLiteral("surveySectionCompletion")), 1);
}

TEST_F(Runner, AFinishingBranchStillContinuesWhenTheReplyCarriesASection)
{
    // Same FINISH branch, but the reply carries kMood, so the runner follows the reply; the pack
    // stays in localSurveys because it is not complete.
    sendFirstSectionFinishing(kMood);
    EXPECT_FALSE(lastBody(QStringLiteral("surveySectionCompletion")).contains("nextSectionId"));
    ASSERT_TRUE(waitUntil([&] { return shownText() == u"Your mood"; }));
    EXPECT_EQ(VLDSurveyAnswerStore::currentTempSectionIdForPackId(QStringLiteral("packFull")), "sB")
        << "the section shown is the one to resume";
    EXPECT_EQ(VLDSDKUserDefaults::localSurveys().size(), 1u);
}

TEST_F(Runner, AFailedSubmissionKeepsTheAnswersAndCanBeConfirmedAgain)
{
    open(sectionReply("sM", "Your mood", {choiceQuestion("qHappy", "Are you happy?", true)}));
    // The error is queued first and the success second, so the first confirm fails and the retry
    // succeeds.
    server.script(QStringLiteral("surveySectionCompletion"), FakeReply::parseError(141, QStringLiteral("try later")));
    server.script(QStringLiteral("surveySectionCompletion"), FakeReply::result(kDone));
    next();
    choose(QStringLiteral("Yes"));
    // Clicked without draining events, so the loading state can be seen before the scripted error
    // arrives.
    bar()->nextButton()->click();
    EXPECT_TRUE(bar()->nextButton()->isLoading());
    EXPECT_FALSE(runner()->closeButton()->isEnabled()) << "no closing while the section is sent";

    // After the failure the runner stays on the question with its answer and kept store intact;
    // Close works again and no toast appears.
    ASSERT_TRUE(waitUntil([&] { return !bar()->nextButton()->isLoading(); }));
    EXPECT_TRUE(runner()->closeButton()->isEnabled());
    EXPECT_EQ(shownText(), "Are you happy?");
    EXPECT_TRUE(bar()->isConfirmButton());
    EXPECT_EQ(bar()->nextButton()->text(), "Complete");
    EXPECT_EQ(runner()->dataSource[0]->answer, Json::array({"Yes"}));
    EXPECT_EQ(VLDSurveyAnswerStore::tempAnswersForSurveyPack(QStringLiteral("packFull")), Json::parse(R"({"sM": {"qHappy": ["Yes"]}})"));
    EXPECT_FALSE(toast());

    next();
    EXPECT_TRUE(runnerGone());
    EXPECT_EQ(server.count(QStringLiteral("surveySectionCompletion")), 2);
    EXPECT_EQ(server.requestsFor(QStringLiteral("surveySectionCompletion")).last().json()["answers"],
              Json::parse(R"({"qHappy": ["Yes"]})"));
}

TEST_F(Runner, TheCloseButtonLeavesWithoutSendingAndKeepsTheAnswers)
{
    open(sectionReply("sM", "Your mood", {choiceQuestion("qHappy", "Are you happy?", true), starQuestion("qStars", "Rate us.", false)}));
    // A second facade call while the runner is open must not open another one.
    VLDSDK::shared().getSurveyQuestionsWithSurveyPack(kPack);
    drainEvents();
    EXPECT_EQ(window->findChildren<VLDSurveyNavigationController *>().size(), 1) << "one pack at a time";
    next();
    choose(QStringLiteral("No"));
    // Closing sends nothing and keeps the answers for a later continue; the pack stays in
    // localSurveys.
    tap(runner()->closeButton(), "Close");
    ASSERT_TRUE(runnerGone());
    EXPECT_EQ(server.count(QStringLiteral("surveySectionCompletion")), 0);
    EXPECT_EQ(VLDSurveyAnswerStore::tempAnswersForSurveyPack(QStringLiteral("packFull")), Json::parse(R"({"sM": {"qHappy": ["No"]}})"));
    EXPECT_EQ(VLDSDKUserDefaults::localSurveys().size(), 1u) << "the pack is not finished";
}

TEST_F(Runner, WithoutASectionTheScreenWaitsWithItsCloseButton)
{
    // A reply without a section still opens the runner, with one empty page and only Close.
    server.script(QStringLiteral("getFullSurveySections"), FakeReply::result({{"questions", Json::array()}}));
    VLDSDK::shared().getSurveyQuestionsWithSurveyPack(kPack);
    ASSERT_TRUE(waitUntil([&] { return runner() && server.count(QStringLiteral("getFullSurveySections")) == 1; }));
    drainEvents();
    EXPECT_EQ(runner()->pageCount(), 1);
    EXPECT_FALSE(runner()->cellAtPage(0));
    EXPECT_FALSE(bar()->isNextShown());
    tap(runner()->closeButton(), "Close");
    EXPECT_TRUE(runnerGone());
}

TEST_F(Runner, TappingTheProgressTitleReturnsToTheOpeningPage)
{
    open(sectionReply("sM", "Your mood", {choiceQuestion("qHappy", "Are you happy?", true), starQuestion("qStars", "Rate us.", false)}));
    next();
    choose(QStringLiteral("Yes"));
    next();
    // The progress title responds to a click by jumping to page 0; Next from there shows the first
    // question again.
    QTest::mouseClick(navigation()->titleLabel(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(runner()->visibleCollectionViewCellIndex, 0);
    EXPECT_EQ(navigation()->title(), "");
    EXPECT_FALSE(bar()->isBackShown());
    next();
    EXPECT_EQ(shownText(), "Are you happy?");
}

TEST_F(Runner, ASingleQuestionGoesToTheOpenerAndNothingIsSent)
{
    QString questionId;
    Json answer;
    Json raw;
    int dismissedEmpty = 0;
    const Json asked = choiceQuestion("qOne", "Would you recommend us?", true);
    // A controller given singleQuestion bypasses the facade: it has no opening page, and the
    // answer goes to its delegate instead of the server.
    auto *single = new SurveyPackViewController;
    single->singleQuestion = asked;
    single->delegate.didFinishSingleQuestionForQuestionId = [&](const QString &id, const Json &answers, const Json &question) {
        questionId = id;
        answer = answers;
        raw = question;
    };
    single->delegate.didDismissWithNoAnswers = [&] { ++dismissedEmpty; };
    // functionsSentBy collects the backend functions called while the lambda runs; an empty list
    // means nothing was fetched or submitted.
    const QStringList sent = functionsSentBy([&] {
        ASSERT_TRUE((new VLDSurveyNavigationController(single))->present(window.get(), false));
        ASSERT_TRUE(waitUntil([&] { return runner()->cellAtPage(0) != nullptr; }));
        EXPECT_EQ(runner()->pageCount(), 1) << "no opening page";
        EXPECT_EQ(shownText(), "Would you recommend us?");
        EXPECT_EQ(navigation()->title(), "1 / 1");
        EXPECT_FALSE(bar()->isNextShown()) << "nothing to confirm before an answer";

        choose(QStringLiteral("No"));
        ASSERT_TRUE(bar()->isConfirmButton());
        EXPECT_FALSE(bar()->isBackShown());
        next();
    });
    EXPECT_TRUE(sent.isEmpty()) << "no section is fetched or sent";
    EXPECT_EQ(questionId, "qOne");
    EXPECT_EQ(answer, Json::array({"No"}));
    // The delegate receives the question id, the chosen answer and the raw question JSON the
    // controller was given.
    EXPECT_EQ(raw, asked);
    ASSERT_TRUE(runnerGone()) << "an answered question closes its screen";
    EXPECT_EQ(dismissedEmpty, 0) << "an answer was given";

    // Closed before an answer: the opener hears that none came.
    auto *unanswered = new SurveyPackViewController;
    unanswered->singleQuestion = asked;
    unanswered->delegate.didDismissWithNoAnswers = [&] { ++dismissedEmpty; };
    ASSERT_TRUE((new VLDSurveyNavigationController(unanswered))->present(window.get(), false));
    ASSERT_TRUE(waitUntil([&] { return runner() && runner()->cellAtPage(0) != nullptr; }));
    // Closing before any answer calls didDismissWithNoAnswers exactly once.
    tap(runner()->closeButton(), "Close");
    EXPECT_EQ(dismissedEmpty, 1);
    EXPECT_TRUE(runnerGone());
}

TEST_F(Runner, AFinishedGridIsKeptRowByRowAndSubmittedUnderItsRowIds)
{
    // Each grid row takes one of three labelled values, with one choice per row.
    const Json rule = {{"scale", 3}, {"labels", {"Poor", "Fair", "Good"}}, {"allowMultipleSelection", false}};
    Json reply = sectionReply("sG", "Prices", {});
    reply["questions"] = {question("rPrice", {{"questionType", "grid"}, {"text", "Prices"}, {"required", true}, {"gridRule", rule}}),
                          question("rRange", {{"questionType", "grid"}, {"text", "Range"}, {"required", true}, {"gridRule", rule}})};
    // The single layout entry "grids" groups both questions into one grid page, so the section has
    // one page after the opening page.
    reply["section"]["sectionLayout"] = {{{"grids", {"rPrice", "rRange"}}}};
    open(reply);
    server.script(QStringLiteral("surveySectionCompletion"), FakeReply::result(kDone));
    next();
    SurveyBaseTableViewCell *gridRow = shownCell();
    ASSERT_TRUE(gridRow && gridRow->data);
    EXPECT_EQ(gridRow->data->type, "grid");
    next();
    EXPECT_EQ(shownCell(), gridRow) << "a required grid needs its rows answered first";

    // What the grid screen hands over on Done.
    const auto rowDelegate = gridRow->delegate.lock();
    ASSERT_TRUE(rowDelegate && rowDelegate->didFinishedMultiGridAnswers);
    // The answers are keyed by row id, as the grid screen hands them over; answering both rows
    // satisfies required.
    rowDelegate->didFinishedMultiGridAnswers(Json::parse(R"({"rPrice": ["Fair"], "rRange": ["Good"]})"), gridRow->data);
    drainEvents();
    EXPECT_NE(shownCell(), gridRow) << "the row is built again from its answers";
    EXPECT_TRUE(bar()->isConfirmButton());
    EXPECT_EQ(VLDSurveyAnswerStore::tempAnswersForSurveyPack(QStringLiteral("packFull")),
              Json::parse(R"({"sG": {"rPrice": ["Fair"], "rRange": ["Good"]}})"));

    next();
    EXPECT_EQ(lastBody(QStringLiteral("surveySectionCompletion"))["answers"], Json::parse(R"({"rPrice": ["Fair"], "rRange": ["Good"]})"));
    EXPECT_TRUE(runnerGone());
}

TEST_F(Runner, AQuestionOfATypeWithoutARowShowsItsFrameAndIsSkippedWhenOptional)
{
    // A type a later backend may add: the respondent can still read it and move on.
    open(sectionReply("sV", "Something new", {question("qNew", {{"questionType", "hologram"}, {"text", "Tell us about your last order."},
                                                               {"required", false}})}));
    server.script(QStringLiteral("surveySectionCompletion"), FakeReply::result(kDone));
    next();
    EXPECT_EQ(shownText(), "Tell us about your last order.");
    // The unknown type "hologram" is shown as a plain frame with its text; since it is optional,
    // Skip submits an empty answers object.
    EXPECT_TRUE(bar()->isSkipShown());
    saveScreen(QStringLiteral("plain_frame"));
    skip();
    EXPECT_EQ(lastBody(QStringLiteral("surveySectionCompletion"))["answers"], Json::object());
    EXPECT_TRUE(runnerGone());
}

TEST_F(Runner, AGrowingAnswerKeepsTheLineBeingTypedInSight)
{
    open(sectionReply("sT", "Tell us more", {question("qImprove", {{"questionType", "openEnd"}, {"text", "What should we improve first?"},
                                                                    {"required", false}})}));
    next();
    auto *input = shownCell()->findChild<QTextEdit *>();
    ASSERT_TRUE(input);
    input->setFocus();
    // Thirty lines overflow the page, so the page has to scroll to follow the caret.
    for (int line = 0; line < 30; ++line) {
        QTest::keyClicks(input, QStringLiteral("Line %1").arg(line));
        QTest::keyClick(input, Qt::Key_Return);
    }
    QScrollArea *page = runner()->pageAt(runner()->visibleCollectionViewCellIndex);
    EXPECT_TRUE(waitUntil([&] {
        // The caret rectangle is mapped from the editor's viewport into the page's viewport, where
        // it must lie inside the visible area after scrolling down.
        const QPoint caret = input->viewport()->mapTo(page->viewport(), input->cursorRect().center());
        return page->verticalScrollBar()->value() > 0 && page->viewport()->rect().contains(caret);
    }));
}

TEST_F(Runner, ATurnedWindowKeepsThePageInViewAndTheCardAtMostItsWidestCentred)
{
    open(sectionReply("sM", "Your mood", {choiceQuestion("qHappy", "Are you happy?", true), starQuestion("qStars", "Rate us.", false)}));
    next();
    choose(QStringLiteral("Yes"));
    next();
    // Widening the window: the page spans the full 1024, the card stops at kMaxCardWidth and is
    // centred at x = (1024 - kMaxCardWidth) / 2, and progress stays 2 / 2.
    window->resize(1024, 700);
    drainEvents();
    QScrollArea *page = runner()->pageAt(runner()->visibleCollectionViewCellIndex);
    ASSERT_TRUE(waitUntil([&] { return runner()->width() == 1024 && page->mapTo(runner(), QPoint()).x() == 0; }));
    EXPECT_EQ(page->width(), 1024);
    ASSERT_TRUE(waitUntil([&] { return shownCell()->width() == SurveyPackViewController::kMaxCardWidth; }));
    EXPECT_EQ(shownCell()->mapTo(page->widget(), QPoint()).x(), (1024 - SurveyPackViewController::kMaxCardWidth) / 2);
    EXPECT_EQ(navigation()->title(), "2 / 2");
    saveScreen(QStringLiteral("question_page_wide"));
}

TEST_F(Runner, AnInterruptedPackIsOfferedToContinueWhereTheRespondentStopped)
{
    // Section sA went to the backend; in sB the respondent answered one question, then left.
    VLDSurveyAnswerStore::setTempSection(QStringLiteral("sB"), QStringLiteral("packFull"));
    VLDSurveyAnswerStore::setTempSurveyAnswers(Json::array({"No"}), QStringLiteral("qHappy"), QStringLiteral("sB"),
                                               QStringLiteral("packFull"));
    server.script(QStringLiteral("getFullSurveySections"), FakeReply::result(kMood));
    VLDSDK::shared().getSurveyQuestionsWithSurveyPack(kPack);
    // Two facade calls with kept progress produce a single continue offer and no fetch until the
    // respondent chooses.
    VLDSDK::shared().getSurveyQuestionsWithSurveyPack(kPack);
    VLDAlertController *offer = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (offer = window->findChild<VLDAlertController *>()) != nullptr; }));
    drainEvents();
    EXPECT_EQ(window->findChildren<VLDAlertController *>().size(), 1) << "one offer at a time";
    EXPECT_EQ(server.count(QStringLiteral("getFullSurveySections")), 0) << "nothing is fetched before the respondent decides";
    QAbstractButton *resume = offer->actionButton(QStringLiteral("Continue"));
    ASSERT_TRUE(resume);
    // Continue fetches with sectionId sB and restores qHappy's kept answer, so its page already
    // confirms.
    resume->click();

    ASSERT_TRUE(waitUntil([&] { return runner() && runner()->cellAtPage(0); }));
    ASSERT_TRUE(openingPageReady());
    EXPECT_EQ(lastBody(QStringLiteral("getFullSurveySections"))["sectionId"], "sB");
    EXPECT_EQ(shownText(), "Your mood");
    next();
    EXPECT_TRUE(bar()->isConfirmButton()) << "the kept answer is back";
    server.script(QStringLiteral("surveySectionCompletion"), FakeReply::result(kDone));
    next();
    const Json body = lastBody(QStringLiteral("surveySectionCompletion"));
    EXPECT_EQ(body["sectionId"], "sB");
    EXPECT_EQ(body["answers"], Json::parse(R"({"qHappy": ["No"]})"));
    ASSERT_TRUE(runnerGone());
    // Submitting the resumed section clears the kept answers.
    EXPECT_TRUE(VLDSurveyAnswerStore::tempAnswersForSurveyPack(QStringLiteral("packFull")).is_null());
}

TEST_F(Runner, StartingOverForgetsTheInterruptedRun)
{
    // Kept answers alone, with no kept section, are enough for the offer. Start over fetches
    // without a sectionId and clears both the answers and the kept section id.
    VLDSurveyAnswerStore::setTempSurveyAnswers(Json::array({"No"}), QStringLiteral("qHappy"), QStringLiteral("sB"),
                                               QStringLiteral("packFull"));
    server.script(QStringLiteral("getFullSurveySections"), FakeReply::result(kAboutYou));
    VLDSDK::shared().getSurveyQuestionsWithSurveyPack(kPack);
    VLDAlertController *offer = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (offer = window->findChild<VLDAlertController *>()) != nullptr; }));
    ASSERT_TRUE(offer->actionButton(QStringLiteral("Start over")));
    offer->actionButton(QStringLiteral("Start over"))->click();
    ASSERT_TRUE(waitUntil([&] { return runner() && runner()->cellAtPage(0); }));
    EXPECT_FALSE(lastBody(QStringLiteral("getFullSurveySections")).contains("sectionId"));
    EXPECT_TRUE(VLDSurveyAnswerStore::tempAnswersForSurveyPack(QStringLiteral("packFull")).is_null());
    EXPECT_EQ(VLDSurveyAnswerStore::currentTempSectionIdForPackId(QStringLiteral("packFull")), "");
}

TEST_F(Runner, ResumingASectionTheBackendNoLongerKnowsStartsFromTheFirst)
{
    VLDSurveyAnswerStore::setTempSection(QStringLiteral("sGone"), QStringLiteral("packFull"));
    // The first fetch, for the kept sGone, fails; the runner then fetches again without sectionId,
    // and the second scripted reply opens sA from its start.
    server.script(QStringLiteral("getFullSurveySections"), FakeReply::parseError(141, QStringLiteral("\"sectionId\" is not a section of this pack")));
    server.script(QStringLiteral("getFullSurveySections"), FakeReply::result(kAboutYou));
    SurveyPackViewController::presentSurveyPack(QStringLiteral("packFull"), {}, {}, true);
    ASSERT_TRUE(waitUntil([&] { return runner() && runner()->cellAtPage(0); }));
    ASSERT_TRUE(openingPageReady());
    EXPECT_EQ(shownText(), "About you");
    const auto asked = server.requestsFor(QStringLiteral("getFullSurveySections"));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.first().json()["sectionId"], "sGone");
    EXPECT_FALSE(asked.last().json().contains("sectionId"));
}

TEST_F(Runner, InContinueModeTheKeptAnswersComeBack)
{
    // Answers are kept for sM; a controller built with packId and isContinued reads them back when
    // the section arrives.
    VLDSurveyAnswerStore::setTempSurveyAnswers(Json::array({"No"}), QStringLiteral("qHappy"), QStringLiteral("sM"), QStringLiteral("packFull"));
    server.script(QStringLiteral("getFullSurveySections"),
                  FakeReply::result(sectionReply("sM", "Your mood", {choiceQuestion("qHappy", "Are you happy?", true),
                                                                    starQuestion("qStars", "Rate us.", false)})));
    auto *resumed = new SurveyPackViewController;
    resumed->packId = QStringLiteral("packFull");
    resumed->isContinued = true;
    ASSERT_TRUE((new VLDSurveyNavigationController(resumed))->present(window.get(), false));
    ASSERT_TRUE(waitUntil([&] { return runner()->cellAtPage(0) != nullptr; }));
    ASSERT_TRUE(openingPageReady());
    next();
    EXPECT_EQ(runner()->dataSource[0]->answer, Json::array({"No"}));
    EXPECT_TRUE(bar()->isNextShown()) << "the kept answer lets the respondent go on";
    const auto choices = shownCell()->findChildren<VLDMultipleChoiceButton *>();
    ASSERT_EQ(choices.size(), 2);
    // The buttons follow the choices' Yes, No order, so index 1 is the kept "No".
    EXPECT_TRUE(choices[1]->isSelected());
}
