#pragma once

#include "SurveyBaseTableViewCell.h"

#include <QAbstractButton>

/** One star of a rating: filled or empty. */
class VLDStarButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit VLDStarButton(QWidget *parent = nullptr);
    void setFilled(bool filled);
    bool isFilled() const { return m_filled; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_filled = false;
};

/** A row of `scale` stars, 50 points wide each; tapping one emits its 0-based index. */
class VLDStarView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kStarWidth = 50;

    explicit VLDStarView(int scale, QWidget *parent = nullptr);
    /** Fills the stars up to and including `index` and empties the rest (-1 empties all). */
    void fillUpTo(int index);
    int filledCount() const;

    QList<VLDStarButton *> stars;

signals:
    void didSelectStarAtIndex(int index);
};

/** A "star" question: the answer is the chosen star's number (from 0 on a zero scale). */
class StarTableViewCell : public SurveyBaseTableViewCell
{
    Q_OBJECT
public:
    using SurveyBaseTableViewCell::SurveyBaseTableViewCell;

    void setCell() override;
    void didSelectStarAtIndex(int index);

    VLDStarView *starView = nullptr;
};
