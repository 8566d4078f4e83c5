/*
 * Drives ScrollSurveyTableViewController in scroll mode through a fixture that presents it in a
 * host window, with a scripted fake server and fake haptics and accessibility hooks. Helpers find
 * the presented screen again on each call and act on its rows the way a respondent would, by
 * tapping choice buttons, stars and the confirm bar. Answers flow into the temp answer store and,
 * on confirm, into a surveySectionCompletion request whose scripted reply brings the next section
 * into the same list or ends the pack. Replies are scripted before the action that triggers each
 * request, in the order those requests will be made. The tests cover section layout, when the
 * confirm bar appears, validation marks and scrolling, failed and repeated submission,
 * single-question mode, closing, and keyboard handling.
 */
#include "../runner/RunnerTestSupport.h"
#include "TestSupport.h"
#include "../ui/UiTestSupport.h"

#include "platform/VLDPlatform.h"
#include "runner/BottomConfirmView.h"
#include "runner/ScrollSurveyTableViewController.h"
#include "runner/SurveyNavigationView.h"
#include "runner/VLDSurveyNavigationController.h"
#include "sdk/VLDSDK.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "survey/VLDSurveyAnswerStore.h"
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

namespace {

// The bottom content inset the list should have while the confirm bar is shown; tests compare
// bottomContentInset() against it, and the keyboard adds kKeyboardInset on top of it.
constexpr int kBarInset = BottomConfirmView::kHeight + ScrollSurveyTableViewController::kConfirmBarGap;

/** A section long enough to scroll, whose required questions sit in its middle and near its end. */
Json longSection()
{
    // Assets take rows too, so dataSource indices run from 0 (aIntro) to 6 (qOverall); the tests
    // use 3 and 5 for the two required questions and 6 for the last one.
    return sectionReply("sL", "Your last visit", {
        asset("aIntro", "We would like to hear about your last visit to the shop, from the door to the checkout."),
        starQuestion("qEntrance", "Rate the entrance.", false),
        choiceQuestion("qFound", "Did you find what you came for?", false),
        choiceQuestion("qStaff", "Were the staff helpful?", true),
        asset("aMiddle", "A few more about paying."),
        choiceQuestion("qQueue", "Was the queue short?", true),
        starQuestion("qOverall", "Rate the visit overall.", false),
    });
}

} // namespace

// Fixture for screens presented in a real window; each test gets a fresh window, fresh fakes and a
// zeroed finish counter.
class ScrollSurvey : public SdkTest
{
protected:
    // The SDK base runs first; the platform hooks are then pointed at this fixture's fakes, and
    // the pack is listed as a local survey so the facade has something to mark completed.
    void SetUp() override
    {
        SdkTest::SetUp();
        storeIdentity();
        VLDPlatform::setHaptics(&haptics);
        VLDPlatform::setAccessibility(&accessibility);
        VLDSDKUserDefaults::setLocalSurveys(Json::array({kPack}));
        window = std::make_unique<HostWindow>(QSize(390, 844), false);
        window->show();
        // Tests present into the window, so it must be visible before any of them starts.
        waitUntil([&] { return window->isVisible(); });
    }

    // Steps run in reverse of SetUp: the window and whatever was presented in it go first, and
    // pending events are drained so nothing queued still reaches the hooks once they are unset.
    void TearDown() override
    {
        window.reset();
        drainEvents();
        VLDPlatform::setAccessibility(nullptr);
        VLDPlatform::setHaptics(nullptr);
        SdkTest::TearDown();
    }

    /** A host opening the pack in scroll mode; the finished pack goes to the facade as the runner's does. */
    void open(const Json &firstSection)
    {
        // Scripted before the controller exists, so the section fetch it makes for packId finds
        // its reply waiting.
        server.script(QStringLiteral("getFullSurveySections"), FakeReply::result(firstSection));
        // The fixture keeps no pointer to the controller; screen() finds it again through the
        // window.
        auto *survey = new ScrollSurveyTableViewController;
        survey->packId = QStringLiteral("packFull");
        survey->packType = QStringLiteral("survey");
        // Counts the finish, then hands the pack to the facade; the first test relies on that call
        // to empty the local survey list.
        survey->delegate.didFinishSurveyPack = [this](const QString &packId, const Json &reply) {
            ++finished;
            VLDSDK::shared().didFinishSurveyPack(packId, reply);
        };
        ASSERT_TRUE((new VLDSurveyNavigationController(survey))->present(window.get(), false));
        // A header cell appears only once the first section reply has been built into the list;
        // draining afterwards lets layout settle before the test reads positions.
        ASSERT_TRUE(waitUntil([&] { return screen()->headerCell() != nullptr; }));
        drainEvents();
    }

