/*
 * Shows survey questions one at a time on a card that slides up over a dimmed window, and reports
 * the answers through delegate callbacks. It has four set-ups: a backend pack split into sections,
 * the built-in store review, a single text question, and sample questions; answersBelongToAPack
 * tells packs from the rest. present attaches the sheet to a window, builds the first section and
 * slides the card in. Each question rebuilds the scrolling stack, and answers are kept on the
 * question and, for packs, saved as temporary answers. After the last question the next section
 * comes from the validation rules or the section's "nextSectionId"; otherwise the sheet closes,
 * animates out and calls the matching delegate.
 */
#include "VLDSurveyPromptViewController.h"

#include "sdk/VLDLog.h"
#include "sdk/VLDSDK.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "survey/VLDSurveySectionDataSource.h"
#include "survey/VLDSurveyTypes.h"
#include "survey/VLDSurveyValidationManager.h"
#include "ui/VLDAccessibleControl.h"
#include "ui/VLDCommonFeedbackManager.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDStyle.h"
#include "ui/VLDSurveyColor.h"
#include "ui/VLDSurveyUIUtilities.h"
#include "ui/VLDText.h"
#include "widgets/LikertTableViewCell.h"
#include "widgets/SmileyTableViewCell.h"
#include "widgets/StarTableViewCell.h"
#include "widgets/VLDMultipleChoiceButton.h"
#include "widgets/VLDRoundedImageView.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVariantAnimation>

#include <algorithm>

namespace {

constexpr int kCornerRadius = 16;
// Space kept above the card when its content is taller than the window; the card then scrolls.
constexpr int kTopGap = 24;
constexpr int kInset = 20;
constexpr int kBottomMargin = 16;
// The Next button's offsets from the card's right edge and from above its bottom margin.
constexpr int kNextTrailing = 12;
constexpr int kNextAboveBottom = 4;
constexpr int kFooterHeight = 44;
constexpr int kSliderHandleSide = 28;
// A section id that ends the pack instead of naming a next section.
constexpr char kFinish[] = "FINISH";

/** The card: a surface whose two top corners are rounded. */
class PromptCard final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The rectangle reaches one radius below the widget, so its rounded bottom corners fall
        // outside and only the top corners show rounded.
        path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, kCornerRadius), kCornerRadius, kCornerRadius);
        painter.fillPath(path, VLDSurveyColor::baseBackgroundColor());
    }
};

QPushButton *filledButton(const QString &title, int height)
{
    auto *button = new QPushButton(title);
    button->setFixedHeight(height);
    vld::ui::style::makePrimaryButton(button);
    return button;
}

QPushButton *outlinedButton(const QString &title, int height)
{
    auto *button = new QPushButton(title);
    button->setFixedHeight(height);
    vld::ui::style::makeSecondaryButton(button);
    return button;
}

/** A choice of a question: a plain string or an object with "text". */
QString choiceText(const Json &choice)
{
    // A string choice is used as is; an object without "text" gives an empty string.
    return choice.is_string() ? vld::json::toString(choice) : vld::json::string(choice, "text");
}

QStringList labelTexts(const Json &labels)
{
    QStringList texts;
    // Labels that are not an array give an empty list.
    for (const Json &entry : labels.is_array() ? labels : Json::array())
        texts << vld::json::toString(entry);
    return texts;
}

qint64 firstNumber(const Json &answer)
{
    // For example [5] gives 5; an empty, missing or non-array answer gives 0.
    return answer.is_array() && !answer.empty() ? vld::json::toInteger(answer.front()) : 0;
}

QList<QWidget *> layoutWidgets(QLayout *layout)
{
    QList<QWidget *> views;
    for (int index = 0; index < layout->count(); ++index) {
        if (QWidget *view = layout->itemAt(index)->widget())
            views << view;
    }
    return views;
}

void addSpace(QVBoxLayout *stack, int points)
{
    // The stack's own spacing comes on top of the spacer.
    stack->addSpacing(qMax(0, points - stack->spacing()));
}

} // namespace

VLDSurveyPromptViewController::VLDSurveyPromptViewController()
{
    setObjectName(QStringLiteral("VLDSurveyPromptViewController"));
    // Strong focus lets present give the sheet the keyboard focus.
    setFocusPolicy(Qt::StrongFocus);
    // The card is a child of the full-window sheet; layoutCard sets its size and position.
    m_card = new PromptCard(this);
    auto *cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(m_card);
    m_scroll->setFrameShape(QFrame::NoFrame);
    vld::ui::style::useThinScrollBars(m_scroll);
    // The sheet's controls are the Tab stops; the card scrolls to the one that has the focus.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Transparent so the card's painted, rounded surface shows through the scroll area.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_content = new QWidget;
    m_stack = new QVBoxLayout(m_content);
    m_stack->setSpacing(8);
    m_stack->setContentsMargins(kInset, kInset + 4, kInset, kBottomMargin);
    m_scroll->setWidget(m_content);
    // The content's layout requests reach eventFilter, which lays the card out again when
    // questions change size.
    m_content->installEventFilter(this);
    cardLayout->addWidget(m_scroll);
}

