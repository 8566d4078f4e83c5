/*
 * Exercises the survey data model through JSON fixtures. questionItem builds one item from a
 * question object, and the tests check which fields it copies, how each rule is read only for its
 * own question type, and how choices are shuffled. They also check how
 * VLDSurveySectionDataSource::build turns a section reply and its layout into numbered items and
 * restores stored answers. Most tests loop over a table of cases and stream the input after each
 * expectation so a failing row names itself. Later tests cover video link rewriting, local
 * recordings, the debug description and the flat legacy question reader.
 */
#include "SurveyTestSupport.h"

#include "survey/VLDSurveyQuestionObject.h"
#include "survey/VLDSurveySectionDataSource.h"
#include "survey/VLDSurveyTypes.h"

#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

using namespace vld::test;

namespace {

/** The elements of `list` in sorted order, to compare permutations. */
std::vector<Json> sorted(const Json &list)
{
    // Copies the elements into a vector so sorting leaves the Json list untouched; two lists hold
    // the same elements with the same multiplicities exactly when their sorted vectors compare
    // equal.
    std::vector<Json> values(list.begin(), list.end());
    std::sort(values.begin(), values.end());
    return values;
}

} // namespace

TEST(SurveyModel, ChoiceTextsFollowTheFirstChoice)
{
    // Each row pairs a choices array with the expected choiceTextArray, both written as JSON text.
    struct Case { const char *choices; const char *texts; };
    // The rows pin down the rule. When the first choice is a string the array is kept as is, even
    // its objects and numbers. When the first is an object, only the text fields of object entries
    // are collected, so image-only entries and later plain strings drop out. A number first, or no
    // elements at all, gives an empty array.
    const Case cases[] = {
        {R"(["a", "b"])", R"(["a", "b"])"},
        {R"([{"text": "a", "image": "img1"}, {"image": "img2"}, {"text": "c"}])", R"(["a", "c"])"},
        {R"([{"image": "img1"}, {"image": "img2"}])", "[]"},
        {R"(["a", {"text": "b"}, 3])", R"(["a", {"text": "b"}, 3])"},
        {R"([{"text": "a"}, "b"])", R"(["a"])"},
        {R"([3, "a"])", "[]"},
        {"[]", "[]"},
    };
    for (const Case &c : cases) {
        // Wraps each row in the same multipleChoice question so only the choices differ between
        // rows.
        const std::string json = std::string(R"({"questionType": "multipleChoice", "choices": )") + c.choices + "}";
        // The choices text streamed after the expectation labels a failing row in the test output.
        EXPECT_EQ(questionItem(json.c_str())->choiceTextArray, Json::parse(c.texts)) << c.choices;
    }
}

TEST(SurveyModel, CopiesTheQuestionFieldsAndFallsBackToOlderMediaKeys)
{
    // Uses the fallback keys attachedImage (an object holding url) and attachedVideo (a plain
    // string). required is the number 1, which still reads as true, and the second argument 4
    // becomes the item's index.
    auto item = questionItem(R"({"objectId": "q1", "questionType": "openEnd", "text": "Why?", "required": 1,
        "ABTestingAssets": ["i1"], "attachedImage": {"url": "http://img/old.png"}, "attachedVideo": "http://v/old.mp4",
        "attachedImageSize": [320, 120], "sectionSequence": {"a": "s2"}})", 4);
    // An item built from a question object has the type string question.
    EXPECT_EQ(item->type, QStringLiteral("question"));
    EXPECT_EQ(item->index, 4);
    EXPECT_EQ(item->objectId, QStringLiteral("q1"));
    EXPECT_EQ(item->text, QStringLiteral("Why?"));
    EXPECT_TRUE(item->required);
    EXPECT_EQ(item->ABTestingAssets, Json::parse(R"(["i1"])"));
    EXPECT_EQ(item->attachedImageURL, QStringLiteral("http://img/old.png"));
    EXPECT_EQ(item->attachedVideoURL, QStringLiteral("http://v/old.mp4"));
    EXPECT_EQ(item->attachedImageSize, Json::parse("[320, 120]"));
    EXPECT_EQ(item->sectionSequence, Json::parse(R"({"a": "s2"})"));

    // With both attachedImageURL and attachedImage present, attachedImageURL wins; an empty
    // sectionSequence object is stored as null rather than as an empty object.
    auto newer = questionItem(R"({"attachedImageURL": "http://img/new.png", "attachedImage": {"url": "http://img/old.png"},
        "sectionSequence": {}})");
    EXPECT_EQ(newer->attachedImageURL, QStringLiteral("http://img/new.png"));
    EXPECT_TRUE(newer->sectionSequence.is_null());
    // No answer key was given, so the answer starts null.
    EXPECT_TRUE(newer->answer.is_null());
}

