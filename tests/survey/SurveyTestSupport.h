#pragma once

#include "survey/VLDSurveyDataObject.h"

#include <QString>

namespace vld::test {

/** A question item built from JSON text, as the runner builds one. */
inline VLDSurveyDataObjectPtr questionItem(const char *json, int index = 0)
{
    return VLDSurveyDataObject::initAsQuestion(Json::parse(json), index);
}

/** The same item holding `answer` (JSON text). */
inline VLDSurveyDataObjectPtr answeredItem(const char *json, const char *answer)
{
    VLDSurveyDataObjectPtr item = questionItem(json);
    item->answer = Json::parse(answer);
    return item;
}

} // namespace vld::test

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