VLDSurveyPromptViewController::~VLDSurveyPromptViewController() = default;

void VLDSurveyPromptViewController::setAsBaseStoreReviewPromptView(const Json &questionDictionaries)
{
    questions.clear();
    int index = 0;
    for (const Json &question : questionDictionaries.is_array() ? questionDictionaries : Json::array())
        questions << VLDSurveyDataObject::initAsQuestion(question, index++);
    isSkippable = true;
}

void VLDSurveyPromptViewController::setAsTextInputViewWithText(const QString &text, const QByteArray &imageData, bool skippable)
{
    isTextInputView = true;
    attachedImageData = imageData;
    // The text set-up always has a single open-end question, at index 0.
    questions = {VLDSurveyDataObject::initAsQuestion({{"questionType", kQuestionTypeOpenEnd}, {"text", vld::json::from(text)}}, 0)};
    isSkippable = skippable;
}

void VLDSurveyPromptViewController::showSampleQuestions()
{
    isSampleQuestions = true;
    questions = VLDSurveySectionDataSource::samplePack();
    isSkippable = true;
}

bool VLDSurveyPromptViewController::isDefaultReview() const
{
    return storeReviewType == u"default";
}

bool VLDSurveyPromptViewController::answersBelongToAPack() const
{
    // Only a backend pack's answers are saved as temporary answers and reported with
    // masterAnswers.
    return !isDefaultReview() && !isTextInputView && !isSampleQuestions;
}

bool VLDSurveyPromptViewController::present(QWidget *window, const std::function<void()> &presented)
{
    const QString packId = vld::json::string(surveyPack, "objectId");
    if (!window)
        window = vld::ui::overlayWindow();
    // Without a window, nothing is shown and the caller keeps ownership.
    if (!window) {
        qCInfo(lcTasks).noquote() << "pack" << packId << "held back: no window to show it in";
        return false;
    }
    // One sheet at a time: a survey offered again (from the stored list and from the tasks reply,
    // say) while one is being answered waits for a later offer.
    for (auto *shown : window->findChildren<VLDSurveyPromptViewController *>(QString(), Qt::FindDirectChildrenOnly)) {
        // A sheet that is already closing does not block a new one.
        if (shown != this && !shown->m_closing) {
            qCInfo(lcTasks).noquote() << "pack" << packId << "held back: another survey sheet is showing";
            return false;
        }
    }
    // A pack without the flag is not required; the built-in review has no pack and may always be
    // skipped; the text question and the sample questions were told at set-up.
    if (!isTextInputView && !isSampleQuestions)
        isSkippable = !vld::json::boolean(surveyPack, "isRequired");
    // The sheet covers the whole window and follows its resizes through the event filter.
    setParent(window);
    window->installEventFilter(this);
    setGeometry(window->rect());
    currentQuestionIndex = 0;
    // An empty section id selects the first section of `data`.
    buildDatasourceWithSectionId({});
    // When there are no questions the sheet is not shown, and the caller deletes it.
    if (questions.isEmpty())
        return false;
    // The keyboard stays on the sheet while it shows; Esc does what a tap beside the card does.
    vld::ui::makeKeyboardModal(this, [this] { onOutsideTap(); });
    const QString packTitle = vld::json::string(surveyPack, "title");
    vld::ui::makeAccessibleScreen(this, packTitle.isEmpty() ? vld::ui::spokenText(questions.front()->text) : packTitle);
    show();
    raise();
    setFocus();
    // The presented callback runs once the sheet is visible, before the first question is built.
    if (presented)
        presented();
    // Building the first question may pass over unsupported types and close the sheet, which the
    // check below catches.
    setSurveyQuestionContent(questions.front());
    // A pack of nothing but unsupported questions has closed already.
    if (!m_closing)
        animateIn();
    return true;
}

