/*
 * Each call reads the whole answer map or section map from the SDK's user defaults, changes that
 * copy and writes the whole map back. Nothing is cached between calls, so every method sees the
 * last write. Answers nest as pack, then section, then question. Recording an answer also moves
 * the pack's current section, and that stored section is what makes the continue option appear.
 */
#include "VLDSurveyAnswerStore.h"

#include "sdk/VLDSDKUserDefaults.h"

namespace {

using vld::json::key;

Json storedAnswers()
{
    return VLDSDKUserDefaults::dictionaryForKey(QLatin1String(kTempSurveyAnswerKey));
}

Json storedSections()
{
    return VLDSDKUserDefaults::dictionaryForKey(QLatin1String(kTempSurveySectionKey));
}

/** `parent[name]` as an object, made one when it is anything else. */
Json &objectMember(Json &parent, const std::string &name)
{
    // A stored member that is not an object, including a missing one, is replaced, so the nested
    // write below always lands in an object.
    Json &child = parent[name];
    if (!child.is_object())
        child = Json::object();
    return child;
}

} // namespace

void VLDSurveyAnswerStore::setTempSurveyAnswers(const Json &answer, const QString &questionId,
                                                const QString &sectionId, const QString &packId)
{
    if (!answer.is_array() || questionId.isEmpty() || sectionId.isEmpty() || packId.isEmpty())
        return;
    Json answers = storedAnswers();
    // Creates the pack and section levels when they are missing; an earlier answer to the same
    // question is overwritten.
    objectMember(objectMember(answers, key(packId)), key(sectionId))[key(questionId)] = answer;
    VLDSDKUserDefaults::setObject(QLatin1String(kTempSurveyAnswerKey), answers, false);
    setTempSection(sectionId, packId);
}

void VLDSurveyAnswerStore::removeTempSurveyAnswersForQuestion(const QString &questionId, const QString &sectionId,
                                                              const QString &packId)
{
    Json answers = storedAnswers();
    Json &pack = answers[key(packId)];
    if (!pack.is_object())
        return;
    Json &section = pack[key(sectionId)];
    // Before these returns only the local copy has been touched, so a missing pack, section or
    // question writes nothing. A section left empty by the erase stays stored as an empty object.
    if (!section.is_object() || !section.contains(key(questionId)))
        return;
    section.erase(key(questionId));
    VLDSDKUserDefaults::setObject(QLatin1String(kTempSurveyAnswerKey), answers);
}

void VLDSurveyAnswerStore::setTempSection(const QString &sectionId, const QString &packId)
{
    if (sectionId.isEmpty() || packId.isEmpty())
        return;
    Json sections = storedSections();
    sections[key(packId)] = vld::json::from(sectionId);
    VLDSDKUserDefaults::setObject(QLatin1String(kTempSurveySectionKey), sections);
}

QString VLDSurveyAnswerStore::currentTempSectionIdForPackId(const QString &packId)
{
    const Json sections = storedSections();
    return vld::json::string(sections, key(packId));
}

bool VLDSurveyAnswerStore::shouldShowSurveyContinueOptionForPackId(const QString &packId)
{
    return !currentTempSectionIdForPackId(packId).isEmpty();
}

Json VLDSurveyAnswerStore::tempAnswersForSurveyPack(const QString &packId)
{
    const Json answers = storedAnswers();
    const Json &pack = vld::json::member(answers, key(packId));
    return pack.is_object() ? pack : Json();
}

void VLDSurveyAnswerStore::clearStoredAnswersOfSurveyPack(const QString &packId)
{
    if (packId.isEmpty())
        return;
    Json answers = storedAnswers();
    // Each map is written back only when it actually held the pack; synchronize is called either
    // way.
    if (answers.erase(key(packId)) > 0)
        VLDSDKUserDefaults::setObject(QLatin1String(kTempSurveyAnswerKey), answers, false);
    Json sections = storedSections();
    if (sections.erase(key(packId)) > 0)
        VLDSDKUserDefaults::setObject(QLatin1String(kTempSurveySectionKey), sections, false);
    VLDSDKUserDefaults::synchronize();
}