TEST(SurveyModel, RulesAreReadOnlyForTheTypesTheyBelongTo)
{
    // A likert question carrying a rankOrderRule as well as a rangeRule: only the rangeRule is
    // read, so the rank-order fields stay at their defaults of false and 0.
    auto likert = questionItem(R"({"questionType": "likert",
        "rankOrderRule": {"allowPartialRank": true, "partialRankMin": 2},
        "rangeRule": {"scale": 5, "labels": ["bad", "good"], "isZeroScale": 1, "hideNumber": true}})");
    EXPECT_FALSE(likert->rankOrderRule.allowPartialRank);
    EXPECT_EQ(likert->rankOrderRule.partialRankMin, 0);
    EXPECT_EQ(likert->rangeRule.scale, 5);
    // isZeroScale is given as the number 1 and read as true.
    EXPECT_TRUE(likert->rangeRule.isZeroScale);
    EXPECT_TRUE(likert->rangeRule.hideNumber);
    EXPECT_EQ(likert->rangeRule.labels, Json::parse(R"(["bad", "good"])"));

    // "ABTesting" with a capital T is no type at all; "ABtesting" reads "ABTestingRule".
    const char *abRule = R"("ABTestingRule": {"allowMultipleSelection": true, "selectionRule": {"up to": 2}})";
    auto wrongCase = questionItem((std::string(R"({"questionType": "ABTesting", )") + abRule + "}").c_str());
    // The rule under the wrongly cased type is ignored, leaving allowMultipleSelection at false.
    EXPECT_FALSE(wrongCase->ABTestingRule.allowMultipleSelection);
    auto ab = questionItem((std::string(R"({"questionType": "ABtesting", )") + abRule + "}").c_str());
    EXPECT_TRUE(ab->ABTestingRule.allowMultipleSelection);
    // selectionUpTo reads the "up to" key inside selectionRule, here 2.
    EXPECT_EQ(ab->ABTestingRule.selectionUpTo(), 2);

    auto recording = questionItem(R"({"questionType": "video", "recordingRule": {"length": 20.9, "locale": "en_US"}})");
    // A length of 20.9 is truncated to 20, not rounded to 21.
    EXPECT_EQ(recording->recordingRule.length, 20);
    EXPECT_EQ(recording->recordingRule.locale, QStringLiteral("en_US"));
    // video counts as a recording type and not as a range type.
    EXPECT_TRUE(recording->isRecordingType());
    EXPECT_FALSE(recording->isRangeType());
}