    // Looked up on every call, so helpers always reach the currently presented controller.
    ScrollSurveyTableViewController *screen() const { return window->findChild<ScrollSurveyTableViewController *>(); }
    BottomConfirmView *bar() const { return screen()->bottomConfirmView(); }
    // Maps a dataSource index, assets included, to the cell showing that item.
    SurveyBaseTableViewCell *row(int index) const { return screen()->cellForItem(screen()->dataSource.at(index)); }
    QString headerTitle() const { return screen()->headerCell()->sectionTitleLabel->text(); }

    // Clicks the first choice button in the row whose text matches exactly; an unknown choice
    // fails the test rather than passing silently.
    void choose(int index, const QString &choice)
    {
        for (auto *button : row(index)->findChildren<VLDMultipleChoiceButton *>()) {
            if (button->choiceText() == choice) {
                button->click();
                drainEvents();
                return;
            }
        }
        FAIL() << "no choice " << choice.toStdString();
    }

    // The star index is zero-based: rate(2, 3) stores 4 in the first test, and rate(6, 4) sends 5
    // in the second.
    void rate(int index, int star)
    {
        auto *stars = row(index)->findChild<VLDStarView *>();
        ASSERT_TRUE(stars);
        stars->stars.at(star)->click();
        drainEvents();
    }

    // Fails the test when there is no bar or its button is disabled, rather than clicking nothing.
    void confirm()
    {
        ASSERT_TRUE(bar() && bar()->nextButton()->isEnabled()) << "no confirm bar to tap";
        bar()->nextButton()->click();
        drainEvents();
    }

    // Waits for the bar both to exist and to finish sliding in, since a bar can exist while it is
    // still moving.
    bool barInPlace() const
    {
        return waitUntil([&] { return bar() && bar()->isInPlace(); });
    }

    bool markShown(int index) const { return row(index)->validAnswerMark->isVisible(); }

    // Uses a longer timeout than the default wait, and succeeds once no navigation controller
    // remains under the window.
    bool screenGone() const
    {
        return waitUntil([&] { return !window->findChild<VLDSurveyNavigationController *>(); }, 8000);
    }

    // Waits for at least one request to the function and returns the JSON body of the latest one,
    // or a null Json if none came, so the caller's comparison fails instead of indexing an empty
    // list.
    Json lastBody(const QString &function)
    {
        EXPECT_TRUE(waitUntil([&] { return server.count(function) > 0; }));
        return server.count(function) ? server.requestsFor(function).last().json() : Json();
    }

    /** What the respondent sees once the list and the bar have come to rest: <build>/screens/scroll/<name>.png. */
    void saveScreen(const QString &name)
    {
        // Waits out the bar's slide and the list's scroll together so the image shows both at
        // rest; VLD_SCREENS_DIR is created if it is missing.
        QTest::qWait(BottomConfirmView::kSlideMsecs + ScrollSurveyTableViewController::kScrollMsecs);
        drainEvents();
        QDir().mkpath(QStringLiteral(VLD_SCREENS_DIR));
        window->grab().save(QStringLiteral(VLD_SCREENS_DIR "/%1.png").arg(name));
    }

    std::unique_ptr<HostWindow> window;
    TestHaptics haptics;
    TestAccessibility accessibility;
    // The number of times the controller reported the whole pack finished.
    int finished = 0;
};

