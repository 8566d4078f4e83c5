/*
 * Checks a section's items, works out the section that follows them, and builds the answers to
 * submit. Every check reads an answer through answerList, so a missing or non-array answer always
 * counts as an empty list. Branching rules compare values through comparableText, where a number
 * and its decimal text are equal, while plain membership tests (contains) compare JSON values
 * exactly. Validity is decided in one place, validAnswerOnDataObject, which the invalid lists, the
 * confirm button and the submission all call. No state is kept between calls; only
 * removingCustomAnswers and applyFreeTextChoice change the item they are given.
 */
#include "VLDSurveyValidationManager.h"

#include "VLDSurveyTypes.h"
#include "sdk/VLDSurveyUtilities.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vld::survey {

// Integers print in plain decimal and floats in shortest round-trip form, so 3.0 gives "3" and
// matches both 3 and "3". Booleans give "1" or "0". NaN, infinities, null, arrays and objects give
// nothing, so they never match any listed value.
std::optional<QString> comparableText(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return vld::json::toString(value);
    case Json::value_t::number_integer:
        return QString::number(value.get<qint64>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<quint64>());
    case Json::value_t::number_float: {
        const double number = value.get<double>();
        if (!std::isfinite(number))
            return std::nullopt;
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case Json::value_t::boolean:
        return QString::number(value.get<bool>() ? 1 : 0);
    default:
        return std::nullopt;
    }
}