TEST(SurveyModel, RuleFieldsAreReadLeniently)
{
    // noneOfAbove is given as a number and comes out empty, so only a string is taken;
    // allowLastTextEntry as 1 reads true.
    auto choice = questionItem(R"({"questionType": "multipleChoice", "multipleChoiceRule": {
        "noneOfAbove": 5, "allowLastTextEntry": 1, "userInputPlaceHolder": "Other", "wheelType": true,
        "selectionRule": {"at least": 2, "up to": "3"}}})");
    EXPECT_TRUE(choice->multipleChoiceRule.noneOfAbove.isEmpty());
    EXPECT_TRUE(choice->multipleChoiceRule.allowLastTextEntry);
    EXPECT_EQ(choice->multipleChoiceRule.userInputPlaceHolder, QStringLiteral("Other"));
    EXPECT_TRUE(choice->multipleChoiceRule.wheelType);
    // The numeric "at least" of 2 is read, while the string "3" for "up to" is not converted and
    // leaves 0.
    EXPECT_EQ(choice->multipleChoiceRule.selectionAtLeast(), 2);
    EXPECT_EQ(choice->multipleChoiceRule.selectionUpTo(), 0);

    // A maxShortFormCount without a minShortFormCount is dropped to 0 while shortFormCount stays
    // 2. A numericMax beyond the 32-bit range is clamped to 2147483647, the largest int.
    auto onlyMax = questionItem(R"({"questionType": "openEnd", "openEndRule": {"maxShortFormCount": 3, "shortFormCount": 2,
        "keyboardType": "number", "numericMin": 1, "numericMax": 99999999999}})");
    EXPECT_EQ(onlyMax->openEndRule.maxShortFormCount, 0);
    EXPECT_EQ(onlyMax->openEndRule.shortFormCount, 2);
    EXPECT_EQ(onlyMax->openEndRule.keyboardType, QStringLiteral("number"));
    EXPECT_EQ(onlyMax->openEndRule.numericMax, 2147483647);
    // With both bounds present, each is kept as given: 2 and 3.
    auto range = questionItem(R"({"questionType": "openEnd", "openEndRule": {"minShortFormCount": 2, "maxShortFormCount": 3}})");
    EXPECT_EQ(range->openEndRule.minShortFormCount, 2);
    EXPECT_EQ(range->openEndRule.maxShortFormCount, 3);

    // totalNumber keeps its fraction: 99.5 is read as a float.
    auto blanks = questionItem(R"({"questionType": "fillBlank", "fillBlankRule": {"totalNumber": 99.5, "answerType": "decimal",
        "prefixes": ["a", "b"], "allowEmptyAnswer": true}})");
    EXPECT_FLOAT_EQ(blanks->fillBlankRule.totalNumber, 99.5f);
    EXPECT_EQ(blanks->fillBlankRule.answerType, QStringLiteral("decimal"));
    EXPECT_TRUE(blanks->fillBlankRule.allowEmptyAnswer);
    EXPECT_EQ(blanks->fillBlankRule.prefixes, Json::parse(R"(["a", "b"])"));

    // A rule that is an array instead of an object is ignored, leaving gridRule.scale at 0.
    auto notAnObject = questionItem(R"({"questionType": "grid", "gridRule": [1, 2]})");
    EXPECT_EQ(notAnObject->gridRule.scale, 0);
}

TEST(SurveyModel, ShufflesOnlyWhereTheRuleAsksAndKeepsEveryChoice)
{
    // Six distinct choices, so a real shuffle can put any of them first.
    const char *choices = R"("choices": ["a", "b", "c", "d", "e", "f"])";
    // The same check runs for both types whose own rule carries shuffleOrder.
    for (const char *shuffled : {R"({"questionType": "rankOrder", "rankOrderRule": {"shuffleOrder": true}, )",
                                 R"({"questionType": "multipleChoice", "multipleChoiceRule": {"shuffleOrder": true}, )"}) {
        // Each choice comes first in some round: the order really changes, and not just at the end.
        QSet<QString> firsts;
        // Each build draws its own order. With a uniform shuffle, a given choice misses first
        // place in one round with chance 5/6, and (5/6)^200 is about 1e-16, so 200 rounds make a
        // spurious failure practically impossible.
        for (int round = 0; round < 200; ++round) {
            auto item = questionItem((std::string(shuffled) + choices + "}").c_str());
            // ASSERT ends the test at the first round whose shuffled list is not a permutation of
            // the choices, so later rounds don't flood the log.
            ASSERT_EQ(sorted(item->shuffledChoices), sorted(item->choices)) << shuffled;
            // vld::json::toString turns the first shuffled element into a QString for the set.
            firsts.insert(vld::json::toString(item->shuffledChoices.front()));
        }
        // All six choices must have come first at least once.
        EXPECT_EQ(firsts.size(), 6) << shuffled;
    }
    auto rank = questionItem((std::string(R"({"questionType": "rankOrder", "rankOrderRule": {"shuffleOrder": true}, )") + choices + "}").c_str());
    EXPECT_EQ(sorted(rank->shuffledChoices), sorted(rank->choices));
    // Without shuffleOrder the shuffled list stays empty rather than holding a copy of the
    // choices.
    auto plain = questionItem((std::string(R"({"questionType": "multipleChoice", )") + choices + "}").c_str());
    EXPECT_TRUE(plain->shuffledChoices.empty());
    // shuffleOrder in a multipleChoiceRule has no effect on a likert question, matching rules
    // being read only for their own types.
    auto otherRule = questionItem((std::string(R"({"questionType": "likert", "multipleChoiceRule": {"shuffleOrder": true}, )") + choices + "}").c_str());
    EXPECT_TRUE(otherRule->shuffledChoices.empty());
}

