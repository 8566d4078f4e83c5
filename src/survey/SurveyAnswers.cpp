/*
 * Files each answer array under its section id and then its question id. The section object is
 * created on demand and removed again once its last question is dropped, so the map never holds
 * empty sections.
 */
#include "SurveyAnswers.h"

void SurveyAnswers::setAnswerFromObject(const VLDSurveyDataObject &item)
{
    const std::string sectionId = vld::json::key(vld::json::string(item.sectionObject, "objectId"));
    const std::string questionId = vld::json::key(item.objectId);
    if (sectionId.empty() || questionId.empty())
        return;
    Json &section = m_masterAnswers[sectionId];
    if (!section.is_object())
        section = Json::object();
    if (item.answer.is_array()) {
        section[questionId] = item.answer;
        return;
    }
    section.erase(questionId);
    if (section.empty())
        m_masterAnswers.erase(sectionId);
}
