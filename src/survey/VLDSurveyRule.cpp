/*
 * Reads a question's rule objects into VLDSurveyRule. fromJson checks that it was given an object
 * and passes it to one reader per kind. Each reader fills only its own kind's fields, so fields
 * that several kinds share, such as scale, labels or selectionRule, come from whichever rule
 * object was read. Integers go through vld::survey::int32, which clamps them to 32 bits, and every
 * absent key leaves its field at the zero default.
 */
#include "VLDSurveyRule.h"

#include "VLDSurveyTypes.h"

#include <algorithm>
#include <limits>

namespace vld::survey {

// Example: 5000000000 becomes 2147483647 and -5000000000 becomes -2147483648, instead of wrapping
// to an unrelated value.
qint32 int32(const Json &object, std::string_view key)
{
    const qint64 value = vld::json::integer(object, key);
    return qint32(std::clamp<qint64>(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

} // namespace vld::survey

namespace {

using vld::json::array;
using vld::json::boolean;
using vld::json::has;
using vld::json::string;
using vld::survey::int32;

// Range and grid rules read the same scale fields (isZeroScale, labels, scale). The grid reader
// adds allowMultipleSelection and drops hideNumber.
void readRange(VLDSurveyRule &rule, const Json &json)
{
    rule.isZeroScale = boolean(json, "isZeroScale");
    rule.labels = array(json, "labels");
    rule.scale = int32(json, "scale");
    rule.hideNumber = boolean(json, "hideNumber");
}

void readRankOrder(VLDSurveyRule &rule, const Json &json)
{
    rule.shuffleOrder = boolean(json, "shuffleOrder");
    rule.allowPartialRank = boolean(json, "allowPartialRank");
    rule.partialRankMin = int32(json, "partialRankMin");
    rule.partialRankMax = int32(json, "partialRankMax");
    // Sent as a number; any non-zero value allows the respondent's own entry.
    rule.allowLastTextEntry = boolean(json, "allowLastTextEntry");
}

void readMultipleChoice(VLDSurveyRule &rule, const Json &json)
{
    rule.allowMultipleSelection = boolean(json, "allowMultipleSelection");
    rule.allowLastTextEntry = boolean(json, "allowLastTextEntry");
    rule.shuffleOrder = boolean(json, "shuffleOrder");
    rule.userInputPlaceHolder = string(json, "userInputPlaceHolder");
    rule.noneOfAbove = string(json, "noneOfAbove");
    rule.selectionRule = vld::json::object(json, "selectionRule");
    rule.wheelType = boolean(json, "wheelType");
}

void readABTesting(VLDSurveyRule &rule, const Json &json)
{
    rule.allowMultipleSelection = boolean(json, "allowMultipleSelection");
    rule.shuffleOrder = boolean(json, "shuffleOrder");
    rule.selectionRule = vld::json::object(json, "selectionRule");
}

void readOpenEnd(VLDSurveyRule &rule, const Json &json)
{
    rule.isShortForm = boolean(json, "isShortForm");
    rule.shortFormCount = int32(json, "shortFormCount");
    // A maximum means something only beside a minimum: together they make a range.
    if (has(json, "minShortFormCount")) {
        // Without "minShortFormCount", both limits stay 0 even when "maxShortFormCount" is given.
        rule.minShortFormCount = int32(json, "minShortFormCount");
        rule.maxShortFormCount = int32(json, "maxShortFormCount");
    }
    rule.keyboardType = string(json, "keyboardType");
    rule.numericMin = int32(json, "numericMin");
    rule.numericMax = int32(json, "numericMax");
    rule.allowDuplicate = boolean(json, "allowDuplicate");
}

void readRecording(VLDSurveyRule &rule, const Json &json)
{
    rule.length = int32(json, "length");
    rule.locale = string(json, "locale");
}

void readGrid(VLDSurveyRule &rule, const Json &json)
{
    rule.isZeroScale = boolean(json, "isZeroScale");
    rule.labels = array(json, "labels");
    rule.scale = int32(json, "scale");
    rule.allowMultipleSelection = boolean(json, "allowMultipleSelection");
}

void readFillBlank(VLDSurveyRule &rule, const Json &json)
{
    rule.prefixes = array(json, "prefixes");
    rule.suffixes = array(json, "suffixes");
    // totalNumber is read as a general number and narrowed to float, so a fractional total is
    // kept, unlike the int32 fields.
    rule.totalNumber = float(vld::json::number(json, "totalNumber"));
    rule.answerType = string(json, "answerType");
    rule.allowEmptyAnswer = boolean(json, "allowEmptyAnswer");
}

} // namespace

VLDSurveyRule VLDSurveyRule::fromJson(Kind kind, const Json &object)
{
    VLDSurveyRule rule;
    // A missing key, null, an array or a scalar all give the all-default rule, which callers treat
    // as no rule.
    if (!object.is_object())
        return rule;
    switch (kind) {
    case Kind::Range: readRange(rule, object); break;
    case Kind::RankOrder: readRankOrder(rule, object); break;
    case Kind::MultipleChoice: readMultipleChoice(rule, object); break;
    case Kind::ABTesting: readABTesting(rule, object); break;
    case Kind::OpenEnd: readOpenEnd(rule, object); break;
    case Kind::Recording: readRecording(rule, object); break;
    case Kind::Grid: readGrid(rule, object); break;
    case Kind::FillBlank: readFillBlank(rule, object); break;
    }
    return rule;
}

// Only the multiple-choice and A/B readers fill selectionRule. For other kinds it stays an empty
// object, so both limits read 0.
qint32 VLDSurveyRule::selectionAtLeast() const
{
    return vld::survey::int32(selectionRule, kMultipleSelectionRuleAtLeast);
}

qint32 VLDSurveyRule::selectionUpTo() const
{
    return vld::survey::int32(selectionRule, kMultipleSelectionRuleUpTo);
}
