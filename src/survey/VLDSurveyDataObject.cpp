/*
 * Turns a raw backend question, a grid of row questions or a section asset into one display item,
 * and holds the respondent's answer for it. Each factory creates the shared item and sets its type
 * and index. For questions and grids it then hands the raw JSON to buildObjectWithQuestion, which
 * reads the common fields, then the eight rules through readRules, and only then decides on a
 * shuffle, because the shuffle flags live in those rules. makeShuffleChoices writes a new order
 * into shuffledChoices and leaves choices as received. Assets skip the question path, so their
 * question fields and rules keep their empty defaults.
 */
#include "VLDSurveyDataObject.h"

#include "VLDSurveyTypes.h"

#include <QRandomGenerator>

#include <utility>

namespace {

using vld::json::array;
using vld::json::string;

bool isOneOf(const QString &value, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (value == QLatin1String(name))
            return true;
    }
    return false;
}

/** The newer key's text, or the older form's when the newer key gives nothing. */
QString attachedImageURLOf(const Json &object)
{
    const QString url = string(object, "attachedImageURL");
    return url.isEmpty() ? string(vld::json::member(object, "attachedImage"), "url") : url;
}

// When the first choice is a string, the whole list is taken as texts and returned unchanged. When
// the first choice is an object, each choice's string "text" is collected and choices without one
// are skipped. Any other first element gives an empty array. Example:
// [{"text":"Yes"},{"image":"i1"},{"text":"No"}] gives ["Yes","No"].
Json choiceTexts(const Json &choices)
{
    if (choices.empty())
        return Json::array();
    const Json &first = choices.front();
    if (first.is_string())
        return choices;
    Json texts = Json::array();
    if (!first.is_object())
        return texts;
    for (const Json &choice : choices) {
        const Json &text = vld::json::member(choice, "text");
        if (text.is_string())
            texts.push_back(text);
    }
    return texts;
}

} // namespace

VLDSurveyDataObjectPtr VLDSurveyDataObject::initAsQuestion(const Json &question, int index)
{
    auto item = std::make_shared<VLDSurveyDataObject>();
    item->question = question;
    item->index = index;
    item->type = QLatin1String(kSurveyItemQuestion);
    item->buildObjectWithQuestion(question);
    return item;
}

// A non-array `rows` becomes an empty list, so `question` is null and buildObjectWithQuestion
// finds no keys. Otherwise the first row supplies the type, text, choices and rules for the whole
// grid.
VLDSurveyDataObjectPtr VLDSurveyDataObject::initAsGridQuestion(const Json &rows, int index)
{
    auto item = std::make_shared<VLDSurveyDataObject>();
    item->questions = rows.is_array() ? rows : Json::array();
    item->question = item->questions.empty() ? Json() : item->questions.front();
    item->type = QLatin1String(kSurveyItemGrid);
    item->index = index;
    item->buildObjectWithQuestion(item->question);
    return item;
}

// Assets do not go through buildObjectWithQuestion: only the media fields are read. Each falls
// back to another key ("image"."url", then "videoURL") when the first gives empty text.
VLDSurveyDataObjectPtr VLDSurveyDataObject::initAsSectionAsset(const Json &asset, int index)
{
    auto item = std::make_shared<VLDSurveyDataObject>();
    item->sectionAsset = asset;
    item->type = QLatin1String(kSurveyItemAsset);
    item->index = index;
    item->attachedImageURL = string(asset, "attachedImageURL");
    if (item->attachedImageURL.isEmpty())
        item->attachedImageURL = string(vld::json::member(asset, "image"), "url");
    item->attachedImageSize = array(asset, "attachedImageSize");
    item->attachedVideoURL = string(asset, "attachedVideoURL");
    if (item->attachedVideoURL.isEmpty())
        item->attachedVideoURL = string(asset, "videoURL");
    return item;
}

void VLDSurveyDataObject::buildObjectWithQuestion(const Json &raw)
{
    questionType = string(raw, "questionType");
    objectId = string(raw, "objectId");
    choices = array(raw, "choices");
    choiceTextArray = choiceTexts(choices);

    ABTestingAssets = array(raw, "ABTestingAssets");
    text = string(raw, "text");
    required = vld::json::boolean(raw, "required");
    attachedImageURL = attachedImageURLOf(raw);
    attachedImageSize = array(raw, "attachedImageSize");
    attachedVideoURL = string(raw, "attachedVideoURL");
    if (attachedVideoURL.isEmpty())
        attachedVideoURL = string(raw, "attachedVideo");

    // Rules must be read before the shuffle check below, because that check depends on their
    // shuffleOrder flags.
    readRules(raw);

    // Rank and multiple-choice questions shuffle their choices over the choice count. An A/B
    // question still shuffles `choices`, but only over as many positions as it has assets. Without
    // a matching flag, shuffledChoices keeps what it held, which is an empty array on a new item.
    const bool isMultipleChoice = questionType == QLatin1String(kQuestionTypeMultipleChoice);
    if ((isRankType() && rankOrderRule.shuffleOrder) || (isMultipleChoice && multipleChoiceRule.shuffleOrder))
        makeShuffleChoices(VLDShuffleBy::Choices);
    else if (questionType == QLatin1String(kQuestionTypeABtesting) && ABTestingRule.shuffleOrder)
        makeShuffleChoices(VLDShuffleBy::ABTestingAssets);

    // An empty sequence object is stored as null, so a caller only needs to test sectionSequence
    // for null.
    const Json sequence = vld::json::object(raw, "sectionSequence");
    sectionSequence = sequence.empty() ? Json() : sequence;
}

