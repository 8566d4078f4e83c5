/*
 * Draws the round record button and builds the grey side buttons that sit beside it. The widget
 * keeps three values: a title, the share of the ring still drawn, and whether a take has been
 * recorded. Its setters change them and call update(). paintEvent then draws a grey ring, a red
 * arc over it, the red disc and the title. The title's font is worked out in paintedTexts(), which
 * shrinks it until it fits inside the disc.
 */
#include "VLDRecordingButtonView.h"

#include "ui/VLDImages.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDPaintedText.h"
#include "ui/VLDSurveyColor.h"

#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {
constexpr double kRingWidth = 4;
constexpr int kSixteenthsPerDegree = 16;
constexpr int kSideButtonSize = 50;
/** The title keeps this share of the disc's width free on either side. */
constexpr double kTitleMargin = 0.075;
}

QToolButton *recordingSideButton(const QString &icon, const QString &name)
{
    auto *button = new QToolButton;
    // Fixing the size and making the radius half of it turns the button into a 50 px circle.
    button->setFixedSize(kSideButtonSize, kSideButtonSize);
    button->setIcon(VLDImages::named(icon, Qt::white));
    button->setIconSize(QSize(22, 22));
    button->setAccessibleName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; }")
                              .arg(VLDSurveyColor::base2GrayColor().name()).arg(kSideButtonSize / 2));
    QSizePolicy policy = button->sizePolicy();
    // Hidden side buttons keep their room, so the record button between them does not move when
    // they appear or go.
    policy.setRetainSizeWhenHidden(true);
    button->setSizePolicy(policy);
    return button;
}

VLDRecordingButtonView::VLDRecordingButtonView(int diameter, QWidget *parent)
    : QAbstractButton(parent)
    , m_diameter(diameter)
{
    setFixedSize(diameter, diameter);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize VLDRecordingButtonView::sizeHint() const
{
    return {m_diameter, m_diameter};
}

void VLDRecordingButtonView::setTitleOnRecordButton(const QString &title)
{
    m_title = title;
    setAccessibleName(title);
    update();
}

void VLDRecordingButtonView::updateTimerStokeEnd(double remaining)
{
    m_strokeEnd = qBound(0.0, remaining, 1.0);
    update();
}

// The type is not used: voice and video buttons reset the same way.
void VLDRecordingButtonView::resetToRecordingDefaultButtonWithType(Type)
{
    m_title.clear();
    m_strokeEnd = 1;
    m_recorded = false;
    update();
}

void VLDRecordingButtonView::setRecordedTime(int seconds, int total)
{
    m_recorded = true;
    m_strokeEnd = 1;
    // For example, 12 and 30 give "12s/30s", drawn at the smaller recorded font size.
    setTitleOnRecordButton(QStringLiteral("%1s/%2s").arg(seconds).arg(total));
}

void VLDRecordingButtonView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The rect is inset by half the pen width so that the 4 px stroke stays inside the widget.
    const QRectF ring = QRectF(rect()).adjusted(kRingWidth / 2, kRingWidth / 2, -kRingWidth / 2, -kRingWidth / 2);
    painter.setPen(QPen(VLDSurveyColor::base4GrayColor(), kRingWidth));
    painter.drawEllipse(ring);
    const QColor red = VLDSurveyColor::baseRedColor();
    painter.setPen(QPen(red, kRingWidth, Qt::SolidLine, Qt::RoundCap));
    // Clockwise from the top, shrinking towards it as time runs out.
    painter.drawArc(ring, 90 * kSixteenthsPerDegree, int(-360 * kSixteenthsPerDegree * m_strokeEnd));

    painter.setPen(Qt::NoPen);
    painter.setBrush(isDown() ? red.darker(120) : red);
    painter.drawEllipse(disc());
    painter.setPen(Qt::white);
    for (const vld::ui::PaintedText &title : paintedTexts())
        vld::ui::drawText(painter, title);
}

QRectF VLDRecordingButtonView::disc() const
{
    // With the default 75 px diameter, the 9 px inset leaves a 57 px disc.
    constexpr double kInset = kRingWidth + 5;
    return QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset);
}

QList<vld::ui::PaintedText> VLDRecordingButtonView::paintedTexts() const
{
    if (m_title.isEmpty())
        return {};
    QFont font = this->font();
    font.setPixelSize(vld::ui::textPixels(m_recorded ? 13 : 20));
    font.setBold(true);
    // The title stays inside the red disc: with a large desktop font it gets smaller.
    const QRectF disc = this->disc();
    const QRectF room = disc.adjusted(disc.width() * kTitleMargin, disc.height() * kTitleMargin, -disc.width() * kTitleMargin,
                                      -disc.height() * kTitleMargin);
    const int needed = QFontMetrics(font).horizontalAdvance(m_title);
    // For example, on a 57 px disc the room is 48.45 px wide; a title needing 60 px at 20 px gets
    // int(20 × 48.45 / 60) = 16 px.
    if (needed > room.width() && room.width() > 0)
        font.setPixelSize(qMax(1, int(font.pixelSize() * room.width() / needed)));
    return {{m_title, font, room}};
}
