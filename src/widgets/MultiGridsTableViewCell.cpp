/*
 * Shows a grid item as a row in the list. setCell fills the question header and, once there is
 * data, builds a small preview of the grid and a "Tap to answer" button. Both open a
 * MultipleGridViewController over the overlay window through presentGrid. The preview is refreshed
 * from the item's gridAnswer on every setCell, and again when the grid screen emits didFinish.
 */
#include "MultiGridsTableViewCell.h"

#include "MiniMultiGridView.h"
#include "MultipleGridViewController.h"
#include "VLDGridRows.h"
#include "VLDOutlinedButton.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDStackView.h"
#include "ui/VLDText.h"

#include <QPushButton>

namespace {

constexpr int kControlsSpacing = 16;
constexpr int kButtonWidth = 180;
constexpr int kButtonHeight = 44;

} // namespace

void MultiGridsTableViewCell::setCell()
{
    setQuestionHeader();
    if (!data)
        return;
    // miniGrids doubles as the built flag: the controls are made once per cell, and later calls
    // only refresh the answers shown.
    if (!miniGrids)
        buildControls();
    miniGrids->setAnswers(data->gridAnswer);
}

void MultiGridsTableViewCell::buildControls()
{
    controlsArea(kControlsSpacing);
    QList<bool> multiple;
    QStringList rowIds;
    // One entry per row question, pushed in the same order to both lists, so the preview's nth row
    // gets the nth selection mode and id. A non-array questions value gives a preview with no
    // rows.
    for (const Json &row : data->questions.is_array() ? data->questions : Json::array()) {
        multiple.append(vld::grid::allowsMultipleSelection(row, *data));
        rowIds.append(vld::grid::rowId(row));
    }
    miniGrids = new MiniMultiGridView(vld::grid::columnLabels(*data), multiple, rowIds);
    connect(miniGrids, &MiniMultiGridView::tapped, this, &MultiGridsTableViewCell::presentGrid);
    stackArea->addArrangedSubview(miniGrids);

    actionbutton = vld::widgets::outlinedButton(vld::ui::text("text_tap_to_answer"), QSize(kButtonWidth, kButtonHeight));
    connect(actionbutton, &QPushButton::clicked, this, &MultiGridsTableViewCell::presentGrid);
    auto *row = new VLDStackView(VLDStackView::Alignment::Center, VLDStackView::Axis::Horizontal, 0, VLDStackView::Distribution::Fill);
    row->addArrangedSubview(actionbutton);
    stackArea->addArrangedSubview(row);
}

void MultiGridsTableViewCell::presentGrid()
{
    QWidget *window = vld::ui::overlayWindow();
    // vc is a QPointer, so it turns null once the screen deletes itself. Until then a second tap
    // opens nothing, and afterwards a tap opens a fresh screen.
    if (!window || vc)
        return;
    const std::shared_ptr<SurveyAnswerDelegate> receiver = delegate.lock();
    // The delegate hears of the visible cell before the grid screen is built and shown.
    if (receiver && receiver->setCurrentVisibleCollectionViewCellIndex)
        receiver->setCurrentVisibleCollectionViewCellIndex();
    vc = new MultipleGridViewController(data, delegate);
    // The controller usually rebuilds the row; the preview follows the item in case it does not.
    connect(vc, &MultipleGridViewController::didFinish, this, [this] { miniGrids->setAnswers(data->gridAnswer); });
    vc->present(window);
}
