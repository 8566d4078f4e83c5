/*
 * Builds the shared frame of a survey row: one vertical content column holding the question's
 * number line, its text, any attached picture or video, a guide line, and a column for the
 * widget's own controls. setCell() makes the column, and every later step adds to
 * contentStackView, so each one needs setCell() to have run first. The guide line's text is picked
 * from the item's question type and its rule; limits of zero or less are left out of it. Validity
 * recolours the number and guide lines and sets an accessible description with an alert. Answers
 * leave the row only through the weakly held delegate.
 */
#include "SurveyBaseTableViewCell.h"

#include "VLDPaletteColour.h"
#include "VLDRoundedImageView.h"
#include "VLDTextViewForDisplay.h"
#include "VLDVideoAttachmentView.h"
#include "sdk/VLDSurveyUtilities.h"
#include "survey/VLDSurveyTypes.h"
#include "survey/VLDSurveyValidationManager.h"
#include "ui/VLDAccessibleControl.h"
#include "ui/VLDCommonFeedbackManager.h"
#include "ui/VLDImages.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDStackView.h"
#include "ui/VLDSurveyColor.h"
#include "ui/VLDSurveyUIUtilities.h"
#include "ui/VLDText.h"

#include <QAccessible>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kContentSpacing = 20;
constexpr int kSideInset = 16;
constexpr int kTopMargin = 32;
// Scroll mode gives each row a deeper top margin than the paged runner (64 against 32).
constexpr int kScrollTopMargin = 64;
constexpr int kBottomMargin = 20;
constexpr int kTitleToTextSpacing = 4;
constexpr int kNumberPoints = 13;
constexpr int kQuestionPoints = 21;
constexpr int kSectionTitlePoints = 24;
constexpr int kDescriptionPoints = 19;
constexpr int kGuidePoints = 14;
constexpr int kValidMarkSide = 16;
constexpr double kLineSpacing = 1.2;
constexpr int kAttachmentCornerRadius = 2;
constexpr int kImageHeight = 150;

/** What the attachment area shows. */
struct Attachment
{
    QString image;
    QSizeF imageSize;
    QString video;
};

// Reads a [width, height] array; a non-array or one with fewer than two entries gives an empty
// QSizeF, and entries past the second are ignored.
QSizeF sizeFrom(const Json &size)
{
    if (!size.is_array() || size.size() < 2)
        return {};
    return {vld::json::toNumber(size[0]), vld::json::toNumber(size[1])};
}

QString nestedString(const Json &object, std::string_view outer, std::string_view inner)
{
    const Json &nested = vld::json::member(object, outer);
    return vld::json::string(nested, inner);
}

// A row without data is the section header and takes all three values from sectionInfo. For an
// item, its own attached URLs come first; an empty one falls back to the section asset's
// "image"."url" and "videoURL" for asset items, or to the question's "attachedImage"."url" and
// "attachedVideo" otherwise.
Attachment attachmentOf(const SurveyBaseTableViewCell &cell)
{
    if (!cell.data) {
        return {vld::json::string(cell.sectionInfo, "attachedImageURL"),
                sizeFrom(vld::json::member(cell.sectionInfo, "attachedImageSize")),
                vld::json::string(cell.sectionInfo, "attachedVideoURL")};
    }
    const VLDSurveyDataObject &item = *cell.data;
    Attachment attachment{item.attachedImageURL, sizeFrom(item.attachedImageSize), item.attachedVideoURL};
    const bool asset = item.type == QLatin1String(kSurveyItemAsset);
    if (attachment.image.isEmpty())
        attachment.image = asset ? nestedString(item.sectionAsset, "image", "url") : nestedString(item.question, "attachedImage", "url");
    if (attachment.video.isEmpty())
        attachment.video = asset ? vld::json::string(item.sectionAsset, "videoURL") : vld::json::string(item.question, "attachedVideo");
    return attachment;
}

QString sdkText(const char *key)
{
    return VLDSurveyUtilities::localizedStringWithSuffix(QLatin1String(key));
}

/** The guide texts of one kind of selection, by which limits it has. */
struct SelectionGuideKeys
{
    const char *single;
    const char *atLeast;
    const char *upTo;
    const char *atLeastUpTo;
    const char *exact;
};

constexpr SelectionGuideKeys kAnswerGuides{"text_select_one_answer", "ios_msg_select_atleast_answers", "ios_msg_select_upto_answers",
                                           "ios_msg_select_atleast_upto_answers", "ios_msg_select_exact_num_answers"};