TEST_F(ScrollSurvey, AnswersTheWholeSectionInOneListAndGoesOnInTheSameList)
{
    open(kAboutYou);
    EXPECT_EQ(server.requestsFor(QStringLiteral("getFullSurveySections")).first().json()["packId"], "packFull");
    EXPECT_EQ(headerTitle(), "About you");
    // Three items: a first row, the choice question qOften at 1 and the star question qStars at 2.
    ASSERT_EQ(screen()->dataSource.size(), 3);
    EXPECT_TRUE(row(1)->isScrollSurvey);
    EXPECT_LT(screen()->headerCell()->y(), row(0)->y()) << "the header comes first";
    EXPECT_LT(row(0)->y(), row(1)->y());
    EXPECT_LT(row(1)->y(), row(2)->y());
    // No answer has been given yet, so there is no bar and no inset for it.
    EXPECT_FALSE(bar());
    EXPECT_EQ(screen()->bottomContentInset(), 0);
    saveScreen(QStringLiteral("section_list"));

    // The last question first: the bar needs no more, even with the required question still open.
    clock.advance(42);
    // Answering the last question alone brings the bar in, even though the required question at 1
    // is still open.
    rate(2, 3);
    EXPECT_TRUE(markShown(2));
    ASSERT_TRUE(barInPlace());
    EXPECT_EQ(screen()->bottomContentInset(), kBarInset);
    EXPECT_EQ(bar()->nextButton()->title(), "Confirm");
    EXPECT_LE(bar()->nextButton()->width(), BottomConfirmView::kButtonMaxWidth);
    EXPECT_FALSE(markShown(1));
    choose(1, QStringLiteral("Weekly"));
    EXPECT_TRUE(markShown(1));
    // Temp answers are keyed by section id, then by question id; star index 3 is stored as 4.
    EXPECT_EQ(VLDSurveyAnswerStore::tempAnswersForSurveyPack(QStringLiteral("packFull")),
              Json::parse(R"({"sA": {"qOften": ["Weekly"], "qStars": [4]}})")) << "kept against an interruption";

    // Showing the keyboard adds its inset on top of the bar's; hiding it removes only the
    // keyboard's part.
    screen()->keyboardWillShow();
    EXPECT_EQ(screen()->bottomContentInset(), kBarInset + ScrollSurveyTableViewController::kKeyboardInset);
    screen()->keyboardWillHide();
    EXPECT_EQ(screen()->bottomContentInset(), kBarInset);
    saveScreen(QStringLiteral("confirm_bar"));

    // Scrolling to the bottom first means the later check that the next section starts at 0 proves
    // the list was reset.
    screen()->tableView()->verticalScrollBar()->setValue(screen()->tableView()->verticalScrollBar()->maximum());
    // Two replies for two confirms: the first brings section sB ("Your mood"), the second ends the
    // pack.
    server.script(QStringLiteral("surveySectionCompletion"), FakeReply::result(kMood));
    server.script(QStringLiteral("surveySectionCompletion"), FakeReply::result(kDone));
    confirm();
    EXPECT_EQ(haptics.played.back(), TestHaptics::Played::Soft) << "a light tap";
    const Json first = lastBody(QStringLiteral("surveySectionCompletion"));
    EXPECT_EQ(first["sectionId"], "sA");
    EXPECT_EQ(first["packType"], "survey");
    EXPECT_EQ(first["answers"], Json::parse(R"({"qOften": ["Weekly"], "qStars": [4]})"));
    EXPECT_EQ(first["nextSectionId"], "sB");
    EXPECT_FALSE(first.contains("sectionAnswerDuration")) << "the opener set no start time";

    // The next section replaces the rows in the same list; the header title is what shows the
    // change.
    ASSERT_TRUE(waitUntil([&] { return headerTitle() == u"Your mood"; }));
    EXPECT_EQ(screen()->dataSource.size(), 1);
    EXPECT_EQ(screen()->tableView()->verticalScrollBar()->value(), 0) << "the new section shows from the top";
    EXPECT_FALSE(bar()) << "the new section has not allowed the bar yet";
    EXPECT_EQ(screen()->bottomContentInset(), 0);
    // bar() is null at once, but the old bar widget lingers while it slides out before it is
    // removed.
    EXPECT_TRUE(waitUntil([&] { return !window->findChild<BottomConfirmView *>(); })) << "the old bar slid away";
    // Sending the section clears its temp answers and moves the current temp section on to sB.
    EXPECT_TRUE(VLDSurveyAnswerStore::tempAnswersForSurveyPack(QStringLiteral("packFull")).is_null());
    EXPECT_EQ(VLDSurveyAnswerStore::currentTempSectionIdForPackId(QStringLiteral("packFull")), "sB");

    choose(0, QStringLiteral("Yes"));
    ASSERT_TRUE(barInPlace());
    confirm();
    // The second completion for sB gets the finishing reply, so the screen closes, the delegate
    // fires once and the facade drops the pack.
    ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("surveySectionCompletion")) == 2; }));
    EXPECT_EQ(lastBody(QStringLiteral("surveySectionCompletion"))["sectionId"], "sB");
    ASSERT_TRUE(screenGone());
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(VLDSDKUserDefaults::localSurveys(), Json::array()) << "the facade marked the pack completed";
}