bool contains(const Json &list, const Json &value)
{
    // Uses JSON equality, so unlike listsValue the number 3 and the text "3" differ here; a list
    // that is not an array holds nothing.
    return list.is_array() && std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace vld::survey

namespace {

using vld::json::member;
using vld::survey::contains;

const Json &emptyArray()
{
    // A function-local static, so answerList can hand back a reference that stays valid after it
    // returns.
    static const Json empty = Json::array();
    return empty;
}

/** The answer as a list; anything but an array holds nothing. */
const Json &answerList(const Json &answer)
{
    return answer.is_array() ? answer : emptyArray();
}

bool holdsValues(const Json &value)
{
    // Strings, numbers and booleans count as holding nothing; only a non-empty array or object
    // does.
    return (value.is_array() || value.is_object()) && !value.empty();
}

// A missing or non-string member gives nothing; the branching code passes this on as "decided,
// with no section".
std::optional<QString> sectionIdIn(const Json &object, std::string_view key)
{
    const Json &value = member(object, key);
    return value.is_string() ? std::optional<QString>(vld::json::toString(value)) : std::nullopt;
}

/**
 * Whether a branching rule's `list` names `value`. Rules and answers meet in one form: a number
 * and its decimal text are the same value (a star answer [3] matches "3" and 3 alike).
 */
bool listsValue(const Json &list, const Json &value)
{
    if (!list.is_array())
        return false;
    const std::optional<QString> wanted = vld::survey::comparableText(value);
    if (!wanted)
        return false;
    return std::any_of(list.begin(), list.end(), [&](const Json &listed) {
        return vld::survey::comparableText(listed) == wanted;
    });
}

/** At least one answer value is among `items`. */
bool anyAnswerListed(const Json &answer, const Json &items)
{
    // A non-array answer has no values, so this is false.
    for (const Json &value : answerList(answer)) {
        if (listsValue(items, value))
            return true;
    }
    return false;
}

/** Every value of `items` was given; an empty list is always given. */
bool everyItemAnswered(const Json &answer, const Json &items)
{
    // With an empty `items` list the loop never runs and the check holds.
    for (const Json &value : items) {
        if (!listsValue(answerList(answer), value))
            return false;
    }
    return true;
}

bool isType(const VLDSurveyDataObject &item, const char *type)
{
    // Exact, case-sensitive comparison with the type constant.
    return item.questionType == QLatin1String(type);
}

/** Outcome of a question's "sectionSequence"; nothing to apply when the question does not decide. */
std::optional<std::optional<QString>> sequenceOutcome(const VLDSurveyDataObject &item, bool multipleSelection)
{
    // The outer optional is empty when the question does not decide; a set outer value holding no
    // id means it decided on no section, which clears an earlier item's choice.
    const Json &sequence = item.sectionSequence;
    const Json &answer = item.answer;
    if (answer.is_null())
        return std::nullopt;
    if (multipleSelection) {
        const Json items = vld::json::array(sequence, "items");
        // Only "or" means any-of; any other or missing condition means all-of. Example: items
        // ["A","B"], answer ["A"], no condition, so the "false" member is read.
        const bool anyOf = vld::json::string(sequence, "condition") == u"or";
        const bool holds = anyOf ? anyAnswerListed(answer, items) : everyItemAnswered(answer, items);
        return sectionIdIn(sequence, holds ? "true" : "false");
    }
    // Single selection reads only the first answer value, so an empty answer cannot decide.
    if (answerList(answer).empty())
        return std::nullopt;
    const Json &first = answer.front();
    // The caller passes only a non-empty object, so begin() is valid; the form is judged by the
    // first member alone.
    if (sequence.begin().value().is_array()) {
        // List form {sectionId: [values]}: visited in document order, the last listing key wins.
        std::optional<std::optional<QString>> outcome;
        for (auto it = sequence.begin(); it != sequence.end(); ++it) {
            if (listsValue(it.value(), first))
                outcome = std::optional<QString>(QString::fromStdString(it.key()));
        }
        return outcome;
    }
    // Map form {value: sectionId}: an answer [2] looks up member "2". Once the answer is non-empty
    // this always decides, with no section when the member is missing or the value has no text
    // form.
    const std::optional<QString> key = vld::survey::comparableText(first);
    return key ? sectionIdIn(sequence, vld::json::key(*key)) : std::optional<QString>();
}

/** Outcome of a question's "sectionBranchLogic"; nothing to apply when no entry decides. */
std::optional<std::optional<QString>> branchLogicOutcome(const VLDSurveyDataObject &item, bool multipleSelection)
{
    const Json &logic = member(item.question, "sectionBranchLogic");
    const Json &answer = item.answer;
    // A missing or empty logic array leaves the outcome unset, so nothing is decided.
    if (!logic.is_array() || answer.is_null())
        return std::nullopt;
    std::optional<std::optional<QString>> outcome;
    if (multipleSelection) {
        // Every entry decides, so the last one wins.
        for (const Json &entry : logic) {
            const Json items = vld::json::array(entry, "items");
            // The default is the opposite of sectionSequence's: only "and" means all-of, anything
            // else means any-of.
            const bool allOf = vld::json::string(entry, "condition") == u"and";
            const bool holds = allOf ? everyItemAnswered(answer, items) : anyAnswerListed(answer, items);
            outcome = sectionIdIn(entry, holds ? "sTrue" : "sFalse");
        }
        return outcome;
    }
    if (answerList(answer).empty())
        return std::nullopt;
    // Every entry whose items list the first answer value sets the outcome, so the last matching
    // entry wins; with no match nothing is decided.
    for (const Json &entry : logic) {
        if (listsValue(member(entry, "items"), answer.front()))
            outcome = sectionIdIn(entry, "sectionId");
    }
    return outcome;
}

// Partial ranking needs partialRankMin entries when that is positive, else none beyond a non-empty
// answer. Full ranking needs every choice plus each typed value. Example: 4 choices and one typed
// entry need 5.
qint64 requiredRankCount(const VLDSurveyDataObject &item)
{
    const VLDSurveyRule &rule = item.rankOrderRule;
    if (rule.allowPartialRank)
        return rule.partialRankMin > 0 ? rule.partialRankMin : 0;
    qint64 count = qint64(item.choices.size());
    if (rule.allowLastTextEntry) {
        for (const Json &value : answerList(item.answer)) {
            if (!contains(item.choiceTextArray, value))
                ++count;
        }
    }
    return count;
}

bool isEmptyEntry(const Json &entry)
{
    // Only an empty string or null is empty; numbers, including 0, count as filled.
    if (entry.is_string())
        return entry.get_ref<const std::string &>().empty();
    return entry.is_null();
}

bool passesKeyboardCheck(const VLDSurveyDataObject &item)
{
    const QString &keyboard = item.openEndRule.keyboardType;
    const Json &answer = answerList(item.answer);
    // Every entry must be a string; empty strings are let through, non-empty ones must pass the
    // email check.
    if (keyboard == u"email") {
        for (const Json &entry : answer) {
            if (!entry.is_string())
                return false;
            const QString text = vld::json::toString(entry);
            if (!text.isEmpty() && !VLDSurveyUtilities::IsValidEmail(text))
                return false;
        }
    } else if (keyboard == u"number") {
        // Only the entry types are checked here; numeric bounds are applied while typing in
        // acceptedShortFormEntry.
        for (const Json &entry : answer) {
            if (!entry.is_string() && !entry.is_number())
                return false;
        }
    }
    return true;
}

bool acceptableOpenEnd(const VLDSurveyDataObject &item, qint32 duplicates)
{
    if (!passesKeyboardCheck(item))
        return false;
    const VLDSurveyRule &rule = item.openEndRule;
    // The duplicate count is computed by the caller with duplicatedShortFormAnswerCount.
    if (!rule.allowDuplicate && duplicates > 0)
        return false;
    qint64 filled = 0;
    for (const Json &entry : answerList(item.answer)) {
        if (!isEmptyEntry(entry))
            ++filled;
    }
    // With a min/max form only the minimum is enforced here; otherwise a fixed shortFormCount, and
    // failing both, at least one filled entry.
    if (rule.minShortFormCount >= 1 && rule.maxShortFormCount > 0)
        return filled >= rule.minShortFormCount;
    if (rule.shortFormCount >= 1)
        return filled >= rule.shortFormCount;
    return filled > 0;
}

bool acceptableGrid(const VLDSurveyDataObject &item)
{
    const Json &rows = item.gridAnswer;
    // Needs exactly one row per row question, each a non-empty array. Example: 3 row questions but
    // 2 answered rows fails.
    if (!rows.is_object() || rows.size() != item.questions.size())
        return false;
    for (const Json &row : rows) {
        if (!row.is_array() || row.empty())
            return false;
    }
    return true;
}

bool acceptableFillBlank(const VLDSurveyDataObject &item)
{
    const float total = item.fillBlankRule.totalNumber;
    // A total that is zero, negative or NaN means the values are not checked.
    if (!(total > 0))
        return true;
    // Blanks left negative take no part in the sum.
    double sum = 0;
    for (const Json &record : answerList(item.answer)) {
        const double value = vld::json::number(record, "value");
        if (value > 0)
            sum += value;
    }
    // The sum is narrowed to float before the exact comparison. Example: total 100 with values 60,
    // 40 and -1 sums to 100 and passes.
    return float(sum) == total;
}

bool acceptableSelectionCount(const VLDSurveyDataObject &item, const VLDSurveyRule &rule)
{
    const qint64 atLeast = rule.selectionAtLeast();
    const qint64 given = qint64(answerList(item.answer).size());
    // A positive "at least" needs that many values; otherwise one value is enough.
    return atLeast > 0 ? given >= atLeast : given > 0;
}

/** The integer at the start of `text` after white space, as the platform reads one; 0 when none. */
qint64 leadingInteger(const QString &text)
{
    qsizetype at = 0;
    while (at < text.size() && text[at].isSpace())
        ++at;
    bool negative = false;
    // A sign is read only right after the white space; "-" alone gives 0.
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+'))
        negative = text[at++] == u'-';
    qint64 value = 0;
    // Reading stops at the first non-digit, so "12abc" gives 12 and "abc" gives 0.
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
        const int digit = text[at].unicode() - u'0';
        // The value saturates before it could overflow: a negative number clamps to the minimum,
        // anything else to the maximum.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

} // namespace

VLDSurveyValidationManager &VLDSurveyValidationManager::shared()
{
    // Function-local static with a private constructor, so this is the only instance.
    static VLDSurveyValidationManager instance;
    return instance;
}

std::optional<QString> VLDSurveyValidationManager::nextSectionIdFromDataObjects(const VLDSurveyDataObjects &items) const
{
    std::optional<QString> result;
    for (const VLDSurveyDataObjectPtr &item : items) {
        // Items without a question object, such as assets, take no part in branching.
        if (!item || !item->question.is_object())
            continue;
        const bool multipleSelection = item->multipleChoiceRule.allowMultipleSelection;
        // A non-empty sectionSequence takes precedence; the item's sectionBranchLogic is then not
        // read.
        const bool hasSequence = item->sectionSequence.is_object() && !item->sectionSequence.empty();
        const auto outcome = hasSequence ? sequenceOutcome(*item, multipleSelection)
                                         : branchLogicOutcome(*item, multipleSelection);
        // A later deciding item overwrites the result, even with no section id.
        if (outcome)
            result = *outcome;
    }
    return result;
}

void VLDSurveyValidationManager::validateAnswersOnDataObjects(
    const VLDSurveyDataObjects &items, const std::function<void(const VLDSurveyDataObjects &)> &completion) const
{
    // Runs synchronously, so `completion` has been called by the time this returns.
    const VLDSurveyDataObjects invalid = invalidDataObjects(items);
    if (completion)
        completion(invalid);
}

VLDSurveyDataObjects VLDSurveyValidationManager::invalidDataObjects(const VLDSurveyDataObjects &items) const
{
    VLDSurveyDataObjects invalid;
    for (const VLDSurveyDataObjectPtr &item : items) {
        // Assets, optional items and info items are never invalid.
        if (!item || item->type == QLatin1String(kSurveyItemAsset) || !item->required
            || isType(*item, kQuestionTypeInfo))
            continue;
        // A grid item counts as answered through its gridAnswer even when its answer list is
        // empty.
        const bool unanswered = answerList(item->answer).empty() && !holdsValues(item->gridAnswer);
        if (unanswered || !validAnswerOnDataObject(*item))
            invalid.append(item);
    }
    return invalid;
}

VLDSurveyDataObjects VLDSurveyValidationManager::invalidOrRefusedDataObjects(const VLDSurveyDataObjects &items) const
{
    const VLDSurveyDataObjects invalid = invalidDataObjects(items);
    VLDSurveyDataObjects found;
    for (const VLDSurveyDataObjectPtr &item : items) {
        if (!item || item->type == QLatin1String(kSurveyItemAsset) || isType(*item, kQuestionTypeInfo))
            continue;
        const bool given = !answerList(item->answer).empty() || holdsValues(item->gridAnswer);
        // Required unanswered items are caught by the invalid list, since their missing answer
        // fails the `given` test.
        if (invalid.contains(item) || (given && !validAnswerOnDataObject(*item)))
            found.append(item);
    }
    return found;
}

bool VLDSurveyValidationManager::validAnswerOnDataObject(const VLDSurveyDataObject &item) const
{
    // Checked first: any item with row questions is judged as a grid, whatever its questionType.
    if (item.questions.is_array() && !item.questions.empty())
        return acceptableGrid(item);
    if (item.type == QLatin1String(kSurveyItemAsset))
        return true;
    const Json &answer = answerList(item.answer);
    if (isType(item, kQuestionTypeMultipleChoice)) {
        const QString &none = item.multipleChoiceRule.noneOfAbove;
        // Picking none-of-the-above is acceptable whatever the selection-count rule says.
        if (!none.isEmpty() && contains(answer, vld::json::from(none)))
            return true;
        return acceptableSelectionCount(item, item.multipleChoiceRule);
    }
    if (isType(item, kQuestionTypeABtesting))
        return acceptableSelectionCount(item, item.ABTestingRule);
    if (isType(item, kQuestionTypeOpenEnd))
        return acceptableOpenEnd(item, duplicatedShortFormAnswerCount(item));
    // Example: 4 choices and full ranking, so an answer of 3 values fails.
    if (item.isRankType())
        return !answer.empty() && qint64(answer.size()) >= requiredRankCount(item);
    if (isType(item, kQuestionTypeFillBlank))
        return acceptableFillBlank(item);
    if (isType(item, kQuestionTypeInfo))
        return true;
    if (isType(item, kQuestionTypeLikert)) {
        // The answer is the chosen point's label: a point without one answers nothing.
        return !answer.empty() && !isEmptyEntry(answer.front());
    }
    return !answer.empty();
}

qint32 VLDSurveyValidationManager::duplicatedShortFormAnswerCount(const VLDSurveyDataObject &item) const
{
    QHash<QByteArray, int> seen;
    qint32 duplicates = 0;
    for (const Json &entry : answerList(item.answer)) {
        if (isEmptyEntry(entry))
            continue;
        // Values are keyed by their compact JSON text, so "a" repeats "a" but 1 does not repeat
        // "1". Example: ["a","a","a"] gives 2.
        if (seen[vld::json::compact(entry)]++ > 0 && duplicates < std::numeric_limits<qint32>::max())
            ++duplicates;
    }
    return duplicates;
}

bool VLDSurveyValidationManager::shouldAllowSelection(const VLDSurveyDataObject &item, const Json &newSelection,
                                                      bool noneOfAboveSelected) const
{
    const VLDSurveyRule *rule = nullptr;
    // Only ABtesting and multipleChoice items have a selection limit; every other type allows any
    // tap.
    if (isType(item, kQuestionTypeABtesting))
        rule = &item.ABTestingRule;
    else if (isType(item, kQuestionTypeMultipleChoice))
        rule = &item.multipleChoiceRule;
    else
        return true;
    const Json &answer = answerList(item.answer);
    // The rule's address tells which rule was chosen, so a none-of-the-above tap lifts the limit
    // only for multipleChoice.
    const bool noneOfAboveCounts = rule == &item.multipleChoiceRule && noneOfAboveSelected;
    const qint64 upTo = rule->selectionUpTo();
    // Example: an "up to" of 3 with 3 values selected refuses a fourth, but still allows tapping
    // an already selected value.
    return !rule->allowMultipleSelection || contains(answer, newSelection) || noneOfAboveCounts || upTo <= 0
        || qint64(answer.size()) < upTo;
}

VLDSurveyDataObject &VLDSurveyValidationManager::removingCustomAnswers(VLDSurveyDataObject &item) const
{
    // The none-of-the-above choice is one of the question's own, not a typed answer.
    const QString &none = item.multipleChoiceRule.noneOfAbove;
    Json kept = Json::array();
    for (const Json &value : answerList(item.answer)) {
        // The kept values stay in their original order; a non-array answer becomes an empty array.
        if (contains(item.choiceTextArray, value) || (!none.isEmpty() && value == vld::json::from(none)))
            kept.push_back(value);
    }
    item.answer = std::move(kept);
    return item;
}

bool VLDSurveyValidationManager::canShowConfirmButtonWithDataObjects(const VLDSurveyDataObjects &items) const
{
    // Walks from the end and decides on the first question item met; grids and assets are passed
    // over, and with no question item the button stays hidden.
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        if (*it && (*it)->type == QLatin1String(kSurveyItemQuestion))
            return validAnswerOnDataObject(**it);
    }
    return false;
}

std::optional<QString> VLDSurveyValidationManager::acceptedShortFormEntry(const QString &typed,
                                                                         const VLDSurveyRule &openEndRule)
{
    const QString entry = VLDSurveyUtilities::stringAfterRemoveWhiteSpace(typed);
    if (entry.isEmpty())
        return entry;
    if (openEndRule.keyboardType == u"email" && !VLDSurveyUtilities::IsValidEmail(entry))
        return std::nullopt;
    if (openEndRule.keyboardType == u"number") {
        const qint64 value = leadingInteger(entry);
        // A bound takes effect only when it is at least 1. Example: maximum 10 refuses "12abc",
        // which reads as 12.
        if (openEndRule.numericMax >= 1 && value > openEndRule.numericMax)
            return std::nullopt;
        if (openEndRule.numericMin >= 1 && value < openEndRule.numericMin)
            return std::nullopt;
    }
    return entry;
}

VLDFreeTextOutcome VLDSurveyValidationManager::applyFreeTextChoice(VLDSurveyDataObject &item, const QString &typed) const
{
    const QString text = VLDSurveyUtilities::stringAfterRemoveWhiteSpace(typed);
    const Json value = vld::json::from(text);
    // The trimmed text is checked against the choices before anything changes, so a refused text
    // leaves the answer as it was.
    if (!text.isEmpty() && contains(item.choiceTextArray, value))
        return VLDFreeTextOutcome::Refused;
    // Earlier typed texts are dropped first, so at most one free text stays in the answer; an
    // empty text only clears them.
    removingCustomAnswers(item);
    if (text.isEmpty())
        return VLDFreeTextOutcome::Applied;
    // Safe to append: removingCustomAnswers has just made the answer an array. Single selection
    // replaces the whole answer with the typed value.
    if (item.multipleChoiceRule.allowMultipleSelection)
        item.answer.push_back(value);
    else
        item.answer = Json::array({value});
    return VLDFreeTextOutcome::Applied;
}

Json VLDSurveyValidationManager::getAnswersOnDataObjects(const VLDSurveyDataObjects &items) const
{
    Json answers = Json::object();
    for (const VLDSurveyDataObjectPtr &item : items) {
        if (!item)
            continue;
        if (item->type == QLatin1String(kSurveyItemQuestion)) {
            // An answer the checks refuse (an optional question passed over with Skip, or left
            // half done) goes as no answer; the item keeps it for when the respondent comes back.
            const QString questionId = vld::json::string(item->question, "objectId");
            // Questions without an objectId are left out.
            if (!questionId.isEmpty() && !answerList(item->answer).empty() && validAnswerOnDataObject(*item))
                answers[vld::json::key(questionId)] = item->answer;
        } else if (item->type == QLatin1String(kSurveyItemGrid) && holdsValues(item->gridAnswer)
                   && item->gridAnswer.is_object()) {
            // Each grid row goes under its own key; a later row with the same key overwrites an
            // earlier one.
            for (auto row = item->gridAnswer.begin(); row != item->gridAnswer.end(); ++row)
                answers[row.key()] = row.value();
        }
    }
    return answers;
}
