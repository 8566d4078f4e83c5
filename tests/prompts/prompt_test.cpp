/*
 * Drives the survey prompt sheet end to end against the scripted fake server. Each test scripts
 * replies, then either opens a pack or a store review prompt through the SDK or builds a
 * VLDSurveyPromptViewController directly. It then clicks, types and taps the visible widgets and
 * checks what the sheet shows and what it reports. The Prompts fixture installs test haptics and a
 * counting store review on VLDPlatform and hosts a 390 by 844 window. The fixture finds the sheet
 * only while it is visible, so its helpers give false or null once the sheet has closed. Answers
 * are checked either as request bodies keyed by section id and then question id, or through the
 * delegate callbacks.
 */
#include "TestSupport.h"
#include "../ui/UiTestSupport.h"

#include "network/VLDNetworkManager.h"
#include "platform/VLDPlatform.h"
#include "platform/VLDStoreReview.h"
#include "sdk/VLDSDK.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "tasks/VLDStoreReviewManager.h"
#include "tasks/VLDSurveyPromptViewController.h"
#include "widgets/LikertTableViewCell.h"
#include "widgets/StarTableViewCell.h"
#include "widgets/VLDAnimatedSelectionBox.h"
#include "widgets/VLDMultipleChoiceButton.h"
#include "widgets/VLDRoundedImageView.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTest>

using namespace vld::test;

namespace {

/** Review requests reach the platform here. */
class TestStoreReview final : public VLDStoreReview
{
public:
    // Counts calls so tests can check that the platform was asked exactly once, or not at all when
    // a rating falls short or the sheet was dismissed.
    void requestReview() override { ++requests; }
    int requests = 0;
};

// Builds a section whose layout lists one {"question": id} entry per id, in order. A null next
// leaves out nextSectionId, while an empty string still sets it to "".
Json section(const char *id, const Json &layout, const char *next = nullptr)
{
    Json object = {{"objectId", id}, {"title", id}, {"desc", ""}, {"sectionLayout", Json::array()}};
    for (const Json &questionId : layout)
        object["sectionLayout"].push_back({{"question", questionId}});
    if (next)
        object["nextSectionId"] = next;
    return object;
}

// Starts from the given fields and stamps objectId and className on top, so a content object
// cannot override them.
Json question(const char *id, const Json &content)
{
    Json object = content;
    object["objectId"] = id;
    object["className"] = "SurveyQuestions";
    return object;
}

// What "getInAppSurveySections" answers for the seeded packs "Quick question" and "Catalogue feedback".
const Json kHello = question("qHello", {{"questionType", "intro"}, {"text", "Do you have a minute for two questions?"}});
// Answering Yes leads on to sB, while Partly and No both lead to sC.
const Json kFound = question("qFound", {{"questionType", "multipleChoice"}, {"text", "Did you find what you were looking for?"},
    {"required", true}, {"choices", {"Yes", "Partly", "No"}}, {"sectionSequence", {{"Yes", "sB"}, {"Partly", "sC"}, {"No", "sC"}}}});
const Json kFace = question("qFace", {{"questionType", "smiley"}, {"text", "How was your visit today?"}, {"rangeRule", {{"scale", 5}}}});
const Json kWhy = question("qWhy", {{"questionType", "openEnd"}, {"text", "What was missing?"}});
const Json kRate = question("qRate", {{"questionType", "star"}, {"text", "Rate the app."}, {"rangeRule", {{"scale", 5}}}});
const Json kBye = question("qBye", {{"questionType", "outro"}, {"text", "Thank you!"}});

// sA names sB as its successor, but the choice made in qFound overrides that. sB and sC both end
// with the same rating and thank-you questions.
const Json kQuickQuestion = {{"sections", {
    {{"section", section("sA", {"qHello", "qFound"}, "sB")}, {"questions", {kHello, kFound}}},
    {{"section", section("sB", {"qFace", "qRate", "qBye"})}, {"questions", {kFace, kRate, kBye}}},
    {{"section", section("sC", {"qWhy", "qRate", "qBye"})}, {"questions", {kWhy, kRate, kBye}}},
}}};
const Json kQuickPack = {{"objectId", "packQuick"}, {"packType", "inapp"}, {"title", "Quick question"}, {"isRequired", false}};

// qLikely sends scores 1, 2 and 3 to sLow, and sMain names no successor.
const Json kCatalogue = {{"sections", {
    {{"section", section("sMain", {"qClear", "qLikely"})}, {"questions", {
        question("qClear", {{"questionType", "likert"}, {"text", "The catalogue is clearly laid out."},
            {"rangeRule", {{"scale", 5}, {"labels", {"Strongly disagree", "Disagree", "Neutral", "Agree", "Strongly agree"}}}}}),
        question("qLikely", {{"questionType", "range"}, {"text", "How likely are you to buy from this catalogue?"},
            {"rangeRule", {{"scale", 10}, {"labels", {"Not likely", "Very likely"}}}},
            {"sectionBranchLogic", {{{"items", {"1", "2", "3"}}, {"sectionId", "sLow"}}}}})}}},
    {{"section", section("sLow", {"qMissing"})}, {"questions", {
        question("qMissing", {{"questionType", "openEnd"}, {"text", "What would make you buy?"}})}}},
}}};
// Unlike the quick pack, this one is required, so a tap beside the sheet must not close it.
const Json kCataloguePack = {{"objectId", "packCatalogue"}, {"packType", "inapp"}, {"title", "Catalogue feedback"},
                             {"target", "CatalogueScreen"}, {"isRequired", true}};

// The seeded review pack, as "getInAppSurveySections" answers for it.
const Json kReviewSections = {{"sections", {
    {{"section", section("sR", {"qStars", "qBetter"})}, {"questions", {
        question("qStars", {{"questionType", "reviewStar"}, {"text", "How do you like the app?"}, {"rangeRule", {{"scale", 5}}},
            {"storeReviewRule", {{"showStoreReview", true}, {"minValue", 5}}}}),
        question("qBetter", {{"questionType", "openEnd"}, {"text", "How could we make it better?"}})}}},
}}};

} // namespace

