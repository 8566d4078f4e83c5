/*
 * Tests how the next section is chosen from a section's answered questions, and how the legacy
 * question logic orders and shuffles questions. nextSection wraps
 * VLDSurveyValidationManager::shared().nextSectionIdFromDataObjects, building one answered item
 * per question/answer pair in the given order. The constants below spell out each rule shape: a
 * mapping from answer to section, a list of answers under each section, and/or tests over several
 * selections, and branch-logic entry lists. The legacy tests drive VLDSurveyLogic::sharedManager()
 * with question objects built from JSON.
 */
#include "SurveyTestSupport.h"

#include "survey/VLDSurveyQuestionObject.h"
#include "survey/VLDSurveyValidationManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <optional>

using namespace vld::test;

namespace {

/** One question of a section: its JSON and its answer (JSON text; "null" for none). */
struct Asked
{
    const char *question;
    const char *answer;
};

// Items keep the order of the list, which matters because a later deciding question overrides an
// earlier one. nullopt means no section was chosen.
std::optional<QString> nextSection(std::initializer_list<Asked> asked)
{
    VLDSurveyDataObjects items;
    for (const Asked &a : asked)
        items.append(answeredItem(a.question, a.answer));
    return VLDSurveyValidationManager::shared().nextSectionIdFromDataObjects(items);
}

// Mapping form: each key is an answer value written as text, and its value is the section to go
// to.
constexpr char kSingleMap[] = R"({"questionType": "range", "sectionSequence": {"3": "s2", "4": "s3"}})";
// List form: each key is a section id and its list holds the answers that lead there. "b" sits
// under both s2 and s3, and the test shows the later key, s3, decides.
constexpr char kSingleList[] = R"({"questionType": "multipleChoice", "sectionSequence": {"s2": ["a", "b"], "s3": ["b", 3]}})";
// "and" holds only when every item is among the selections, and picks "true" or "false"
// accordingly.
constexpr char kMultiAnd[] = R"({"questionType": "multipleChoice", "multipleChoiceRule": {"allowMultipleSelection": true},
    "sectionSequence": {"items": ["a", "b"], "condition": "and", "true": "sT", "false": "sF"}})";
constexpr char kMultiOr[] = R"({"questionType": "multipleChoice", "multipleChoiceRule": {"allowMultipleSelection": true},
    "sectionSequence": {"items": ["a", "b"], "condition": "or", "true": "sT", "false": "sF"}})";
// With no items, the test shows "and" holding for any answer, even an empty one, but a null answer
// still gives no section.
constexpr char kMultiEmptyItems[] = R"({"questionType": "multipleChoice", "multipleChoiceRule": {"allowMultipleSelection": true},
    "sectionSequence": {"items": [], "condition": "and", "true": "sT", "false": "sF"}})";
// Without a "false" key, a failed test gives no section rather than a fallback.
constexpr char kMultiNoFalse[] = R"({"questionType": "multipleChoice", "multipleChoiceRule": {"allowMultipleSelection": true},
    "sectionSequence": {"items": ["a"], "condition": "or", "true": "sT"}})";
// Entries are matched against the answer, and 2 appears in both low and mid, where the test shows
// mid wins. The entry with no items is never chosen.
constexpr char kBranchSingle[] = R"({"questionType": "range", "sectionBranchLogic": [
    {"items": ["1", "2"], "sectionId": "low"}, {"items": ["2", "3"], "sectionId": "mid"}, {"sectionId": "never"}]})";
// Each entry has its own and/or test with sTrue and sFalse targets. The test shows that only the
// last entry decides, so ["a", "b"] gives e3T because "b" satisfies its "or".
constexpr char kBranchMulti[] = R"({"questionType": "multipleChoice", "multipleChoiceRule": {"allowMultipleSelection": true},
    "sectionBranchLogic": [{"condition": "and", "items": ["a"], "sTrue": "e1T", "sFalse": "e1F"},
                           {"condition": "and", "items": ["a", "b"], "sTrue": "e2T", "sFalse": "e2F"},
                           {"condition": "or", "items": ["z", "b"], "sTrue": "e3T", "sFalse": "e3F"}]})";
// An empty sectionSequence does not stop the branch logic from deciding.
constexpr char kEmptySequenceWithBranch[] = R"({"questionType": "range", "sectionSequence": {},
    "sectionBranchLogic": [{"items": ["5"], "sectionId": "fromBranch"}]})";
// FINISH comes back as an ordinary section id.
constexpr char kFinish[] = R"({"questionType": "star", "sectionSequence": {"5": "FINISH"}})";

} // namespace

