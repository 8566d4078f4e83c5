#pragma once

#include "SurveyBaseTableViewCell.h"

#include <QStringList>

class QGridLayout;
class QLabel;
class VLDAnimatedSelectionBox;
class VLDLikertLableRow;

/**
 * A row of `scale` round marks in equal columns; tapping one emits its 0-based index. Under the
 * labels of a label row whose words no longer fit their columns at a readable size (a narrow
 * window, a large desktop font), the marks stand one under another, each with its label beside it.
 */
class VLDLikertRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMarkSide = 32;
    /** Below this share of their design size the labels are too small to read across: the marks stack. */
    static constexpr qreal kStackBelowScale = 0.8;

    explicit VLDLikertRow(int scale, QWidget *parent = nullptr);

    /** The labels over the marks; the row stacks the marks with them when they do not fit across. */
    void setLabelRow(VLDLikertLableRow *labelRow, const QStringList &labels);
    bool isStacked() const { return m_stacked; }

    /** Selects the mark at `index` (none for -1) and deselects the others. */
    void selectIndex(int index, bool animate);
    int selectedIndex() const;

    QList<VLDAnimatedSelectionBox *> marks;

signals:
    void didSelectLikertIndex(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setStacked(bool stacked);
    void arrange();

    QGridLayout *m_grid;
    VLDLikertLableRow *m_labelRow = nullptr;
    QList<QLabel *> m_sideLabels;
    bool m_stacked = false;
};

/** The labels over a Likert row: one centred column per label; an empty label leaves its column blank. */
class VLDLikertLableRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPoints = 14;
    static constexpr int kPointsForSevenLabels = 9;

    /** The smallest share of the design text size a label shrinks to so that its words fit its column. */
    static constexpr qreal kMinimumScale = 0.5;

    explicit VLDLikertLableRow(const QStringList &labels, QWidget *parent = nullptr);

    /** The share of the design size at which the longest word of any label fits its column at `width`. */
    qreal fittingScale(int width) const;
    int designPixels() const { return m_designPixels; }

    QList<QLabel *> columns;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitWordsToColumns();

    int m_columnCount = 0;
    int m_designPixels = 0;
};

/** A "likert" question: labelled points; the answer is the label of the chosen point. */
class LikertTableViewCell : public SurveyBaseTableViewCell
{
    Q_OBJECT
public:
    using SurveyBaseTableViewCell::SurveyBaseTableViewCell;

    void setCell() override;
    /** A tap on point `index`; a point without a label of its own has nothing to answer and is ignored. */
    void didSelectLikertIndex(int index);

    QStringList labels;
    int scale = 0;
    VLDLikertLableRow *label = nullptr;
    VLDLikertRow *likert = nullptr;
    bool isZeroScale = false;

private:
    void restore();
};
