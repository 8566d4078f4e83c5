/*
 * Checks the shared VLDSurveyValidationManager against answered items built from JSON question
 * text, with one table of cases per rule family. answeredItem pairs a question with an answer, and
 * expectAcceptability asserts whether validAnswerOnDataObject accepts each pair. Further tests
 * cover the section-wide check that reports failing required items through a callback, the
 * selection limit applied on each tap, the stripping of typed answers and the confirm button. They
 * also cover how typed short-form and free-text entries are cleaned. The question fixtures are
 * defined once as constant strings and reused across tables.
 */
#include "SurveyTestSupport.h"

#include "survey/VLDSurveyValidationManager.h"

#include <gtest/gtest.h>

using namespace vld::test;

namespace {

VLDSurveyValidationManager &manager()
{
    // Every test here goes through this one shared instance.
    return VLDSurveyValidationManager::shared();
}

// One table row: the question JSON, the answer JSON, and whether validAnswerOnDataObject should
// accept the pair.
struct Case
{
    const char *question;
    const char *answer;
    bool valid;
};

void expectAcceptability(std::initializer_list<Case> cases)
{
    for (const Case &c : cases) {
        auto item = answeredItem(c.question, c.answer);
        // The question and answer texts are streamed on failure to name the row.
        EXPECT_EQ(manager().validAnswerOnDataObject(*item), c.valid) << c.question << "\nanswer " << c.answer;
    }
}

constexpr char kChoiceAtLeast2[] = R"({"questionType": "multipleChoice", "required": true,
    "multipleChoiceRule": {"selectionRule": {"at least": 2}}})";
constexpr char kChoiceNoLimit[] = R"({"questionType": "multipleChoice", "required": true})";
// Needs at least three selections, yet the noneOfAbove label alone is accepted, as the first table
// shows.
constexpr char kChoiceNone[] = R"({"questionType": "multipleChoice", "choices": ["a", "b", "c"], "multipleChoiceRule": {
    "allowMultipleSelection": true, "noneOfAbove": "None of these", "selectionRule": {"at least": 3}}})";
// Three short-form fields with no explicit bounds: every one must be filled.
constexpr char kShortForm3[] = R"({"questionType": "openEnd", "openEndRule": {"isShortForm": true, "shortFormCount": 3}})";
// With bounds of 2 and 3, two filled entries out of three are enough.
constexpr char kShortFormRange[] = R"({"questionType": "openEnd", "openEndRule": {"isShortForm": true, "shortFormCount": 3,
    "minShortFormCount": 2, "maxShortFormCount": 3}})";
constexpr char kShortFormMinOnly[] = R"({"questionType": "openEnd", "openEndRule": {"isShortForm": true,
    "minShortFormCount": 2}})";
constexpr char kOpenEnd[] = R"({"questionType": "openEnd"})";
constexpr char kOpenEndDuplicates[] = R"({"questionType": "openEnd", "openEndRule": {"allowDuplicate": true}})";
constexpr char kEmail[] = R"({"questionType": "openEnd", "openEndRule": {"keyboardType": "email", "isShortForm": true}})";
constexpr char kNumber[] = R"({"questionType": "openEnd", "openEndRule": {"keyboardType": "number"}})";
constexpr char kFill100[] = R"({"questionType": "fillBlank", "fillBlankRule": {"totalNumber": 100}})";
// A totalNumber of 0 imposes no sum.
constexpr char kFillFree[] = R"({"questionType": "fillBlank", "fillBlankRule": {"totalNumber": 0}})";
constexpr char kRank4[] = R"({"questionType": "rankOrder", "choices": ["a", "b", "c", "d"]})";
// allowLastTextEntry adds one typed entry to the ranking, so four choices need five entries.
constexpr char kRankOwnEntry[] = R"({"questionType": "rankOrder", "choices": ["a", "b", "c", "d"],
    "rankOrderRule": {"allowLastTextEntry": 1}})";
// A partial ranking of 2 to 3 entries.
constexpr char kRankPartial[] = R"({"questionType": "imageRankOrder", "choices": ["i1", "i2", "i3", "i4"],
    "rankOrderRule": {"allowPartialRank": true, "partialRankMin": 2, "partialRankMax": 3}})";
constexpr char kRankPartialNoMin[] = R"({"questionType": "rankOrder", "choices": ["a", "b"],
    "rankOrderRule": {"allowPartialRank": true}})";
