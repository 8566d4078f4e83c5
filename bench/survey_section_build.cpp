// A section of 500 items as the runner handles it: built from the backend's reply, checked
// before submission, branched and collected into the submitted answers object.
#include "survey/VLDSurveySectionDataSource.h"
#include "survey/VLDSurveyValidationManager.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Counts layout entries, not questions. Assets take i % 25 == 24, which is 20 entries. Grids take
// the other i % 10 == 9, which is 40 entries of three rows each, so 120 questions. That leaves 440
// plain questions, and the reply's questions array holds 560. SetItemsProcessed reports kItems, so
// throughput is per layout entry.
constexpr int kItems = 500;

// Builds one required question whose type comes from kind % 6. For example, kind 7 gives 1, a star
// question, and kind 11 gives 5, a likert question. Each type carries the rule object that
// answerAll's answer for it is shaped around.
Json question(const std::string &id, int kind)
{
    Json q{{"objectId", id}, {"className", "SurveyQuestions"}, {"required", true}, {"text", "Question " + id}};
    const Json choices = Json::array({"Daily", "Weekly", "Monthly", "Rarely", "Never"});
    switch (kind % 6) {
    case 0:
        q["questionType"] = "multipleChoice";
        q["choices"] = choices;
        // Allows one to three selections. answerAll picks two, "Daily" and "Monthly", which lies
        // inside those bounds.
        q["multipleChoiceRule"] = {{"allowMultipleSelection", true}, {"shuffleOrder", true}, {"noneOfAbove", "None"},
                                   {"selectionRule", {{"at least", 1}, {"up to", 3}}}};
        // The branch rule names only "Daily", which answerAll always includes in a multiple-choice
        // answer.
        q["sectionBranchLogic"] = Json::array({{{"condition", "and"}, {"items", {"Daily"}}, {"sTrue", "s2"}, {"sFalse", "s3"}}});
        break;
    case 1:
        q["questionType"] = "star";
        q["rangeRule"] = {{"scale", 5}};
        // Maps the star values "4" and "5" to sections. answerAll always answers 4, the first key.
        q["sectionSequence"] = {{"4", "s2"}, {"5", "s3"}};
        break;
    case 2:
        q["questionType"] = "openEnd";
        q["openEndRule"] = {{"isShortForm", true}, {"shortFormCount", 3}, {"keyboardType", "email"}};
        break;
    case 3:
        q["questionType"] = "rankOrder";
        q["choices"] = choices;
        q["rankOrderRule"] = {{"shuffleOrder", true}, {"allowLastTextEntry", 1}};
        break;
    case 4:
        q["questionType"] = "fillBlank";
        // Declares two prefixes and a total of 100. answerAll fills a with 40 and b with 60, which
        // sums to exactly 100.
        q["fillBlankRule"] = {{"prefixes", {"a", "b"}}, {"totalNumber", 100}, {"answerType", "number"}};
        break;
    default:
        q["questionType"] = "likert";
        // The labels include "good", the value answerAll gives every likert question.
        q["rangeRule"] = {{"scale", 5}, {"labels", {"bad", "poor", "ok", "good", "great"}}};
        break;
    }
    return q;
}

/** A reply whose layout has 500 entries: questions, a grid of three rows every 10th, an asset every 25th. */
Json sectionReply()
{
    Json questions = Json::array(), assets = Json::array(), layout = Json::array();
    for (int i = 0; i < kItems; ++i) {
        const std::string id = "q" + std::to_string(i);
        // The asset test comes first, so an index that meets both tests is an asset and never a
        // grid. Examples are 49 and 99, where 49 % 25 == 24 and 49 % 10 == 9.
        if (i % 25 == 24) {
            assets.push_back({{"objectId", "a" + std::to_string(i)}, {"className", "SurveyAssets"}, {"desc", "Read this"}});
            layout.push_back({{"item", "a" + std::to_string(i)}});
        } else if (i % 10 == 9) {
            Json rows = Json::array();
            for (int r = 0; r < 3; ++r) {
                const std::string rowId = id + "r" + std::to_string(r);
                // Each grid row is a question of its own, with an id such as "q9r0", "q9r1" or
                // "q9r2". The layout entry lists these ids under "grids" instead of naming one
                // question.
                questions.push_back({{"objectId", rowId}, {"className", "SurveyQuestions"}, {"questionType", "grid"},
                                     {"required", true}, {"gridRule", {{"scale", 3}, {"labels", {"Poor", "Fair", "Good"}}}}});
                rows.push_back(rowId);
            }
            layout.push_back({{"grids", rows}});
        } else {
            questions.push_back(question(id, i));
            layout.push_back({{"question", id}});
        }
    }
    // The ABTestingAsset array is empty, so build sees no A/B variants.
    return {{"section", {{"objectId", "s1"}, {"sectionLayout", layout}, {"nextSectionId", "s9"}}},
            {"questions", questions}, {"assets", assets}, {"ABTestingAsset", Json::array()}};
}

