/*
 * Draws the recording bubble, a rounded pill pinned near the top right of its window, which
 * switches between three forms: "long" (pulsing dot and label), "short" (dot only) and "paused"
 * (orange square and paused label). m_target names the form last asked for and m_status the form
 * whose width animation last ran to its end, so a change requested mid-animation is visible
 * through m_target alone. setLongButtonView starts a timer that shrinks the long form to the short
 * one after kLongFormSeconds. showSensitivePausedView switches in and out of the paused form. A
 * click released inside the bubble runs the action given to setTarget.
 */
#include "VLDScreenRecordingStatusView.h"

#include "ui/VLDOverlay.h"
#include "ui/VLDSurveyColor.h"
#include "ui/VLDText.h"
#include "ui/VLDViewExtension.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

namespace {

constexpr int kDotDiameter = 16;
constexpr double kDotDimmedOpacity = 0.3;
constexpr int kDotPulseMsecs = 800;
constexpr int kSpacing = 4;
constexpr QMargins kContentInsets(12, 4, 12, 4);
constexpr int kLabelPoints = 16;
constexpr int kPausedSquareSide = 14;
constexpr int kPausedSquareRadius = 3;
constexpr int kPausedLabelPoints = 15;
constexpr int kPausedLabelHeight = 28;

/** A red dot whose opacity swings between full and dimmed, back and forth, without end. */
class PulsingDot final : public QWidget
{
public:
    explicit PulsingDot(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(kDotDiameter, kDotDiameter);
        // One cycle lasts 2 × 800 = 1600 ms: opacity falls from 1.0 to 0.3 by 800 ms and climbs
        // back to 1.0 by 1600 ms; a loop count of -1 repeats it for as long as the dot lives.
        auto *pulse = new QVariantAnimation(this);
        pulse->setDuration(2 * kDotPulseMsecs);
        pulse->setStartValue(1.0);
        pulse->setKeyValueAt(0.5, kDotDimmedOpacity);
        pulse->setEndValue(1.0);
        pulse->setEasingCurve(QEasingCurve::InOutSine);
        pulse->setLoopCount(-1);
        connect(pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_opacity = value.toDouble();
            update();
        });
        pulse->start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(m_opacity);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VLDSurveyColor::baseRedColor());
        painter.drawEllipse(rect());
    }

private:
    double m_opacity = 1.0;
};

/** The square that stands for a pause. */
class PausedSquare final : public QWidget
{
public:
    explicit PausedSquare(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(kPausedSquareSide, kPausedSquareSide);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VLDSurveyColor::baseOrangeColor());
        painter.drawRoundedRect(QRectF(rect()), kPausedSquareRadius, kPausedSquareRadius);
    }
};

// Builds a label whose text is looked up by `key`, with the given point size and the base text
// colour; the caller's layout places it.
QLabel *makeLabel(QWidget *parent, const char *key, int points)
{
    auto *label = new QLabel(vld::ui::text(key), parent);
    vld::ui::setPointSize(label, points);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, VLDSurveyColor::baseTextColor());
    label->setPalette(palette);
    return label;
}

} // namespace

VLDScreenRecordingStatusView::VLDScreenRecordingStatusView(QWidget *window)
    : QWidget(window),
      m_contentStackView(new QHBoxLayout(this)),
      m_recordingIcon(new PulsingDot(this)),
      m_recordingLabel(makeLabel(this, "text_screen_recording_ing", kLabelPoints)),
      m_pausedView(makePausedView()),
      m_shrink(new QTimer(this)),
      m_resize(new QVariantAnimation(this)),
      m_status(QStringLiteral("long")),
      m_target(m_status)
{
    setObjectName(QStringLiteral("vld_screen_recording_status"));
    setCursor(Qt::PointingHandCursor);
    // The bubble takes its own clicks, so the window underneath never sees a press or release made
    // on it.
    setAttribute(Qt::WA_NoMousePropagation);
    m_contentStackView->setSpacing(kSpacing);
    m_contentStackView->setContentsMargins(kContentInsets);
    // The bubble is narrower than its content while it shrinks.
    m_contentStackView->setSizeConstraint(QLayout::SetNoConstraint);
    m_contentStackView->addWidget(m_recordingIcon);
    m_contentStackView->addWidget(m_recordingLabel);
    m_contentStackView->addWidget(m_pausedView);
    m_pausedView->hide();

    m_shrink->setInterval(kShrinkTickMsecs);
    connect(m_shrink, &QTimer::timeout, this, &VLDScreenRecordingStatusView::onShrinkTimer);
    m_resize->setDuration(kAnimationMsecs);
    m_resize->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_resize, &QVariantAnimation::valueChanged, this, [this](const QVariant &width) { resizeTo(width.toInt()); });
    // The form settles when its animation ends; a newer request has replaced the target by then.
    connect(m_resize, &QVariantAnimation::finished, this, [this] { m_status = m_target; });

    // Opens at the long form's width. m_target already reads "long", so setLongButtonView's
    // animateTo returns at once and only starts the shrink timer.
    resizeTo(fittingWidth());
    VLDViewExtension::pinToParent(this, {.top = kTopMargin, .right = kTrailingMargin});
    show();
    raise();
}