// Needs at least 2 and allows up to 3 selections among the images.
constexpr char kAB[] = R"({"questionType": "ABtesting", "ABTestingRule": {"allowMultipleSelection": true,
    "selectionRule": {"at least": 2, "up to": 3}}})";

} // namespace

TEST(SurveyValidation, ChoiceSelectionsMeetTheLeastCount)
{
    // The least count applies; without a selectionRule one selection suffices but none fails; a
    // lone none-of-the-above entry meets a least count of 3 while two ordinary choices don't;
    // ABtesting applies its own least count.
    expectAcceptability({
        {kChoiceAtLeast2, R"(["a"])", false},
        {kChoiceAtLeast2, R"(["a", "b"])", true},
        {kChoiceNoLimit, R"(["a"])", true},
        {kChoiceNoLimit, "[]", false},
        {kChoiceNone, R"(["None of these"])", true},
        {kChoiceNone, R"(["a", "b"])", false},
        {kAB, R"(["i1"])", false},
        {kAB, R"(["i1", "i2"])", true},
    });
}

TEST(SurveyValidation, OpenEndCountsNonEmptyEntries)
{
    // Empty strings don't count: x, empty, z fills two of three fields, which fails the fixed
    // count of 3 but meets the 2-to-3 range. A plain open end rejects a lone empty string, and it
    // rejects repeated entries unless allowDuplicate is set.
    expectAcceptability({
        {kShortForm3, R"(["x", "", "z"])", false},
        {kShortForm3, R"(["x", "y", "z"])", true},
        {kShortFormRange, R"(["x", "", "z"])", true},
        {kShortFormRange, R"(["x", "", ""])", false},
        // A minimum without a maximum is no range: any one entry will do.
        {kShortFormMinOnly, R"(["x", ""])", true},
        {kOpenEnd, R"([""])", false},
        {kOpenEnd, R"(["text"])", true},
        {kOpenEnd, R"(["x", "x", "y", "x"])", false},
        {kOpenEndDuplicates, R"(["x", "x", "y", "x"])", true},
    });
}

TEST(SurveyValidation, OpenEndKeyboardChecks)
{
    // For email, an empty entry is skipped. A final part containing a digit, a missing dot part, a
    // one-letter ending and a non-string entry all fail, while a domain with several parts passes.
    // A number keyboard accepts strings and numbers mixed, including abc, but rejects an object.
    expectAcceptability({
        {kEmail, R"(["", "me@example.com"])", true},
        {kEmail, R"(["me@example.c0m"])", false},
        {kEmail, R"(["me@example"])", false},
        {kEmail, R"(["me@example.c"])", false},
        {kEmail, R"(["me@mail.example.org"])", true},
        {kEmail, R"([5])", false},
        {kNumber, R"(["12", 7, "abc"])", true},
        {kNumber, R"([{"n": 1}])", false},
    });
}

TEST(SurveyValidation, DuplicatesCountEveryRepeatOfANonEmptyEntry)
{
    struct Count { const char *answer; int duplicates; };
    // For x,x,y,x the second and third x are repeats, giving 2; a,b,a,b gives one repeat of each,
    // also 2; repeated empty strings are not counted; an empty or null answer gives 0.
    const Count cases[] = {
        {R"(["x", "x", "y", "x"])", 2},
        {R"(["", "", "y"])", 0},
        {R"(["a", "b", "a", "b"])", 2},
        {"[]", 0},
        {"null", 0},
    };
    for (const Count &c : cases)
        EXPECT_EQ(manager().duplicatedShortFormAnswerCount(*answeredItem(kOpenEnd, c.answer)), c.duplicates) << c.answer;
}

TEST(SurveyValidation, FillBlankSumsPositiveValuesToTheTotal)
{
    // Only positive values add up, so with -10 left out, 40 and 60 still make 100. Three decimals
    // summing to 100 pass, while 99.5 fails. An empty list fails, and a totalNumber of 0 accepts
    // any entry.
    expectAcceptability({
        {kFill100, R"([{"prefix": "a", "value": 40}, {"prefix": "b", "value": 60}])", true},
        {kFill100, R"([{"prefix": "a", "value": 40}, {"prefix": "b", "value": 59.5}])", false},
        {kFill100, R"([{"value": 40}, {"value": -10}, {"value": 60}])", true},
        {kFill100, R"([{"value": 33.3}, {"value": 33.3}, {"value": 33.4}])", true},
        {kFill100, "[]", false},
        {kFillFree, R"([{"value": 3}])", true},
    });
}

