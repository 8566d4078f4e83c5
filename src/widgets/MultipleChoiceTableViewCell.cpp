/*
 * Runs a multiple-choice question. buildControls makes, once, either a wheel of the choices or one
 * card per choice, with an optional none-of-the-above card and an optional typed field. onSelect
 * and the field's handlers edit currentAnswers and pass it to reportAnswer, after
 * VLDSurveyValidationManager allows the selection. restoreControls sets the cards, wheel and field
 * back from an answer without reporting it. setCell uses it for the stored answer, and the
 * typed-answer handlers use it after settling. Cards are told apart by their tag, which is their
 * index in buttons, so the none-of-the-above card's tag equals m_choiceCount.
 */
#include "MultipleChoiceTableViewCell.h"

#include "VLDAnimatedSelectionBox.h"
#include "VLDMultipleChoiceButton.h"
#include "VLDTextField.h"
#include "VLDWheelView.h"
#include "sdk/VLDSurveyUtilities.h"
#include "survey/VLDSurveyValidationManager.h"
#include "ui/VLDAlertController.h"
#include "ui/VLDCommonFeedbackManager.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDStackView.h"

#include <QLineEdit>

namespace {

constexpr int kChoiceSpacing = 12;

QString choiceText(const Json &choice)
{
    // A choice is either an object with a "text" key or a bare value turned into text.
    return choice.is_object() ? vld::json::string(choice, "text") : vld::json::toString(choice);
}

Json arrayOrEmpty(const Json &value)
{
    return value.is_array() ? value : Json::array();
}

// Keeps the answer free of duplicates while leaving existing entries where they are.
void addOnce(Json &list, const Json &value)
{
    if (!vld::survey::contains(list, value))
        list.push_back(value);
}

// Drops every equal entry, not just the first, by rebuilding the list rather than erasing in
// place.
void removeAll(Json &list, const Json &value)
{
    Json kept = Json::array();
    for (const Json &entry : list) {
        if (entry != value)
            kept.push_back(entry);
    }
    list = std::move(kept);
}

} // namespace

bool MultipleChoiceTableViewCell::allowsMultiple() const
{
    return data->multipleChoiceRule.allowMultipleSelection;
}

void MultipleChoiceTableViewCell::setCell()
{
    setQuestionHeader();
    if (!data)
        return;
    if (!m_built) {
        buildControls();
        m_built = true;
    }
    // Only a stored answer drives the controls; without one they keep whatever state they already
    // had.
    if (hasStoredAnswer())
        resetChoicesWithAsnwers(false);
}

void MultipleChoiceTableViewCell::buildControls()
{
    currentAnswers = Json::array();
    // The shuffled order is used when it holds any choice; otherwise the plain choices, or none
    // when that isn't an array. m_choiceCount counts only real choices. With 3 choices and a
    // none-of-the-above label, the list has 4 entries and that card's tag is 3.
    const Json choices = data->shuffledChoices.is_array() && !data->shuffledChoices.empty() ? data->shuffledChoices
                                                                                          : arrayOrEmpty(data->choices);
    Json displayList = choices;
    m_choiceCount = int(choices.size());
    const QString &noneOfAbove = data->multipleChoiceRule.noneOfAbove;
    if (!noneOfAbove.isEmpty())
        displayList.push_back(vld::json::from(noneOfAbove));

    controlsArea(kChoiceSpacing);
    // A wheel question stops here: buttons stays empty and additionalField null. Picking a wheel
    // row replaces the whole answer with that one text.
    if (data->multipleChoiceRule.wheelType) {
        QStringList rows;
        for (const Json &choice : displayList)
            rows.append(choiceText(choice));
        wheelView = new VLDWheelView(rows);
        connect(wheelView, &VLDWheelView::didSelectWheelValue, this, [this](const QString &text) {
            currentAnswers = Json::array({vld::json::from(text)});
            reportAnswer(currentAnswers);
        });
        stackArea->addArrangedSubview(wheelView);
        return;
    }
    buildButtons(displayList);
    if (data->multipleChoiceRule.allowLastTextEntry)
        buildOtherField();
}

void MultipleChoiceTableViewCell::buildButtons(const Json &displayList)
{
    for (const Json &choice : displayList) {
        auto *button = new VLDMultipleChoiceButton(choiceText(choice), allowsMultiple());
        // The tag is taken before the append, so tags run 0 to n-1 in display order and match
        // positions in buttons.
        vld::ui::setTag(button, int(buttons.size()));
        const QString imageId = vld::json::string(choice, "image");
        if (!imageId.isEmpty()) {
            // A picture is set only when the image id resolves to an asset.
            const Json asset = imageAsset(imageId);
            if (!asset.is_null())
                button->setPicture(pictureURL(asset));
        }
        // A plain click and the button's own didPressChoiceButton both end in onSelect.
        connect(button, &QAbstractButton::clicked, this, [this, button] { onSelect(button); });
        connect(button, &VLDMultipleChoiceButton::didPressChoiceButton, this, &MultipleChoiceTableViewCell::onSelect);
        buttons.append(button);
        stackArea->addArrangedSubview(button);
    }
}