void VLDSurveyPromptViewController::buildDatasourceWithSectionId(const QString &sectionId)
{
    // The built-in review keeps its questions. The text and sample set-ups already have questions
    // and no currentSection, so they keep theirs too. A backend pack starts empty, and each new
    // section replaces the list.
    if (isDefaultReview() || (!questions.isEmpty() && currentSection.is_null()))
        return;
    const Json *found = nullptr;
    static const Json noSections = Json::array();
    for (const Json &element : data.is_array() ? data : noSections) {
        // With no id the first element matches; otherwise the element whose section "objectId"
        // equals the id.
        if (sectionId.isEmpty() || vld::json::string(vld::json::member(element, "section"), "objectId") == sectionId) {
            found = &element;
            break;
        }
    }
    questions.clear();
    currentSection = nullptr;
    // No matching section leaves the list empty and currentSection null; showNextSection then
    // closes the sheet.
    if (!found)
        return;
    currentSection = vld::json::member(*found, "section");
    const Json &sectionQuestions = vld::json::array(*found, "questions");
    // Questions follow the section's "sectionLayout" order. An entry counts only if its first key
    // is "question": for example {"question":"q7"} picks the question whose "objectId" is "q7".
    // Layout ids with no such question are skipped.
    for (const Json &entry : vld::json::array(currentSection, "sectionLayout")) {
        if (!entry.is_object() || entry.empty() || entry.begin().key() != "question")
            continue;
        const QString questionId = vld::json::toString(entry.begin().value());
        for (const Json &question : sectionQuestions) {
            if (vld::json::string(question, "objectId") != questionId)
                continue;
            // Indexes run 0, 1, 2… in list order, so questions[currentQuestionIndex] is the
            // question shown.
            auto item = VLDSurveyDataObject::initAsQuestion(question, int(questions.size()));
            item->sectionObject = currentSection;
            questions << item;
            break;
        }
    }
}

void VLDSurveyPromptViewController::showNextSection(const QString &sectionId)
{
    buildDatasourceWithSectionId(sectionId);
    // A section with no questions ends the pack and saves.
    if (questions.isEmpty()) {
        dismissPromptViewWithDataSave(true);
        return;
    }
    setSurveyQuestionContent(questions.front());
}

void VLDSurveyPromptViewController::clearStack()
{
    // The button pointers go now; the buttons themselves are deleted below along with the other
    // widgets.
    multipleChoiceButtons.clear();
    while (QLayoutItem *item = m_stack->takeAt(0)) {
        // Not deleted at once: this may run inside a click handler of one of these controls.
        if (QWidget *view = item->widget()) {
            view->hide();
            view->deleteLater();
        } else if (QLayout *layout = item->layout()) {
            for (QWidget *child : layoutWidgets(layout)) {
                child->hide();
                child->deleteLater();
            }
            // A nested layout is itself the item taken from the stack, so deleting it also frees
            // the item, and the loop moves on.
            delete layout;
            continue;
        }
        delete item;
    }
}

void VLDSurveyPromptViewController::setSurveyQuestionContent(const VLDSurveyDataObjectPtr &question)
{
    // Set first, because answers and showNextQuestion read this index.
    currentQuestionIndex = question->index;
    clearStack();
    const bool multipleSelection = question->questionType == QLatin1String(kQuestionTypeMultipleChoice)
                                   && question->multipleChoiceRule.allowMultipleSelection;
    // A multiple-selection question starts with a hidden Next button. Any other question removes
    // one left over, and didAnswer creates it again once an answer is given.
    if (multipleSelection)
        showNextButton(false);
    else if (nextButton)
        dropNextButton();

    m_stack->addWidget(vld::ui::label(question->text, 20, QFont::Medium, VLDSurveyColor::baseTextColor()));
    addAttachedImage(*question);
    if (!addControls(*question)) {
        // This sheet has no control for the type: the question is passed over.
        showNextQuestion();
        return;
    }
    addFooter();
    // Each new question starts scrolled to the top.
    m_scroll->verticalScrollBar()->setValue(0);
    layoutCard();
}

void VLDSurveyPromptViewController::addAttachedImage(const VLDSurveyDataObject &question)
{
    // Only the text set-up uses the held image bytes; a question's own image loads from its URL
    // and opens full screen on tap.
    const bool heldPicture = isTextInputView && !attachedImageData.isEmpty();
    if (question.attachedImageURL.isEmpty() && !heldPicture)
        return;
    auto *image = new VLDRoundedImageView(3);
    image->setFixedHeight(120);
    if (heldPicture) {
        image->setImageData(attachedImageData);
    } else {
        const QString url = question.attachedImageURL;
        image->setImageURL(url);
        connect(image, &VLDRoundedImageView::tapped, this, [url] { VLDSurveyUIUtilities::showFullScreenImageURL(QUrl(url)); });
    }
    m_stack->addWidget(image);
}

