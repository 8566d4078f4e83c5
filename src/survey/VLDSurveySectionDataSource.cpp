/*
 * Turns a section reply into display items and rewrites video links for inline playback. build
 * resolves the section's "sectionLayout" against the reply's "questions" and "assets" through
 * IdIndex lookups. It then creates a grid, question or asset item for each resolved entry, numbers
 * the questions and restores stored answers. imageAssetsForDataObject uses the same kind of index
 * to find the image assets that a question's choices or A/B list refer to. samplePack builds a
 * fixed demo list without any reply, and VLDSurveyVideoLink turns YouTube links into embed links
 * or else appends the inline-play flag.
 */
#include "VLDSurveySectionDataSource.h"

#include "VLDSurveyTypes.h"

#include <QRegularExpression>
#include <QUrl>

#include <string>
#include <unordered_map>

namespace {

using vld::json::member;
using vld::json::string;

constexpr char kPlaysInline[] = "playsinline=1";
constexpr char kYouTubeEmbedPage[] = "https://www.youtube.com/embed/";

/** Objects of a reply list by "objectId"; an id given twice finds its first object. */
class IdIndex
{
public:
    // The index holds pointers into `list`, so it is valid only while that JSON lives unchanged.
    // emplace keeps the first object for a repeated id, and objects without a string id cannot be
    // found.
    explicit IdIndex(const Json &list)
    {
        if (!list.is_array())
            return;
        m_objects.reserve(list.size());
        for (const Json &object : list) {
            const Json &id = member(object, "objectId");
            if (id.is_string())
                m_objects.emplace(id.get_ref<const std::string &>(), &object);
        }
    }

    /** The object, or null; an empty id resolves to nothing. */
    Json find(const Json &id) const
    {
        if (!id.is_string() || id.get_ref<const std::string &>().empty())
            return nullptr;
        const auto found = m_objects.find(id.get_ref<const std::string &>());
        // The object is returned by value, so callers can move it into their own lists.
        return found == m_objects.end() ? Json() : *found->second;
    }

private:
    std::unordered_map<std::string, const Json *> m_objects;
};

// Rows keep the order of `ids`. Ids that match no question are dropped, and a grid with no rows
// left is null, so its layout entry disappears.
Json resolveGrid(const Json &ids, const IdIndex &questions)
{
    if (!ids.is_array())
        return nullptr;
    Json rows = Json::array();
    for (const Json &id : ids) {
        Json row = questions.find(id);
        if (!row.is_null())
            rows.push_back(std::move(row));
    }
    return rows.empty() ? Json() : rows;
}

// Only the entry's first member is examined, and its key chooses the list: "question" and "grids"
// look in questions, and "item" looks in assets. Any other key, or an empty or non-object entry,
// resolves to null.
Json resolveEntry(const Json &entry, const IdIndex &questions, const IdIndex &assets)
{
    if (!entry.is_object() || entry.empty())
        return nullptr;
    const auto first = entry.begin();
    if (first.key() == "question")
        return questions.find(first.value());
    if (first.key() == "item")
        return assets.find(first.value());
    if (first.key() == "grids")
        return resolveGrid(first.value(), questions);
    return nullptr;
}

bool isQuestionObject(const Json &object)
{
    // The class name decides between question and asset: any name ending in "Questions" counts as
    // a question.
    return string(object, "className").endsWith(QLatin1String("Questions"));
}

// Stored answers are keyed by question objectId, and only array values are taken. A grid collects
// its rows' answers and sets gridAnswer only when at least one row had one; otherwise gridAnswer
// is left untouched.
void restoreAnswers(VLDSurveyDataObject &item, const Json &stored)
{
    if (item.type == QLatin1String(kSurveyItemGrid)) {
        Json rows = Json::object();
        for (const Json &row : item.questions) {
            const Json &answer = member(stored, vld::json::key(string(row, "objectId")));
            if (answer.is_array())
                rows[vld::json::key(string(row, "objectId"))] = answer;
        }
        if (!rows.empty())
            item.gridAnswer = std::move(rows);
        return;
    }
    const Json &answer = member(stored, vld::json::key(string(item.question, "objectId")));
    if (answer.is_array())
        item.answer = answer;
}

} // namespace

Json VLDSurveySectionDataSource::resolveLayout(const Json &section, const Json &questions, const Json &assets)
{
    const IdIndex questionIndex(questions);
    const IdIndex assetIndex(assets);
    Json resolved = Json::array();
    // Layout order is kept. Entries that resolve to nothing are dropped, so later items move up.
    for (const Json &entry : vld::json::array(section, "sectionLayout")) {
        Json object = resolveEntry(entry, questionIndex, assetIndex);
        if (!object.is_null())
            resolved.push_back(std::move(object));
    }
    return resolved;
}

