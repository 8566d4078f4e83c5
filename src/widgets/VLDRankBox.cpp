/*
 * Implements a rankable card: a round RankLabel badge beside a column holding an optional picture
 * and either text or an entry field. selectedWithRank sets the badge and moves m_rankedLook
 * between 0 and 1, and paintEvent uses that value to blend the border and background between their
 * unranked and ranked colours. Mouse handling tells a click from a drag: once the pointer passes
 * the platform's drag distance, the box reports its global position while dragging and on drop.
 * The owner decides where the box lands and lights targets with setDropHighlight. Keyboard users
 * reach the box with Tab, move focus with the arrows, move the rank with Alt and an arrow, and
 * choose with Return.
 */
#include "VLDRankBox.h"

#include "VLDAnimatedSelectionBox.h"
#include "VLDPaletteColour.h"
#include "VLDRoundedImageView.h"
#include "VLDTextField.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDPaintedText.h"
#include "ui/VLDSurveyColor.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace {

constexpr int kCornerRadius = 6;
constexpr int kPictureCornerRadius = 6;
constexpr double kDashedOutlineWidth = 1.5;
constexpr double kFocusInset = 4.5;

QColor blend(const QColor &from, const QColor &to, double progress)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * progress),
                            float(from.greenF() + (to.greenF() - from.greenF()) * progress),
                            float(from.blueF() + (to.blueF() - from.blueF()) * progress),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * progress));
}

} // namespace

RankLabel::RankLabel(QWidget *parent)
    : QWidget(parent)
{
    // A large desktop font makes the badge larger.
    const QFontMetrics metrics(rankFont());
    // The side is the largest of the design side, the font height plus 2, and the width of two
    // digits plus 6, so ranks up to 99 fit.
    m_side = std::max({kSide, metrics.height() + 2, metrics.horizontalAdvance(QStringLiteral("99")) + 6});
    setFixedSize(m_side, m_side);
    // The badge ignores the mouse, so presses reach the box beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RankLabel::setRank(int rank, bool confirmed)
{
    m_rank = rank;
    m_confirmed = confirmed;
    update();
}

void RankLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
    // A confirmed rank is a solid circle in the primary colour; an unconfirmed one is a dashed
    // grey outline only.
    if (m_confirmed) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(VLDSurveyColor::primaryColor());
        painter.drawEllipse(circle);
    } else {
        QPen dashed(VLDSurveyColor::base2GrayColor(), kDashedOutlineWidth, Qt::DashLine);
        painter.setPen(dashed);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle);
    }
    painter.setPen(Qt::white);
    // White text is readable only on the filled circle, and an unconfirmed badge paints no text.
    for (const vld::ui::PaintedText &rank : paintedTexts())
        vld::ui::drawText(painter, rank);
}

QFont RankLabel::rankFont() const
{
    return vld::ui::sizedFont(font(), kPoints, QFont::Medium);
}

QList<vld::ui::PaintedText> RankLabel::paintedTexts() const
{
    // An item not ranked yet is an empty dashed circle: a number there would read as a rank given.
    if (!m_confirmed)
        return {};
    // Gives one text, the rank number, laid over the widget's whole rectangle.
    return {{QString::number(m_rank), rankFont(), QRectF(rect())}};
}

VLDRankBox::VLDRankBox(const QString &text, QWidget *parent)
    : QAbstractButton(parent), rankLabel(new RankLabel), textLabel(new QLabel(text)), m_column(new QVBoxLayout),
      m_look(new QVariantAnimation(this))
{
    QAbstractButton::setText(text);
    setCursor(Qt::PointingHandCursor);
    // Keyboard users reach the boxes with Tab; a click gives no focus, so no focus ring follows the mouse.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    textLabel->setWordWrap(true);
    textLabel->setTextFormat(Qt::PlainText);
    // A child of a button would otherwise draw in the button-text colour.
    textLabel->setForegroundRole(QPalette::WindowText);
    vld::ui::setPointSize(textLabel, kTextPoints);
    vld::widgets::setColour(textLabel, QPalette::WindowText, VLDSurveyColor::baseTextColor());

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(rankLabel, 0, Qt::AlignVCenter);
    m_column->setSpacing(8);
    m_column->addWidget(textLabel);
    row->addLayout(m_column, 1);

    // No easing curve is set, so the ranked look changes linearly.
    m_look->setDuration(kLookMsecs);
    connect(m_look, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_rankedLook = value.toDouble();
        update();
    });
}

void VLDRankBox::setEntryField(const QString &placeholder)
{
    // Only one entry field is ever added; later calls keep the first placeholder.
    if (textField)
        return;
    textField = new VLDTextField(false, placeholder);
    // The rank badge says whether the entry is ranked; the field's own mark would repeat it.
    textField->box->hide();
    // The field takes the label's place in the column.
    textLabel->hide();
    m_column->addWidget(textField);
}

void VLDRankBox::setPicture(const QString &url, const QString &assetId)
{
    imageObjectId = assetId;
    // The picture view is created on the first call only and reused afterwards.
    if (!choiceImage) {
        choiceImage = new VLDRoundedImageView(kPictureCornerRadius);
        choiceImage->setFixedSize(kPictureSide, kPictureSide);
        m_column->insertWidget(0, choiceImage, 0, Qt::AlignLeft);
        connect(choiceImage, &VLDRoundedImageView::tapped, this, [this] { emit didTapPicture(this); });
    }
    choiceImage->setImageURL(url);
    textLabel->setVisible(!textLabel->text().isEmpty());
}