/** Answers every item as a respondent would, acceptably. */
void answerAll(const VLDSurveyDataObjects &items)
{
    // The container is const, but the answers are written through the item pointers. The caller's
    // items therefore change.
    for (const VLDSurveyDataObjectPtr &item : items) {
        // Grid items are recognised by type, not questionType. Every row is keyed by its objectId
        // and answered "Good", one of the gridRule labels. Items of other types, such as assets,
        // stay unanswered.
        if (item->type == QLatin1String("grid")) {
            Json rows = Json::object();
            for (const Json &row : item->questions)
                rows[vld::json::key(vld::json::string(row, "objectId"))] = Json::array({"Good"});
            item->gridAnswer = rows;
        } else if (item->questionType == QLatin1String("multipleChoice")) {
            item->answer = Json::array({"Daily", "Monthly"});
        } else if (item->questionType == QLatin1String("star")) {
            item->answer = Json::array({4});
        } else if (item->questionType == QLatin1String("openEnd")) {
            item->answer = Json::array({"me@example.com", "", "you@example.org", "them@example.net"});
        } else if (item->questionType == QLatin1String("rankOrder")) {
            // The answer reuses the item's own shuffled order, so it always contains exactly the
            // choices build produced.
            item->answer = item->shuffledChoices;
        } else if (item->questionType == QLatin1String("fillBlank")) {
            item->answer = Json::array({{{"prefix", "a"}, {"value", 40}}, {{"prefix", "b"}, {"value", 60}}});
        } else if (item->questionType == QLatin1String("likert")) {
            item->answer = Json::array({"good"});
        }
    }
}

void survey_section_build(benchmark::State &state)
{
    // The reply is built once, outside the timed loop, so only the parse into data objects is
    // measured.
    const Json reply = sectionReply();
    for (auto _ : state)
        benchmark::DoNotOptimize(VLDSurveySectionDataSource::build(reply));
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(survey_section_build)->Unit(benchmark::kMicrosecond);

void survey_section_validate(benchmark::State &state)
{
    const VLDSurveyDataObjects items = VLDSurveySectionDataSource::build(sectionReply());
    answerAll(items);
    const auto &manager = VLDSurveyValidationManager::shared();
    // Checked once before timing. If any answer is rejected, SkipWithError keeps the loop from
    // running, so no timing is reported for a section that fails.
    if (!manager.invalidDataObjects(items).isEmpty())
        state.SkipWithError("the section's answers should all be acceptable");
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.invalidDataObjects(items));
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(survey_section_validate)->Unit(benchmark::kMicrosecond);

void survey_section_branch_and_collect(benchmark::State &state)
{
    const VLDSurveyDataObjects items = VLDSurveySectionDataSource::build(sectionReply());
    answerAll(items);
    const auto &manager = VLDSurveyValidationManager::shared();
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.nextSectionIdFromDataObjects(items));
        // The timed work also serialises the collected answers to compact JSON text, not only
        // gathering them.
        benchmark::DoNotOptimize(vld::json::compact(manager.getAnswersOnDataObjects(items)));
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(survey_section_branch_and_collect)->Unit(benchmark::kMicrosecond);

/** The whole road of one section: build, answer, check, branch, collect. */
void survey_section_round_trip(benchmark::State &state)
{
    const Json reply = sectionReply();
    const auto &manager = VLDSurveyValidationManager::shared();
    for (auto _ : state) {
        // Rebuilt on every iteration because answerAll writes into the objects. Each pass
        // therefore starts from unanswered items.
        const VLDSurveyDataObjects items = VLDSurveySectionDataSource::build(reply);
        answerAll(items);
        benchmark::DoNotOptimize(manager.invalidDataObjects(items));
        benchmark::DoNotOptimize(manager.nextSectionIdFromDataObjects(items));
        benchmark::DoNotOptimize(manager.getAnswersOnDataObjects(items));
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(survey_section_round_trip)->Unit(benchmark::kMicrosecond);

} // namespace

// Supplies main, which runs every benchmark registered in this file.
BENCHMARK_MAIN();
