/*
 * Slides a full-width bar of fixed height, holding one confirm button, over the bottom edge of its
 * parent screen. An event filter on the screen keeps the bar as wide as the screen and holds it at
 * its shown or hidden place, retargeting a slide that is still running. slideTo() keeps only the
 * latest animation in m_slide. slideOutAndDelete() sets m_leaving, waits kRemoveDelayMsecs, slides
 * the bar out and then deletes it; repeated calls are ignored.
 */
#include "BottomConfirmView.h"

#include "SurveyNavigationView.h"
#include "platform/VLDAccessibility.h"
#include "platform/VLDPlatform.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDStyle.h"
#include "ui/VLDSurveyColor.h"
#include "ui/VLDSurveyUIUtilities.h"
#include "ui/VLDText.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>

namespace {

constexpr int kSideMargin = 16;
/** How much of the list shows through the bar. */
constexpr int kTranslucentAlpha = 240;
/** A spring that overshoots a little, as a damping of 0.6 does. */
constexpr qreal kSpringOvershoot = 1.2;

} // namespace

BottomConfirmView::BottomConfirmView(QWidget *screen)
    : QWidget(screen)
{
    setObjectName(QStringLiteral("BottomConfirmView"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    m_nextButton = new SurveyNextButton(this);
    m_nextButton->setObjectName(QStringLiteral("confirmButton"));
    m_nextButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    styleButton();
    row->addWidget(m_nextButton);
    // The filter lets eventFilter() follow the screen's resizes.
    screen->installEventFilter(this);
    resize(screen->width(), kHeight);
    // The bar starts just below the screen: on a screen 800 tall the hidden y is 800 and the shown
    // y is 800 - 80 = 720.
    move(hiddenPosition());
    hide();
}

void BottomConfirmView::styleButton()
{
    m_nextButton->setLook(vld::ui::text("text_confirm"), QString());
    m_nextButton->setMaximumWidth(kButtonMaxWidth);
}

void BottomConfirmView::showLoadingIndicator()
{
    m_nextButton->showLoadingIndicator();
}

void BottomConfirmView::hideLoadingIndicator()
{
    m_nextButton->hideLoadingIndicator();
    // The button gives up its width limits with the spinner; the bar's are put back.
    m_nextButton->setMaximumWidth(kButtonMaxWidth);
}

QPoint BottomConfirmView::shownPosition() const
{
    return {0, parentWidget()->height() - kHeight};
}

QPoint BottomConfirmView::hiddenPosition() const
{
    return {0, parentWidget()->height()};
}

bool BottomConfirmView::isInPlace() const
{
    // While a slide runs, pos() differs from the shown place, so this is false until the bar has
    // settled. A leaving bar is never in place.
    return isVisible() && !m_leaving && pos() == shownPosition();
}

void BottomConfirmView::slideIn()
{
    show();
    raise();
    // OutBack carries the bar a little past its place before it settles back.
    QEasingCurve spring(QEasingCurve::OutBack);
    spring.setOvershoot(kSpringOvershoot);
    slideTo(shownPosition(), spring, nullptr);
}

void BottomConfirmView::slideOutAndDelete()
{
    // m_leaving keeps a second call from starting another timer and slide.
    if (m_leaving)
        return;
    m_leaving = true;
    QTimer::singleShot(kRemoveDelayMsecs, this, [this] {
        slideTo(hiddenPosition(), QEasingCurve(QEasingCurve::InCubic), [this] { deleteLater(); });
    });
}

void BottomConfirmView::slideTo(const QPoint &target, const QEasingCurve &curve, std::function<void()> finished)
{
    // The previous slide is stopped so that two animations never drive pos at once. Because it was
    // started with DeleteWhenStopped, it is then deleted and the QPointer clears.
    if (m_slide)
        m_slide->stop();
    auto *slide = new QPropertyAnimation(this, "pos", this);
    slide->setDuration(kSlideMsecs);
    slide->setEasingCurve(curve);
    slide->setStartValue(pos());
    slide->setEndValue(target);
    if (finished)
        connect(slide, &QPropertyAnimation::finished, this, std::move(finished));
    m_slide = slide;
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

bool BottomConfirmView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        resize(parentWidget()->width(), kHeight);
        // A bar that is leaving or hidden rests below the screen's new bottom edge.
        const QPoint resting = m_leaving || !isVisible() ? hiddenPosition() : shownPosition();
        if (m_slide)
            m_slide->setEndValue(resting);
        else
            move(resting);
    }
    return QWidget::eventFilter(watched, event);
}

void BottomConfirmView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor fill = VLDSurveyUIUtilities::baseBackgroundColor();
    if (!VLDPlatform::accessibility().reduceTransparency())
        fill.setAlpha(kTranslucentAlpha);
    painter.fillRect(rect(), fill);
    painter.setPen(VLDSurveyColor::baseSeparatorColor());
    // A separator line runs along the top edge, between the list and the bar.
    painter.drawLine(rect().topLeft(), rect().topRight());
}