class Prompts : public SdkTest
{
protected:
    void SetUp() override
    {
        SdkTest::SetUp();
        storeIdentity();
        VLDPlatform::setHaptics(&haptics);
        VLDPlatform::setStoreReview(&review);
        // Every test starts with a light window; a test that wants dark calls showWindow(true)
        // again, and the reassignment destroys the light window first.
        showWindow(false);
    }

    void TearDown() override
    {
        // The window and its pending events are disposed of while the test doubles are still
        // installed on VLDPlatform, and only then are the hooks cleared.
        window.reset();
        drainEvents();
        VLDPlatform::setHaptics(nullptr);
        VLDPlatform::setStoreReview(nullptr);
        SdkTest::TearDown();
    }

    void showWindow(bool dark)
    {
        // Replacing the unique_ptr destroys any previous window together with any sheet it hosted.
        window = std::make_unique<HostWindow>(QSize(390, 844), dark);
        window->show();
        window->activateWindow();
        waitUntil([&] { return window->isVisible(); });
    }

    VLDSurveyPromptViewController *sheet() const
    {
        auto *found = window->findChild<VLDSurveyPromptViewController *>();
        // A controller that exists but is hidden counts as gone, which is what sheetGone waits
        // for.
        return found && found->isVisible() ? found : nullptr;
    }

    /** Waits for a sheet that has finished sliding in. */
    bool sheetUp() const
    {
        // Waits up to 3000 ms for the viewDidAppeared flag, so clicks do not land while the sheet
        // is still sliding in.
        return waitUntil([this] { return sheet() && sheet()->viewDidAppeared; }, 3000);
    }

    bool sheetGone() const
    {
        return waitUntil([this] { return !sheet(); }, 3000);
    }

    bool showsQuestion(const QString &text) const
    {
        if (!sheet())
            return false;
        // Needs an exact match against a visible label; labels of questions already left behind
        // are hidden, so they do not count.
        for (QLabel *label : sheet()->findChildren<QLabel *>()) {
            if (label->isVisible() && label->text() == text)
                return true;
        }
        return false;
    }

    /** A visible button of the sheet by its title or its choice text. */
    QAbstractButton *button(const QString &text) const
    {
        for (QAbstractButton *candidate : sheet()->findChildren<QAbstractButton *>()) {
            if (!candidate->isVisible())
                continue;
            // Choice buttons are matched by their choice text rather than by text(), since the two
            // may differ; all other buttons are matched by their title.
            auto *choice = qobject_cast<VLDMultipleChoiceButton *>(candidate);
            if ((choice ? choice->choiceText() : candidate->text()) == text)
                return candidate;
        }
        return nullptr;
    }