TEST(SurveyValidation, RankOrderNeedsEveryChoiceUnlessPartial)
{
    // Without partial ranking every choice must be ranked, plus one typed entry when
    // allowLastTextEntry is set. A partial ranking accepts 2 to 3 entries in any order; with no
    // minimum, one entry is enough but an empty list fails.
    expectAcceptability({
        {kRank4, R"(["a", "b", "c", "d"])", true},
        {kRank4, R"(["a", "b", "c"])", false},
        {kRankOwnEntry, R"(["a", "mine", "b", "c"])", false},
        {kRankOwnEntry, R"(["a", "mine", "b", "c", "d"])", true},
        {kRankPartial, R"(["i1"])", false},
        {kRankPartial, R"(["i3", "i1"])", true},
        {kRankPartialNoMin, R"(["a"])", true},
        {kRankPartialNoMin, "[]", false},
    });
}

TEST(SurveyValidation, OtherTypesNeedAnyAnswer)
{
    // A star or location question needs a non-empty answer, while info accepts null.
    expectAcceptability({
        {R"({"questionType": "star"})", "[4]", true},
        {R"({"questionType": "star"})", "[]", false},
        {R"({"questionType": "location"})", R"([{"city": "Berlin"}])", true},
        {R"({"questionType": "info"})", "null", true},
        // A Likert answer is the chosen point's label; a point without one answers nothing.
        {R"({"questionType": "likert"})", R"(["Agree"])", true},
        {R"({"questionType": "likert"})", R"([""])", false},
    });
}

TEST(SurveyValidation, AGridNeedsEveryRowAnswered)
{
    // Three grid rows built directly at index 0.
    auto grid = VLDSurveyDataObject::initAsGridQuestion(Json::parse(R"([
        {"objectId": "r1", "questionType": "grid"}, {"objectId": "r2", "questionType": "grid"},
        {"objectId": "r3", "questionType": "grid"}])"), 0);
    struct Rows { const char *gridAnswer; bool valid; };
    // Every row needs a non-empty answer list: a missing or empty r3 fails, two entries in one row
    // are fine, and a null gridAnswer fails.
    const Rows cases[] = {
        {R"({"r1": ["Good"], "r2": ["Poor"]})", false},
        {R"({"r1": ["Good"], "r2": ["Poor"], "r3": []})", false},
        {R"({"r1": ["Good"], "r2": ["Poor"], "r3": ["Fair", "Good"]})", true},
        {"null", false},
    };
    for (const Rows &c : cases) {
        grid->gridAnswer = Json::parse(c.gridAnswer);
        EXPECT_EQ(manager().validAnswerOnDataObject(*grid), c.valid) << c.gridAnswer;
    }
}

TEST(SurveyValidation, TheSectionCheckListsOnlyRequiredQuestionsThatFail)
{
    // Not required, so its short entry count is never reported.
    auto optionalInvalid = answeredItem(R"({"questionType": "openEnd", "openEndRule": {"shortFormCount": 3}})", R"(["x"])");
    // Required but with a null answer.
    auto requiredEmpty = answeredItem(R"({"questionType": "star", "required": true})", "null");
    auto requiredInvalid = answeredItem(kChoiceAtLeast2, R"(["a"])");
    auto requiredValid = answeredItem(kChoiceNoLimit, R"(["a"])");
    // info accepts a null answer, so it passes even when required.
    auto requiredInfo = answeredItem(R"({"questionType": "info", "required": true})", "null");
    // An asset flagged required and holding no answer would fail every other rule: only its kind keeps it out.
    auto asset = VLDSurveyDataObject::initAsSectionAsset(Json::object(), 5);
    asset->required = true;
    // Only r1 is marked required, and r2 has no answer; the grid still ends up in the failing
    // list.
    auto grid = VLDSurveyDataObject::initAsGridQuestion(Json::parse(R"([{"objectId": "r1", "required": true},
        {"objectId": "r2"}])"), 6);
    grid->gridAnswer = Json::parse(R"({"r1": ["Good"]})");
    const VLDSurveyDataObjects items{optionalInvalid, requiredEmpty, requiredInvalid, requiredValid, requiredInfo, asset, grid};

    int calls = 0;
    VLDSurveyDataObjects invalid;
    // The callback receives the list of failing items.
    manager().validateAnswersOnDataObjects(items, [&](const VLDSurveyDataObjects &found) {
        ++calls;
        invalid = found;
    });
    // The callback runs exactly once, and the list keeps the items' input order.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(invalid, (VLDSurveyDataObjects{requiredEmpty, requiredInvalid, grid}));
}