void VLDRankBox::selectedWithRank(int rank, bool confirmed, bool animated)
{
    rankLabel->setRank(rank, confirmed);
    const double target = confirmed ? 1.0 : 0.0;
    // Without animation, the look jumps to its target at once and any run in progress is
    // cancelled.
    if (!animated) {
        m_look->stop();
        m_rankedLook = target;
        update();
        return;
    }
    // Adding 1 to both values lets qFuzzyCompare work near zero. An animated request for the look
    // already shown, with nothing running, starts nothing.
    if (qFuzzyCompare(m_rankedLook + 1, target + 1) && m_look->state() != QAbstractAnimation::Running)
        return;
    // A running change restarts from its current value, so a reversal mid-way stays smooth.
    m_look->stop();
    m_look->setStartValue(m_rankedLook);
    m_look->setEndValue(target);
    m_look->start();
}

int VLDRankBox::rank() const
{
    return rankLabel->rank();
}

bool VLDRankBox::isConfirmed() const
{
    return rankLabel->isConfirmed();
}

// Chooses the value recorded for this item: an image choice's asset id first, then the typed entry
// text, else the label's text.
QString VLDRankBox::rankValue() const
{
    if (!imageObjectId.isEmpty())
        return imageObjectId;
    if (textField)
        return textField->text();
    return textLabel->text();
}

void VLDRankBox::setDropHighlight(bool highlighted)
{
    // Repaints only when the highlight actually changes.
    if (m_dropHighlight == highlighted)
        return;
    m_dropHighlight = highlighted;
    update();
}

void VLDRankBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border widens from 1 to 2 pixels as the look ranks: at 0.5 it is 1.5 pixels wide, in the
    // half-blended colour.
    const double width = 1 + m_rankedLook;
    QPen pen(blend(VLDSurveyColor::base3GrayColor(), VLDSurveyColor::primaryColor(), m_rankedLook), width);
    // A drop target overrides the border with a dashed 2-pixel line in the primary colour.
    if (m_dropHighlight)
        pen = QPen(VLDSurveyColor::primaryColor(), 2, Qt::DashLine);
    const double inset = pen.widthF() / 2.0;
    painter.setPen(pen);
    painter.setBrush(blend(VLDSurveyColor::base2BackgroundColor(), VLDSurveyColor::baseBackgroundColor(), m_rankedLook));
    // Only the card's own painting fades while dragging; the badge and labels are separate
    // widgets.
    painter.setOpacity(m_dragging ? 0.5 : 1.0);
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kCornerRadius, kCornerRadius);
    if (hasFocus()) {
        painter.setPen(QPen(VLDSurveyColor::primaryColor(), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // Keyboard focus shows as a dotted ring drawn inside the card.
        painter.drawRoundedRect(QRectF(rect()).adjusted(kFocusInset, kFocusInset, -kFocusInset, -kFocusInset), kCornerRadius, kCornerRadius);
    }
}

void VLDRankBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Only a left press can start a drag.
        m_pressed = true;
        m_pressPosition = event->position().toPoint();
    }
    // The base class still sees the press, so a short press can end as a click.
    QAbstractButton::mousePressEvent(event);
}

void VLDRankBox::mouseMoveEvent(QMouseEvent *event)
{
    // Crossing the start-drag distance, measured as a Manhattan length, turns the press into a
    // drag. setDown(false) keeps the later release from counting as a click.
    if (m_pressed && !m_dragging
        && (event->position().toPoint() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragging = true;
        setDown(false);
        setCursor(Qt::ClosedHandCursor);
        update();
    }
    if (!m_dragging) {
        QAbstractButton::mouseMoveEvent(event);
        return;
    }
    // While dragging, every move reports the pointer in global coordinates, leaving the owner to
    // find the slot beneath it.
    emit isDraggingRankBox(this, event->globalPosition().toPoint());
}

void VLDRankBox::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    // A release that ends no drag, or a release of another button, is an ordinary press for the
    // base class.
    if (!m_dragging || event->button() != Qt::LeftButton) {
        QAbstractButton::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    setCursor(Qt::PointingHandCursor);
    setDown(false);
    // With the button no longer down, the base class ends the press without a click.
    QAbstractButton::mouseReleaseEvent(event);
    update();
    // The drop is reported only after the box has left its dragging look.
    emit didDropRankBox(this, event->globalPosition().toPoint());
}

void VLDRankBox::keyPressEvent(QKeyEvent *event)
{
    // Keys the entry field let through (its Return among them) are not meant for the box.
    if (!hasFocus()) {
        // Ignoring the key passes it on to the parent widget.
        event->ignore();
        return;
    }
    const bool alt = event->modifiers() & Qt::AltModifier;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const bool down = event->key() == Qt::Key_Down;
        // Alt with Up or Down asks the owner to move this item one place; plain arrows move focus,
        // Down forward and Up back.
        if (alt)
            emit didRequestRankMove(this, down ? 1 : -1);
        else
            focusNextPrevChild(down);
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return and Enter act as a click, the same as a mouse tap.
        click();
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}