constexpr SelectionGuideKeys kImageGuides{"text_select_one_image", "ios_msg_select_atleast_images", "ios_msg_select_upto_images",
                                          "ios_msg_select_atleast_upto_images", "ios_msg_select_exact_num_images"};

/**
 * A selection limit of 0 or less is no limit and is left out of the text: "at least 0 and up to
 * 2" reads as "up to 2".
 */
QString selectionGuide(const VLDSurveyRule &rule, const SelectionGuideKeys &keys)
{
    // A single-choice rule ignores both limits.
    if (!rule.allowMultipleSelection)
        return sdkText(keys.single);
    const qint32 upTo = rule.selectionUpTo();
    const qint32 atLeast = rule.selectionAtLeast();
    // Worked cases: upTo 3 and atLeast 0 give the up-to text with 3; atLeast 2 and upTo 4 give the
    // at-least-up-to text with 2 and 4; atLeast 2 and upTo 2 fall through to the exact text with
    // 2.
    if (upTo < 1 && atLeast < 1)
        return VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("msg_select_all_that_apply"));
    if (upTo < 1)
        return sdkText(keys.atLeast).arg(atLeast);
    if (atLeast < 1)
        return sdkText(keys.upTo).arg(upTo);
    if (upTo != atLeast)
        return sdkText(keys.atLeastUpTo).arg(atLeast).arg(upTo);
    return sdkText(keys.exact).arg(upTo);
}

QString openEndGuide(const VLDSurveyRule &rule)
{
    // The number-range text needs a short form, a number keyboard and at least one bound of 1 or
    // more; both bounds are then filled in, even when one of them is 0 or less.
    if (rule.isShortForm && rule.keyboardType == u"number" && (rule.numericMin >= 1 || rule.numericMax >= 1)) {
        const QString key = rule.shortFormCount < 2 ? QStringLiteral("ios_msg_single_line_answer_number_between")
                                                    : QStringLiteral("ios_msg_single_line_answers_numbers_between");
        return VLDSurveyUtilities::localizedStringFromHostTable(key).arg(rule.numericMin).arg(rule.numericMax);
    }
    // A set shortFormCount wins over minShortFormCount: shortFormCount 0 with minShortFormCount 3
    // gives the plural text with 3.
    const qint32 count = rule.shortFormCount >= 1 ? rule.shortFormCount : rule.minShortFormCount;
    if (count < 1)
        return VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("msg_type_your_answer"));
    if (count == 1)
        return VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("ios_msg_enter_at_least_answer")).arg(1);
    return VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("ios_msg_enter_at_least_answers")).arg(count);
}

QString rankGuide(const VLDSurveyRule &rule)
{
    const qint32 least = rule.partialRankMin;
    const qint32 most = rule.partialRankMax;
    const auto hostText = [](const char *key) { return VLDSurveyUtilities::localizedStringFromHostTable(QLatin1String(key)); };
    // A bound of 0 is no bound and is left out of the text; without either the respondent ranks freely.
    if (!rule.allowPartialRank || (least < 1 && most < 1))
        return VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("msg_tap_in_order"));
    // Only a lower bound, e.g. least 2 and most 0, gives the at-least text with 2; least 2 and
    // most 4 give the at-least-up-to text; equal bounds use the exact text.
    if (most < 1)
        return hostText("common_ios_msg_rank_atleast").arg(least);
    if (least < 1)
        return hostText("common_ios_msg_rank_upto").arg(most);
    if (least != most)
        return hostText("common_ios_msg_rank_atleast_upto").arg(least).arg(most);
    return hostText("common_ios_msg_rank_exact_num").arg(least);
}

QString constantSumGuide(const VLDSurveyRule &rule)
{
    const QString text = VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("ios_msg_constant_sum"));
    // Decimal totals are printed with no fraction and at least two characters wide: 7.6 becomes "
    // 8".
    if (rule.answerType == u"decimal")
        return text.arg(QString::asprintf("%2.0f", double(rule.totalNumber)));
    // The cast drops the fraction, so 7.6 is shown as 7.
    if (rule.answerType == u"number")
        return text.arg(qint32(rule.totalNumber));
    // Other answer types name no number format: the total is written in its shortest form
    // rather than leaving the placeholder unfilled.
    return text.arg(QString::number(double(rule.totalNumber)));
}

} // namespace

