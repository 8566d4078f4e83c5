#pragma once

#include "sdk/VLDJson.h"

#include <QWidget>

class QLabel;
class VLDAnimatedSelectionBox;

/**
 * One row of the grid screen: the row question's text in a 116-point first column, then one
 * selection box per column label (check boxes when the row takes several labels, circles
 * otherwise), with a thin line below. Tab reaches every box; Space or Return taps the focused one.
 */
class MultiGridRowTableViewCell : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTitleWidth = 116;
    static constexpr int kTitlePoints = 17;
    static constexpr double kTitleMinimumScale = 0.6;
    static constexpr int kCheckBoxSide = 24;
    static constexpr int kCircleSide = 28;

    /** The first column's width: kTitleWidth at the usual text size, growing with the desktop's. */
    static int titleWidth();

    MultiGridRowTableViewCell(const Json &question, int indexPath, const QStringList &labels, bool allowMultipleSelection,
                              const Json &answers, QWidget *parent = nullptr);

    /** A tap on the box of `label`: toggles it, or makes it the only one under single selection. */
    void didTapLabel(const QString &label);

    Json question;
    int indexPath;
    Json answersForRow;
    bool allowMultipleSelection;
    QLabel *titleLabel;
    QWidget *gridRow;
    QList<VLDAnimatedSelectionBox *> boxes;

signals:
    /** The row's labels changed; `labels` is a copy. */
    void didSelectMultiGridAnswers(const Json &labels, const QString &questionId);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void redrawBoxes(bool animate);
    /** The largest title size, down to kTitleMinimumScale of it, at which the text fits in two lines. */
    void fitTitle();

    QStringList m_labels;
};
