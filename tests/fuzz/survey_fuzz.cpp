// Feeds arbitrary JSON to the survey engine's section builder, branching and validation. The
// input is read as a section reply ({"section", "questions", "assets"}, optionally "answers"
// as {questionId: answer} to resume from), as an in-app reply ({"sections": [...]}) and as a
// single question; every item then goes through every check the screens make.
#include "survey/SurveyAnswers.h"
#include "survey/VLDSurveyQuestionObject.h"
#include "survey/VLDSurveySectionDataSource.h"
#include "survey/VLDSurveyValidationManager.h"

#include <cstddef>
#include <cstdint>

namespace {

/** Items without a resumed answer answer with their own choices, so that branching has work. */
void answerFromChoices(VLDSurveyDataObjects &items)
{
    for (const VLDSurveyDataObjectPtr &item : items) {
        if (item->answer.is_null() && !item->choices.empty())
            item->answer = item->choices;
        if (item->type == QLatin1String("grid") && item->gridAnswer.is_null()) {
            Json rows = Json::object();
            for (const Json &row : item->questions)
                rows[vld::json::key(vld::json::string(row, "objectId"))] = item->choices;
            item->gridAnswer = rows;
        }
    }
}

void exercise(VLDSurveyDataObjects items, const Json &sectionObject)
{
    const VLDSurveyValidationManager &manager = VLDSurveyValidationManager::shared();
    answerFromChoices(items);
    manager.nextSectionIdFromDataObjects(items);
    manager.invalidDataObjects(items);
    manager.canShowConfirmButtonWithDataObjects(items);
    manager.getAnswersOnDataObjects(items);
    SurveyAnswers inApp;
    for (const VLDSurveyDataObjectPtr &item : items) {
        item->sectionObject = sectionObject;
        inApp.setAnswerFromObject(*item);
        manager.duplicatedShortFormAnswerCount(*item);
        const Json tapped = item->choiceTextArray.empty() ? Json("x") : item->choiceTextArray.back();
        manager.shouldAllowSelection(*item, tapped, false);
        for (const Json &entry : item->answer.is_array() ? item->answer : Json::array()) {
            if (entry.is_string())
                VLDSurveyValidationManager::acceptedShortFormEntry(vld::json::toString(entry), item->openEndRule);
        }
        VLDSurveyDataObject copy = *item;
        manager.applyFreeTextChoice(copy, item->text);
        manager.removingCustomAnswers(copy);
        manager.validAnswerOnDataObject(copy);
        VLDSurveyVideoLink::playableURL(item->attachedVideoURL);
    }
}

void exerciseLegacy(const Json &input)
{
    const VLDSurveyLogic &logic = VLDSurveyLogic::sharedManager();
    QList<VLDSurveyQuestionObject> questions;
    for (const Json &question : vld::json::array(input, "questions"))
        questions.append(logic.shuffleChoicesFromQuestion(VLDSurveyQuestionObject::initWithQuestion(question)));
    const VLDSurveyQuestionObject current = VLDSurveyQuestionObject::initWithQuestion(input);
    logic.nextQuestionsFromCurrent(current, vld::json::member(input, "answers"), questions);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Json input = vld::json::parse(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (input.is_discarded())
        return 0;

    exercise(VLDSurveySectionDataSource::build(input, vld::json::member(input, "answers")), vld::json::member(input, "section"));
    for (const Json &entry : vld::json::array(input, "sections"))
        exercise(VLDSurveySectionDataSource::build(entry), vld::json::member(entry, "section"));
    exercise({VLDSurveyDataObject::initAsQuestion(input, 0)}, input);
    exerciseLegacy(input);
    return 0;
}
