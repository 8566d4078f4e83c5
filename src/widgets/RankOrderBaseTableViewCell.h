#pragma once

#include "SurveyBaseTableViewCell.h"

#include <QPointer>

class QPushButton;
class VLDRankBox;

/**
 * What the two rank rows share: a column of rank boxes and a reset button, the ranking kept in
 * `currentAnswers` (rank 1 first), and the ways to change it besides tapping: dragging a box
 * onto another one gives it that box's rank (the boxes in between move up or down by one), and
 * Alt+Up / Alt+Down on a focused ranked box swaps it with its neighbour in the ranking. The
 * boxes keep their places; only their rank badges change.
 */
class RankOrderBaseTableViewCell : public SurveyBaseTableViewCell
{
    Q_OBJECT
public:
    using SurveyBaseTableViewCell::SurveyBaseTableViewCell;

    /** The question, then the boxes (made once) ranked as the stored answer says. */
    void setCell() override;
    /** A tap on `box` (or Space or Return on it): rank it, or undo it when it was ranked last. */
    virtual void updateRankOnBox(VLDRankBox *box) = 0;
    /** Forgets the ranking and asks the controller to clear the stored answer. */
    virtual void onReset();
    /** Moves the ranked `box` `step` places (negative: towards rank 1), when there is room. */
    void moveRank(VLDRankBox *box, int step);
    /** `dragged` was let go over `target`: it takes the target's rank, or joins the ranking last. */
    void dropRankBox(VLDRankBox *dragged, VLDRankBox *target);

    /** The boxes in display order. */
    QList<VLDRankBox *> boxes;
    QPushButton *reset = nullptr;

protected:
    /** Makes the boxes and the reset button, all unranked. */
    virtual void buildBoxes() = 0;
    /** The stored answer becomes the ranking. */
    virtual void restore() { restoreRanking(); }
    /** Puts `box` in the column and wires its taps, drags and keys. */
    void addBox(VLDRankBox *box);
    void addResetButton();
    /** Every ranked box shows its rank; the others the next free rank, unranked. */
    void refreshRanks(bool animated = true);
    /** refreshRanks(), then the ranking goes to the controller. */
    void refreshAndReport();
    /** The stored answer becomes the ranking. */
    void restoreRanking();
    /** True when partial ranking caps the ranking and the cap is reached. */
    bool atRankLimit() const;
    bool isRanked(const QString &value) const;
    bool isRankedLast(const QString &value) const;
    void appendRank(const QString &value);
    void removeLastRank();
    /** Empties what the reset empties besides the ranking (the typed entry). */
    virtual void clearForReset() {}

private:
    bool m_built = false;
    VLDRankBox *boxAtGlobal(const QPoint &globalPosition) const;
    void showDropTarget(VLDRankBox *dragged, const QPoint &globalPosition);

    QPointer<VLDRankBox> m_dropTarget;
};