TEST(SurveyModel, AnImageShuffleNeverReachesPastTheChoices)
{
    struct Case { const char *assets; const char *choices; };
    // The rows give more images than choices, images with no choices, and fewer images than
    // choices; in each, the shuffled list must hold exactly the choices, no more and no fewer.
    const Case cases[] = {
        {R"(["i1", "i2", "i3", "i4", "i5", "i6"])", R"(["a", "b"])"},
        {R"(["i1", "i2", "i3"])", "[]"},
        {R"(["i1"])", R"(["a", "b", "c", "d"])"},
    };
    for (const Case &c : cases) {
        const std::string json = std::string(R"({"questionType": "ABtesting", "ABTestingRule": {"shuffleOrder": true}, "ABTestingAssets": )")
                               + c.assets + R"(, "choices": )" + c.choices + "}";
        // 50 builds per row, since each shuffle is random.
        for (int round = 0; round < 50; ++round) {
            auto item = questionItem(json.c_str());
            // The size check comes first so a length mismatch stops the row before the permutation
            // comparison.
            ASSERT_EQ(item->shuffledChoices.size(), item->choices.size()) << json;
            EXPECT_EQ(sorted(item->shuffledChoices), sorted(item->choices)) << json;
        }
    }
    // One image governs one swap: only the first choice can move, and it swaps with another.
    auto single = questionItem(R"({"questionType": "ABtesting", "ABTestingRule": {"shuffleOrder": true},
        "ABTestingAssets": ["i1"], "choices": ["a", "b", "c", "d"]})");
    const Json &order = single->shuffledChoices;
    // Counts the positions where the shuffled list differs from the original choices.
    int moved = 0;
    for (std::size_t i = 0; i < order.size(); ++i)
        moved += order[i] != single->choices[i];
    // A single swap changes exactly two positions, so moved is 0 or 2, and the changed pair must
    // include index 0.
    EXPECT_TRUE(moved == 0 || (moved == 2 && order[0] != "a"));
}

namespace {

// Builds a fixed section reply and sets its sectionLayout to the given JSON, so each test varies
// only the layout. The questions hold q1 twice, a multipleChoice first and an openEnd last, which
// shows that lookup by objectId takes the first match; g1 has a gridRule scale of 3 and g2 none.
Json sectionReply(const char *layout)
{
    Json reply = Json::parse(R"({
        "section": {"objectId": "s1"},
        "questions": [
            {"objectId": "q1", "className": "SurveyQuestions", "questionType": "multipleChoice", "choices": ["x", "y"]},
            {"objectId": "q2", "className": "SurveyQuestions", "questionType": "star"},
            {"objectId": "g1", "className": "SurveyQuestions", "questionType": "grid", "gridRule": {"scale": 3}},
            {"objectId": "g2", "className": "SurveyQuestions", "questionType": "grid"},
            {"objectId": "q1", "className": "SurveyQuestions", "questionType": "openEnd"}
        ],
        "assets": [{"objectId": "a1", "className": "SurveyAssets", "desc": "Hello", "image": {"url": "http://img/a.png"},
                    "videoURL": "http://v/a.mp4"}]
    })");
    // The layout is parsed from text so rows can also pass non-array layouts and malformed
    // entries.
    reply["section"]["sectionLayout"] = Json::parse(layout);
    return reply;
}

// Renders each item as index:type:objectId#questionNumber, for example 1:question:q1#1 or
// 0:asset:#0, so a whole built list compares as one vector of strings.
std::vector<std::string> describe(const VLDSurveyDataObjects &items)
{
    std::vector<std::string> out;
    for (const auto &item : items)
        out.push_back(QStringLiteral("%1:%2:%3#%4").arg(item->index).arg(item->type, item->objectId).arg(item->questionNumber).toStdString());
    return out;
}

} // namespace

