#pragma once

#include "VLDSurveyDataObject.h"
#include "sdk/VLDJson.h"

/**
 * Turns a section reply ({"section", "questions", "assets", "ABTestingAsset"}) into the
 * ordered items the runner shows.
 */
class VLDSurveySectionDataSource
{
public:
    /**
     * The items of the reply's section, in layout order, numbered from 0. Layout entries that
     * resolve to nothing are skipped and the numbering closes up. `storedAnswers` is the
     * section's {questionId: answer} kept from an interrupted run (null when not resuming);
     * items whose question has a stored answer take it back.
     */
    static VLDSurveyDataObjects build(const Json &sectionReply, const Json &storedAnswers = nullptr);

    /**
     * The layout resolved against the reply: per entry, a raw question, a raw asset, or an array
     * of raw row questions.
     */
    static Json resolveLayout(const Json &section, const Json &questions, const Json &assets);

    /**
     * The image assets of the reply ("ABTestingAsset") that an item's choices show, in the order
     * the item names them: the "image" ids of a "multipleChoice" or "rankOrder" item's choices,
     * the "ABTestingAssets" ids of an "ABtesting" or "imageRankOrder" item. Unknown ids are skipped.
     */
    static Json imageAssetsForDataObject(const VLDSurveyDataObject &item, const Json &imageAssets);

    /** The nine-item sample pack the in-app prompt can show instead of a downloaded one. */
    static VLDSurveyDataObjects samplePack();
};

/** How a question's or asset's video link is played. */
class VLDSurveyVideoLink
{
public:
    /** True for links to the YouTube site or its short-link host. */
    static bool isYouTubeURL(const QString &url);
    /** The video id in a YouTube link, or empty when there is none. */
    static QString youTubeVideoId(const QString &url);
    /** The address to load: the embed page for a YouTube link, the link itself otherwise, both inline. */
    static QString playableURL(const QString &url);
};