TEST(SurveyValidation, SelectionStopsAtTheUpToLimit)
{
    constexpr char kMulti2[] = R"({"questionType": "multipleChoice", "multipleChoiceRule": {"allowMultipleSelection": true,
        "selectionRule": {"up to": 2}}})";
    constexpr char kMultiUnlimited[] = R"({"questionType": "multipleChoice", "multipleChoiceRule": {"allowMultipleSelection": true}})";
    constexpr char kSingle[] = R"({"questionType": "multipleChoice", "multipleChoiceRule": {"selectionRule": {"up to": 1}}})";
    constexpr char kABSingle[] = R"({"questionType": "ABtesting", "ABTestingRule": {"selectionRule": {"up to": 1}}})";
    // Each row asks whether tapping value on top of the current answer is allowed; noneOfAbove
    // marks the tap as the none-of-the-above choice.
    struct Tap { const char *question; const char *answer; const char *value; bool noneOfAbove; bool allowed; };
    // With up to 2, a third new choice is refused, but tapping one already chosen or
    // none-of-the-above is allowed. No limit, a single-selection rule, or rankOrder allows the
    // tap. For ABtesting a fourth image is refused even when flagged as none-of-the-above.
    const Tap cases[] = {
        {kMulti2, R"(["a"])", R"("b")", false, true},
        {kMulti2, R"(["a", "b"])", R"("c")", false, false},
        {kMulti2, R"(["a", "b"])", R"("b")", false, true},
        {kMulti2, R"(["a", "b"])", R"("None")", true, true},
        {kMultiUnlimited, R"(["a", "b", "c"])", R"("d")", false, true},
        {kSingle, R"(["a"])", R"("b")", false, true},
        {kAB, R"(["i1", "i2", "i3"])", R"("i4")", false, false},
        {kAB, R"(["i1", "i2", "i3"])", R"("i4")", true, false},
        {kAB, R"(["i1", "i2"])", R"("i4")", false, true},
        {kABSingle, R"(["i1"])", R"("i2")", false, true},
        {R"({"questionType": "rankOrder"})", R"(["a", "b"])", R"("c")", false, true},
    };
    for (const Tap &c : cases) {
        auto item = answeredItem(c.question, c.answer);
        EXPECT_EQ(manager().shouldAllowSelection(*item, Json::parse(c.value), c.noneOfAbove), c.allowed)
            << c.question << " " << c.answer << " + " << c.value;
    }
}

TEST(SurveyValidation, CustomAnswersAreRemovedInOrder)
{
    // The choices are objects with text; typed and the number 3 match no choice text.
    auto item = answeredItem(R"({"questionType": "multipleChoice", "choices": [{"text": "a"}, {"text": "b"}]})",
                             R"(["b", "typed", "a", 3])");
    // Only answers equal to a choice text survive, in their answer order: b, then a.
    EXPECT_EQ(manager().removingCustomAnswers(*item).answer, Json::parse(R"(["b", "a"])"));
    item->answer = nullptr;
    // A null answer gives an empty array, not null.
    EXPECT_EQ(manager().removingCustomAnswers(*item).answer, Json::array());
}

TEST(SurveyValidation, TheConfirmButtonFollowsTheLastQuestion)
{
    auto valid = answeredItem(kChoiceNoLimit, R"(["a"])");
    auto invalid = answeredItem(kChoiceNoLimit, "[]");
    auto asset = VLDSurveyDataObject::initAsSectionAsset(Json::object(), 2);
    // The decision follows the answer of the last question, past the trailing asset: invalid then
    // valid shows the button, and valid then invalid hides it.
    EXPECT_TRUE(manager().canShowConfirmButtonWithDataObjects({invalid, valid, asset}));
    EXPECT_FALSE(manager().canShowConfirmButtonWithDataObjects({valid, invalid, asset}));
    // With no question at all, either only an asset or an empty list, the button stays hidden.
    EXPECT_FALSE(manager().canShowConfirmButtonWithDataObjects({asset}));
    EXPECT_FALSE(manager().canShowConfirmButtonWithDataObjects({}));
}

