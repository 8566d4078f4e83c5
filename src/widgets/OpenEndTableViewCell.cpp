/*
 * Runs an open-ended text question. setCell builds one text input on first use and, on every call,
 * loads the stored first answer into it. Each change resizes the input to fit its content, never
 * below kMinimumInputHeight, and tells the delegate. The answer is reported only when editing ends
 * with non-blank text.
 */
#include "OpenEndTableViewCell.h"

#include "VLDTextViewForInput.h"
#include "sdk/VLDSurveyUtilities.h"
#include "ui/VLDCommonFeedbackManager.h"
#include "ui/VLDStackView.h"
#include "ui/VLDStyle.h"
#include "ui/VLDSurveyColor.h"

#include <QAbstractTextDocumentLayout>

namespace {
constexpr int kTextPoints = 17;
constexpr double kLineSpacing = 1.2;
} // namespace

void OpenEndTableViewCell::setCell()
{
    setQuestionHeader();
    if (!data)
        return;
    if (!inputTextView) {
        inputTextView = new VLDTextViewForInput;
        inputTextView->setAccessibleName(VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("msg_type_your_answer")));
        inputTextView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        inputTextView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        vld::ui::style::makeTextField(inputTextView);
        inputTextView->setFixedHeight(kMinimumInputHeight);
        connect(inputTextView, &VLDTextViewForInput::didBeginEditing, this,
                [] { VLDCommonFeedbackManager::shared().lightImpackFeedback(); });
        connect(inputTextView, &QTextEdit::textChanged, this, &OpenEndTableViewCell::textDidChange);
        // The text's height also changes when the view's width does (a stored answer laid out anew).
        connect(inputTextView->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                &OpenEndTableViewCell::fitHeight);
        connect(inputTextView, &VLDTextViewForInput::didEndEditing, this, &OpenEndTableViewCell::didEndEditing);
        controlsArea(0)->addArrangedSubview(inputTextView);
    }
    // Only the first stored value is shown, while currentAnswers takes the whole stored answer, or
    // an empty array when there is none.
    const QString stored = hasStoredAnswer() ? vld::json::toString(data->answer.front()) : QString();
    currentAnswers = hasStoredAnswer() ? data->answer : Json::array();
    inputTextView->setText(stored, kTextPoints, QFont::Medium, VLDSurveyColor::baseTextColor(), kLineSpacing);
}

void OpenEndTableViewCell::fitHeight()
{
    // inputTextViewHeightConstraint remembers the last height set, so a change that keeps the same
    // height is skipped. Content 30 high with a minimum of 80 gives 80.
    const int height = qMax(kMinimumInputHeight, inputTextView->contentHeight());
    if (height != inputTextViewHeightConstraint) {
        inputTextViewHeightConstraint = height;
        inputTextView->setFixedHeight(height);
    }
}

void OpenEndTableViewCell::textDidChange()
{
    fitHeight();
    const std::shared_ptr<SurveyAnswerDelegate> receiver = delegate.lock();
    if (receiver && receiver->didUpdateOpenEndInputView)
        receiver->didUpdateOpenEndInputView();
}

void OpenEndTableViewCell::didEndEditing()
{
    // The text goes through stringAfterRemoveWhiteSpace first, so only what remains decides
    // whether anything is reported.
    const QString text = VLDSurveyUtilities::stringAfterRemoveWhiteSpace(inputTextView->toPlainText());
    // An empty text keeps whatever answer was stored before.
    if (text.isEmpty())
        return;
    // The answer is a one-element array holding the text.
    currentAnswers = Json::array({vld::json::from(text)});
    reportAnswer(currentAnswers);
}