TEST(SurveySection, LayoutEntriesThatResolveToNothingCloseUpTheNumbering)
{
    // Each row pairs a layout with the describe output of every item built; indices count only
    // entries that produced an item.
    struct Case { const char *layout; std::vector<std::string> items; };
    // An asset takes question number 0, so questions and grids are numbered from 1. Empty grid
    // lists, empty or unknown ids, an item key naming a question, unknown keys, non-object entries
    // and non-string ids give no item. A grid whose first id is unknown takes the objectId of the
    // first row that resolves. An entry with both item and question builds only the asset, and a
    // layout that is not an array builds nothing.
    const Case cases[] = {
        {R"([{"item": "a1"}, {"question": "q1"}, {"grids": ["g1", "g2"]}, {"question": "q2"}])",
         {"0:asset:#0", "1:question:q1#1", "2:grid:g1#2", "3:question:q2#3"}},
        {R"([{"grids": []}, {"question": ""}, {"question": "q2"}])", {"0:question:q2#1"}},
        {R"([{"question": "nope"}, {"grids": ["nope", "g2"]}, {"item": "q1"}, {"other": "q1"}, {"question": "q1"}])",
         {"0:grid:g2#1", "1:question:q1#2"}},
        {R"([{"grids": ["nope"]}, {}, "q1", 7, {"question": 5}, {"item": "a1", "question": "q1"}])", {"0:asset:#0"}},
        {R"({"question": "q1"})", {}},
    };
    // build is called here without stored answers.
    for (const Case &c : cases)
        EXPECT_EQ(describe(VLDSurveySectionDataSource::build(sectionReply(c.layout))), c.items) << c.layout;
}

TEST(SurveySection, BuildsEachKindOfItemFromTheFirstMatchingObject)
{
    // The grids entry names g1, an unknown id and g2; the unknown id is dropped, leaving two rows.
    const auto items = VLDSurveySectionDataSource::build(sectionReply(R"([{"question": "q1"}, {"grids": ["g1", "nope", "g2"]}, {"item": "a1"}])"));
    ASSERT_EQ(items.size(), 3);
    // q1 appears twice in the reply, and the item takes the first one, the multipleChoice
    // question, not the later openEnd.
    EXPECT_EQ(items[0]->questionType, QStringLiteral("multipleChoice"));
    const auto &grid = *items[1];
    EXPECT_EQ(grid.questions.size(), 2u);
    // A grid item keeps every resolved row in questions and exposes the first row as question; its
    // type and gridRule come from that row, so scale 3 is g1's.
    EXPECT_EQ(grid.question, grid.questions[0]);
    EXPECT_EQ(grid.questionType, QStringLiteral("grid"));
    EXPECT_EQ(grid.gridRule.scale, 3);
    const auto &asset = *items[2];
    // An asset item keeps its whole object in sectionAsset, takes its image URL from image.url and
    // its video URL from videoURL, and has no question.
    EXPECT_EQ(vld::json::string(asset.sectionAsset, "desc"), QStringLiteral("Hello"));
    EXPECT_EQ(asset.attachedImageURL, QStringLiteral("http://img/a.png"));
    EXPECT_EQ(asset.attachedVideoURL, QStringLiteral("http://v/a.mp4"));
    EXPECT_TRUE(asset.question.is_null());
}

TEST(SurveySection, ResumingPutsStoredAnswersBack)
{
    // Stored answers are keyed by question objectId; q2's value is not a list, and other matches
    // no item in the layout.
    const Json stored = Json::parse(R"({"q1": ["x"], "g2": ["Good"], "q2": "not a list", "other": [1]})");
    const auto items = VLDSurveySectionDataSource::build(
        sectionReply(R"([{"question": "q1"}, {"grids": ["g1", "g2"]}, {"question": "q2"}, {"grids": ["g1"]}])"), stored);
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->answer, Json::parse(R"(["x"])"));
    // A grid collects the stored answers of its rows into gridAnswer, keyed by row id; g1 has
    // none, so only g2 appears.
    EXPECT_EQ(items[1]->gridAnswer, Json::parse(R"({"g2": ["Good"]})"));
    // A stored value that is not a list is not restored.
    EXPECT_TRUE(items[2]->answer.is_null());
    // The last grid has only g1, which has no stored answer, so gridAnswer stays null rather than
    // an empty object.
    EXPECT_TRUE(items[3]->gridAnswer.is_null());
}

