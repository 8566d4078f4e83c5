/*
 * Fills the rank column with one box per choice, in shuffled order when there is one, plus an
 * optional typed-entry box last, and decides what tapping a box does to the ranking. The typed
 * entry ranks as its own text, so any ranked value that is not a choice text is taken to be the
 * typed one. Ending an edit trims the text, refuses a ranked choice typed again, replaces an
 * already ranked typed value in place, or otherwise ranks the entry as a tap would.
 */
#include "RankOrderTableViewCell.h"

#include "VLDRankBox.h"
#include "VLDTextField.h"
#include "sdk/VLDSurveyUtilities.h"
#include "survey/VLDSurveyValidationManager.h"
#include "ui/VLDSurveyUIUtilities.h"
#include "ui/VLDText.h"

void RankOrderTableViewCell::buildBoxes()
{
    // shuffledChoices is used only when it is a non-empty array.
    const Json &choices = data->shuffledChoices.is_array() && !data->shuffledChoices.empty() ? data->shuffledChoices : data->choices;
    for (const Json &choice : choices.is_array() ? choices : Json::array()) {
        // An object choice shows its "text" field; any other choice is shown as its own string
        // form.
        auto *box = new VLDRankBox(choice.is_object() ? vld::json::string(choice, "text") : vld::json::toString(choice));
        const Json asset = imageAsset(vld::json::string(choice, "image"));
        if (!asset.is_null())
            box->setPicture(pictureURL(asset));
        addBox(box);
    }
    if (data->rankOrderRule.allowLastTextEntry) {
        entryBox = new VLDRankBox(QString());
        entryBox->setEntryField(vld::ui::text("text_other"));
        connect(entryBox->textField, &VLDTextField::didEndEditing, this, &RankOrderTableViewCell::didEndEditingEntry);
        addBox(entryBox);
    }
}

void RankOrderTableViewCell::updateRankOnBox(VLDRankBox *box)
{
    const QString value = box->rankValue();
    // An empty value means an entry box with nothing typed: a tap starts editing it, while any
    // other empty box does nothing.
    if (value.isEmpty()) {
        if (box == entryBox)
            entryBox->textField->beginEditing();
        return;
    }
    // Only the last ranked value can be undone by a tap; tapping an earlier ranked one changes
    // nothing.
    if (isRankedLast(value)) {
        removeLastRank();
    } else if (isRanked(value)) {
        return;
    } else if (atRankLimit()) {
        // At the cap, a typed entry that cannot join is emptied.
        if (box == entryBox)
            clearEntry();
        return;
    } else {
        appendRank(value);
    }
    refreshAndReport();
}

void RankOrderTableViewCell::didEndEditingEntry()
{
    const QString text = VLDSurveyUtilities::stringAfterRemoveWhiteSpace(entryBox->textField->text());
    if (text.isEmpty()) {
        clearEntry();
        return;
    }
    entryBox->textField->setText(text);
    if (isRanked(text)) {
        // The same entry ended editing again; a ranked choice typed a second time is refused.
        if (isChoiceText(text)) {
            VLDSurveyUIUtilities::showToastMessage(VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("text_duplicated")), kDuplicatedToastSeconds);
            clearEntry();
        }
        return;
    }
    // A changed entry keeps the rank of the one it replaces, so that the ranking never holds two typed entries.
    for (Json &value : currentAnswers) {
        if (!isChoiceText(vld::json::toString(value))) {
            value = vld::json::from(text);
            refreshAndReport();
            return;
        }
    }
    // No typed value is ranked yet, so the entry is ranked as a tap on its box would rank it.
    updateRankOnBox(entryBox);
}

bool RankOrderTableViewCell::isChoiceText(const QString &text) const
{
    return vld::survey::contains(data->choiceTextArray, vld::json::from(text));
}

bool RankOrderTableViewCell::dropTypedValues()
{
    VLDSurveyDataObject working = *data;
    working.answer = currentAnswers;
    VLDSurveyValidationManager::shared().removingCustomAnswers(working);
    // Dropped values are detected only by length: a shorter answer after removingCustomAnswers
    // means at least one value went.
    const bool dropped = working.answer.size() != currentAnswers.size();
    currentAnswers = working.answer;
    return dropped;
}

void RankOrderTableViewCell::clearEntry()
{
    entryBox->textField->setText(QString());
    // Reports only when the ranking changed; otherwise the badges are just redrawn.
    if (dropTypedValues())
        refreshAndReport();
    else
        refreshRanks();
}

void RankOrderTableViewCell::clearForReset()
{
    if (entryBox)
        entryBox->textField->setText(QString());
}

void RankOrderTableViewCell::restore()
{
    if (entryBox) {
        QString typed;
        // When several values are not choice texts, the last one ends up in the field.
        for (const Json &value : data->answer) {
            if (!isChoiceText(vld::json::toString(value)))
                typed = vld::json::toString(value);
        }
        entryBox->textField->setText(typed);
    }
    restoreRanking();
}