QWidget *VLDScreenRecordingStatusView::makePausedView()
{
    auto *paused = new QWidget(this);
    auto *row = new QHBoxLayout(paused);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSpacing);
    row->addWidget(new PausedSquare(paused));
    QLabel *label = makeLabel(paused, "msg_screen_recoring_paused", kPausedLabelPoints);
    label->setFixedHeight(kPausedLabelHeight);
    row->addWidget(label);
    return paused;
}

void VLDScreenRecordingStatusView::setTarget(std::function<void()> action)
{
    m_action = std::move(action);
}

void VLDScreenRecordingStatusView::setLongButtonView()
{
    // The direct onShrinkTimer call below counts one interval at once. Because of the strict
    // comparison, the bubble shrinks on the first tick at which the summed time passes
    // kLongFormSeconds.
    m_shrinkTime = 0;
    animateTo({.dot = true, .label = true, .paused = false}, QStringLiteral("long"));
    m_shrink->start();
    onShrinkTimer();
}

void VLDScreenRecordingStatusView::setShortButtonView()
{
    // Guarding on the target, not the settled status, keeps a shrink already under way from being
    // restarted.
    if (m_target == u"short")
        return;
    animateTo({.dot = true, .label = false, .paused = false}, QStringLiteral("short"));
}

void VLDScreenRecordingStatusView::showSensitivePausedView(bool paused)
{
    if (paused) {
        if (m_target == u"paused")
            return;
        // The paused form stays until the pause ends; it does not shrink.
        m_shrink->stop();
        animateTo({.dot = false, .label = false, .paused = true}, QStringLiteral("paused"));
    } else if (m_status == u"paused" && m_target == u"paused") {
        setLongButtonView();
    }
}

void VLDScreenRecordingStatusView::onShrinkTimer()
{
    m_shrinkTime += m_shrink->interval() / 1000.0;
    if (m_shrinkTime > kLongFormSeconds) {
        m_shrink->stop();
        setShortButtonView();
    }
}

// Visibility changes at once and only the width animates. Stopping m_resize first makes a newer
// request start from the current width, for example halfway through a shrink.
void VLDScreenRecordingStatusView::animateTo(const Form &form, const QString &name)
{
    if (m_target == name)
        return;
    m_target = name;
    m_recordingIcon->setVisible(form.dot);
    m_recordingLabel->setVisible(form.label);
    m_pausedView->setVisible(form.paused);
    m_contentStackView->invalidate();
    m_resize->stop();
    m_resize->setStartValue(width());
    m_resize->setEndValue(fittingWidth());
    m_resize->start();
}

int VLDScreenRecordingStatusView::fittingWidth()
{
    // A text too long for the window's width wraps, and the bubble grows taller instead. Only
    // then: a wrapping label asks for two lines even when one would do.
    m_recordingLabel->setWordWrap(false);
    // Measured with wrapping off, so a label that fits on one line is never counted as two.
    const int oneLine = m_contentStackView->sizeHint().width();
    // Example: a 300-wide one-line hint in a 280-wide window with a 16 trailing margin gets room
    // 248. Wrapping turns on and the bubble becomes 248 wide and taller.
    const int room = parentWidget() ? parentWidget()->width() - 2 * kTrailingMargin : QWIDGETSIZE_MAX;
    m_recordingLabel->setWordWrap(oneLine > room);
    return qMin(oneLine, room);
}

void VLDScreenRecordingStatusView::resizeTo(int width)
{
    // A wrapping label makes the height depend on the width; otherwise the size hint's height
    // serves. Either way the bubble is never lower than kHeight.
    const int needed = m_contentStackView->hasHeightForWidth() ? m_contentStackView->totalHeightForWidth(width)
                                                                : m_contentStackView->totalSizeHint().height();
    resize(width, qMax(kHeight, needed));
    // Presumably re-applies the pin after a resize, so the bubble keeps its distance from the
    // window's right edge as it grows or shrinks.
    VLDViewExtension::relayout(this);
}

void VLDScreenRecordingStatusView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Opaque: the host's texts must not show through the bubble's own (contrast over any content).
    const QColor background = VLDSurveyColor::base2BackgroundColor();
    // A hairline keeps the pill apart from content of the same shade.
    painter.setPen(QPen(VLDSurveyColor::base3GrayColor(), 1));
    painter.setBrush(background);
    const qreal radius = kCornerRadius - 0.5;
    // Insetting by half a pixel centres the 1-pixel outline on whole pixels. The radius drops by
    // the same half pixel so the corners still follow kCornerRadius.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void VLDScreenRecordingStatusView::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press makes the following release come to this widget.
    event->accept();
}

void VLDScreenRecordingStatusView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // A release outside the bubble does nothing, so a press can be cancelled by dragging away
    // before letting go.
    if (rect().contains(event->position().toPoint()) && m_action)
        m_action();
}
