#pragma once

#include "SurveyAnswerDelegate.h"
#include "survey/VLDSurveyDataObject.h"
#include "sdk/VLDJson.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class VLDRoundedImageView;
class VLDStackView;
class VLDTextViewForDisplay;
class VLDVideoAttachmentView;

/** Where a row stands in its list; section 0 is the section header. */
struct VLDIndexPath
{
    int section = 0;
    int row = 0;
};

/**
 * One row of a survey list: the common frame every question widget builds on. It shows the
 * question's number, text, guide line and attached picture or video, and the widget's own
 * controls in `stackArea` below them. A row never stores or checks an answer: it keeps a
 * working copy in `currentAnswers` and hands every change to its delegate.
 *
 * The hosting controller sets `data`, `delegate`, `invalidQuestions` (and `isScrollSurvey`),
 * then calls setCell(). A row without `data` but with `sectionInfo` is the section header:
 * setCell(), setSectionInfo(), setAttachmentArea().
 */
class SurveyBaseTableViewCell : public QWidget
{
    Q_OBJECT
public:
    explicit SurveyBaseTableViewCell(QWidget *parent = nullptr);
    ~SurveyBaseTableViewCell() override;

    /** Paints the row's background and makes the content column; widgets extend it. */
    virtual void setCell();
    /** The number line (with the valid mark in scroll mode) and the question's text; once per row. */
    void setQuestionTitle();
    /** The section header's title and description; once per row. */
    void setSectionInfo();
    /** A section asset's description; once per row. */
    void setSectionTitle();
    /** The attached picture (it wins) or video, when the item has one. */
    void setAttachmentArea();
    /** Shows questionGuideText() in the guide line (made once, hidden while empty). */
    void setGuideLabel();
    QString questionGuideText() const;
    /** The instruction under a question of this type and rule, in the SDK's words. */
    static QString guideTextForDataObject(const VLDSurveyDataObject &item);

    bool isInvalidCell() const;
    /** Red number and guide lines for an item the last validation refused; blue otherwise. */
    void setAsInvalidQuestion(bool invalid);
    void showValidAnswerMark(bool show);
    /** Light tap, then the picture over the whole window. */
    void onTapImage(const QString &url);
    QString debugDescription() const;

    bool isScrollSurvey = false;
    VLDStackView *contentStackView = nullptr;
    QLabel *numberLabel = nullptr;
    QLabel *sectionTitleLabel = nullptr;
    VLDTextViewForDisplay *displayTextView = nullptr;
    QLabel *guideLabel = nullptr;
    QWidget *imageArea = nullptr;
    VLDRoundedImageView *attachedImageView = nullptr;
    VLDVideoAttachmentView *videoView = nullptr;
    /** The image assets this question's choices refer to, resolved by the controller before setCell(). */
    Json ABTestingAssets = Json::array();
    VLDStackView *stackArea = nullptr;
    VLDSurveyDataObjectPtr data;
    Json sectionInfo;
    VLDIndexPath indexPath;
    Json currentAnswers = Json::array();
    VLDSurveyDataObjects invalidQuestions;
    std::weak_ptr<SurveyAnswerDelegate> delegate;
    /** The controller, for screens a row presents over it. */
    QPointer<QWidget> delegateViewController;
    QLabel *validAnswerMark = nullptr;

protected:
    /** Base setCell(), setQuestionTitle(), setAttachmentArea() and setGuideLabel(), in that order. */
    void setQuestionHeader();
    /** The controls' column (made once, after the guide line), with `spacing` between controls. */
    VLDStackView *controlsArea(int spacing);
    /** True when the item holds a non-empty stored answer to restore from. */
    bool hasStoredAnswer() const;
    /** Hands `answer` to the delegate as the item's whole new answer. */
    void reportAnswer(const Json &answer);
    /** The image asset of `ABTestingAssets` with this "objectId"; null when there is none. */
    Json imageAsset(const QString &assetId) const;
    /** Where an image asset's picture is: its "image"."url", else its own "url". */
    static QString pictureURL(const Json &asset);

private:
    void addDescription(const QString &text, int points);
    void colourHeader(bool invalid);
    void describeValidity(bool invalid);
};

/** A section asset between questions: its description and its picture or video. */
class SectionItemWithAttachmentCell : public SurveyBaseTableViewCell
{
    Q_OBJECT
public:
    using SurveyBaseTableViewCell::SurveyBaseTableViewCell;
    void setCell() override;
};
