/*
 * Reads flat-format questions and uses the singleton VLDSurveyLogic to decide their choice order
 * and which questions follow an answer. initWithQuestion copies the flat keys into a value object.
 * shuffleChoicesFromQuestion returns a changed copy, so the caller's question is left untouched.
 * nextQuestionsFromCurrent turns an answer into a target id and hands it to
 * findNextQuestionsWithId, which cuts the remaining list after that id.
 */
#include "VLDSurveyQuestionObject.h"

#include "VLDSurveyRule.h"
#include "VLDSurveyTypes.h"

#include <QRandomGenerator>

#include <utility>

using vld::json::boolean;
using vld::json::string;

VLDSurveyQuestionObject VLDSurveyQuestionObject::initWithQuestion(const Json &raw)
{
    VLDSurveyQuestionObject question;
    question.choices = vld::json::array(raw, "choices");
    question.text = string(raw, "text");
    question.isZeroScale = boolean(raw, "isZeroScale");
    question.lastTextEntry = boolean(raw, "lastTextEntry");
    question.allowMultipleSelection = boolean(raw, "allowMultipleSelection");
    question.isSkippable = boolean(raw, "isSkippable");
    question.range = vld::json::member(raw, "range");
    question.objectId = string(raw, "objectId");
    question.scale = vld::survey::int32(raw, "scale");
    // The presence of "type" decides, not its content: a "type" that is present but reads as empty
    // text does not fall back to "questionType".
    question.type = vld::json::has(raw, "type") ? string(raw, "type") : string(raw, "questionType");
    question.sequenceLogic = vld::json::object(raw, "sequenceLogic");
    question.nextQuestionId = string(raw, "nextQuestionId");
    question.shuffleOrder = boolean(raw, "shuffleOrder");
    question.rangeRule = vld::json::object(raw, "rangeRule");
    return question;
}

VLDSurveyLogic &VLDSurveyLogic::sharedManager()
{
    // A function-local static, created on the first call; the language guarantees that creation
    // happens once, even across threads.
    static VLDSurveyLogic instance;
    return instance;
}

VLDSurveyQuestionObject VLDSurveyLogic::shuffleChoicesFromQuestion(VLDSurveyQuestionObject question) const
{
    if (question.type != QLatin1String(kQuestionTypeMultipleChoice) || !question.shuffleOrder)
        return question;
    Json shuffled = question.choices;
    Json heldBack;
    // With lastTextEntry set, the final choice is held out, the rest are shuffled, and it is
    // appended again. Example: [A, B, C, Other] may become [C, A, B, Other].
    if (question.lastTextEntry && !shuffled.empty()) {
        heldBack = shuffled.back();
        shuffled.erase(shuffled.end() - 1);
    }
    const std::size_t count = shuffled.size();
    // Each position swaps with a random one. With no choices left the loop does not run, so there
    // is no modulo by zero.
    for (std::size_t i = 0; i < count; ++i)
        std::swap(shuffled[i], shuffled[QRandomGenerator::global()->generate() % count]);
    if (question.lastTextEntry && !heldBack.is_null())
        shuffled.push_back(std::move(heldBack));
    question.shuffedChoices = std::move(shuffled);
    return question;
}

QList<VLDSurveyQuestionObject> VLDSurveyLogic::nextQuestionsFromCurrent(const VLDSurveyQuestionObject &current,
                                                                        const Json &answers,
                                                                        const QList<VLDSurveyQuestionObject> &remaining) const
{
    // A fixed next id takes precedence over any sequence logic; with neither, every remaining
    // question follows.
    if (!current.nextQuestionId.isEmpty())
        return findNextQuestionsWithId(current.nextQuestionId, remaining);
    if (current.sequenceLogic.empty())
        return remaining;

    // Only the first element of the stored answer array picks the branch. A number is turned into
    // its integer text; anything else is turned into its text form.
    const Json answer = vld::json::array(answers, vld::json::key(current.objectId));
    const Json first = answer.empty() ? Json() : answer.front();
    QString key;
    if (first.is_number())
        key = QString::number(qint32(vld::json::toInteger(first)));
    else
        key = vld::json::toString(first);
    if (current.type == QLatin1String(kQuestionTypeMultipleChoice)) {
        // The logic of a choice question is keyed by the chosen choice's 1-based position.
        const auto found = std::find(current.choices.begin(), current.choices.end(), vld::json::from(key));
        // Example: choices ["Yes", "No"] and answer ["No"] give key "2", and sequenceLogic {"2":
        // "q7"} then continues with the questions after q7. An answer that matches no choice gives
        // an empty key, which keeps every remaining question.
        key = found == current.choices.end() ? QString()
                                              : QString::number(quint64(found - current.choices.begin()) + 1);
    }
    const QString target = key.isEmpty() ? QString() : string(current.sequenceLogic, vld::json::key(key));
    return findNextQuestionsWithId(target, remaining);
}

QList<VLDSurveyQuestionObject> VLDSurveyLogic::findNextQuestionsWithId(const QString &questionId,
                                                                       const QList<VLDSurveyQuestionObject> &questions) const
{
    // Example: [q1, q2, q3] with "q2" gives [q3]; matching the last question gives an empty list.
    for (qsizetype i = 0; i < questions.size(); ++i) {
        if (!questionId.isEmpty() && questions[i].objectId == questionId)
            return questions.mid(i + 1);
    }
    return questions;
}
