/*
 * Shows an image choice question as one VLDMultipleChoiceButton per image asset, built once, and
 * keeps currentAnswers as the list of selected asset ids. The order comes from shuffledChoices
 * when it is a non-empty array, otherwise from ABTestingAssets. Each tap must pass the validation
 * manager before the single- or multiple-selection rule updates the buttons and the answer, which
 * is then reported.
 */
#include "ImageMultipleChoiceTableViewCell.h"

#include "VLDMultipleChoiceButton.h"
#include "survey/VLDSurveyValidationManager.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDStackView.h"

namespace {
constexpr int kCardSpacing = 12;
}

void ImageMultipleChoiceTableViewCell::setCell()
{
    setQuestionHeader();
    if (!data)
        return;
    if (!m_built) {
        buildButtons();
        m_built = true;
    }
    if (hasStoredAnswer())
        resetChoicesWithAsnwers();
}

void ImageMultipleChoiceTableViewCell::buildButtons()
{
    // The answers start empty when the buttons are built.
    currentAnswers = Json::array();
    controlsArea(kCardSpacing);
    const Json &ids = data->shuffledChoices.is_array() && !data->shuffledChoices.empty() ? data->shuffledChoices : data->ABTestingAssets;
    if (!ids.is_array())
        return;
    for (const Json &id : ids) {
        const QString assetId = vld::json::toString(id);
        const Json asset = imageAsset(assetId);
        // Ids without an asset are skipped, so a button's tag is its index in buttons and can
        // differ from its position in ids.
        if (asset.is_null())
            continue;
        auto *button = new VLDMultipleChoiceButton(vld::json::string(asset, "caption"), data->ABTestingRule.allowMultipleSelection);
        button->setPicture(pictureURL(asset), assetId);
        vld::ui::setTag(button, int(buttons.size()));
        connect(button, &QAbstractButton::clicked, this, [this, button] { onSelect(button); });
        connect(button, &VLDMultipleChoiceButton::didPressChoiceButton, this, &ImageMultipleChoiceTableViewCell::onSelect);
        buttons.append(button);
        stackArea->addArrangedSubview(button);
    }
}

void ImageMultipleChoiceTableViewCell::onSelect(VLDMultipleChoiceButton *tapped)
{
    const Json assetId = vld::json::from(tapped->imageObjectId);
    // A refused selection leaves both the buttons and the answers unchanged.
    if (!VLDSurveyValidationManager::shared().shouldAllowSelection(*data, assetId, false))
        return;
    if (!data->ABTestingRule.allowMultipleSelection) {
        // In single selection, the tapped button is always selected and every other button is
        // cleared; a second tap on it does not clear it.
        tapped->selected(true, true, true);
        for (VLDMultipleChoiceButton *button : std::as_const(buttons)) {
            if (button != tapped)
                button->selected(false, true, false);
        }
        currentAnswers = Json::array({assetId});
    } else {
        const bool selecting = !tapped->isSelected();
        tapped->selected(selecting, true, true);
        Json kept = Json::array();
        // Every copy of the tapped id is removed and added back only when selecting, so the answer
        // never holds duplicates.
        for (const Json &value : currentAnswers) {
            if (value != assetId)
                kept.push_back(value);
        }
        if (selecting)
            kept.push_back(assetId);
        currentAnswers = std::move(kept);
    }
    reportAnswer(currentAnswers);
}

void ImageMultipleChoiceTableViewCell::resetChoicesWithAsnwers()
{
    // The buttons are set from the stored answer without reporting it again.
    currentAnswers = data->answer;
    for (VLDMultipleChoiceButton *button : std::as_const(buttons))
        button->selected(vld::survey::contains(currentAnswers, vld::json::from(button->imageObjectId)), false, false);
}