TEST_F(ScrollSurvey, ConfirmingWithMissingAnswersScrollsToTheFirstAndMarksIt)
{
    open(longSection());
    // Only the last question is answered; the two required ones at 3 and 5 stay open.
    rate(6, 4);
    ASSERT_TRUE(barInPlace());
    EXPECT_EQ(screen()->tableView()->verticalScrollBar()->value(), 0);
    // Confirming with required answers missing sends nothing, lists both questions as invalid and
    // stops the button loading.
    confirm();

    EXPECT_EQ(server.count(QStringLiteral("surveySectionCompletion")), 0) << "nothing is sent";
    ASSERT_TRUE(screen()->invalidDataObjects);
    EXPECT_EQ(screen()->invalidDataObjects->size(), 2);
    EXPECT_FALSE(bar()->nextButton()->isLoading());
    QScrollArea *list = screen()->tableView();
    const auto middleOfFirstInvalid = [&] {
        SurveyBaseTableViewCell *staff = row(3);
        return staff->mapTo(list->viewport(), QPoint(0, staff->height() / 2)).y();
    };
    // The list must have scrolled and brought the middle of row 3 to within 2 pixels of the
    // viewport's vertical centre.
    ASSERT_TRUE(waitUntil([&] { return list->verticalScrollBar()->value() > 0
                                      && qAbs(middleOfFirstInvalid() - list->viewport()->height() / 2) <= 2; }))
        << "the first question needing an answer stands in the middle";

    // Row 3's guide colour while it is marked is the reference red for every later comparison.
    const QColor red = textColour(row(3)->guideLabel);
    EXPECT_EQ(textColour(row(5)->guideLabel), red);
    EXPECT_EQ(textColour(row(3)->numberLabel), red);
    EXPECT_NE(textColour(row(2)->guideLabel), red) << "an optional question stays blue";
    saveScreen(QStringLiteral("invalid_question"));

    // An answer clears its own mark and drops its entry from invalidDataObjects at once; the other
    // mark stays.
    choose(3, QStringLiteral("Yes"));
    EXPECT_NE(textColour(row(3)->guideLabel), red) << "an answer clears the mark without another confirmation";
    EXPECT_TRUE(markShown(3));
    EXPECT_EQ(screen()->invalidDataObjects->size(), 1);
    EXPECT_EQ(textColour(row(5)->guideLabel), red);

    choose(5, QStringLiteral("No"));
    server.script(QStringLiteral("surveySectionCompletion"), FakeReply::result(kDone));
    confirm();
    // Only answered questions are sent; qOverall carries 5 from star index 4.
    EXPECT_EQ(lastBody(QStringLiteral("surveySectionCompletion"))["answers"],
              Json::parse(R"({"qStaff": ["Yes"], "qQueue": ["No"], "qOverall": [5]})"));
    EXPECT_TRUE(screenGone());
}

// One scenario for when the bar shows, run on a controller built without being presented.
struct BarCase
{
    const char *name;
    Json reply;
    std::vector<std::pair<int, Json>> answers; ///< item index and answer, given in this order
    // When set, singleQuestion is filled before the reply is built.
    bool single;
    // Whether the bar, and with it the bar's inset, is expected after the answers.
    bool shown;
};