bool VLDSurveyPromptViewController::addControls(const VLDSurveyDataObject &question)
{
    const QString &type = question.questionType;
    const VLDSurveyRule &rule = question.rangeRule;
    if (type == u"intro" || type == u"outro") {
        const bool intro = type == u"intro";
        addSpace(m_stack, 32);
        QPushButton *button = intro ? filledButton(vld::ui::text("text_start"), 44) : outlinedButton(vld::ui::text("text_close"), 48);
        // The tag tells onActionButton apart: Start moves to the next question, Close ends the
        // pack and saves.
        const int tag = intro ? kStartButtonTag : kCloseButtonTag;
        vld::ui::setTag(button, tag);
        connect(button, &QPushButton::clicked, this, [this, tag] { onActionButton(tag); });
        m_stack->addWidget(button);
    } else if (type == QLatin1String(kQuestionTypeMultipleChoice)) {
        addSpace(m_stack, 20);
        addChoiceButtons(question);
    } else if (type == QLatin1String(kQuestionTypeOpenEnd)) {
        addSpace(m_stack, 20);
        addTextView();
        // The question above the box is what a screen reader says the box is for.
        textView->setAccessibleName(vld::ui::spokenText(question.text));
    } else if (type == QLatin1String(kQuestionTypeSmiley)) {
        addSpace(m_stack, 30);
        // On a zero-based scale the values start at 0, otherwise at 1. For example, on a 1-based
        // scale a value of 3 highlights position 2.
        const int offset = rule.isZeroScale ? 0 : 1;
        auto *smileys = new VLDSurveySmileyView(rule.scale, offset);
        connect(smileys, &VLDSurveySmileyView::didSelectEmoji, this, [this, smileys, offset](const QString &, int value) {
            smileys->highlight(value - offset);
            didSelectEmoji(value);
        });
        m_stack->addWidget(smileys, 0, Qt::AlignHCenter);
    } else if (type == QLatin1String(kQuestionTypeStar) || type == QLatin1String(kQuestionTypeReviewStar)) {
        addSpace(m_stack, 30);
        auto *stars = new VLDStarView(rule.scale);
        // The index is zero-based; didSelectStarAtIndex turns it into the answer value.
        connect(stars, &VLDStarView::didSelectStarAtIndex, this, [this, stars](int index) {
            stars->fillUpTo(index);
            didSelectStarAtIndex(index);
        });
        m_stack->addWidget(stars, 0, Qt::AlignHCenter);
    } else if (type == QLatin1String(kQuestionTypeLikert)) {
        addSpace(m_stack, 30);
        // The label row sits above the Likert points; the answer is the label text, not the
        // position.
        m_stack->addWidget(new VLDLikertLableRow(labelTexts(rule.labels)));
        auto *likert = new VLDLikertRow(rule.scale);
        connect(likert, &VLDLikertRow::didSelectLikertIndex, this, &VLDSurveyPromptViewController::didSelectLikertIndex);
        m_stack->addWidget(likert);
    } else if (type == QLatin1String(kQuestionTypeRange)) {
        addSpace(m_stack, 30);
        addSlider(question);
    } else {
        // An unknown type builds no control, so the caller passes the question over.
        return false;
    }
    return true;
}

void VLDSurveyPromptViewController::addChoiceButtons(const VLDSurveyDataObject &question)
{
    // The shuffled order is used when there is one; tags give each button's position in the order
    // shown.
    const Json &shown = question.shuffledChoices.empty() ? question.choices : question.shuffledChoices;
    const bool multiple = question.multipleChoiceRule.allowMultipleSelection;
    int position = 0;
    for (const Json &choice : shown.is_array() ? shown : Json::array()) {
        auto *button = new VLDMultipleChoiceButton(choiceText(choice), multiple);
        button->cornerRadius = 3;
        button->borderColor = VLDSurveyColor::base3GrayColor();
        vld::ui::setTag(button, position++);
        connect(button, &QAbstractButton::clicked, this, [this, button] { onMultipleSelection(button); });
        connect(button, &VLDMultipleChoiceButton::didPressChoiceButton, this, &VLDSurveyPromptViewController::onMultipleSelection);
        multipleChoiceButtons << button;
        m_stack->addWidget(button);
    }
}

void VLDSurveyPromptViewController::addTextView()
{
    textView = new QPlainTextEdit;
    textView->setFixedHeight(150);
    textView->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3;"
                                           " border-radius: 6px; padding: 6px; }")
                                .arg(VLDSurveyColor::base2BackgroundColor().name(), VLDSurveyColor::baseTextColor().name(),
                                     VLDSurveyColor::baseSeparatorColor().name()));
    vld::ui::setPointSize(textView, 16);
    m_stack->addWidget(textView);
    auto *keys = new QHBoxLayout;
    keys->addStretch();
    // Only the built-in review offers Cancel, which closes without reporting.
    if (isDefaultReview()) {
        QPushButton *cancel = outlinedButton(vld::ui::text("text_cancel"), 40);
        connect(cancel, &QPushButton::clicked, this, &VLDSurveyPromptViewController::textViewDidPressCancel);
        keys->addWidget(cancel);
    }
    QPushButton *done = filledButton(vld::ui::text("text_done"), 40);
    connect(done, &QPushButton::clicked, this, &VLDSurveyPromptViewController::textViewDidPressDone);
    keys->addWidget(done);
    m_stack->addLayout(keys);
}

