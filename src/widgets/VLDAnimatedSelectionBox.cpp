/*
 * Draws a square selection mark, either a check box that strokes its check mark or a radio circle
 * whose dot grows, from a single progress value between 0 and 1. setSelected records the state,
 * then either sets the progress to its target at once or lets a QVariantAnimation carry it there
 * from its current value, repainting on each step. paintEvent draws a focus ring when focused,
 * then paintMark, which fades the whole mark from the deselected opacity up to full as progress
 * rises. A click, or Space, Return or Enter when it has focus, emits tapped(); the box never
 * changes its own state, so whoever listens must call setSelected.
 */
#include "VLDAnimatedSelectionBox.h"

#include "ui/VLDAccessibleControl.h"
#include "ui/VLDSurveyColor.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {
// Duration of every selection change, including one that reverses a change already under way.
constexpr int kAnimationMsecs = 180;
}

VLDAnimatedSelectionBox::VLDAnimatedSelectionBox(Style style, int side, double deselectedOpacity, QWidget *parent)
    : QWidget(parent), m_style(style), m_deselectedOpacity(deselectedOpacity), m_animation(new QVariantAnimation(this))
{
    // The box is square, and paintMark takes every proportion from the width alone.
    setFixedSize(side, side);
    m_animation->setDuration(kAnimationMsecs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step becomes the progress that paintMark reads, so the mark redraws frame by
    // frame.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toDouble();
        update();
    });
}

void VLDAnimatedSelectionBox::setSelected(bool selected, bool animate)
{
    m_selected = selected;
    // Only a box made into a keyboard choice reports its checked state to accessibility; other
    // boxes leave that to the widget that contains them.
    if (focusPolicy() != Qt::NoFocus)
        vld::ui::setAccessibleChecked(this, selected);
    // Stopping first lets the next run start from the current progress instead of finishing the
    // old one.
    m_animation->stop();
    const double target = selected ? 1.0 : 0.0;
    // A hidden box jumps straight to its target. A visible box deselected at progress 0.6 animates
    // from 0.6 to 0 over 180 ms.
    if (animate && isVisible()) {
        m_animation->setStartValue(m_progress);
        m_animation->setEndValue(target);
        m_animation->start();
    } else {
        m_progress = target;
        update();
    }
}

void VLDAnimatedSelectionBox::makeKeyboardChoice(const QString &name)
{
    setFocusPolicy(Qt::StrongFocus);
    // The circle style is announced as a radio button and the check style as a check box.
    vld::ui::makeAccessibleControl(this, m_style == Style::Circle ? QAccessible::RadioButton : QAccessible::CheckBox, name);
    vld::ui::setAccessibleChecked(this, m_selected);
}

void VLDAnimatedSelectionBox::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit tapped();
        return;
    default:
        // Arrow keys go to the focus helper first; any key it does not take goes to QWidget.
        if (!vld::ui::moveFocusWithArrows(this, event))
            QWidget::keyPressEvent(event);
    }
}

void VLDAnimatedSelectionBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (hasFocus())
        vld::ui::drawFocusRing(painter, rect(), m_style == Style::Circle ? width() / 2.0 : width() * 0.25);
    paintMark(painter);
}

void VLDAnimatedSelectionBox::paintMark(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // The one-pixel inset keeps the 1.5-pixel pen inside the widget.
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QColor blue = VLDSurveyColor::primaryColor();
    QColor outline = VLDSurveyColor::base2GrayColor();
    // Opacity rises linearly with progress: with deselectedOpacity 0.8, progress 0.5 gives 0.9.
    painter.setOpacity(m_deselectedOpacity + (1.0 - m_deselectedOpacity) * m_progress);
    // Any progress above zero turns the outline blue, so the colour switches at once while the
    // fill grows.
    painter.setPen(QPen(m_progress > 0 ? blue : outline, 1.5));
    painter.setBrush(Qt::NoBrush);
    if (m_style == Style::Circle) {
        painter.drawEllipse(area);
        if (m_progress > 0) {
            const double inset = area.width() * 0.2;
            const QRectF full = area.adjusted(inset, inset, -inset, -inset);
            // The dot grows about the centre of the area inset by 20% on each side. For a 16-pixel
            // area, full is 9.6 wide, so at progress 0.5 the dot is 4.8 wide.
            QRectF dot(0, 0, full.width() * m_progress, full.height() * m_progress);
            dot.moveCenter(full.center());
            painter.setPen(Qt::NoPen);
            painter.setBrush(blue);
            painter.drawEllipse(dot);
        }
        return;
    }
    const double radius = area.width() * 0.22;
    // A deselected check box shows only its rounded outline.
    if (m_progress <= 0) {
        painter.drawRoundedRect(area, radius, radius);
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(blue);
    painter.drawRoundedRect(area, radius, radius);
    // The check mark draws itself from its short stroke to the tip of its long one.
    QPainterPath check;
    // The check's points are fractions of the width, so the mark scales with the box.
    const double w = area.width();
    check.moveTo(area.left() + w * 0.24, area.top() + w * 0.52);
    check.lineTo(area.left() + w * 0.43, area.top() + w * 0.70);
    check.lineTo(area.left() + w * 0.77, area.top() + w * 0.31);
    QPainterPath partial;
    // The path is sampled at 24 points, up to the progress fraction of its length. At progress 0.5
    // the line passes the bend and ends about a quarter of the way up the long stroke.
    const int steps = 24;
    partial.moveTo(check.pointAtPercent(0));
    for (int step = 1; step <= steps; ++step)
        partial.lineTo(check.pointAtPercent(m_progress * step / steps));
    // The stroke thickens with the box but is never thinner than 1.5 pixels.
    painter.setPen(QPen(Qt::white, qMax(1.5, w * 0.12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(partial);
}

void VLDAnimatedSelectionBox::mousePressEvent(QMouseEvent *event)
{
    // Taking the press makes the release come here.
    event->accept();
}

void VLDAnimatedSelectionBox::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the box, after the pointer was dragged off, emits nothing.
    if (rect().contains(event->position().toPoint())) {
        event->accept();
        emit tapped();
    }
}