TEST(SurveySection, AnItemsImageAssetsAreResolvedInTheOrderItNamesThem)
{
    // Image asset objects with objectId and url; the question items refer to them by id.
    const Json images = Json::parse(R"([{"objectId": "i1", "url": "one.png"}, {"objectId": "i2", "url": "two.png"}])");
    const auto choices = questionItem(R"({"objectId": "q1", "questionType": "multipleChoice",
        "choices": [{"text": "A", "image": "i2"}, {"text": "B", "image": "gone"}, "C", {"text": "D", "image": "i1"}]})");
    const auto pictures = questionItem(R"({"objectId": "q2", "questionType": "ABtesting", "ABTestingAssets": ["i2", "i1", "gone"]})");
    const auto stars = questionItem(R"({"objectId": "q3", "questionType": "star", "ABTestingAssets": ["i1"]})");

    // For a multipleChoice question the ids come from each choice's image field in choice order:
    // i2, then i1. The unknown id and the plain string C are skipped.
    EXPECT_EQ(VLDSurveySectionDataSource::imageAssetsForDataObject(*choices, images), Json::array({images[1], images[0]}));
    // For ABtesting the ids come from ABTestingAssets in their listed order, again dropping the
    // unknown id.
    EXPECT_EQ(VLDSurveySectionDataSource::imageAssetsForDataObject(*pictures, images), Json::array({images[1], images[0]}));
    // A star question yields an empty array even though it lists ABTestingAssets, so where the ids
    // come from depends on the question type.
    EXPECT_EQ(VLDSurveySectionDataSource::imageAssetsForDataObject(*stars, images), Json::array());
}

TEST(SurveySection, TheSamplePackHasNineItemsOfFixedContent)
{
    // samplePack takes no input and returns the same fixed list each time.
    const auto items = VLDSurveySectionDataSource::samplePack();
    ASSERT_EQ(items.size(), 9);
    // The expected questionType for each of the nine positions, first to last.
    const char *types[] = {"intro", "multipleChoice", "smiley", "multipleChoice", "openEnd", "likert", "range", "star", "outro"};
    for (int i = 0; i < 9; ++i) {
        const auto &item = *items[i];
        EXPECT_EQ(item.questionType, QLatin1String(types[i]));
        EXPECT_EQ(item.index, i);
        // objectIds run from id_1 to id_9, one ahead of the zero-based index.
        EXPECT_EQ(item.objectId, QStringLiteral("id_%1").arg(i + 1));
        EXPECT_EQ(item.text, QStringLiteral("THIS IS SAMPLE QUESTION.\n\nSample question for : ") + QLatin1String(types[i]));
        // Each sample item has four choices, except the smiley item at index 2, which has none.
        EXPECT_EQ(item.choices.size(), i == 2 ? 0u : 4u);
        // Every item shares the same sectionObject.
        EXPECT_EQ(item.sectionObject, Json::parse(R"({"objectId": "testId"})"));
    }
    EXPECT_EQ(items[1]->choices, Json::parse(R"(["choice : 1", "choice : 2", "choice : 3", "choice : 4"])"));
    EXPECT_TRUE(items[3]->multipleChoiceRule.allowMultipleSelection);
    EXPECT_EQ(items[5]->rangeRule.labels, Json::parse(R"(["Extremely bad", "Bad", "OK", "Good", "Extremely Good"])"));
    // The range item at index 6 has scale 11 with three labels; the star item at index 7 has scale
    // 5.
    EXPECT_EQ(items[6]->rangeRule.scale, 11);
    EXPECT_EQ(items[6]->rangeRule.labels, Json::parse(R"(["Unlikely", "Fair", "Likely"])"));
    EXPECT_EQ(items[7]->rangeRule.scale, 5);
}

TEST(SurveyModel, VideoLinksPlayInline)
{
    struct Case { const char *link; const char *id; const char *played; };
    // Each row gives a link, the id expected when it is recognised as a YouTube link, and the URL
    // expected for inline playback. The recognised forms are watch?v=, the short host, embed, a
    // mobile host with v after another parameter, and an uppercase V path.
    const Case cases[] = {
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ", "https://www.youtube.com/embed/dQw4w9WgXcQ?playsinline=1"},
        {"https://youtu.be/dQw4w9WgXcQ", "dQw4w9WgXcQ", "https://www.youtube.com/embed/dQw4w9WgXcQ?playsinline=1"},
        {"https://www.youtube.com/embed/abc-DEF_1", "abc-DEF_1", "https://www.youtube.com/embed/abc-DEF_1?playsinline=1"},
        {"https://m.youtube.com/watch?feature=share&v=XyZ", "XyZ", "https://www.youtube.com/embed/XyZ?playsinline=1"},
        {"https://www.youtube.com/V/upper", "upper", "https://www.youtube.com/embed/upper?playsinline=1"},
        {"http://media.example.com/clip.mp4", "", "http://media.example.com/clip.mp4?playsinline=1"},
        {"http://media.example.com/clip.mp4?token=1", "", "http://media.example.com/clip.mp4?token=1&playsinline=1"},
    };
    for (const Case &c : cases) {
        // The id is checked only for recognised links, so the two plain media rows skip it.
        if (VLDSurveyVideoLink::isYouTubeURL(QLatin1String(c.link))) {
            EXPECT_EQ(VLDSurveyVideoLink::youTubeVideoId(QLatin1String(c.link)), QLatin1String(c.id)) << c.link;
        }
        // Recognised links become the embed form with the id. Other links keep their path and gain
        // playsinline=1, joined with ? or, when a query already exists, with &.
        EXPECT_EQ(VLDSurveyVideoLink::playableURL(QLatin1String(c.link)), QLatin1String(c.played)) << c.link;
    }
    // A host that merely ends in youtube.com is not taken as a YouTube link.
    EXPECT_FALSE(VLDSurveyVideoLink::isYouTubeURL(QStringLiteral("https://notyoutube.com/watch?v=x")));
}

