#pragma once

#include "VLDSurveyRule.h"
#include "sdk/VLDJson.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <memory>

class VLDSurveyDataObject;
/** Items are shared between the runner, its pages and the checks, which compare them by identity. */
using VLDSurveyDataObjectPtr = std::shared_ptr<VLDSurveyDataObject>;
using VLDSurveyDataObjects = QList<VLDSurveyDataObjectPtr>;

/** Which list governs the swap pass of a shuffle. */
enum class VLDShuffleBy { Choices, ABTestingAssets };

/**
 * One displayable item of a section: a question, a grid of row questions, or an asset (text
 * and media). Built from the backend's JSON, then holds the respondent's answer while the
 * section is shown. All eight rules are always present; a rule the question lacks is empty.
 */
class VLDSurveyDataObject
{
public:
    /** A question item at `index` of its section. */
    static VLDSurveyDataObjectPtr initAsQuestion(const Json &question, int index);
    /** A grid item: `rows` are the row questions in layout order; the first one describes the item. */
    static VLDSurveyDataObjectPtr initAsGridQuestion(const Json &rows, int index);
    /** An asset item (text and media shown between questions). */
    static VLDSurveyDataObjectPtr initAsSectionAsset(const Json &asset, int index);

    /** Fills the question fields and rules from a raw question, shuffling choices where the rules ask. */
    void buildObjectWithQuestion(const Json &question);
    /** Draws a new order of `choices` into `shuffledChoices`. */
    void makeShuffleChoices(VLDShuffleBy governingList);

    bool isRangeType() const;
    bool isRankType() const;
    bool isRecordingType() const;
    QString debugDescription() const;

    /** Keeps a recorded file for the item; nothing is kept without a file or for less than a second. */
    void setLocalRecording(const QUrl &file, qint64 seconds);
    /** Forgets the respondent's answer, grid answer, picked images and recording. */
    void clearAnswers();

    QString type;           ///< "question", "grid" or "asset"
    int index = 0;          ///< position in the section's data source
    int questionNumber = 0; ///< 1-based among the section's question and grid items
    Json question;          ///< the raw question (a grid's first row)
    Json questions;         ///< grid rows, in layout order
    Json sectionAsset;      ///< the raw asset
    Json sectionObject;     ///< the section the item belongs to (set by the in-app prompt)
    int indexPath = -1;     ///< the item's position on screen, set by the runner

    QString objectId;
    QString questionType;
    QString text;
    bool required = false;
    Json choices = Json::array();
    Json choiceTextArray = Json::array();
    Json shuffledChoices = Json::array();
    Json ABTestingAssets = Json::array();
    QString attachedImageURL;
    Json attachedImageSize = Json::array();
    QString attachedVideoURL;
    Json sectionSequence; ///< null unless the question has one with at least one key

    VLDSurveyRule rangeRule;
    VLDSurveyRule rankOrderRule;
    VLDSurveyRule openEndRule;
    VLDSurveyRule multipleChoiceRule;
    VLDSurveyRule ABTestingRule;
    VLDSurveyRule gridRule;
    VLDSurveyRule recordingRule;
    VLDSurveyRule fillBlankRule;

    // Answer state, written by the widgets and the runner.
    Json answer;             ///< null until answered; an array afterwards
    Json gridAnswer;         ///< row-question id → that row's answer array
    Json localRecording;     ///< {"url": file URL, "duration": whole seconds}
    QVariantList localImages; ///< the pictures picked for upload, kept for display

private:
    void readRules(const Json &question);
};