TEST(SurveyTyping, ShortFormEntriesAreCheckedOnLeavingTheField)
{
    // Builds an open-end rule directly from its JSON, with no question around it.
    const auto rule = [](const char *json) { return VLDSurveyRule::fromJson(VLDSurveyRule::Kind::OpenEnd, Json::parse(json)); };
    const VLDSurveyRule email = rule(R"({"keyboardType": "email"})");
    const VLDSurveyRule number = rule(R"({"keyboardType": "number", "numericMin": 10, "numericMax": 20})");
    const VLDSurveyRule unbounded = rule(R"({"keyboardType": "number", "numericMin": 0, "numericMax": 0})");
    const VLDSurveyRule text = rule("{}");
    // stored is the value expected back: nullopt means the entry is refused, and an empty QString
    // is what blank input yields.
    struct Entry { const VLDSurveyRule &rule; const char *typed; std::optional<QString> stored; };
    // Entries are trimmed before checking. Email needs a full address, and numbers must lie within
    // 10 to 20, while bounds of 0 and 0 impose no range, so -5 passes. 12abc is kept as typed, but
    // abc is refused.
    const Entry cases[] = {
        {email, "  me@example.com ", QStringLiteral("me@example.com")},
        {email, "me@example", std::nullopt},
        {email, "   ", QString()},
        {number, " 15 ", QStringLiteral("15")},
        {number, "21", std::nullopt},
        {number, "9", std::nullopt},
        {number, "12abc", QStringLiteral("12abc")},
        {number, "abc", std::nullopt},
        {unbounded, "-5", QStringLiteral("-5")},
        {text, " anything\n", QStringLiteral("anything")},
    };
    for (const Entry &c : cases)
        EXPECT_EQ(VLDSurveyValidationManager::acceptedShortFormEntry(QLatin1String(c.typed), c.rule), c.stored) << c.typed;
}

TEST(SurveyTyping, TheOtherFieldReplacesEarlierFreeTexts)
{
    constexpr char kMulti[] = R"({"questionType": "multipleChoice", "choices": ["a", "b"],
        "multipleChoiceRule": {"allowMultipleSelection": true, "allowLastTextEntry": true}})";
    constexpr char kSingle[] = R"({"questionType": "multipleChoice", "choices": ["a", "b"],
        "multipleChoiceRule": {"allowLastTextEntry": true}})";
    constexpr char kMultiNone[] = R"({"questionType": "multipleChoice", "choices": ["a", "b"],
        "multipleChoiceRule": {"allowMultipleSelection": true, "allowLastTextEntry": true, "noneOfAbove": "None"}})";
    constexpr char kSingleNone[] = R"({"questionType": "multipleChoice", "choices": ["a", "b"],
        "multipleChoiceRule": {"allowLastTextEntry": true, "noneOfAbove": "None"}})";
    // Each row applies typed text as the free-text choice and expects both an outcome and the
    // answer afterwards.
    struct Typed { const char *question; const char *answer; const char *typed; VLDFreeTextOutcome outcome; const char *after; };
    // With multiple selection, new text replaces the earlier typed entry and keeps the chosen
    // choices, and empty text just removes it. Text matching a choice after trimming, here b, is
    // refused and leaves the answer unchanged. With single selection the typed text replaces the
    // whole answer, even a null one.
    const Typed cases[] = {
        {kMulti, R"(["a", "old"])", " new ", VLDFreeTextOutcome::Applied, R"(["a", "new"])"},
        {kMulti, R"(["a", "old"])", "", VLDFreeTextOutcome::Applied, R"(["a"])"},
        {kMulti, R"(["a", "old"])", " b", VLDFreeTextOutcome::Refused, R"(["a", "old"])"},
        {kSingle, R"(["a"])", "mine", VLDFreeTextOutcome::Applied, R"(["mine"])"},
        {kSingle, "null", "mine", VLDFreeTextOutcome::Applied, R"(["mine"])"},
        // Leaving the field empty keeps a chosen none-of-the-above: it is a choice, not a typed answer.
        {kMultiNone, R"(["None"])", "", VLDFreeTextOutcome::Applied, R"(["None"])"},
        {kSingleNone, R"(["None"])", "  ", VLDFreeTextOutcome::Applied, R"(["None"])"},
        {kMultiNone, R"(["a", "old"])", "", VLDFreeTextOutcome::Applied, R"(["a"])"},
    };
    for (const Typed &c : cases) {
        auto item = answeredItem(c.question, c.answer);
        EXPECT_EQ(manager().applyFreeTextChoice(*item, QLatin1String(c.typed)), c.outcome) << c.typed;
        EXPECT_EQ(item->answer, Json::parse(c.after)) << c.typed;
    }
}
