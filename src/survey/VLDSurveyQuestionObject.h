#pragma once

#include "sdk/VLDJson.h"

#include <QList>
#include <QString>

/** A question of the older flat format, read by `VLDSurveyLogic`. */
struct VLDSurveyQuestionObject
{
    /** Reads the flat fields; "type" falls back to "questionType" when absent. */
    static VLDSurveyQuestionObject initWithQuestion(const Json &question);

    Json choices = Json::array();
    QString text;
    bool isZeroScale = false;
    bool lastTextEntry = false;
    bool allowMultipleSelection = false;
    bool isSkippable = false;
    Json range;
    QString objectId;
    qint32 scale = 0;
    QString type;
    Json sequenceLogic = Json::object();
    QString nextQuestionId;
    bool shuffleOrder = false;
    Json rangeRule = Json::object();
    Json shuffedChoices = Json::array(); ///< spelled so in the public interface
};

/** Question-to-question sequencing and choice shuffling of the older flat format. */
class VLDSurveyLogic
{
public:
    static VLDSurveyLogic &sharedManager();

    /** A "multipleChoice" question with "shuffleOrder" gets a new choice order; a last text entry stays last. */
    VLDSurveyQuestionObject shuffleChoicesFromQuestion(VLDSurveyQuestionObject question) const;
    /** The questions to continue with after `current`, given {questionId: answer array}. */
    QList<VLDSurveyQuestionObject> nextQuestionsFromCurrent(const VLDSurveyQuestionObject &current, const Json &answers,
                                                            const QList<VLDSurveyQuestionObject> &remaining) const;
    /** The questions after the first one whose id is `questionId`; all of them when none has it. */
    QList<VLDSurveyQuestionObject> findNextQuestionsWithId(const QString &questionId,
                                                           const QList<VLDSurveyQuestionObject> &questions) const;

private:
    VLDSurveyLogic() = default;
};