    void click(const QString &text)
    {
        QAbstractButton *target = button(text);
        // An ASSERT in a void helper only leaves the helper; the test goes on, with the failure
        // recorded.
        ASSERT_TRUE(target) << text.toStdString();
        QTest::mouseClick(target, Qt::LeftButton);
        drainEvents();
    }

    void clickStar(int index)
    {
        auto *stars = sheet()->findChild<VLDStarView *>();
        ASSERT_TRUE(stars);
        // The index is zero-based into the row of stars, so index 2 is the third star, which the
        // one-based scales report as 3.
        QTest::mouseClick(stars->stars.at(index), Qt::LeftButton);
        drainEvents();
    }

    void type(const QString &text)
    {
        auto *view = sheet()->findChild<QPlainTextEdit *>();
        ASSERT_TRUE(view);
        view->setFocus();
        QTest::keyClicks(view, text);
        // Typing alone does not submit the text; pressing Done is what moves the sheet on or
        // closes it.
        click(QStringLiteral("Done"));
    }

    void tapBeside()
    {
        // Clicks near the sheet's top-left corner, a spot the tests treat as outside the question
        // card.
        QTest::mouseClick(sheet(), Qt::LeftButton, {}, QPoint(20, 20));
        drainEvents();
    }

    bool nextShown() const
    {
        // Next is looked up only among visible buttons, so a hidden Next counts as not shown.
        QAbstractButton *next = button(QStringLiteral("Next"));
        return next != nullptr;
    }

    /** What the respondent sees, for a person to look at: <build>/screens/prompts/<name>.png. */
    void saveScreen(const QString &name)
    {
        ASSERT_TRUE(sheetUp());
        // Selection marks animate their change.
        QTest::qWait(VLDSurveyPromptViewController::kAnimationMsecs);
        QDir().mkpath(QStringLiteral(VLD_SCREENS_DIR));
        window->grab().save(QStringLiteral(VLD_SCREENS_DIR "/%1.png").arg(name));
    }

    void openInApp(const Json &reply, const Json &pack)
    {
        // The reply is queued before the call, so the request that the call sends is answered with
        // this pack's sections.
        server.script(QStringLiteral("getInAppSurveySections"), FakeReply::result(reply));
        VLDSDK::shared().getSurveyQuestionsWithSurveyPack(pack);
        ASSERT_TRUE(sheetUp());
    }

    Json lastBody(const QString &function)
    {
        EXPECT_TRUE(waitUntil([&] { return server.count(function) > 0; }));
        // If no request arrived, this returns an empty Json after a non-fatal failure, so the
        // caller's comparisons fail instead of indexing into a missing request.
        return server.count(function) ? server.requestsFor(function).last().json() : Json();
    }

    std::unique_ptr<HostWindow> window;
    TestHaptics haptics;
    TestStoreReview review;
};

