#pragma once

#include "sdk/VLDJson.h"

#include <QString>

/**
 * Answers of a full survey pack kept while it is in progress, so that an interrupted pack can
 * be resumed: {packId: {sectionId: {questionId: answer array}}} under `kTempSurveyAnswerKey`, and
 * the section being answered, {packId: sectionId}, under `kTempSurveySectionKey`. Every change
 * is written through at once.
 */
class VLDSurveyAnswerStore
{
public:
    /** Stores the answer and makes `sectionId` the pack's current section; nothing without all four. */
    static void setTempSurveyAnswers(const Json &answer, const QString &questionId, const QString &sectionId,
                                     const QString &packId);
    /** Forgets one question's answer; the pack's other answers and current section stay. */
    static void removeTempSurveyAnswersForQuestion(const QString &questionId, const QString &sectionId,
                                                   const QString &packId);
    static void setTempSection(const QString &sectionId, const QString &packId);
    /** The pack's current section, or an empty string when none is stored. */
    static QString currentTempSectionIdForPackId(const QString &packId);
    static bool shouldShowSurveyContinueOptionForPackId(const QString &packId);
    /** The pack's {sectionId: {questionId: answer}}, or null when none is stored. */
    static Json tempAnswersForSurveyPack(const QString &packId);
    /** Forgets the pack's answers and current section. */
    static void clearStoredAnswersOfSurveyPack(const QString &packId);
};
