#pragma once

#include "SurveyBaseTableViewCell.h"

#include <QAbstractButton>
#include <QStringList>

/**
 * A round button showing one face, drawn rather than taken from a font so that every system
 * shows it; its text is the face's emoji.
 */
class VLDSmileyFaceButton : public QAbstractButton
{
    Q_OBJECT
public:
    /** The least side a face shrinks to on a narrow row. */
    static constexpr int kMinimumSide = 36;

    /** A face of `side` pixels, narrower (down to kMinimumSide) where the row has less room. */
    VLDSmileyFaceButton(const QString &emoji, int side, QWidget *parent = nullptr);
    void setHighlighted(bool highlighted);
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_highlighted = false;
    int m_side = 0;
};

/**
 * A row of round face buttons: three for a scale of 3, five otherwise. Tapping one highlights
 * it and emits its face and its value (index plus the scale's offset).
 */
class VLDSurveySmileyView : public QWidget
{
    Q_OBJECT
public:
    /** The faces of a scale, saddest first. */
    static QStringList facesForScale(int scale);

    VLDSurveySmileyView(int scale, int offset, QWidget *parent = nullptr);
    /** Highlights the face at `index` (none for -1). */
    void highlight(int index);
    int highlightedIndex() const { return m_highlighted; }

    QList<VLDSmileyFaceButton *> faces;

signals:
    void didSelectEmoji(const QString &emoji, int value);

private:
    int m_highlighted = -1;
};

/** A "smiley" question: the answer is the chosen face's number (from 0 on a zero scale). */
class SmileyTableViewCell : public SurveyBaseTableViewCell
{
    Q_OBJECT
public:
    using SurveyBaseTableViewCell::SurveyBaseTableViewCell;

    void setCell() override;
    void didSelectEmoji(const QString &emoji, int value);

    VLDSurveySmileyView *smileys = nullptr;
};
