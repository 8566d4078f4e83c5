#pragma once

#include "VLDSurveyDataObject.h"
#include "sdk/VLDJson.h"

/** The in-app prompt's answers, collected across its sections: {sectionId: {questionId: answer array}}. */
class SurveyAnswers
{
public:
    const Json &masterAnswers() const { return m_masterAnswers; }
    /**
     * Keeps the item's answer under its section's and its own id, replacing that question's
     * earlier answer and keeping all others. An item without both ids is ignored; an item
     * without answer drops the question's entry.
     */
    void setAnswerFromObject(const VLDSurveyDataObject &item);
    void clear() { m_masterAnswers = Json::object(); }

private:
    Json m_masterAnswers = Json::object();
};