TEST_F(Prompts, InAppSurveyWalksItsBranchesKeepsPartialAnswersAndReportsThem)
{
    openInApp(kQuickQuestion, kQuickPack);
    // Showing the sheet marks the current session as having shown a survey.
    EXPECT_TRUE(VLDSDKUserDefaults::surveyShownInCurrentSession());
    EXPECT_EQ(server.requestsFor(QStringLiteral("getInAppSurveySections")).first().json()["packId"], "packQuick");
    EXPECT_TRUE(showsQuestion(QStringLiteral("Do you have a minute for two questions?")));
    click(QStringLiteral("Start"));

    ASSERT_TRUE(showsQuestion(QStringLiteral("Did you find what you were looking for?")));
    // The question is required, so Next stays hidden until a choice is made.
    EXPECT_FALSE(nextShown()) << "no Next before a choice";
    click(QStringLiteral("Yes"));
    click(QStringLiteral("Partly"));
    EXPECT_TRUE(nextShown());
    // The casts assume that button() returned the choice widgets, which it does here because the
    // names match choiceText.
    EXPECT_TRUE(static_cast<VLDMultipleChoiceButton *>(button(QStringLiteral("Partly")))->isSelected());
    EXPECT_FALSE(static_cast<VLDMultipleChoiceButton *>(button(QStringLiteral("Yes")))->isSelected()) << "a single choice replaces";
    // The pending answer is already kept in user defaults while the sheet is still open.
    EXPECT_NE(VLDSDKUserDefaults::getTempAnswers().dump().find("Partly"), std::string::npos) << "kept against an interruption";
    saveScreen(QStringLiteral("inapp_choice_light"));
    click(QStringLiteral("Next"));

    // "Partly" leads to the section that asks what was missing, not to the section's own successor.
    ASSERT_TRUE(showsQuestion(QStringLiteral("What was missing?")));
    // The leading and trailing spaces are there to show that the report below carries the text
    // trimmed.
    type(QStringLiteral("  Blue jackets  "));
    ASSERT_TRUE(showsQuestion(QStringLiteral("Rate the app.")));
    // Index 2 is the third star, which is reported as 3 below.
    clickStar(2);
    click(QStringLiteral("Next"));
    ASSERT_TRUE(showsQuestion(QStringLiteral("Thank you!")));
    click(QStringLiteral("Close"));
    ASSERT_TRUE(sheetGone());

    const Json body = lastBody(QStringLiteral("inAppSurveyCompletion"));
    EXPECT_EQ(body["packId"], "packQuick");
    // Only questions that were answered are reported: the intro and outro are left out, sB never
    // appears because Partly led to sC, and Yes was replaced by Partly.
    EXPECT_EQ(body["answers"], Json::parse(R"({"sA": {"qFound": ["Partly"]}, "sC": {"qWhy": ["Blue jackets"], "qRate": [3]}})"));
    EXPECT_EQ(server.count(QStringLiteral("inAppSurveyCompletion")), 1);
}

TEST_F(Prompts, ARequiredPackStaysOnATapBesideItAndBranchesOnTheSlider)
{
    // Replaces the light window from SetUp with a dark one, for the dark screenshot.
    showWindow(true);
    openInApp(kCatalogue, kCataloguePack);
    tapBeside();
    ASSERT_TRUE(sheet()) << "a required pack cannot be tapped away";
    auto *likert = sheet()->findChild<VLDLikertRow *>();
    ASSERT_TRUE(likert);
    // Mark 3 is the fourth of the five labels, "Agree".
    QTest::mouseClick(likert->marks.at(3), Qt::LeftButton);
    drainEvents();
    saveScreen(QStringLiteral("inapp_likert_dark"));
    click(QStringLiteral("Next"));

    auto *slider = sheet()->findChild<QSlider *>();
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->maximum(), 10);
    // A score of 2 is one of the branch items 1 to 3, so Next must lead to sLow instead of ending.
    slider->setValue(2);
    drainEvents();
    click(QStringLiteral("Next"));
    ASSERT_TRUE(showsQuestion(QStringLiteral("What would make you buy?"))) << "a low score branches to the follow-up";
    tapBeside();
    EXPECT_TRUE(sheet());
}

TEST_F(Prompts, ASkippablePackClosesOnATapBesideItAndReportsWhatWasAnswered)
{
    openInApp(kQuickQuestion, kQuickPack);
    click(QStringLiteral("Start"));
    click(QStringLiteral("No"));
    tapBeside();
    ASSERT_TRUE(sheetGone());
    // Reports only the answered question of sA, although the sheet closed before sA was finished.
    EXPECT_EQ(lastBody(QStringLiteral("inAppSurveyCompletion"))["answers"], Json::parse(R"({"sA": {"qFound": ["No"]}})"));
}

TEST_F(Prompts, AFinishingBranchEndsThePackRatherThanFollowingTheSectionsSuccessor)
{
    const Json stop = question("qStop", {{"questionType", "multipleChoice"}, {"text", "Shall we go on?"},
        {"choices", {"Yes", "No"}}, {"sectionSequence", {{"No", "FINISH"}}}});
    const Json sections = {{"sections", {
        {{"section", section("sA", {"qStop"}, "sB")}, {"questions", {stop}}},
        {{"section", section("sB", {"qRate"})}, {"questions", {kRate}}},
    }}};
    openInApp(sections, kQuickPack);
    click(QStringLiteral("No"));
    click(QStringLiteral("Next"));
    ASSERT_TRUE(sheetGone()) << "not the section's own successor, sB";
    EXPECT_EQ(lastBody(QStringLiteral("inAppSurveyCompletion"))["answers"], Json::parse(R"({"sA": {"qStop": ["No"]}})"));

    // Without a deciding branch the section's successor follows.
    openInApp(sections, kQuickPack);
    click(QStringLiteral("Yes"));
    click(QStringLiteral("Next"));
    EXPECT_TRUE(showsQuestion(QStringLiteral("Rate the app.")));
}