void VLDSurveyPromptViewController::addSlider(const VLDSurveyDataObject &question)
{
    const VLDSurveyRule &rule = question.rangeRule;
    auto *slider = new QSlider(Qt::Horizontal);
    // A zero-based scale runs 0..scale, any other 1..scale. The maximum never falls below the
    // minimum: scale 0 on a 1-based rule gives 1..1.
    slider->setRange(rule.isZeroScale ? 0 : 1, qMax(rule.isZeroScale ? 0 : 1, rule.scale));
    slider->setPageStep(1);
    // The thumb starts at the lowest value. Nothing is answered until the value changes or the
    // thumb is released.
    slider->setValue(slider->minimum());
    vld::ui::style::makeSlider(slider, true, kSliderHandleSide);
    connect(slider, &QSlider::valueChanged, this, &VLDSurveyPromptViewController::sliderValueChanged);
    // Releasing the thumb where it started still answers.
    connect(slider, &QSlider::sliderReleased, this, [this, slider] { sliderValueChanged(slider->value()); });
    m_stack->addWidget(slider);
    const QStringList labels = labelTexts(rule.labels);
    // The first label goes at the left end and the last at the right; a single label shows only at
    // the left.
    if (labels.isEmpty())
        return;
    auto *ends = new QHBoxLayout;
    ends->addWidget(vld::ui::label(labels.front(), 13, QFont::Normal, VLDSurveyColor::base2TextColor()));
    ends->addStretch();
    if (labels.size() > 1) {
        QLabel *last = vld::ui::label(labels.back(), 13, QFont::Normal, VLDSurveyColor::base2TextColor());
        last->setAlignment(Qt::AlignRight);
        ends->addWidget(last);
    }
    m_stack->addLayout(ends);
}

void VLDSurveyPromptViewController::addFooter()
{
    auto *footer = new QWidget;
    footer->setFixedHeight(kFooterHeight);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(vld::ui::label(vld::ui::text("text_powered_by"), 12, QFont::Light, VLDSurveyColor::base2TextColor()));
    row->addWidget(vld::ui::label(QStringLiteral("VELUNDRA"), 14, QFont::ExtraBold, VLDSurveyColor::baseTextColor()));
    row->addStretch();
    addSpace(m_stack, 16);
    m_stack->addWidget(footer);
    // Kept so makeRoomForNext can grow the footer when the Next button does not fit beside it.
    m_footer = footer;
}

void VLDSurveyPromptViewController::onActionButton(int tag)
{
    if (tag == kCloseButtonTag)
        dismissPromptViewWithDataSave(true);
    else
        showNextQuestion();
}

void VLDSurveyPromptViewController::onMultipleSelection(VLDMultipleChoiceButton *button)
{
    addAnswerSelection(button->choiceText());
}

void VLDSurveyPromptViewController::addAnswerSelection(const QString &text)
{
    // Works on the shown question; open-end text arrives here too and is stored as a one-element
    // array.
    VLDSurveyDataObject &question = *questions[currentQuestionIndex];
    Json selection = question.answer.is_array() ? question.answer : Json::array();
    const Json value = vld::json::from(text);
    // Multiple selection toggles the value. For example ["A"] plus "B" gives ["A","B"], and then
    // "A" again gives ["B"]. Single selection replaces the array with the one value.
    if (question.multipleChoiceRule.allowMultipleSelection) {
        auto found = std::find(selection.begin(), selection.end(), value);
        if (found != selection.end())
            selection.erase(found);
        else
            selection.push_back(value);
    } else {
        selection = Json::array({value});
    }
    question.answer = selection;
    // Buttons are matched by their text, and only those whose state differs are changed.
    for (VLDMultipleChoiceButton *choice : std::as_const(multipleChoiceButtons)) {
        const bool chosen = std::find(selection.begin(), selection.end(), vld::json::from(choice->choiceText())) != selection.end();
        if (chosen != choice->isSelected())
            choice->selected(chosen, true, false);
    }
    if (selection.empty()) {
        // A choice taken back is no answer: the earlier selection must not be sent or kept.
        question.answer = Json();
        showNextButton(false);
        if (!answersBelongToAPack())
            return;
        // The cleared, null answer is saved too, so the stored temporary answer is overwritten.
        answerObject.setAnswerFromObject(question);
        VLDSDKUserDefaults::setTempAnswersForQuestionPack(surveyPack, vld::json::string(question.sectionObject, "objectId"),
                                                          question.objectId, question.answer);
        return;
    }
    didAnswer();
}

void VLDSurveyPromptViewController::addUniqueNumAnswer(int number)
{
    // Numeric answers are always a single-element array, for example [3].
    questions[currentQuestionIndex]->answer = Json::array({number});
    didAnswer();
}

void VLDSurveyPromptViewController::didSelectEmoji(int value)
{
    addUniqueNumAnswer(value);
}