void MultipleChoiceTableViewCell::buildOtherField()
{
    const QString placeholder = data->multipleChoiceRule.userInputPlaceHolder.isEmpty()
        ? VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("text_other"))
        : data->multipleChoiceRule.userInputPlaceHolder;
    additionalField = new VLDTextField(allowsMultiple(), placeholder);
    // Typing may start only if the validation manager accepts the field's current text as a
    // selection.
    additionalField->shouldBeginEditing = [this] {
        return VLDSurveyValidationManager::shared().shouldAllowSelection(*data, vld::json::from(additionalField->text()), false);
    };
    connect(additionalField, &VLDTextField::didBeginEditing, this, &MultipleChoiceTableViewCell::didBeginEditingOther);
    connect(additionalField, &VLDTextField::didEndEditing, this, &MultipleChoiceTableViewCell::didEndEditingOther);
    connect(additionalField, &VLDTextField::boxTapped, this, &MultipleChoiceTableViewCell::onTapOtherBox);
    stackArea->addArrangedSubview(additionalField);
}

void MultipleChoiceTableViewCell::onSelect(VLDMultipleChoiceButton *tapped)
{
    const int tag = vld::ui::tag(tapped);
    const Json noneOfAbove = vld::json::from(data->multipleChoiceRule.noneOfAbove);
    const bool noneOn = !data->multipleChoiceRule.noneOfAbove.isEmpty();
    const bool noneSelectedBefore = noneOn && vld::survey::contains(currentAnswers, noneOfAbove);
    // tapNone is a tap on the none-of-the-above card while it is not chosen; a tap on it while
    // chosen falls through to toggle, which clears it. tapOtherWhileNone is a tap on any other
    // card while none-of-the-above is chosen. With 3 choices and "None" chosen, a tap on tag 1
    // sets tapOtherWhileNone.
    const bool tapNone = noneOn && tag == m_choiceCount && !noneSelectedBefore;
    const bool tapOtherWhileNone = noneOn && tag != m_choiceCount && noneSelectedBefore;
    // A refused selection changes nothing: not the cards, the field or the answer.
    if (!VLDSurveyValidationManager::shared().shouldAllowSelection(*data, vld::json::from(tapped->choiceText()), tapNone))
        return;

    // Typing is settled before the answer is rebuilt from the cards.
    settleTypedAnswer();
    if (!allowsMultiple())
        selectOnly(tapped);
    else if (tapNone)
        selectNoneOfAbove(tapped, noneOfAbove);
    else
        toggle(tapped, tapOtherWhileNone);
    reportAnswer(currentAnswers);
}

void MultipleChoiceTableViewCell::settleTypedAnswer()
{
    if (!additionalField)
        return;
    // A tap on a choice ends typing; under single selection it also replaces what was typed.
    const bool multiple = allowsMultiple();
    if (additionalField->isEditing()) {
        if (!multiple)
            additionalField->setText(QString());
        additionalField->endEditing();
    } else if (!multiple && !additionalField->text().isEmpty()) {
        additionalField->setText(QString());
        // Outside editing, the cleared text is applied at once by calling didEndEditingOther
        // directly.
        didEndEditingOther();
    }
}

void MultipleChoiceTableViewCell::selectOnly(VLDMultipleChoiceButton *tapped)
{
    const Json text = vld::json::from(tapped->choiceText());
    // A second tap on the chosen card empties the answer instead of keeping it.
    const bool deselecting = vld::survey::contains(currentAnswers, text);
    tapped->selected(!deselecting, true, !deselecting);
    currentAnswers = deselecting ? Json::array() : Json::array({text});
    for (VLDMultipleChoiceButton *button : std::as_const(buttons)) {
        if (button != tapped)
            button->selected(false, true, false);
    }
}

void MultipleChoiceTableViewCell::selectNoneOfAbove(VLDMultipleChoiceButton *tapped, const Json &noneOfAbove)
{
    for (VLDMultipleChoiceButton *button : std::as_const(buttons))
        button->selected(button == tapped, true, button == tapped);
    // The answer becomes the none-of-the-above text alone, whatever was chosen before.
    currentAnswers = Json::array({noneOfAbove});
    // The typed answer went with the others; the field must not go on showing it.
    if (additionalField) {
        additionalField->setText(QString());
        additionalField->setSelectedState(false, true);
    }
}