TEST_F(Prompts, OneSheetAtATimeAndItsAnswersFiledUnderItsOwnPack)
{
    // The stored list at launch and the tasks reply may both offer a survey before either shows.
    server.script(QStringLiteral("getInAppSurveySections"), FakeReply::result(kQuickQuestion));
    // Replies are queued in order: the first call gets the quick pack's sections and the second
    // call the catalogue's.
    server.script(QStringLiteral("getInAppSurveySections"), FakeReply::result(kCatalogue));
    VLDSDK::shared().getSurveyQuestionsWithSurveyPack(kQuickPack);
    VLDSDK::shared().getSurveyQuestionsWithSurveyPack(kCataloguePack);
    // The server answers in order: once a later call is answered, both offers have been.
    bool answered = false;
    // Marker is not scripted, so it may succeed or fail; both callbacks set the flag, and either
    // way its reply means the two earlier requests were answered.
    VLDNetworkManager::shared().post(QStringLiteral("marker"), Json::object(), [&](const Json &) { answered = true; },
                                     [&](const Json &) { answered = true; });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    ASSERT_TRUE(sheetUp());
    drainEvents();
    EXPECT_EQ(server.count(QStringLiteral("getInAppSurveySections")), 2);
    // Both packs received their sections, but only the first one to arrive opened a sheet.
    EXPECT_EQ(window->findChildren<VLDSurveyPromptViewController *>().size(), 1);
    ASSERT_TRUE(showsQuestion(QStringLiteral("Do you have a minute for two questions?")));

    click(QStringLiteral("Start"));
    click(QStringLiteral("No"));
    tapBeside();
    ASSERT_TRUE(sheetGone());
    const Json body = lastBody(QStringLiteral("inAppSurveyCompletion"));
    // The answers are filed under the pack whose sheet showed, not under the later catalogue
    // request.
    EXPECT_EQ(body["packId"], "packQuick") << "not the pack asked for last";
    EXPECT_EQ(body["answers"], Json::parse(R"({"sA": {"qFound": ["No"]}})"));
}

TEST_F(Prompts, NativeReviewAsksThePlatformAndSendsNothing)
{
    // The native type hands the review to the platform: no sheet opens and no createStoreReview
    // request is sent.
    VLDSDKUserDefaults::setObject(QLatin1String(VLDSDKUserDefaults::Keys::storeReviewType), "native");
    VLDSDK::shared().showAppStoreReviewPrompt();
    drainEvents();
    EXPECT_EQ(review.requests, 1);
    EXPECT_FALSE(sheet());
    EXPECT_EQ(server.count(QStringLiteral("createStoreReview")), 0);
}

TEST_F(Prompts, DefaultReviewWithAHighRatingGoesToTheStoreWithoutAskingForFeedback)
{
    VLDSDKUserDefaults::setObject(QLatin1String(VLDSDKUserDefaults::Keys::storeReviewType), "default");
    VLDSDK::shared().showAppStoreReviewPrompt();
    ASSERT_TRUE(sheetUp());
    // Index 4 is the fifth star, so the rating sent below is 5.
    clickStar(4);
    saveScreen(QStringLiteral("review_default_light"));
    click(QStringLiteral("Next"));
    ASSERT_TRUE(sheetGone());
    EXPECT_EQ(lastBody(QStringLiteral("createStoreReview"))["rating"], 5);
    // A top rating skips the feedback question, so the body has no feedback key, and the platform
    // review is asked for once.
    EXPECT_FALSE(server.requestsFor(QStringLiteral("createStoreReview")).last().json().contains("feedback"));
    EXPECT_EQ(review.requests, 1);
}