// No margins or spacing here, so the row's only insets are contentStackView's layout margins set
// in setCell().
SurveyBaseTableViewCell::SurveyBaseTableViewCell(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

SurveyBaseTableViewCell::~SurveyBaseTableViewCell() = default;

// The background is set on every call, but the content column is made only once, so repeated calls
// from subclasses or setQuestionHeader() add nothing.
void SurveyBaseTableViewCell::setCell()
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, VLDSurveyUIUtilities::baseBackgroundColor());
    setPalette(palette);
    if (contentStackView)
        return;
    contentStackView = new VLDStackView(VLDStackView::Alignment::Fill, VLDStackView::Axis::Vertical, kContentSpacing,
                                        VLDStackView::Distribution::Fill);
    // isScrollSurvey is read only here and in setQuestionTitle(), so it must be set before the
    // first setCell().
    contentStackView->setLayoutMargins(QMargins(kSideInset, isScrollSurvey ? kScrollTopMargin : kTopMargin, kSideInset, kBottomMargin));
    // The cast holds because the constructor gave this widget a QVBoxLayout.
    static_cast<QVBoxLayout *>(layout())->addWidget(contentStackView);
}

void SurveyBaseTableViewCell::setQuestionHeader()
{
    // The qualified call runs the base setCell() rather than an override, so this can be called
    // from inside an override.
    SurveyBaseTableViewCell::setCell();
    setQuestionTitle();
    setAttachmentArea();
    setGuideLabel();
}

void SurveyBaseTableViewCell::setQuestionTitle()
{
    // displayTextView is the once-only guard: addDescription() sets it, so a second call, or a
    // call after setSectionTitle(), adds nothing.
    if (displayTextView || !data)
        return;
    auto *titleRow = new VLDStackView(VLDStackView::Alignment::Center, VLDStackView::Axis::Horizontal, 6, VLDStackView::Distribution::Fill);
    numberLabel = new QLabel(QStringLiteral("%1 %2").arg(sdkText("text_question")).arg(data->questionNumber));
    vld::ui::setPointSize(numberLabel, kNumberPoints);
    titleRow->addArrangedSubview(numberLabel);

    validAnswerMark = new QLabel;
    VLDImages::showOn(validAnswerMark, QStringLiteral("checkmark.circle"), QSize(kValidMarkSide, kValidMarkSide),
                      VLDSurveyColor::baseGreenColor());
    validAnswerMark->setFixedSize(kValidMarkSide, kValidMarkSide);
    // In scroll mode the mark sits in the row and follows the validation manager's verdict; in
    // paged mode it is only parented and hidden, and showValidAnswerMark() never reveals it there.
    if (isScrollSurvey) {
        titleRow->addArrangedSubview(validAnswerMark);
        showValidAnswerMark(VLDSurveyValidationManager::shared().validAnswerOnDataObject(*data));
    } else {
        validAnswerMark->setParent(titleRow);
        validAnswerMark->hide();
    }
    // The expanding spacer keeps the number and mark at the left edge.
    auto *flexible = new QWidget;
    flexible->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    titleRow->addArrangedSubview(flexible);
    contentStackView->addArrangedSubview(titleRow);
    // The question text sits 4 points under the number line instead of the column's usual 20.
    contentStackView->setCustomSpacing(kTitleToTextSpacing, titleRow);

    addDescription(data->text, kQuestionPoints);
    // A screen reader names the row by its question, as a sighted person reads it.
    setAccessibleName(QStringLiteral("%1: %2").arg(numberLabel->text(), vld::ui::spokenText(data->text)));
    // The guide line does not exist yet, so only the number line is coloured here; setGuideLabel()
    // colours the guide line when it makes it.
    colourHeader(isInvalidCell());
}

// Each call makes a new text view and points displayTextView at it.
void SurveyBaseTableViewCell::addDescription(const QString &text, int points)
{
    displayTextView = new VLDTextViewForDisplay;
    displayTextView->setText(text, points, QFont::Medium, VLDSurveyColor::baseTextColor(), kLineSpacing);
    contentStackView->addArrangedSubview(displayTextView);
}

void SurveyBaseTableViewCell::setSectionInfo()
{
    // Guarded by the title label, so the header is built once; the description is added only when
    // "desc" is non-empty.
    if (sectionTitleLabel)
        return;
    sectionTitleLabel = new QLabel(vld::json::string(sectionInfo, "title"));
    sectionTitleLabel->setWordWrap(true);
    vld::ui::setPointSize(sectionTitleLabel, kSectionTitlePoints, QFont::Bold);
    vld::widgets::setColour(sectionTitleLabel, QPalette::WindowText, VLDSurveyColor::baseTextColor());
    contentStackView->addArrangedSubview(sectionTitleLabel);
    const QString description = vld::json::string(sectionInfo, "desc");
    if (!description.isEmpty())
        addDescription(description, kDescriptionPoints);
}