TEST_F(ScrollSurvey, TheConfirmBarComesOnceTheLastQuestionIsAnsweredAndStays)
{
    // The asset after q2 makes no difference: q2 at index 1 still counts as the last question.
    const Json twoQuestions = sectionReply("sM", "Your mood", {choiceQuestion("q1", "Are you happy?", true),
                                                               starQuestion("q2", "Rate us.", false), asset("a1", "Thanks!")});
    // The grid question and a layout listing it under "grids" are set on the reply by hand, so the
    // section holds nothing but that grid.
    const Json gridOnly = [] {
        const Json rule = {{"scale", 3}, {"labels", {"Poor", "Fair", "Good"}}};
        Json reply = sectionReply("sG", "Prices", {});
        reply["questions"] = {question("rPrice", {{"questionType", "grid"}, {"text", "Prices"}, {"required", true}, {"gridRule", rule}})};
        reply["section"]["sectionLayout"] = {{{"grids", {"rPrice"}}}};
        return reply;
    }();
    const Json lone = choiceQuestion("qOne", "Would you recommend us?", true);
    // Taken together: answering the last question, or every required one, brings the bar; an
    // emptied answer does not; once shown the bar stays; sections of assets or grids only show it
    // at once; a lone question shows it after its answer.
    const BarCase cases[] = {
        {"nothing answered", twoQuestions, {}, false, false},
        {"the required first question answered, the optional last one left blank", twoQuestions, {{0, {"Yes"}}}, false, true},
        {"the optional last question emptied, the required first one blank", twoQuestions, {{1, Json::array()}}, false, false},
        {"the last question answered, the first not", twoQuestions, {{1, {3}}}, false, true},
        {"once shown it stays when the answer goes", twoQuestions, {{1, {3}}, {1, Json::array()}}, false, true},
        {"assets only", sectionReply("sI", "Before you start", {asset("a1", "Read this."), asset("a2", "And this.")}), {}, false, true},
        {"grids only", gridOnly, {}, false, true},
        {"single question unanswered", Json{{"section", nullptr}}, {}, true, false},
        {"single question answered", Json{{"section", nullptr}}, {{0, {"No"}}}, true, true},
    };
    // Inside this loop, row is the case and hides the fixture's row() helper.
    for (const BarCase &row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh controller on the stack for each case, so no bar or answer carries over between
        // cases.
        ScrollSurveyTableViewController survey;
        survey.packId = QStringLiteral("packFull");
        if (row.single)
            survey.singleQuestion = lone;
        survey.buildDataSource(row.reply);
        drainEvents();
        // Answers go straight to didAnswer in the listed order, bypassing the widgets.
        for (const auto &[index, answer] : row.answers)
            survey.didAnswer(answer, survey.dataSource.at(index));
        EXPECT_EQ(survey.bottomConfirmView() != nullptr, row.shown);
        EXPECT_EQ(survey.bottomContentInset(), row.shown ? kBarInset : 0);
    }
}

TEST_F(ScrollSurvey, AFailedSubmissionKeepsTheAnswersAndCanBeConfirmedAgain)
{
    open(kMood);
    // The first confirm gets a parse error and the second the finishing reply.
    server.script(QStringLiteral("surveySectionCompletion"), FakeReply::parseError(141, QStringLiteral("try later")));
    server.script(QStringLiteral("surveySectionCompletion"), FakeReply::result(kDone));
    choose(0, QStringLiteral("Yes"));
    ASSERT_TRUE(barInPlace());
    confirm();
    // While the section is being sent, the button shows loading and the close button is disabled.
    EXPECT_TRUE(bar()->nextButton()->isLoading());
    EXPECT_FALSE(screen()->closeButton()->isEnabled()) << "no closing while the section is sent";

    // Once the failure comes back, the screen returns to its state before the send, with the
    // answer still in the row and in the temp store.
    ASSERT_TRUE(waitUntil([&] { return !bar()->nextButton()->isLoading(); }));
    EXPECT_TRUE(screen()->closeButton()->isEnabled());
    EXPECT_TRUE(barInPlace()) << "the bar stays (a loaded machine may still be drawing its last slide)";
    EXPECT_EQ(bar()->nextButton()->text(), "Confirm");
    EXPECT_EQ(screen()->dataSource[0]->answer, Json::array({"Yes"}));
    EXPECT_EQ(VLDSurveyAnswerStore::tempAnswersForSurveyPack(QStringLiteral("packFull")),
              Json::parse(R"({"sB": {"qHappy": ["Yes"]}})"));
    EXPECT_EQ(finished, 0);

    // The retry takes the second scripted reply, so two requests are counted and the pack finishes
    // once.
    confirm();
    EXPECT_TRUE(screenGone());
    EXPECT_EQ(server.count(QStringLiteral("surveySectionCompletion")), 2);
    EXPECT_EQ(finished, 1);
}