TEST_F(Prompts, DefaultReviewWithALowRatingSendsTheFeedbackAndThanks)
{
    showWindow(true);
    VLDSDKUserDefaults::setObject(QLatin1String(VLDSDKUserDefaults::Keys::storeReviewType), "default");
    VLDSDK::shared().showAppStoreReviewPrompt();
    ASSERT_TRUE(sheetUp());
    // Index 1 gives a rating of 2, which leads to the feedback question instead of the store.
    clickStar(1);
    click(QStringLiteral("Next"));
    ASSERT_TRUE(showsQuestion(QStringLiteral("How could we make the app better for you?")));
    EXPECT_TRUE(button(QStringLiteral("Cancel")));
    saveScreen(QStringLiteral("review_feedback_dark"));
    type(QStringLiteral("Faster checkout"));
    ASSERT_TRUE(sheetGone());
    const Json body = lastBody(QStringLiteral("createStoreReview"));
    EXPECT_EQ(body["rating"], 2);
    EXPECT_EQ(body["feedback"], "Faster checkout");
    EXPECT_EQ(review.requests, 0);
    // Searches the whole window, since the sheet has already gone when the thanks appears.
    EXPECT_TRUE(waitUntil([this] {
        for (QLabel *label : window->findChildren<QLabel *>())
            if (label->isVisible() && label->text() == u"Thank you for your feedback!")
                return true;
        return false;
    }));
}

TEST_F(Prompts, DefaultReviewTappedAwayBeforeARatingSendsNothing)
{
    VLDSDKUserDefaults::setObject(QLatin1String(VLDSDKUserDefaults::Keys::storeReviewType), "default");
    VLDSDK::shared().showAppStoreReviewPrompt();
    ASSERT_TRUE(sheetUp());
    tapBeside();
    ASSERT_TRUE(sheetGone());
    drainEvents();
    // With no rating given, closing the sheet sends no review and asks the platform for nothing.
    EXPECT_EQ(server.count(QStringLiteral("createStoreReview")), 0);
    EXPECT_EQ(review.requests, 0);
}

TEST_F(Prompts, AdvancedReviewRunsTheChosenPackAndFollowsItsRule)
{
    // Naming a pack switches the review to that pack; it is fetched with getSurveyPack and then
    // its sections with getInAppSurveySections.
    VLDSDKUserDefaults::setObject(QLatin1String(VLDSDKUserDefaults::Keys::storeReviewSurveyPackId), "packReview");
    server.script(QStringLiteral("getSurveyPack"), FakeReply::result({{"response", {{"objectId", "packReview"}, {"title", "Your review"}}}}));
    server.script(QStringLiteral("getInAppSurveySections"), FakeReply::result(kReviewSections));
    VLDSDK::shared().showAppStoreReviewPrompt();
    ASSERT_TRUE(sheetUp());
    EXPECT_EQ(lastBody(QStringLiteral("getSurveyPack"))["packId"], "packReview");
    EXPECT_EQ(lastBody(QStringLiteral("getInAppSurveySections"))["packId"], "packReview");
    ASSERT_TRUE(showsQuestion(QStringLiteral("How do you like the app?")));
    // Index 3 gives 4 stars, below the rule's minValue of 5, so the platform is not asked below,
    // while both answers still go into the review body.
    clickStar(3);
    click(QStringLiteral("Next"));
    type(QStringLiteral("More sizes"));
    ASSERT_TRUE(sheetGone());
    const Json body = lastBody(QStringLiteral("createStoreReview"));
    EXPECT_EQ(body["rating"], 4);
    EXPECT_EQ(body["answers"], Json::parse(R"({"sR": {"qStars": [4], "qBetter": ["More sizes"]}})"));
    EXPECT_EQ(review.requests, 0) << "the rule asks for 5 stars";
}

TEST_F(Prompts, AdvancedReviewFallsBackToTheBuiltInQuestionsWhenThePackCannotBeFetched)
{
    VLDSDKUserDefaults::setObject(QLatin1String(VLDSDKUserDefaults::Keys::storeReviewSurveyPackId), "packReview");
    // A failed pack fetch falls back to the built-in questions, and the sheet reports the default
    // review type.
    server.script(QStringLiteral("getSurveyPack"), FakeReply::parseError(141, QStringLiteral("no such pack")));
    VLDSDK::shared().showAppStoreReviewPrompt();
    ASSERT_TRUE(sheetUp());
    EXPECT_TRUE(sheet()->findChild<VLDStarView *>());
    EXPECT_EQ(sheet()->storeReviewType, "default");
}

