#pragma once

#include "ui/VLDPaintedText.h"

#include <QAbstractButton>
#include <QPointer>

class QLabel;
class QVariantAnimation;
class QVBoxLayout;
class VLDRoundedImageView;
class VLDTextField;

/** The rank badge of a rank box: a circle with the rank number, outlined with dashes while unranked. */
class RankLabel : public QWidget, public vld::ui::PaintedTexts
{
    Q_OBJECT
public:
    static constexpr int kSide = 30;
    static constexpr int kPoints = 18;

    explicit RankLabel(QWidget *parent = nullptr);

    void setRank(int rank, bool confirmed);
    int rank() const { return m_rank; }
    bool isConfirmed() const { return m_confirmed; }
    QSize sizeHint() const override { return {m_side, m_side}; }
    QList<vld::ui::PaintedText> paintedTexts() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont rankFont() const;

    int m_side = kSide;
    int m_rank = 1;
    bool m_confirmed = false;
};

/**
 * One thing to rank: a rank badge followed by a text, a typed entry or a picture with a caption,
 * on a rounded card. A click (or Space or Return) asks for the box to be ranked; dragging it onto
 * another box, or Alt+Up / Alt+Down, asks for its rank to move. The cell decides; the box only
 * draws what it is told by selectedWithRank().
 */
class VLDRankBox : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kPictureSide = 120;
    static constexpr int kTextPoints = 17;
    static constexpr int kLookMsecs = 150;

    /** A box showing `text`. */
    explicit VLDRankBox(const QString &text, QWidget *parent = nullptr);

    /** Makes this the typed entry box: an entry field with `placeholder` instead of the text. */
    void setEntryField(const QString &placeholder);
    /** Shows the picture at `url` before the text, which becomes its caption; `assetId` names an image asset. */
    void setPicture(const QString &url, const QString &assetId = {});

    /**
     * Shows `rank`; over kLookMsecs (at once unless `animated`) the card turns to the ranked look
     * when `confirmed`, else the unranked one.
     */
    void selectedWithRank(int rank, bool confirmed, bool animated = true);
    int rank() const;
    bool isConfirmed() const;
    /** What ranking this box puts in the answer: the asset id, the typed text, or the text. */
    QString rankValue() const;
    /** Marks the box as where a dragged box would land. */
    void setDropHighlight(bool highlighted);

    RankLabel *rankLabel;
    QLabel *textLabel;
    VLDTextField *textField = nullptr;
    VLDRoundedImageView *choiceImage = nullptr;
    QString imageObjectId;

signals:
    void didPressRankBox(VLDRankBox *box);
    /** The picture was tapped; the cell shows it enlarged. */
    void didTapPicture(VLDRankBox *box);
    /** The box was dragged and let go at `globalPosition`. */
    void didDropRankBox(VLDRankBox *box, const QPoint &globalPosition);
    /** The box is being dragged over `globalPosition`. */
    void isDraggingRankBox(VLDRankBox *box, const QPoint &globalPosition);
    /** Alt+Up (-1) or Alt+Down (+1). */
    void didRequestRankMove(VLDRankBox *box, int step);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QVBoxLayout *m_column;
    QVariantAnimation *m_look;
    double m_rankedLook = 0; ///< 0 unranked … 1 ranked
    QPoint m_pressPosition;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_dropHighlight = false;
};
