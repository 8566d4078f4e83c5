#pragma once

#include "sdk/VLDJson.h"

#include <QString>

/**
 * One rule object of a question ("rangeRule", "openEndRule", ...), read into the union of all
 * their fields. A field whose key is absent keeps its zero value (false, 0, empty), so an empty
 * rule means "no rule".
 */
struct VLDSurveyRule
{
    /** Which rule object a rule is read from; each kind reads only its own keys. */
    enum class Kind { Range, RankOrder, MultipleChoice, ABTesting, OpenEnd, Recording, Grid, FillBlank };

    bool allowMultipleSelection = false;
    bool allowLastTextEntry = false;
    bool shuffleOrder = false;
    bool allowPartialRank = false;
    bool isShortForm = false;
    bool allowDuplicate = false;
    bool isZeroScale = false;
    bool hideNumber = false;
    bool wheelType = false;
    bool allowEmptyAnswer = false;

    qint32 partialRankMin = 0;
    qint32 partialRankMax = 0;
    qint32 shortFormCount = 0;
    qint32 minShortFormCount = 0;
    qint32 maxShortFormCount = 0;
    qint32 numericMax = 0;
    qint32 numericMin = 0;
    qint32 scale = 0;
    qint32 length = 0;
    /** The recording limit a rule without a positive length gets: a take that ends at once asks nothing. */
    static constexpr qint32 kDefaultRecordingSeconds = 60;
    /** The longest recording, in seconds: `length`, or the default when the rule gives none. */
    qint32 recordingSeconds() const { return length > 0 ? length : kDefaultRecordingSeconds; }
    float totalNumber = 0.0f;

    Json selectionRule = Json::object(); ///< {"at least": n, "up to": n}
    QString keyboardType;                ///< "email", "number" or empty (free text)
    Json labels = Json::array();
    QString locale;
    QString userInputPlaceHolder;
    QString noneOfAbove;
    Json prefixes = Json::array();
    Json suffixes = Json::array();
    QString answerType; ///< "number", "decimal" or "string"

    /** The rule of `kind` read from `object`; anything but an object gives an empty rule. */
    static VLDSurveyRule fromJson(Kind kind, const Json &object);

    /** The "at least" limit of `selectionRule`, 0 when none. */
    qint32 selectionAtLeast() const;
    /** The "up to" limit of `selectionRule`, 0 when none. */
    qint32 selectionUpTo() const;
};

namespace vld::survey {
/** A member read as a 32-bit integer, held to the 32-bit range instead of wrapping. */
qint32 int32(const Json &object, std::string_view key);
} // namespace vld::survey
