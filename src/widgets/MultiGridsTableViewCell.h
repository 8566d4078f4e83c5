#pragma once

#include "SurveyBaseTableViewCell.h"

#include <QPointer>

class MiniMultiGridView;
class MultipleGridViewController;
class QPushButton;

/**
 * A grid item in the list: the question, a small preview of the grid with the answers given, and
 * "Tap to answer", which (like a tap on the preview) opens the grid screen over the window. The
 * row reports nothing itself: the grid screen hands its answers to the controller.
 */
class MultiGridsTableViewCell : public SurveyBaseTableViewCell
{
    Q_OBJECT
public:
    using SurveyBaseTableViewCell::SurveyBaseTableViewCell;

    void setCell() override;
    /** Opens a new grid screen for the item over the key window. */
    void presentGrid();

    MiniMultiGridView *miniGrids = nullptr;
    QPushButton *actionbutton = nullptr;
    /** The grid screen while it is up. */
    QPointer<MultipleGridViewController> vc;

private:
    void buildControls();
};
