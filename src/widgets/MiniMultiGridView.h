#pragma once

#include "sdk/VLDJson.h"
#include "ui/VLDPaintedText.h"

#include <QWidget>

/**
 * A small picture of a grid and its answers, drawn at 0.7 opacity: a first column numbering the
 * column labels 1, 2, … on blue circles, then one column per row question headed A, B, …, each
 * with one box per label, filled where that row's answer holds the label. A click emits tapped().
 */
class MiniMultiGridView : public QWidget, public vld::ui::PaintedTexts
{
    Q_OBJECT
public:
    static constexpr int kCheckBoxSide = 22;
    static constexpr int kCircleSide = 24;
    static constexpr int kNumberPoints = 14;
    static constexpr double kOpacity = 0.7;

    /** One column per row id (with its selection kind), one line per label. */
    MiniMultiGridView(const QStringList &labels, const QList<bool> &multipleSelectionPerRow, const QStringList &rowIds,
                      QWidget *parent = nullptr);

    /** Fills the boxes from a grid answer (row id → chosen labels). */
    void setAnswers(const Json &gridAnswer);
    /** Whether the box of label `line` in row `column` is filled. */
    bool isFilled(int column, int line) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    /** The labels' numbers on their circles, then the rows' names. */
    QList<vld::ui::PaintedText> paintedTexts() const override;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int pitch() const;
    QFont numberFont() const;
    QFont headFont() const;
    int numberCircle() const;
    int lineHeight() const;
    QRectF cell(int column, int line) const;
    QRectF numberCircleOf(int line) const;

    QStringList m_labels;
    QList<bool> m_multiple;
    QStringList m_rowIds;
    QList<QList<bool>> m_filled; ///< [row][label]
};