VLDSurveyDataObjects VLDSurveySectionDataSource::build(const Json &reply, const Json &storedAnswers)
{
    const Json resolved = resolveLayout(member(reply, "section"), member(reply, "questions"), member(reply, "assets"));
    VLDSurveyDataObjects items;
    items.reserve(qsizetype(resolved.size()));
    int questionCount = 0;
    for (const Json &entry : resolved) {
        // The index counts built items, not layout entries, so it matches the item's position in
        // the returned list.
        const int index = int(items.size());
        VLDSurveyDataObjectPtr item;
        if (entry.is_array())
            item = VLDSurveyDataObject::initAsGridQuestion(entry, index);
        else if (isQuestionObject(entry))
            item = VLDSurveyDataObject::initAsQuestion(entry, index);
        else
            item = VLDSurveyDataObject::initAsSectionAsset(entry, index);
        // Example: a resolved list of asset, question, grid numbers the question 1 and the grid 2.
        // The asset keeps questionNumber 0 and never receives stored answers.
        if (item->type != QLatin1String(kSurveyItemAsset)) {
            item->questionNumber = ++questionCount;
            if (storedAnswers.is_object())
                restoreAnswers(*item, storedAnswers);
        }
        items.append(std::move(item));
    }
    return items;
}

Json VLDSurveySectionDataSource::imageAssetsForDataObject(const VLDSurveyDataObject &item, const Json &imageAssets)
{
    Json ids = Json::array();
    const QString &type = item.questionType;
    // Multiple-choice and rank-order types take the "image" id of each object choice; a choice
    // without one gives null, which find skips. A/B and image rank-order types use the raw
    // question's "ABTestingAssets" ids, and every other type finds nothing.
    if (type == QLatin1String(kQuestionTypeMultipleChoice) || type == QLatin1String(kQuestionTypeRankOrder)) {
        for (const Json &choice : item.choices.is_array() ? item.choices : Json::array()) {
            if (choice.is_object())
                ids.push_back(member(choice, "image"));
        }
    } else if (type == QLatin1String(kQuestionTypeABtesting) || type == QLatin1String(kQuestionTypeImageRankOrder)) {
        ids = vld::json::array(item.question, "ABTestingAssets");
    }
    const IdIndex index(imageAssets);
    Json found = Json::array();
    // The result follows the order of the ids, not the order of imageAssets, and ids with no
    // matching asset are skipped.
    for (const Json &id : ids) {
        Json asset = index.find(id);
        if (!asset.is_null())
            found.push_back(std::move(asset));
    }
    return found;
}

VLDSurveyDataObjects VLDSurveySectionDataSource::samplePack()
{
    // Nine demo items, where the position decides the extras. Position 3 allows multiple
    // selection, 5 has five labels on a scale of 5, 6 has three labels on a scale of 11, and 7 has
    // a bare scale of 5. Only the smiley item has no choices.
    static const char *const types[] = {"intro", kQuestionTypeMultipleChoice, kQuestionTypeSmiley,
                                        kQuestionTypeMultipleChoice, kQuestionTypeOpenEnd, kQuestionTypeLikert,
                                        kQuestionTypeRange, kQuestionTypeStar, "outro"};
    VLDSurveyDataObjects items;
    int position = 0;
    for (const char *type : types) {
        Json question = {
            {"text", "THIS IS SAMPLE QUESTION.\n\nSample question for : " + std::string(type)},
            {"objectId", "id_" + std::to_string(position + 1)},
        };
        if (std::string_view(type) != kQuestionTypeSmiley)
            question["choices"] = Json::array({"choice : 1", "choice : 2", "choice : 3", "choice : 4"});
        question["questionType"] = type;
        if (position == 3)
            question["multipleChoiceRule"] = {{"allowMultipleSelection", true}};
        else if (position == 5)
            question["rangeRule"] = {{"labels", {"Extremely bad", "Bad", "OK", "Good", "Extremely Good"}}, {"scale", 5}};
        else if (position == 6)
            question["rangeRule"] = {{"labels", {"Unlikely", "Fair", "Likely"}}, {"scale", 11}};
        else if (position == 7)
            question["rangeRule"] = {{"scale", 5}};
        VLDSurveyDataObjectPtr item = VLDSurveyDataObject::initAsQuestion(question, position);
        // Every sample item names the same section id. questionNumber stays 0 because build is not
        // involved.
        item->sectionObject = {{"objectId", "testId"}};
        items.append(std::move(item));
        ++position;
    }
    return items;
}

bool VLDSurveyVideoLink::isYouTubeURL(const QString &url)
{
    const QString host = QUrl(url).host().toLower();
    // Matches the host itself or any subdomain: "m.youtube.com" passes, but "notyoutube.com" does
    // not, because a dot must come before the name.
    const auto isHost = [&](QLatin1String name) { return host == name || host.endsWith(u'.' + name); };
    return isHost(QLatin1String("youtube.com")) || isHost(QLatin1String("youtu.be"));
}

QString VLDSurveyVideoLink::youTubeVideoId(const QString &url)
{
    static const QRegularExpression pattern(QStringLiteral(R"(((?<=(v|V)/)|(?<=be/)|(?<=(\?|\&)v=)|(?<=embed/))([\w-]++))"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(url).captured(0);
}

QString VLDSurveyVideoLink::playableURL(const QString &url)
{
    if (isYouTubeURL(url)) {
        const QString id = youTubeVideoId(url);
        if (!id.isEmpty())
            return QLatin1String(kYouTubeEmbedPage) + id + u'?' + QLatin1String(kPlaysInline);
    }
    // A link that already has a query takes the flag as one more parameter.
    const QChar separator = QUrl(url).hasQuery() ? u'&' : u'?';
    return url + separator + QLatin1String(kPlaysInline);
}