void MultipleChoiceTableViewCell::toggle(VLDMultipleChoiceButton *tapped, bool leavesNoneOfAbove)
{
    tapped->selected(!tapped->isSelected(), true, true);
    if (leavesNoneOfAbove)
        buttons.at(m_choiceCount)->selected(false, true, false);
    // Existing texts stay in place and newly selected ones are appended, so the answer keeps the
    // order chosen. A typed text matches no card, so it is neither added nor removed here.
    collectSelectedTexts();
}

void MultipleChoiceTableViewCell::collectSelectedTexts()
{
    for (VLDMultipleChoiceButton *button : std::as_const(buttons)) {
        const Json text = vld::json::from(button->choiceText());
        if (button->isSelected())
            addOnce(currentAnswers, text);
        else
            removeAll(currentAnswers, text);
    }
}

void MultipleChoiceTableViewCell::didBeginEditingOther()
{
    // Under multiple selection a typed answer joins the chosen cards, so nothing is cleared.
    if (allowsMultiple())
        return;
    currentAnswers = Json::array();
    for (VLDMultipleChoiceButton *button : std::as_const(buttons))
        button->selected(false, true, false);
    VLDCommonFeedbackManager::shared().lightImpackFeedback();
}

void MultipleChoiceTableViewCell::didEndEditingOther()
{
    const QString text = VLDSurveyUtilities::stringAfterRemoveWhiteSpace(additionalField->text());
    // The free-text outcome is worked out on a copy of the item, so a refused text leaves data
    // untouched. Only an accepted outcome's answer is taken into currentAnswers.
    VLDSurveyDataObject working = *data;
    if (VLDSurveyValidationManager::shared().applyFreeTextChoice(working, text) == VLDFreeTextOutcome::Refused) {
        showDuplicateAlert();
        return;
    }
    currentAnswers = working.answer;
    additionalField->setText(text);
    additionalField->setSelectedState(!text.isEmpty(), true);
    reportAnswer(currentAnswers);
    // Cards and field are derived again from the new answer, animated, without a second report.
    restoreControls(currentAnswers, true);
}

void MultipleChoiceTableViewCell::showDuplicateAlert()
{
    // The alert's action can run after the cell is gone, so it holds a QPointer and does nothing
    // then. Otherwise it empties the field and restores the item's stored answer.
    auto clearField = [cell = QPointer<MultipleChoiceTableViewCell>(this)](const QStringList &) {
        if (!cell)
            return;
        cell->additionalField->setText(QString());
        cell->restoreControls(cell->data->answer, true);
    };
    // Without an overlay window no alert can be shown, so the field is cleared at once.
    if (!vld::ui::overlayWindow()) {
        clearField({});
        return;
    }
    auto *alert = new VLDAlertController(QString(), VLDSurveyUtilities::localizedStringWithSuffix(QLatin1String(kDuplicateLastTextEntryMessageKey)));
    alert->addAction(VLDSurveyUtilities::localizedStringWithSuffix(QLatin1String(kDuplicateLastTextEntryButtonKey)),
                     VLDAlertController::ActionStyle::Default, clearField);
    alert->present();
}

void MultipleChoiceTableViewCell::onTapOtherBox()
{
    // A tap on an empty box starts typing. On a filled box it removes the typed answer, through
    // the end of editing when typing, otherwise directly.
    if (additionalField->text().isEmpty()) {
        additionalField->beginEditing();
        return;
    }
    additionalField->setText(QString());
    if (additionalField->isEditing())
        additionalField->endEditing();
    else
        didEndEditingOther();
    VLDCommonFeedbackManager::shared().lightImpackFeedback();
}

void MultipleChoiceTableViewCell::resetChoicesWithAsnwers(bool animate)
{
    restoreControls(data->answer, animate);
}

bool MultipleChoiceTableViewCell::isCardText(const Json &value) const
{
    for (VLDMultipleChoiceButton *button : buttons) {
        if (value == vld::json::from(button->choiceText()))
            return true;
    }
    return false;
}

void MultipleChoiceTableViewCell::restoreControls(const Json &answer, bool animate)
{
    // A non-array answer is taken as empty.
    currentAnswers = arrayOrEmpty(answer);
    if (wheelView) {
        // The wheel shows only the first answer; an empty answer leaves the wheel where it is.
        if (!currentAnswers.empty())
            wheelView->setValue(vld::json::toString(currentAnswers.front()));
        return;
    }
    for (VLDMultipleChoiceButton *button : std::as_const(buttons))
        button->selected(vld::survey::contains(currentAnswers, vld::json::from(button->choiceText())), animate, false);
    if (!additionalField)
        return;
    QString typed;
    // The typed text is the last answer value that matches no card; earlier such values are
    // overwritten.
    for (const Json &value : currentAnswers) {
        if (!isCardText(value))
            typed = vld::json::toString(value);
    }
    additionalField->setText(typed);
    additionalField->setSelectedState(!typed.isEmpty(), animate);
}
