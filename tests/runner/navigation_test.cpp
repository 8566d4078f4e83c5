/*
 * Checks SurveyNavigationView on its own, with no running pack. Each row of a table names the item
 * on screen, whether that item is last, normal or single-question mode, and Back's earlier state.
 * One test feeds every row through setDatasource or setSingleDatasource and then
 * setCurrentDataObject, and compares Back, Next, Skip and the Complete title with the row. A
 * second test presses each button and checks which delegate callback fires, which haptic plays,
 * and that a loading forward button ignores taps.
 */
#include "RunnerTestSupport.h"
#include "TestSupport.h"
#include "../ui/UiTestSupport.h"

#include "runner/SurveyNavigationView.h"
#include "survey/VLDSurveyDataObject.h"

#include <QTest>
#include <QToolButton>

using namespace vld::test;

namespace {

// The kind of item handed to setCurrentDataObject; OpeningPage means no item at all, since itemFor
// returns null for it.
enum class Current { OpeningPage, Asset, AnsweredQuestion, UnansweredRequired, UnansweredOptional };
enum class Position { NotLast, Last };
enum class Mode { Normal, Single };

// One row of kBarCases: the inputs come first, then the state each button must have after
// setCurrentDataObject.
struct BarCase
{
    const char *name;
    Current current;
    Position position;
    Mode mode;
    bool backBefore; ///< Back's state before the change, to show "unchanged"
    bool back;
    bool next;
    // Read only when next is true: it says whether the forward button reads Complete rather than
    // Next.
    bool complete;
    bool skip;
};

// All rows run in turn against one bar, so each row sets datasource, Back and Skip afresh. For
// example, "optional unanswered, last" expects Back shown, Next hidden, Skip shown and no
// Complete.
const BarCase kBarCases[] = {
    {"opening page", Current::OpeningPage, Position::NotLast, Mode::Normal, true, false, true, false, false},
    {"opening page, single question", Current::OpeningPage, Position::NotLast, Mode::Single, true, false, false, false, false},
    {"asset keeps Back shown", Current::Asset, Position::NotLast, Mode::Normal, true, true, true, false, false},
    {"asset keeps Back hidden", Current::Asset, Position::Last, Mode::Normal, false, false, true, false, false},
    {"answered, not last", Current::AnsweredQuestion, Position::NotLast, Mode::Normal, false, true, true, false, false},
    {"required unanswered, not last", Current::UnansweredRequired, Position::NotLast, Mode::Normal, false, true, true, false, false},
    {"optional unanswered, not last", Current::UnansweredOptional, Position::NotLast, Mode::Normal, false, true, false, false, true},
    {"answered, last", Current::AnsweredQuestion, Position::Last, Mode::Normal, false, true, true, true, false},
    {"required unanswered, last", Current::UnansweredRequired, Position::Last, Mode::Normal, false, true, true, true, false},
    {"optional unanswered, last", Current::UnansweredOptional, Position::Last, Mode::Normal, false, true, false, false, true},
    {"single question answered", Current::AnsweredQuestion, Position::Last, Mode::Single, false, false, true, true, false},
    {"single question unanswered", Current::UnansweredOptional, Position::Last, Mode::Single, true, true, false, false, true},
    {"single question required unanswered", Current::UnansweredRequired, Position::Last, Mode::Single, false, false, true, true, false},
};

// Builds a fresh item at index 0 for each row; the answered question gets ["Yes"], one of its two
// default choices.
VLDSurveyDataObjectPtr itemFor(Current current)
{
    switch (current) {
    case Current::OpeningPage:
        return nullptr;
    case Current::Asset:
        return VLDSurveyDataObject::initAsSectionAsset(asset("a1", "Read this first."), 0);
    case Current::AnsweredQuestion: {
        auto item = VLDSurveyDataObject::initAsQuestion(choiceQuestion("q1", "Pick one", true), 0);
        item->answer = Json::array({"Yes"});
        return item;
    }
    case Current::UnansweredRequired:
        return VLDSurveyDataObject::initAsQuestion(choiceQuestion("q1", "Pick one", true), 0);
    case Current::UnansweredOptional:
        return VLDSurveyDataObject::initAsQuestion(choiceQuestion("q1", "Pick one", false), 0);
    }
    // Reached only for a value the switch does not list.
    return nullptr;
}

} // namespace