void VLDSurveyPromptViewController::didSelectStarAtIndex(int index)
{
    const VLDSurveyDataObject &question = *questions[currentQuestionIndex];
    if (question.questionType == QLatin1String(kQuestionTypeReviewStar)) {
        // The review rating is one-based: the first star gives 1. The question's own
        // "storeReviewRule", if any, later decides whether to ask the store.
        reviewRating = index + 1;
        storeReviewRule = vld::json::member(question.question, "storeReviewRule");
    }
    // For example, the third star (index 2) answers 2 on a zero-based scale and 3 otherwise.
    addUniqueNumAnswer(question.rangeRule.isZeroScale ? index : index + 1);
}

void VLDSurveyPromptViewController::didSelectLikertIndex(int index)
{
    const QStringList labels = labelTexts(questions[currentQuestionIndex]->rangeRule.labels);
    // A point without a label has nothing to answer.
    if (index < 0 || index >= labels.size() || labels[index].isEmpty())
        return;
    // Only a signal from the Likert row marks the point as selected.
    if (auto *row = qobject_cast<VLDLikertRow *>(sender()))
        row->selectIndex(index, true);
    questions[currentQuestionIndex]->answer = Json::array({vld::json::from(labels[index])});
    didAnswer();
}

void VLDSurveyPromptViewController::sliderValueChanged(int value)
{
    addUniqueNumAnswer(value);
}

void VLDSurveyPromptViewController::didAnswer()
{
    VLDCommonFeedbackManager::shared().lightImpackFeedback();
    // Any answer brings up the Next button.
    showNextButton(true);
    if (!answersBelongToAPack())
        return;
    const VLDSurveyDataObject &question = *questions[currentQuestionIndex];
    answerObject.setAnswerFromObject(question);
    // Saved under the pack, the question's section id and the question id, as the answer currently
    // stands.
    VLDSDKUserDefaults::setTempAnswersForQuestionPack(surveyPack, vld::json::string(question.sectionObject, "objectId"),
                                                      question.objectId, question.answer);
}

void VLDSurveyPromptViewController::dropNextButton()
{
    // Deleted later: this runs inside the button's own click handler.
    nextButton->hide();
    nextButton->deleteLater();
    nextButton = nullptr;
}

void VLDSurveyPromptViewController::showNextButton(bool visible)
{
    // Created on first use and parented to the card, not the stack, so it floats over the content;
    // layoutCard places it.
    if (!nextButton) {
        nextButton = filledButton(vld::ui::text("text_next"), 40);
        nextButton->setParent(m_card);
        auto *shadow = new QGraphicsDropShadowEffect(nextButton);
        shadow->setBlurRadius(12);
        shadow->setOffset(0, 2);
        shadow->setColor(QColor(0, 0, 0, 70));
        nextButton->setGraphicsEffect(shadow);
        connect(nextButton, &QPushButton::clicked, this, &VLDSurveyPromptViewController::onNextButton);
    }
    nextButton->setVisible(visible);
    layoutCard();
}

void VLDSurveyPromptViewController::textViewDidPressDone()
{
    const QString text = textView ? textView->toPlainText().trimmed() : QString();
    // An empty answer closes the text set-up without a report; in other set-ups it only hides the
    // keyboard.
    if (text.isEmpty()) {
        if (isTextInputView)
            dismissPromptViewWithDataSave(false);
        else if (textView)
            textView->clearFocus();
        return;
    }
    if (isTextInputView) {
        VLDCommonFeedbackManager::shared().lightImpackFeedback();
        // The text set-up reports this value through didFinishTextInput rather than as a question
        // answer.
        textInputValue = text;
        showNextQuestion();
        return;
    }
    // Stored like a single-choice answer, then the sheet moves on at once.
    addAnswerSelection(text);
    showNextQuestion();
}

void VLDSurveyPromptViewController::textViewDidPressCancel()
{
    dismissPromptViewWithDataSave(false);
}

void VLDSurveyPromptViewController::onNextButton()
{
    // A tap while the card slides out is ignored.
    if (m_closing)
        return;
    VLDCommonFeedbackManager::shared().lightImpackFeedback();
    // A satisfied rating of the built-in review needs no feedback text.
    if (isDefaultReview() && !questions.isEmpty() && firstNumber(questions.front()->answer) >= 4)
        currentQuestionIndex = int(questions.size()) - 1;
    showNextQuestion();
}

void VLDSurveyPromptViewController::showNextQuestion()
{
    if (m_closing)
        return;
    const int next = currentQuestionIndex + 1;
    if (next < questions.size()) {
        setSurveyQuestionContent(questions[next]);
        return;
    }
    // The set-up modes ask their questions and nothing more.
    if (!answersBelongToAPack()) {
        dismissPromptViewWithDataSave(true);
        return;
    }
    // "FINISH" ends the pack here as it does in the full runner, where it names no next section
    // and the backend closes the pack: it never falls back to the section's own successor.
    const std::optional<QString> decided = VLDSurveyValidationManager::shared().nextSectionIdFromDataObjects(questions);
    if (decided && *decided == QLatin1String(kFinish)) {
        dismissPromptViewWithDataSave(true);
        return;
    }
    // A non-empty decision names the section to show; an empty or absent one falls through to the
    // section's own successor.
    if (decided && !decided->isEmpty()) {
        showNextSection(*decided);
        return;
    }
    const QString following = vld::json::string(currentSection, "nextSectionId");
    if (!following.isEmpty()) {
        showNextSection(following);
        return;
    }
    dismissPromptViewWithDataSave(true);
}