void VLDSurveyDataObject::readRules(const Json &raw)
{
    using Kind = VLDSurveyRule::Kind;
    // A rule object is read only for the types it belongs to: a "likert" question carrying
    // "rankOrderRule" keys still has an empty rank-order rule.
    const auto rule = [&](Kind kind, const char *key, bool qualifies) {
        // fromJson gives an empty rule for anything but an object, so a missing key and a type
        // that does not qualify end the same way.
        return qualifies ? VLDSurveyRule::fromJson(kind, vld::json::member(raw, key)) : VLDSurveyRule();
    };
    const auto is = [&](const char *name) { return questionType == QLatin1String(name); };
    rangeRule = rule(Kind::Range, "rangeRule", isRangeType());
    rankOrderRule = rule(Kind::RankOrder, "rankOrderRule", isRankType());
    multipleChoiceRule = rule(Kind::MultipleChoice, "multipleChoiceRule", is(kQuestionTypeMultipleChoice));
    ABTestingRule = rule(Kind::ABTesting, "ABTestingRule", is(kQuestionTypeABtesting));
    openEndRule = rule(Kind::OpenEnd, "openEndRule", is(kQuestionTypeOpenEnd));
    recordingRule = rule(Kind::Recording, "recordingRule", isRecordingType());
    gridRule = rule(Kind::Grid, "gridRule", is(kQuestionTypeGrid));
    fillBlankRule = rule(Kind::FillBlank, "fillBlankRule", is(kQuestionTypeFillBlank));
}

// Each pass swaps position i with a random position anywhere in the copy. It makes as many passes
// as the governing list has entries, but never goes past the copy's end.
void VLDSurveyDataObject::makeShuffleChoices(VLDShuffleBy governingList)
{
    Json shuffled = choices;
    const std::size_t passes = governingList == VLDShuffleBy::Choices ? choices.size() : ABTestingAssets.size();
    const std::size_t count = shuffled.size();
    // The image list may be longer than the choices: indices past the copy are never used.
    for (std::size_t i = 0; i < passes && i < count; ++i) {
        // Example: four choices governed by two A/B assets give two swaps, at positions 0 and 1,
        // so positions 2 and 3 move only when drawn as partners. An empty choice list never enters
        // the loop, so this modulo never divides by zero.
        const std::size_t other = QRandomGenerator::global()->generate() % count;
        std::swap(shuffled[i], shuffled[other]);
    }
    shuffledChoices = std::move(shuffled);
}

bool VLDSurveyDataObject::isRangeType() const
{
    return isOneOf(questionType, {kQuestionTypeRange, kQuestionTypeLikert, kQuestionTypeSmiley, kQuestionTypeStar,
                                  kQuestionTypeReviewStar});
}

bool VLDSurveyDataObject::isRankType() const
{
    return isOneOf(questionType, {kQuestionTypeRankOrder, kQuestionTypeImageRankOrder});
}

bool VLDSurveyDataObject::isRecordingType() const
{
    return isOneOf(questionType, {kQuestionTypeVoice, kQuestionTypeVideo});
}

// The raw question is printed as compact JSON, and required is printed as 1 or 0.
QString VLDSurveyDataObject::debugDescription() const
{
    return QStringLiteral("Question: %1\nQuestionType: %2\nRequired: %3\nObjectId: %4\n")
        .arg(QString::fromUtf8(vld::json::compact(question)), questionType, QString::number(required ? 1 : 0), objectId);
}

// The URL is stored as its text form. A rejected call returns early and leaves any earlier
// recording in place.
void VLDSurveyDataObject::setLocalRecording(const QUrl &file, qint64 seconds)
{
    if (file.isEmpty() || seconds < 1)
        return;
    localRecording = Json{{"url", vld::json::from(file.toString())}, {"duration", seconds}};
}

// Only answer state is reset. The shuffled order, the rules and the raw JSON stay, so a cleared
// item shows its choices in the same order again.
void VLDSurveyDataObject::clearAnswers()
{
    answer = nullptr;
    gridAnswer = nullptr;
    localImages.clear();
    localRecording = nullptr;
}