TEST(SurveyModel, ARecordingShorterThanASecondIsNotKept)
{
    auto item = questionItem(R"({"questionType": "voice"})");
    // A duration of 0 is rejected and leaves no recording.
    item->setLocalRecording(QUrl::fromLocalFile(QStringLiteral("/tmp/a.m4a")), 0);
    EXPECT_TRUE(item->localRecording.is_null());
    // An empty URL is rejected even with a positive duration.
    item->setLocalRecording(QUrl(), 5);
    EXPECT_TRUE(item->localRecording.is_null());
    item->setLocalRecording(QUrl::fromLocalFile(QStringLiteral("/tmp/a.m4a")), 3);
    // A kept recording is stored as an object holding the URL in file form and the duration as
    // given.
    EXPECT_EQ(item->localRecording, Json::parse(R"({"url": "file:///tmp/a.m4a", "duration": 3})"));

    item->answer = Json::array({"spoken"});
    item->gridAnswer = Json::parse(R"({"r": ["a"]})");
    item->localImages.append(QStringLiteral("picked"));
    // clearAnswers resets answer, gridAnswer, the local recording and the picked local images
    // together.
    item->clearAnswers();
    EXPECT_TRUE(item->answer.is_null());
    EXPECT_TRUE(item->gridAnswer.is_null());
    EXPECT_TRUE(item->localRecording.is_null());
    EXPECT_TRUE(item->localImages.isEmpty());
}

TEST(SurveyModel, DebugDescriptionNamesTheQuestion)
{
    auto item = questionItem(R"({"objectId": "q9", "questionType": "star", "required": true})");
    // The description is the question serialised compactly, followed by lines for the question
    // type, required (printed as 1) and objectId, each ending in a newline.
    EXPECT_EQ(item->debugDescription(),
              QStringLiteral("Question: {\"objectId\":\"q9\",\"questionType\":\"star\",\"required\":true}\nQuestionType: star\nRequired: 1\nObjectId: q9\n"));
}

TEST(LegacyQuestion, ReadsTheFlatFields)
{
    // initWithQuestion reads scale, isSkippable and lastTextEntry from the top level of the
    // question object. lastTextEntry given as 1 reads true, and rangeRule and sequenceLogic are
    // kept as raw JSON.
    const auto question = VLDSurveyQuestionObject::initWithQuestion(Json::parse(
        R"({"questionType": "range", "objectId": "q", "scale": 7, "isSkippable": true, "lastTextEntry": 1,
            "sequenceLogic": {"1": "q3"}, "nextQuestionId": "q4", "rangeRule": {"scale": 7}})"));
    EXPECT_EQ(question.type, QStringLiteral("range"));
    EXPECT_EQ(question.scale, 7);
    EXPECT_TRUE(question.isSkippable);
    EXPECT_TRUE(question.lastTextEntry);
    EXPECT_EQ(question.sequenceLogic, Json::parse(R"({"1": "q3"})"));
    EXPECT_EQ(question.nextQuestionId, QStringLiteral("q4"));
    EXPECT_EQ(question.rangeRule, Json::parse(R"({"scale": 7})"));
    // When both type and questionType are present, type wins.
    EXPECT_EQ(VLDSurveyQuestionObject::initWithQuestion(Json::parse(R"({"type": "star", "questionType": "range"})")).type,
              QStringLiteral("star"));
}