TEST_F(Prompts, BuiltInQuestionsAskForFiveStarsNamingTheApplicationThenForFeedback)
{
    // The first built-in question uses the application display name: "Shop" here yields "How do
    // you like Shop?".
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Shop"));
    const Json questions = VLDStoreReviewManager::baseQuestions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0], Json::parse(R"({"text": "How do you like Shop?", "questionType": "reviewStar", "rangeRule": {"scale": 5}})"));
    EXPECT_EQ(questions[1], Json::parse(R"({"text": "How could we make the app better for you?", "questionType": "openEnd"})"));
}

TEST_F(Prompts, AChoiceTakenBackIsNotReportedWhenTheSheetIsTappedAway)
{
    const Json pick = question("qPick", {{"questionType", "multipleChoice"}, {"text", "Which sizes do you wear?"},
        {"choices", {{{"text", "S"}}, {{"text", "M"}}}}, {"multipleChoiceRule", {{"allowMultipleSelection", true}}}});
    auto *prompt = new VLDSurveyPromptViewController;
    // An empty successor string is passed, so nextSectionId is present but empty.
    prompt->data = {{{"section", section("s1", {"qPick"}, "")}, {"questions", {pick}}}};
    prompt->surveyPack = {{"objectId", "p"}};
    std::optional<Json> reported;
    prompt->delegate.didFinishSurveyAnswers = [&](const Json &answers, const Json &) { reported = answers; };
    ASSERT_TRUE(prompt->present(window.get()));
    ASSERT_TRUE(sheetUp());
    click(QStringLiteral("M"));
    // A second click on M deselects it again, as multiple selection is allowed.
    click(QStringLiteral("M"));
    tapBeside();
    ASSERT_TRUE(sheetGone());
    ASSERT_TRUE(reported.has_value());
    // The delegate is still called on dismissal, but with no entry for s1, since nothing is left
    // selected.
    EXPECT_FALSE(reported->contains("s1")) << reported->dump();
    EXPECT_TRUE(VLDSDKUserDefaults::getTempAnswers().dump().find("\"M\"") == std::string::npos) << "nor kept as a partial answer";
}

TEST_F(Prompts, SheetTogglesMultipleChoicesCountsZeroBasedStarsAndEndsOnAnUnknownSection)
{
    const Json pick = question("qPick", {{"questionType", "multipleChoice"}, {"text", "Which sizes do you wear?"},
        {"choices", {{{"text", "S"}}, {{"text", "M"}}, {{"text", "L"}}}}, {"multipleChoiceRule", {{"allowMultipleSelection", true}}}});
    const Json stars = question("qStars", {{"questionType", "star"}, {"text", "Rate us."},
        {"rangeRule", {{"scale", 5}, {"isZeroScale", true}}}});
    const Json unknown = question("qUnknown", {{"questionType", "imageUpload"}, {"text", "Show us a photo."}});
    auto *prompt = new VLDSurveyPromptViewController;
    // qUnknown sits between the two questions that can be asked, and the successor sGone is not
    // among the sections.
    prompt->data = {{{"section", section("s1", {"qPick", "qUnknown", "qStars"}, "sGone")}, {"questions", {pick, unknown, stars}}}};
    prompt->surveyPack = {{"objectId", "p"}};
    int reports = 0;
    Json reported;
    prompt->delegate.didFinishSurveyAnswers = [&](const Json &answers, const Json &) {
        ++reports;
        reported = answers;
    };
    ASSERT_TRUE(prompt->present(window.get()));
    ASSERT_TRUE(sheetUp());
    EXPECT_FALSE(nextShown());
    click(QStringLiteral("M"));
    click(QStringLiteral("L"));
    click(QStringLiteral("M"));
    // Selecting M and L and then clicking M again leaves only ["L"].
    EXPECT_EQ(prompt->questions[0]->answer, Json({"L"}));
    click(QStringLiteral("L"));
    EXPECT_FALSE(nextShown()) << "taking back the last choice hides Next";
    click(QStringLiteral("S"));
    click(QStringLiteral("Next"));

    ASSERT_TRUE(showsQuestion(QStringLiteral("Rate us."))) << "a type the sheet cannot ask is passed over";
    clickStar(2);
    // On a zero-based scale the third star, at index 2, is reported as 2 rather than 3.
    EXPECT_EQ(prompt->questions[2]->answer, Json({2})) << "a zero-based scale counts from 0";
    click(QStringLiteral("Next"));
    ASSERT_TRUE(sheetGone()) << "the section that follows does not exist";
    EXPECT_EQ(reports, 1);
    // The skipped imageUpload question contributes nothing, and the missing successor ends the
    // sheet with a single report.
    EXPECT_EQ(reported, Json::parse(R"({"s1": {"qPick": ["S"], "qStars": [2]}})"));
}

