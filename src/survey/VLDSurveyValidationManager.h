#pragma once

#include "VLDSurveyDataObject.h"
#include "sdk/VLDJson.h"

#include <QString>

#include <functional>
#include <optional>

/** Message keys and timing of the checks the question widgets make while the respondent types. */
inline constexpr char kInvalidAnswerToastKey[] = "common_text_invalid_answer"; ///< host table
inline constexpr int kInvalidAnswerToastSeconds = 2;
inline constexpr char kDuplicateLastTextEntryMessageKey[] = "msg_your_duplicate_last_text_entry";
inline constexpr char kDuplicateLastTextEntryButtonKey[] = "text_ok";

/** What became of a free text typed into a "multipleChoice" question's "other" field. */
enum class VLDFreeTextOutcome {
    Applied, ///< earlier free texts were dropped and the text (when non-empty) was selected
    Refused, ///< the text repeats a choice; the answer is unchanged and the widget says so
};

/**
 * Decides over a section's items: whether answers are acceptable, which section follows, and
 * what is submitted. Holds no state; every call works only on the items it is given.
 */
class VLDSurveyValidationManager
{
public:
    static VLDSurveyValidationManager &shared();

    // Branching.
    /**
     * The section that follows, decided by the items' "sectionSequence" and "sectionBranchLogic";
     * the last deciding item wins. "FINISH" ends the pack; no value means no rule decided.
     */
    std::optional<QString> nextSectionIdFromDataObjects(const VLDSurveyDataObjects &items) const;

    // Checks.
    /** Calls `completion` once, before returning, with the required items whose answer is not acceptable. */
    void validateAnswersOnDataObjects(const VLDSurveyDataObjects &items,
                                      const std::function<void(const VLDSurveyDataObjects &invalid)> &completion) const;
    /** The invalid items of `validateAnswersOnDataObjects`, returned. */
    VLDSurveyDataObjects invalidDataObjects(const VLDSurveyDataObjects &items) const;
    /**
     * The invalid items and, besides them, the optional ones whose given answer the checks refuse
     * (it would be left out of the submission), in the items' order.
     */
    VLDSurveyDataObjects invalidOrRefusedDataObjects(const VLDSurveyDataObjects &items) const;
    bool validAnswerOnDataObject(const VLDSurveyDataObject &item) const;
    /** How many non-empty entries of the answer repeat an earlier one. */
    qint32 duplicatedShortFormAnswerCount(const VLDSurveyDataObject &item) const;
    /** Whether tapping `newSelection` may add it to the answer without passing the "up to" limit. */
    bool shouldAllowSelection(const VLDSurveyDataObject &item, const Json &newSelection, bool noneOfAboveSelected) const;
    /**
     * Drops from the answer every value that is not one of the choice texts or the none-of-the-above
     * text; a missing answer becomes empty.
     */
    VLDSurveyDataObject &removingCustomAnswers(VLDSurveyDataObject &item) const;
    /** The scroll mode's confirm button: whether the last question item holds an acceptable answer. */
    bool canShowConfirmButtonWithDataObjects(const VLDSurveyDataObjects &items) const;

    // Checks made while typing.
    /**
     * A short-form entry on leaving its field: the trimmed text when the keyboard rules accept
     * it, nothing when it must not be stored (the widget then shows `kInvalidAnswerToastKey`).
     */
    static std::optional<QString> acceptedShortFormEntry(const QString &typed, const VLDSurveyRule &openEndRule);
    /** Applies the "other" text of a "multipleChoice" item to its answer. */
    VLDFreeTextOutcome applyFreeTextChoice(VLDSurveyDataObject &item, const QString &typed) const;

    // Submission.
    /**
     * {questionId: answer array} of every answered question and grid row of the section, in order.
     * A question whose answer the checks refuse counts as unanswered.
     */
    Json getAnswersOnDataObjects(const VLDSurveyDataObjects &items) const;

private:
    VLDSurveyValidationManager() = default;
};

namespace vld::survey {
/** An answer value as the branching rules compare it: text unchanged, a number in decimal form. */
std::optional<QString> comparableText(const Json &value);
/** True when `list` is an array holding `value`. */
bool contains(const Json &list, const Json &value);
} // namespace vld::survey
