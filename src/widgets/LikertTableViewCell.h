#pragma once

#include "SurveyBaseTableViewCell.h"

#include <QStringList>

class QLabel;
class VLDAnimatedSelectionBox;

/** A row of `scale` round marks in equal columns; tapping one emits its 0-based index. */
class VLDLikertRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMarkSide = 32;

    explicit VLDLikertRow(int scale, QWidget *parent = nullptr);

    /** Selects the mark at `index` (none for -1) and deselects the others. */
    void selectIndex(int index, bool animate);
    int selectedIndex() const;

    QList<VLDAnimatedSelectionBox *> marks;

signals:
    void didSelectLikertIndex(int index);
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