void SurveyBaseTableViewCell::setSectionTitle()
{
    if (displayTextView || !data)
        return;
    // Section assets use their "desc" at the description size, not the question size.
    addDescription(vld::json::string(data->sectionAsset, "desc"), kDescriptionPoints);
}

void SurveyBaseTableViewCell::setAttachmentArea()
{
    const Attachment attachment = attachmentOf(*this);
    // Nothing is made when neither URL is set; when both are set, the picture wins and the video
    // is not shown.
    if (attachment.image.isEmpty() && attachment.video.isEmpty())
        return;
    // imageArea is made once and reused; the view for the picture or video is added to it on each
    // call.
    if (!imageArea) {
        imageArea = new QWidget;
        auto *layout = new QVBoxLayout(imageArea);
        layout->setContentsMargins(0, 0, 0, 0);
        contentStackView->addArrangedSubview(imageArea);
    }
    if (!attachment.image.isEmpty()) {
        attachedImageView = new VLDRoundedImageView(kAttachmentCornerRadius);
        attachedImageView->setFallbackHeight(kImageHeight);
        attachedImageView->setImageURL(attachment.image, attachment.imageSize);
        // The URL is captured by value, so a tap opens the address known when the view was built.
        connect(attachedImageView, &VLDRoundedImageView::tapped, this, [this, url = attachment.image] { onTapImage(url); });
        imageArea->layout()->addWidget(attachedImageView);
        return;
    }
    videoView = new VLDVideoAttachmentView(attachment.video);
    imageArea->layout()->addWidget(videoView);
}

void SurveyBaseTableViewCell::setGuideLabel()
{
    const QString text = questionGuideText();
    // Coloured at creation to match the current validity; later calls only replace the text,
    // hiding the line when it is empty.
    if (!guideLabel) {
        guideLabel = new QLabel;
        guideLabel->setWordWrap(true);
        vld::ui::setPointSize(guideLabel, kGuidePoints, QFont::Medium);
        contentStackView->addArrangedSubview(guideLabel);
        colourHeader(isInvalidCell());
    }
    guideLabel->setText(text);
    guideLabel->setVisible(!text.isEmpty());
}

QString SurveyBaseTableViewCell::questionGuideText() const
{
    // A section header has no data and so no guide.
    return data ? guideTextForDataObject(*data) : QString();
}

// The first matching questionType wins; any other type gives an empty string, which hides the
// guide line.
QString SurveyBaseTableViewCell::guideTextForDataObject(const VLDSurveyDataObject &item)
{
    const QString &type = item.questionType;
    if (type == u"multipleChoice") {
        return selectionGuide(item.multipleChoiceRule, kAnswerGuides);
    }
    if (type == u"ABtesting") {
        return selectionGuide(item.ABTestingRule, kImageGuides);
    }
    if (type == u"openEnd")
        return openEndGuide(item.openEndRule);
    if (type == u"video")
        return VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("msg_video_record_response")).arg(item.recordingRule.recordingSeconds());
    if (type == u"voice")
        return VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("msg_audio_record_response")).arg(item.recordingRule.recordingSeconds());
    if (type == u"imageUpload")
        return VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("msg_upload_from_device"));
    if (type == u"rankOrder" || type == u"imageRankOrder")
        return rankGuide(item.rankOrderRule);
    if (type == u"grid") {
        // A grid's text depends only on whether each row allows several choices.
        return VLDSurveyUtilities::localizedStringWithSuffix(item.gridRule.allowMultipleSelection ? QStringLiteral("msg_select_all_per_row")
                                                                                                : QStringLiteral("msg_select_1_per_row"));
    }
    if (type == u"likert" || type == u"smiley" || type == u"star")
        return VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("msg_tap_to_select"));
    if (type == u"range")
        return VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("msg_move_head_to_rate"));
    if (type == u"age")
        return VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("msg_select_date_of_birth"));
    if (type == u"location")
        return VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("msg_tap_update_location"));
    if (type == u"fillBlank")
        return constantSumGuide(item.fillBlankRule);
    return {};
}

bool SurveyBaseTableViewCell::isInvalidCell() const
{
    // A row without data never counts as invalid.
    return data && invalidQuestions.contains(data);
}