// 3, "3" and 3.0 all match the key "3". The answer [4, 3] yields s3, the section for 4, not s2. An
// unmatched, empty or null answer gives nullopt.
TEST(SurveyBranching, SingleSelectionComparesNumbersInDecimalForm)
{
    struct Case { const char *answer; std::optional<QString> next; };
    const Case cases[] = {
        {"[3]", QStringLiteral("s2")},
        {R"(["3"])", QStringLiteral("s2")},
        {"[3.0]", QStringLiteral("s2")},
        {"[4, 3]", QStringLiteral("s3")},
        {"[9]", std::nullopt},
        {"[]", std::nullopt},
        {"null", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nextSection({{kSingleMap, c.answer}}), c.next) << c.answer;
}

// "a" is listed only under s2. Both "b" and 3 reach s3, the later of the two keys that list "b",
// and an unlisted "c" gives nothing.
TEST(SurveyBranching, ListFormVisitsKeysInDocumentOrder)
{
    struct Case { const char *answer; std::optional<QString> next; };
    const Case cases[] = {
        {R"(["a"])", QStringLiteral("s2")},
        {R"(["b"])", QStringLiteral("s3")},
        {"[3]", QStringLiteral("s3")},
        {R"(["3"])", QStringLiteral("s3")},
        {R"(["c"])", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nextSection({{kSingleList, c.answer}}), c.next) << c.answer;
    // No listing key leaves what an earlier question decided.
    EXPECT_EQ(nextSection({{kSingleMap, "[3]"}, {kSingleList, R"(["c"])"}}), QStringLiteral("s2"));
}

TEST(SurveyBranching, NumbersAndNumericStringsMatchAlikeInEveryForm)
{
    // Each form of rule, written once with numbers and once with numeric strings; a star answer
    // holds a number, a choice answer may hold the same value as text.
    const struct Form { const char *name; std::string numbers; std::string strings; const char *yes; const char *no; } forms[] = {
        // The keys of a mapping are always text.
        {"sequence mapping", R"({"questionType": "star", "sectionSequence": {"3": "yes", "4": "no"}})",
         R"({"questionType": "star", "sectionSequence": {"3": "yes", "4": "no"}})", "yes", "no"},
        {"sequence list", R"({"questionType": "star", "sectionSequence": {"yes": [3], "no": [4]}})",
         R"({"questionType": "star", "sectionSequence": {"yes": ["3"], "no": ["4"]}})", "yes", "no"},
        {"sequence multiple, or", R"({"questionType": "multipleChoice", "multipleChoiceRule": {"allowMultipleSelection": true},
            "sectionSequence": {"items": [3, 5], "condition": "or", "true": "yes", "false": "no"}})",
         R"({"questionType": "multipleChoice", "multipleChoiceRule": {"allowMultipleSelection": true},
            "sectionSequence": {"items": ["3", "5"], "condition": "or", "true": "yes", "false": "no"}})", "yes", "no"},
        {"sequence multiple, and", R"({"questionType": "multipleChoice", "multipleChoiceRule": {"allowMultipleSelection": true},
            "sectionSequence": {"items": [3], "condition": "and", "true": "yes", "false": "no"}})",
         R"({"questionType": "multipleChoice", "multipleChoiceRule": {"allowMultipleSelection": true},
            "sectionSequence": {"items": ["3"], "condition": "and", "true": "yes", "false": "no"}})", "yes", "no"},
        {"branch logic single", R"({"questionType": "star", "sectionBranchLogic": [{"items": [3], "sectionId": "yes"},
            {"items": [4], "sectionId": "no"}]})",
         R"({"questionType": "star", "sectionBranchLogic": [{"items": ["3"], "sectionId": "yes"},
            {"items": ["4"], "sectionId": "no"}]})", "yes", "no"},
        {"branch logic multiple, and", R"({"questionType": "multipleChoice", "multipleChoiceRule": {"allowMultipleSelection": true},
            "sectionBranchLogic": [{"condition": "and", "items": [3], "sTrue": "yes", "sFalse": "no"}]})",
         R"({"questionType": "multipleChoice", "multipleChoiceRule": {"allowMultipleSelection": true},
            "sectionBranchLogic": [{"condition": "and", "items": ["3"], "sTrue": "yes", "sFalse": "no"}]})", "yes", "no"},
        {"branch logic multiple, or", R"({"questionType": "multipleChoice", "multipleChoiceRule": {"allowMultipleSelection": true},
            "sectionBranchLogic": [{"condition": "or", "items": [3, 5], "sTrue": "yes", "sFalse": "no"}]})",
         R"({"questionType": "multipleChoice", "multipleChoiceRule": {"allowMultipleSelection": true},
            "sectionBranchLogic": [{"condition": "or", "items": ["3", "5"], "sTrue": "yes", "sFalse": "no"}]})", "yes", "no"},
    };
    // Each form is tried with both spellings of its rule. The answers 3, "3" and 3.0 must reach
    // "yes", and 4, "4" and 4.0 must reach "no": by mapping directly in the single forms, or by
    // failing the and/or test in the multiple forms.
    for (const Form &form : forms) {
        for (const std::string *rule : {&form.numbers, &form.strings}) {
            for (const char *matching : {"[3]", R"(["3"])", "[3.0]"})
                EXPECT_EQ(nextSection({{rule->c_str(), matching}}), QString::fromLatin1(form.yes)) << form.name << " " << *rule << " " << matching;
            for (const char *other : {"[4]", R"(["4"])", "[4.0]"})
                EXPECT_EQ(nextSection({{rule->c_str(), other}}), QString::fromLatin1(form.no)) << form.name << " " << *rule << " " << other;
        }
    }
}

