#pragma once

#include "sdk/VLDJson.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

#include <initializer_list>

namespace vld::test {

/** A raw question as the backend sends it in a section reply. */
inline Json question(const char *id, const Json &content)
{
    Json object = content;
    object["objectId"] = id;
    object["className"] = "SurveyQuestions";
    return object;
}

/** A raw section asset (text and media between questions). */
inline Json asset(const char *id, const char *description)
{
    return {{"desc", description}, {"objectId", id}, {"className", "SurveyAssets"}};
}

/**
 * A section reply as "getFullSurveySections" and "surveySectionCompletion" send it: the section
 * with its layout (questions, then assets, in `layout` order by id), "questions", "assets" and
 * "ABTestingAsset".
 */
inline Json sectionReply(const char *id, const char *title, std::initializer_list<Json> items, const char *next = nullptr)
{
    Json section = {{"objectId", id}, {"title", title}, {"desc", ""}, {"sectionLayout", Json::array()}};
    if (next)
        section["nextSectionId"] = next;
    Json reply = {{"section", nullptr}, {"questions", Json::array()}, {"assets", Json::array()}, {"ABTestingAsset", Json::array()}};
    for (const Json &item : items) {
        const bool isAsset = item["className"] == "SurveyAssets";
        section["sectionLayout"].push_back({{isAsset ? "item" : "question", item["objectId"]}});
        reply[isAsset ? "assets" : "questions"].push_back(item);
    }
    reply["section"] = section;
    return reply;
}

inline Json choiceQuestion(const char *id, const char *text, bool required, const Json &extra = Json::object())
{
    Json content = {{"questionType", "multipleChoice"}, {"text", text}, {"required", required}, {"choices", {"Yes", "No"}}};
    content.update(extra);
    return question(id, content);
}

inline Json starQuestion(const char *id, const char *text, bool required)
{
    return question(id, {{"questionType", "star"}, {"text", text}, {"required", required}, {"rangeRule", {{"scale", 5}}}});
}

/** A full pack of two sections as the facade offers it. */
inline const Json kPack = {{"objectId", "packFull"}, {"packType", "survey"}, {"title", "Shopping experience"},
                           {"sectionCount", 2}, {"questionCount", 3}};

inline Json described(Json reply, const char *description)
{
    reply["section"]["desc"] = description;
    return reply;
}

// "How often" branches: weekly shoppers go on to the mood section, rare ones end the pack.
inline const Json kAboutYou = described(sectionReply("sA", "About you", {
    asset("aWelcome", "Thank you for helping us improve the shop."),
    choiceQuestion("qOften", "How often do you shop with us?", true,
                   {{"choices", {"Weekly", "Rarely"}}, {"sectionSequence", {{"Weekly", "sB"}, {"Rarely", "FINISH"}}}}),
    starQuestion("qStars", "Rate our delivery.", false),
}, "sB"), "A few questions about how you shop.");
inline const Json kMood = sectionReply("sB", "Your mood", {
    choiceQuestion("qHappy", "Are you happy with the shop?", true),
}, "FINISH");
/** The last "surveySectionCompletion" reply of the pack: no section follows. */
inline const Json kDone = {{"completed", "packFull"}};

/** The colour a label's text is drawn in. */
inline QColor textColour(const QWidget *label)
{
    return label->palette().color(QPalette::WindowText);
}

} // namespace vld::test

#include <QString>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