TEST_F(Prompts, TextQuestionReportsItsTrimmedTextAndNothingWhenLeftEmpty)
{
    // Builds an 80 by 40 PNG in memory, so the test can check the sheet shows a picture of that
    // size.
    QImage picture(80, 40, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");

    // Each row holds what is typed and the trimmed report expected; a whitespace-only entry
    // expects no report at all.
    const struct {
        const char *typed;
        std::optional<QString> reported;
    } cases[] = {
        {"  Checkout took too long  ", QStringLiteral("Checkout took too long")},
        {"   ", std::nullopt},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.typed);
        auto *prompt = new VLDSurveyPromptViewController;
        // Passing false makes the sheet stay up on a tap beside it, as the check after tapBeside
        // shows.
        prompt->setAsTextInputViewWithText(QStringLiteral("What slowed you down?"), png, false);
        int reports = 0;
        QString reported;
        prompt->delegate.didFinishTextInput = [&](const QString &text) {
            ++reports;
            reported = text;
        };
        ASSERT_TRUE(prompt->present(window.get()));
        ASSERT_TRUE(sheetUp());
        EXPECT_TRUE(showsQuestion(QStringLiteral("What slowed you down?")));
        auto *image = sheet()->findChild<VLDRoundedImageView *>();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->image().size(), picture.size()) << "the picture handed over is shown";
        tapBeside();
        ASSERT_TRUE(sheet()) << "not skippable when set up so";
        // Only the first case saves a screenshot, so the file is not overwritten by the second
        // case.
        if (row.reported)
            saveScreen(QStringLiteral("text_question_light"));
        type(QString::fromUtf8(row.typed));
        ASSERT_TRUE(sheetGone());
        EXPECT_EQ(reports, row.reported ? 1 : 0);
        EXPECT_EQ(reported, row.reported.value_or(QString()));
    }
    // The text input runs outside any pack, so nothing typed into it is kept as a partial answer.
    EXPECT_EQ(VLDSDKUserDefaults::getTempAnswers().dump().find("Checkout"), std::string::npos) << "no pack keeps it";
}

TEST_F(Prompts, SampleQuestionsAreAlwaysSkippableAndReportNothing)
{
    auto *prompt = new VLDSurveyPromptViewController;
    // The pack claims to be required, yet the sample sheet must still close on a tap beside it.
    prompt->surveyPack = {{"objectId", "p"}, {"isRequired", true}};
    prompt->showSampleQuestions();
    int reports = 0;
    prompt->delegate.didFinishSurveyAnswers = [&](const Json &, const Json &) { ++reports; };
    ASSERT_TRUE(prompt->present(window.get()));
    ASSERT_TRUE(sheetUp());
    // The sample set holds 9 questions, each captioned with its question type.
    EXPECT_EQ(prompt->questions.size(), 9);
    EXPECT_TRUE(showsQuestion(QStringLiteral("THIS IS SAMPLE QUESTION.\n\nSample question for : intro")));
    click(QStringLiteral("Start"));
    click(QStringLiteral("choice : 2"));
    saveScreen(QStringLiteral("sample_questions_light"));
    click(QStringLiteral("Next"));
    EXPECT_TRUE(showsQuestion(QStringLiteral("THIS IS SAMPLE QUESTION.\n\nSample question for : smiley")));
    tapBeside();
    ASSERT_TRUE(sheetGone()) << "skippable whatever the pack says";
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(VLDSDKUserDefaults::getTempAnswers().dump().find("choice : 2"), std::string::npos);
    drainEvents();
    // Sample answers reach neither the delegate, the partial answers, nor the server.
    EXPECT_EQ(server.count(QStringLiteral("inAppSurveyCompletion")), 0);
}