bool VLDSurveyPromptViewController::decisionToAskTheStore() const
{
    // With a rule, the store is asked only if "showStoreReview" is true and the rating reaches
    // "minValue": minValue 4 with rating 4 asks. Without a rule, ratings of 4 and 5 ask.
    if (storeReviewRule.is_object())
        return vld::json::boolean(storeReviewRule, "showStoreReview") && reviewRating >= vld::json::integer(storeReviewRule, "minValue");
    return reviewRating > 3;
}

void VLDSurveyPromptViewController::dismissPromptViewWithDataSave(bool save)
{
    // Closing happens once; later taps and calls do nothing.
    if (m_closing)
        return;
    if (textView)
        textView->clearFocus();
    // The sample questions are only a look at the sheet: nothing of them is told.
    const bool reports = save && !isSampleQuestions;
    std::function<void()> report;
    // Values are captured now, so the report needs nothing from the sheet, which is deleted as the
    // slide-out ends.
    if (reports && delegate.didFinishSurveyAnswers) {
        report = [finish = delegate.didFinishSurveyAnswers, answers = answerObject.masterAnswers(), pack = surveyPack] {
            finish(answers, pack);
        };
    } else if (reports && isTextInputView) {
        // Text is reported only when some was entered.
        if (delegate.didFinishTextInput && !textInputValue.isEmpty())
            report = [finish = delegate.didFinishTextInput, text = textInputValue] { finish(text); };
    } else if (reports && !storeReviewType.isEmpty() && reviewRating > 0) {
        if (isDefaultReview() && delegate.didFinishDefaultStoreReview) {
            std::optional<QString> feedback;
            if (questions.size() > 1 && questions[1]->answer.is_array() && !questions[1]->answer.empty())
                feedback = vld::json::toString(questions[1]->answer.front());
            report = [finish = delegate.didFinishDefaultStoreReview, feedback, rating = reviewRating] { finish(feedback, rating); };
        } else if (!isDefaultReview() && delegate.didFinishAdvanceStoreReview) {
            report = [finish = delegate.didFinishAdvanceStoreReview, answers = answerObject.masterAnswers(),
                      rating = reviewRating, ask = decisionToAskTheStore()] { finish(answers, rating, ask); };
        }
    }
    // With no delegate to call, the sheet still slides out and is deleted.
    animateOut(std::move(report));
}

void VLDSurveyPromptViewController::onOutsideTap()
{
    // The first tap outside only hides the keyboard.
    if (textView && textView->hasFocus()) {
        textView->clearFocus();
        return;
    }
    // Skipping is allowed only once the card has fully appeared, and it reports what was answered
    // so far.
    if (isSkippable && viewDidAppeared)
        dismissPromptViewWithDataSave(true);
}

void VLDSurveyPromptViewController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The veil darkens to at most half opacity (127) as m_veilOpacity reaches 1.
    painter.fillRect(rect(), QColor(0, 0, 0, int(127 * m_veilOpacity)));
}

void VLDSurveyPromptViewController::mousePressEvent(QMouseEvent *event)
{
    // Taps on the card only take focus from the text box; either way the event is accepted and
    // goes no further.
    if (m_card->geometry().contains(event->position().toPoint())) {
        if (textView)
            textView->clearFocus();
    } else {
        onOutsideTap();
    }
    event->accept();
}

void VLDSurveyPromptViewController::resizeEvent(QResizeEvent *)
{
    layoutCard();
}

bool VLDSurveyPromptViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    else if (watched == m_content && event->type() == QEvent::LayoutRequest)
        layoutCard();
    return QWidget::eventFilter(watched, event);
}