void SurveyBaseTableViewCell::setAsInvalidQuestion(bool invalid)
{
    colourHeader(invalid);
}

// The description is the invalid-answer text, followed by the guide when there is one, e.g.
// "<invalid text>. <guide>"; a valid row clears it.
void SurveyBaseTableViewCell::describeValidity(bool invalid)
{
    // Red alone tells nothing to a screen reader or to a person who cannot tell red apart.
    QString description;
    if (invalid) {
        const QString rule = questionGuideText();
        description = rule.isEmpty() ? vld::ui::text("common_text_invalid_answer")
                                     : QStringLiteral("%1. %2").arg(vld::ui::text("common_text_invalid_answer"), rule);
    }
    // An unchanged description returns early, so recolouring with the same state raises no second
    // alert.
    if (description == accessibleDescription())
        return;
    setAccessibleDescription(description);
    // The alert is raised only when the row turns invalid or its invalid description changes.
    if (invalid) {
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

void SurveyBaseTableViewCell::colourHeader(bool invalid)
{
    // The description is updated before the colours; labels not yet made are skipped.
    const QColor color = invalid ? VLDSurveyColor::baseRedColor() : VLDSurveyColor::primaryColor();
    describeValidity(invalid);
    if (numberLabel)
        vld::widgets::setColour(numberLabel, QPalette::WindowText, color);
    if (guideLabel)
        vld::widgets::setColour(guideLabel, QPalette::WindowText, color);
}

void SurveyBaseTableViewCell::showValidAnswerMark(bool show)
{
    // Has no effect in paged mode or before setQuestionTitle() made the mark.
    if (validAnswerMark && isScrollSurvey)
        validAnswerMark->setVisible(show);
}

void SurveyBaseTableViewCell::onTapImage(const QString &url)
{
    VLDCommonFeedbackManager::shared().lightImpackFeedback();
    // The picture opens at the address developmentAddress() returns for url.
    VLDSurveyUIUtilities::showFullScreenImageURL(QUrl(VLDSurveyUtilities::developmentAddress(url)));
}

QString SurveyBaseTableViewCell::debugDescription() const
{
    return QStringLiteral("index :%1, section: %2\n\n%3")
        .arg(indexPath.row)
        .arg(indexPath.section)
        .arg(data ? data->debugDescription() : QString());
}

VLDStackView *SurveyBaseTableViewCell::controlsArea(int spacing)
{
    // Made on the first call and placed after whatever the column holds then; spacing counts only
    // on that call, and later calls return the same column and ignore it.
    if (!stackArea) {
        stackArea = new VLDStackView(VLDStackView::Alignment::Fill, VLDStackView::Axis::Vertical, spacing, VLDStackView::Distribution::Fill);
        contentStackView->addArrangedSubview(stackArea);
    }
    return stackArea;
}

bool SurveyBaseTableViewCell::hasStoredAnswer() const
{
    // Only a non-empty JSON array counts; any other answer value is treated as none.
    return data && data->answer.is_array() && !data->answer.empty();
}

void SurveyBaseTableViewCell::reportAnswer(const Json &answer)
{
    // lock() gives null once the controller has dropped the delegate, and an empty didAnswer means
    // the controller does not take answers; in both cases the answer goes nowhere.
    const std::shared_ptr<SurveyAnswerDelegate> receiver = delegate.lock();
    if (receiver && receiver->didAnswer)
        receiver->didAnswer(answer, data);
}

Json SurveyBaseTableViewCell::imageAsset(const QString &assetId) const
{
    // An empty id or a non-array asset list gives null at once.
    if (assetId.isEmpty() || !ABTestingAssets.is_array())
        return nullptr;
    // Linear search; with duplicate ids the first asset wins.
    for (const Json &asset : ABTestingAssets) {
        if (vld::json::string(asset, "objectId") == assetId)
            return asset;
    }
    return nullptr;
}

QString SurveyBaseTableViewCell::pictureURL(const Json &asset)
{
    // {"image":{"url":"a"},"url":"b"} gives "a"; without the nested URL it gives "b".
    const QString nested = nestedString(asset, "image", "url");
    return nested.isEmpty() ? vld::json::string(asset, "url") : nested;
}

// A section asset row gets no number, guide or controls; setSectionTitle() reads data, so data
// must be set before this.
void SectionItemWithAttachmentCell::setCell()
{
    SurveyBaseTableViewCell::setCell();
    setSectionTitle();
    setAttachmentArea();
}