// "and" ignores order and extra selections, so ["b", "a", "c"] passes while ["a"] fails. "or"
// needs any one item. An empty selection takes the false branch in both.
TEST(SurveyBranching, MultipleSelectionTestsTheItems)
{
    struct Case { const char *question; const char *answer; std::optional<QString> next; };
    const Case cases[] = {
        {kMultiAnd, R"(["b", "a", "c"])", QStringLiteral("sT")},
        {kMultiAnd, R"(["a"])", QStringLiteral("sF")},
        {kMultiAnd, "[]", QStringLiteral("sF")},
        {kMultiOr, R"(["c", "b"])", QStringLiteral("sT")},
        {kMultiOr, R"(["c"])", QStringLiteral("sF")},
        {kMultiOr, "[]", QStringLiteral("sF")},
        {kMultiEmptyItems, R"(["anything"])", QStringLiteral("sT")},
        {kMultiEmptyItems, "[]", QStringLiteral("sT")},
        {kMultiEmptyItems, "null", std::nullopt},
        {kMultiNoFalse, R"(["b"])", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nextSection({{c.question, c.answer}}), c.next) << c.question << " " << c.answer;
}

// Single entries pick the entry holding the answer, and [7] or [] matches none. For multiple
// selection, only the last entry's test counts.
TEST(SurveyBranching, BranchLogicEntries)
{
    struct Case { const char *question; const char *answer; std::optional<QString> next; };
    const Case cases[] = {
        {kBranchSingle, "[1]", QStringLiteral("low")},
        {kBranchSingle, "[2]", QStringLiteral("mid")},
        {kBranchSingle, R"(["3"])", QStringLiteral("mid")},
        {kBranchSingle, "[7]", std::nullopt},
        {kBranchSingle, "[]", std::nullopt},
        // Only the third entry of a multiple-selection list matters.
        {kBranchMulti, R"(["a", "b"])", QStringLiteral("e3T")},
        {kBranchMulti, R"(["a"])", QStringLiteral("e3F")},
        {kBranchMulti, "[]", QStringLiteral("e3F")},
        {kBranchMulti, "null", std::nullopt},
        {kEmptySequenceWithBranch, "[5]", QStringLiteral("fromBranch")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nextSection({{c.question, c.answer}}), c.next) << c.question << " " << c.answer;
}

// The last question that has both a rule and an answer decides, even when it decides nothing. [9]
// after [3] clears s2, and a failed test without a "false" key does the same.
TEST(SurveyBranching, TheLastDecidingQuestionWinsEvenWithNull)
{
    EXPECT_EQ(nextSection({{kSingleMap, "[3]"}, {kSingleMap, "[4]"}}), QStringLiteral("s3"));
    EXPECT_EQ(nextSection({{kSingleMap, "[3]"}, {kSingleMap, "[9]"}}), std::nullopt);
    EXPECT_EQ(nextSection({{kSingleMap, "[3]"}, {kMultiNoFalse, R"(["b"])"}}), std::nullopt);
    // Questions without answer, or without rules, never change the result.
    EXPECT_EQ(nextSection({{kSingleMap, "[3]"}, {kSingleMap, "null"}, {kBranchMulti, "null"},
                           {R"({"questionType": "star"})", "[1]"}}),
              QStringLiteral("s2"));
    EXPECT_EQ(nextSection({{kFinish, "[5]"}}), QStringLiteral("FINISH"));
}

// The asset holds a rule and a matching answer, yet the result still comes from the question
// alone.
TEST(SurveyBranching, AssetsAreSkipped)
{
    auto asset = VLDSurveyDataObject::initAsSectionAsset(Json::parse(R"({"objectId": "a", "sectionSequence": {"x": "s9"}})"), 1);
    asset->answer = Json::parse(R"(["x"])");
    VLDSurveyDataObjects items{answeredItem(kSingleMap, "[3]"), asset};
    EXPECT_EQ(VLDSurveyValidationManager::shared().nextSectionIdFromDataObjects(items), QStringLiteral("s2"));
}

namespace {

// Builds legacy question objects that carry only an objectId, as the remaining questions to choose
// from.
QList<VLDSurveyQuestionObject> legacyQuestions(std::initializer_list<const char *> ids)
{
    QList<VLDSurveyQuestionObject> list;
    for (const char *id : ids)
        list.append(VLDSurveyQuestionObject::initWithQuestion(Json{{"objectId", id}}));
    return list;
}

// Reduces a question list to its objectIds, so results compare as plain string lists.
QStringList idsOf(const QList<VLDSurveyQuestionObject> &list)
{
    QStringList ids;
    for (const auto &question : list)
        ids << question.objectId;
    return ids;
}

} // namespace

TEST(LegacyLogic, NextQuestionsFollowTheSequence)
{
    const auto remaining = legacyQuestions({"q2", "q3", "q4"});
    const VLDSurveyLogic &logic = VLDSurveyLogic::sharedManager();
    struct Case { const char *current; const char *answers; QStringList next; };
    const Case cases[] = {
        {R"({"objectId": "q1", "nextQuestionId": "q3"})", "{}", {QStringLiteral("q4")}},
        {R"({"objectId": "q1", "nextQuestionId": "zz"})", "{}", {"q2", "q3", "q4"}},
        {R"({"objectId": "q1", "type": "range", "sequenceLogic": {"7": "q2"}})", R"({"q1": [7.9]})", {"q3", "q4"}},
        {R"({"objectId": "q1", "type": "range", "sequenceLogic": {"7": "q2"}})", R"({"q1": ["7"]})", {"q3", "q4"}},
        {R"({"objectId": "q1", "type": "multipleChoice", "choices": ["a", "b"], "sequenceLogic": {"2": "q3"}})",
         R"({"q1": ["b"]})", {QStringLiteral("q4")}},
        {R"({"objectId": "q1", "type": "multipleChoice", "choices": ["a", "b"], "sequenceLogic": {"2": "q3"}})",
         R"({"q1": ["c"]})", {"q2", "q3", "q4"}},
        {R"({"objectId": "q1", "type": "range", "sequenceLogic": {"7": "q2"}})", "{}", {"q2", "q3", "q4"}},
        {R"({"objectId": "q1"})", R"({"q1": [1]})", {"q2", "q3", "q4"}},
    };
    for (const Case &c : cases) {
        const auto current = VLDSurveyQuestionObject::initWithQuestion(Json::parse(c.current));
        EXPECT_EQ(idsOf(logic.nextQuestionsFromCurrent(current, Json::parse(c.answers), remaining)), c.next) << c.current;
    }
}

TEST(LegacyLogic, ShuffleKeepsTheLastTextEntryLast)
{
    const VLDSurveyLogic &logic = VLDSurveyLogic::sharedManager();
    auto question = VLDSurveyQuestionObject::initWithQuestion(Json::parse(
        R"({"type": "multipleChoice", "shuffleOrder": true, "lastTextEntry": true, "choices": ["a", "b", "c", "d", "Other"]})"));
    std::set<Json> firsts;
    // Two hundred rounds give each of the four shuffled choices ample chance to come first, so a
    // shuffle that never moves a choice would fail the check below.
    for (int round = 0; round < 200; ++round) {
        const Json shuffled = logic.shuffleChoicesFromQuestion(question).shuffedChoices;
        ASSERT_EQ(shuffled.size(), 5u);
        EXPECT_EQ(shuffled.back(), "Other");
        std::vector<Json> values(shuffled.begin(), shuffled.end());
        std::sort(values.begin(), values.end());
        // Sorting before comparing checks that a shuffle only reorders the choices, never dropping
        // or duplicating one.
        EXPECT_EQ(Json(values), Json::parse(R"(["Other", "a", "b", "c", "d"])"));
        firsts.insert(shuffled.front());
    }
    EXPECT_EQ(firsts, (std::set<Json>{"a", "b", "c", "d"})) << "every shuffled choice comes first in some round";
    // A question whose type is not multipleChoice gets no shuffled choices at all.
    question.type = QStringLiteral("range");
    EXPECT_TRUE(logic.shuffleChoicesFromQuestion(question).shuffedChoices.empty());
}