class NavigationBar : public UiTest
{
protected:
    // Puts a new bar in the window and runs pending events, so layout is done before any test
    // reads visibility.
    void SetUp() override
    {
        UiTest::SetUp();
        bar = new SurveyNavigationView;
        window->setCentralWidget(bar);
        drainEvents();
    }

    SurveyNavigationView *bar = nullptr;
};

TEST_F(NavigationBar, ButtonsFollowTheItemOnScreenAndItsAnswer)
{
    for (const BarCase &row : kBarCases) {
        SCOPED_TRACE(row.name);
        const VLDSurveyDataObjectPtr current = itemFor(row.current);
        const VLDSurveyDataObjectPtr other = VLDSurveyDataObject::initAsQuestion(choiceQuestion("q2", "Other", false), 1);
        VLDSurveyDataObjects items;
        // With no current item (the opening page) the list stays empty; otherwise the optional
        // question q2 goes after current, or before it when the row says Last, so current ends the
        // list.
        if (current)
            items = row.position == Position::Last ? VLDSurveyDataObjects{other, current} : VLDSurveyDataObjects{current, other};
        // In single mode the list holds only the current item, or stays empty for the opening
        // page.
        if (row.mode == Mode::Single)
            bar->setSingleDatasource(current ? VLDSurveyDataObjects{current} : items);
        else
            bar->setDatasource(items);
        // Back's earlier state is set first, so rows can tell a kept state from a newly set one.
        // Skip is offered up front, so only setCurrentDataObject decides whether it stays.
        bar->showBackButton(row.backBefore);
        bar->showSkipButton(true);

        bar->setCurrentDataObject(current);

        EXPECT_EQ(bar->isBackShown(), row.back);
        EXPECT_EQ(bar->isNextShown(), row.next);
        EXPECT_EQ(bar->isSkipShown(), row.skip);
        // Both the bar's flag and the widget's own visibility are compared, so a flag without the
        // matching widget state fails the row.
        EXPECT_EQ(bar->skipButton()->isVisible(), row.skip);
        if (row.next) {
            EXPECT_EQ(bar->isConfirmButton(), row.complete);
            EXPECT_EQ(bar->nextButton()->title(), row.complete ? "Complete" : "Next");
        }
    }
    // Buttons slide into place and out of sight.
    bar->setDatasource({});
    // An empty datasource with no item is the opening-page case; the waits below allow for the
    // buttons' sliding animation.
    bar->setCurrentDataObject(nullptr);
    ASSERT_TRUE(waitUntil([&] { return !bar->backButton()->isVisible() && bar->nextButton()->isVisible(); }));
    // Next's right edge inside the bar's width means it has slid fully into view.
    EXPECT_TRUE(waitUntil([&] { return bar->nextButton()->geometry().right() < bar->width(); }));
}

TEST_F(NavigationBar, TheForwardButtonAsksForTheNextPageOrTheConfirmationByItsTitle)
{
    QStringList heard;
    // Each callback records one word, so the order of presses and callbacks can be compared in a
    // single check.
    bar->delegate.didPressNextButton = [&] { heard << QStringLiteral("next"); };
    bar->delegate.didPressConfirmButton = [&] { heard << QStringLiteral("confirm"); };
    bar->delegate.didPressBackButton = [&] { heard << QStringLiteral("back"); };
    bar->delegate.didPressSkipButton = [&] { heard << QStringLiteral("skip"); };

    // The same forward button reports next or confirm, depending on the last changeToConfirmButton
    // call.
    bar->changeToConfirmButton(false);
    bar->nextButton()->click();
    bar->changeToConfirmButton(true);
    bar->nextButton()->click();
    bar->backButton()->click();
    bar->skipButton()->click();
    EXPECT_EQ(heard, QStringList({"next", "confirm", "back", "skip"}));
    // Both forward presses play Rigid, and back and skip play Soft, one haptic per press in press
    // order.
    EXPECT_EQ(haptics.played, (std::vector<TestHaptics::Played>{TestHaptics::Played::Rigid, TestHaptics::Played::Rigid,
                                                                TestHaptics::Played::Soft, TestHaptics::Played::Soft}));

    // While the indicator spins the click is ignored, so heard keeps its 4 entries; hiding it
    // brings back the title from changeToConfirmButton(true).
    bar->nextButton()->showLoadingIndicator();
    bar->nextButton()->click();
    EXPECT_EQ(heard.size(), 4) << "a spinning button takes no taps";
    bar->nextButton()->hideLoadingIndicator();
    EXPECT_EQ(bar->nextButton()->text(), "Complete");
}