TEST_F(ScrollSurvey, ASingleQuestionGoesToTheOpenerAndNothingIsSent)
{
    QString questionId;
    Json answer;
    int dismissedEmpty = 0;
    auto *survey = new ScrollSurveyTableViewController;
    // No packId is set; the lone question is handed to the screen directly along with its own
    // navigation view.
    survey->singleQuestion = choiceQuestion("qOne", "Would you recommend us?", true);
    survey->surveyNavigationView = new SurveyNavigationView(survey);
    survey->delegate.didFinishSingleQuestionForQuestionId = [&](const QString &id, const Json &answers, const Json &) {
        questionId = id;
        answer = answers;
    };
    survey->delegate.didDismissWithNoAnswers = [&] { ++dismissedEmpty; };
    // Every function sent to the server while the lambda runs is recorded; an ASSERT inside it
    // leaves only the lambda.
    const QStringList sent = functionsSentBy([&] {
        ASSERT_TRUE((new VLDSurveyNavigationController(survey))->present(window.get(), false));
        ASSERT_TRUE(waitUntil([&] { return row(0) != nullptr; }));
        EXPECT_FALSE(screen()->headerCell()) << "a lone question has no section header";
        EXPECT_FALSE(bar()) << "nothing to confirm before an answer";
        choose(0, QStringLiteral("No"));
        ASSERT_TRUE(barInPlace());
        confirm();
    });
    EXPECT_TRUE(sent.isEmpty()) << "no section is fetched or sent";
    EXPECT_EQ(questionId, "qOne");
    EXPECT_EQ(answer, Json::array({"No"}));
    // A lone question keeps nothing in the pack's temp answers.
    EXPECT_TRUE(VLDSurveyAnswerStore::tempAnswersForSurveyPack(QStringLiteral("packFull")).is_null());
    ASSERT_TRUE(screenGone()) << "an answered question closes its screen";
    EXPECT_EQ(dismissedEmpty, 0) << "an answer was given";
}

TEST_F(ScrollSurvey, ASingleQuestionClosedUnansweredSaysSo)
{
    int dismissedEmpty = 0;
    int answered = 0;
    auto *survey = new ScrollSurveyTableViewController;
    survey->singleQuestion = choiceQuestion("qOne", "Would you recommend us?", true);
    survey->delegate.didFinishSingleQuestionForQuestionId = [&](const QString &, const Json &, const Json &) { ++answered; };
    survey->delegate.didDismissWithNoAnswers = [&] { ++dismissedEmpty; };
    ASSERT_TRUE((new VLDSurveyNavigationController(survey))->present(window.get(), false));
    ASSERT_TRUE(waitUntil([&] { return row(0) != nullptr; }));
    // Closing a lone question with no answer reports an empty dismissal exactly once and never
    // reports an answer.
    screen()->closeButton()->click();
    ASSERT_TRUE(screenGone());
    EXPECT_EQ(dismissedEmpty, 1);
    EXPECT_EQ(answered, 0);
}

TEST_F(ScrollSurvey, AnOptionalLastQuestionLeftBlankStillLetsTheSectionBeSent)
{
    open(sectionReply("sM", "Your mood", {choiceQuestion("qHappy", "Are you happy?", true), starQuestion("qStars", "Rate us.", false)}));
    EXPECT_FALSE(bar()) << "the required question is still open";
    choose(0, QStringLiteral("Yes"));
    ASSERT_TRUE(barInPlace());
    server.script(QStringLiteral("surveySectionCompletion"), FakeReply::result(kDone));
    confirm();
    // The blank optional question is left out of the answers rather than sent empty.
    EXPECT_EQ(lastBody(QStringLiteral("surveySectionCompletion"))["answers"], Json::parse(R"({"qHappy": ["Yes"]})"));
    EXPECT_TRUE(screenGone());
}

TEST_F(ScrollSurvey, TheCloseButtonLeavesWithoutSendingAndKeepsTheAnswers)
{
    open(kAboutYou);
    choose(1, QStringLiteral("Rarely"));
    // Closing sends nothing but keeps the temp answers, and the pack stays listed as unfinished.
    screen()->closeButton()->click();
    ASSERT_TRUE(screenGone());
    EXPECT_EQ(server.count(QStringLiteral("surveySectionCompletion")), 0);
    EXPECT_EQ(VLDSurveyAnswerStore::tempAnswersForSurveyPack(QStringLiteral("packFull")),
              Json::parse(R"({"sA": {"qOften": ["Rarely"]}})"));
    EXPECT_EQ(VLDSDKUserDefaults::localSurveys().size(), 1u) << "the pack is not finished";
    EXPECT_EQ(finished, 0);
}