void VLDSurveyPromptViewController::layoutCard()
{
    if (m_closing)
        return;
    // The card is the sheet's width, capped at the readable width.
    const int cardWidth = qMin(width(), vld::ui::style::kReadableWidth);
    const bool nextAboveFooter = makeRoomForNext(cardWidth);
    // Wrapped texts make the content's minimum the height it needs at its narrowest, which the
    // scroll area keeps to even when the card is wider.
    const int contentHeight = std::max(m_content->layout()->hasHeightForWidth() ? m_content->layout()->heightForWidth(cardWidth)
                                                                                 : m_content->sizeHint().height(),
                                       m_content->minimumSizeHint().height());
    // For example, 500 points of content in a 400-point window give a 376-point card that scrolls.
    const int cardHeight = qMin(contentHeight, height() - kTopGap);
    // A card as tall as its content has nothing to scroll: no bar for a pixel of rounding.
    m_scroll->setVerticalScrollBarPolicy(contentHeight <= cardHeight ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    const bool settled = viewDidAppeared;
    // Until it has appeared, the card keeps the y the slide animation gives it.
    m_card->setGeometry(vld::ui::style::columnInset(width()), settled ? height() - cardHeight : m_card->y(), cardWidth, cardHeight);
    if (!settled && m_card->y() == 0)
        m_card->move(m_card->x(), height());
    if (nextButton) {
        nextButton->adjustSize();
        // For example, a 300-point card with the button above the footer puts its bottom edge at
        // 300 − 16 − 4 − 44 = 236.
        const int bottom = cardHeight - kBottomMargin - kNextAboveBottom - (nextAboveFooter ? kFooterHeight : 0);
        nextButton->move(cardWidth - kNextTrailing - nextButton->width(), bottom - nextButton->height());
        nextButton->raise();
    }
}

bool VLDSurveyPromptViewController::makeRoomForNext(int cardWidth)
{
    if (!m_footer)
        return false;
    const bool next = nextButton && !nextButton->isHidden();
    const int nextWidth = next ? nextButton->sizeHint().width() + kNextTrailing : 0;
    // The footer's own width plus the button's must fit inside the card minus one inset for them
    // to share a row.
    const bool beside = m_footer->layout()->sizeHint().width() + nextWidth <= cardWidth - kInset;
    // For example, a 40-point-high button that does not fit beside the footer raises its top
    // margin to 48, making the footer 92 high.
    const int above = next && !beside ? nextButton->sizeHint().height() + 2 * kNextAboveBottom : 0;
    m_footer->layout()->setContentsMargins(0, above, 0, 0);
    m_footer->setFixedHeight(kFooterHeight + above);
    return above > 0;
}

void VLDSurveyPromptViewController::setVeil(qreal opacity)
{
    m_veilOpacity = opacity;
    update();
}

void VLDSurveyPromptViewController::animateIn()
{
    layoutCard();
    // The slide starts with the card just below the window's bottom edge.
    m_card->move(m_card->x(), height());
    auto *slide = new QVariantAnimation(this);
    slide->setDuration(kAnimationMsecs);
    // An overshooting curve stands in for the spring.
    slide->setEasingCurve(QEasingCurve(QEasingCurve::OutBack));
    slide->setStartValue(0.0);
    slide->setEndValue(1.0);
    connect(slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const qreal progress = value.toReal();
        m_card->move(m_card->x(), int(height() - m_card->height() * progress));
        setVeil(qMin(1.0, progress));
    });
    connect(slide, &QVariantAnimation::finished, this, [this] {
        // Set only at the end, so taps beside the card are ignored while it slides in.
        viewDidAppeared = true;
        setVeil(1.0);
        layoutCard();
    });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void VLDSurveyPromptViewController::animateOut(std::function<void()> completion)
{
    viewDidAppeared = false;
    // Set before the slide: layoutCard, Next, further closes and outside taps all stop while the
    // card leaves.
    m_closing = true;
    auto *slide = new QVariantAnimation(this);
    slide->setDuration(kAnimationMsecs);
    slide->setStartValue(0.0);
    slide->setEndValue(1.0);
    const int startY = m_card->y();
    connect(slide, &QVariantAnimation::valueChanged, this, [this, startY](const QVariant &value) {
        const qreal progress = value.toReal();
        // The card moves from wherever it is to the window's bottom while the veil fades out.
        m_card->move(m_card->x(), int(startY + (height() - startY) * progress));
        setVeil(1.0 - progress);
    });
    connect(slide, &QVariantAnimation::finished, this, [this, completion = std::move(completion)] {
        hide();
        deleteLater();
        // The report runs after the sheet is hidden; deletion waits for the event loop.
        if (completion)
            completion();
    });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

namespace {

void registerWithTheFacade()
{
    // Pack surveys from the facade report their answers to the SDK. A sheet that cannot be shown
    // is deleted, and `presented` is not called.
    VLDSDK::shared().taskPresenters().showInAppSurvey = [](const Json &sections, const Json &pack, std::function<void()> presented) {
        auto *prompt = new VLDSurveyPromptViewController;
        prompt->data = sections;
        prompt->surveyPack = pack;
        prompt->delegate.didFinishSurveyAnswers = [](const Json &answers, const Json &finished) {
            VLDSDK::shared().didFinishSurveyAnswers(answers, finished);
        };
        if (!prompt->present(nullptr, presented))
            prompt->deleteLater();
    };
}

} // namespace

// The facade opens in-app surveys in this sheet as soon as the SDK is loaded.
Q_COREAPP_STARTUP_FUNCTION(registerWithTheFacade)