TEST_F(ScrollSurvey, TheLineBeingTypedStaysAboveTheBarAndDraggingTheListLetsGoOfTheKeyboard)
{
    open(sectionReply("sT", "Tell us more", {asset("aIntro", "A few words from you help us most."),
                                            question("qImprove", {{"questionType", "openEnd"}, {"text", "What should we improve first?"},
                                                                  {"required", false}}),
                                            starQuestion("qOverall", "Rate us overall.", false)}));
    // Answering the last question first brings the bar, so the typed lines have to stay clear of
    // it.
    rate(2, 4);
    ASSERT_TRUE(barInPlace());
    auto *input = row(1)->findChild<QTextEdit *>();
    ASSERT_TRUE(input);
    input->setFocus();
    // Thirty lines make the text grow taller than the viewport, so the list has to follow the
    // caret.
    for (int line = 0; line < 30; ++line) {
        QTest::keyClicks(input, QStringLiteral("Line %1").arg(line));
        QTest::keyClick(input, Qt::Key_Return);
    }
    QScrollArea *list = screen()->tableView();
    // The viewport minus a strip at its bottom as tall as the bar, which is where the caret must
    // stay visible.
    const QRect uncovered = list->viewport()->rect().adjusted(0, 0, 0, -BottomConfirmView::kHeight);
    EXPECT_TRUE(waitUntil([&] {
        const QPoint caret = input->viewport()->mapTo(list->viewport(), input->cursorRect().center());
        return list->verticalScrollBar()->value() > 0 && uncovered.contains(caret);
    }));

    // One scroll step stands in for a drag of the list; it must take focus away from the text
    // input.
    list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    drainEvents();
    EXPECT_FALSE(input->hasFocus());
}

TEST_F(ScrollSurvey, AnOptionalAnswerTheChecksRefuseIsShownToBeCorrectedOrClearedNotDropped)
{
    // An optional multiple choice that must have at least two picks if it is answered at all.
    const Json atLeastTwo = {{"choices", {"Price", "Speed", "Help"}},
        {"multipleChoiceRule", {{"allowMultipleSelection", true}, {"selectionRule", {{"at least", 2}}}}}};
    const struct {
        const char *name;
        QStringList thenTapped;
        Json sent;
    } cases[] = {
        {"corrected", {QStringLiteral("Help")}, Json::parse(R"({"qWhy": ["Price", "Help"], "qHappy": ["Yes"]})")},
        {"cleared", {QStringLiteral("Price")}, Json::parse(R"({"qHappy": ["Yes"]})")},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // Both cases run in one test, so old replies are cleared first and requests after each
        // case, keeping the zero count at the refused confirm true for the second case.
        server.clearScript(QStringLiteral("surveySectionCompletion"));
        open(sectionReply("sW", "Why us", {choiceQuestion("qWhy", "What made you choose us? Pick two.", false, atLeastTwo),
                                           choiceQuestion("qHappy", "Are you happy?", true)}));
        // A single pick of the two the rule asks for, which the checks refuse.
        choose(0, QStringLiteral("Price"));
        choose(1, QStringLiteral("Yes"));
        ASSERT_TRUE(barInPlace());
        confirm();
        EXPECT_EQ(server.count(QStringLiteral("surveySectionCompletion")), 0) << "one pick of two is not sent as nothing";
        ASSERT_TRUE(screen()->invalidDataObjects);
        ASSERT_EQ(screen()->invalidDataObjects->size(), 1);
        EXPECT_EQ(screen()->invalidDataObjects->front()->objectId, QStringLiteral("qWhy"));
        // this->row reaches the fixture helper, because the loop variable row hides it.
        const QColor red = textColour(this->row(0)->guideLabel);
        EXPECT_NE(textColour(this->row(1)->guideLabel), red) << "only the refused row is marked";
        if (row.sent.contains("qWhy"))
            saveScreen(QStringLiteral("optional_refused"));

        // "Help" adds the second pick; tapping "Price" again deselects the only pick, which leaves
        // the question unanswered and drops it from the answers.
        for (const QString &choice : row.thenTapped)
            choose(0, choice);
        // Either way the refused entry leaves invalidDataObjects without another confirm.
        EXPECT_TRUE(screen()->invalidDataObjects->isEmpty()) << "corrected or cleared, the mark goes without a confirmation";
        server.script(QStringLiteral("surveySectionCompletion"), FakeReply::result(kDone));
        confirm();
        EXPECT_EQ(lastBody(QStringLiteral("surveySectionCompletion"))["answers"], row.sent);
        ASSERT_TRUE(screenGone());
        server.clearRequests();
    }
}
