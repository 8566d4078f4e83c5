/*
 * Hosts one survey screen beneath a fixed-height title bar and lays the pair over a host window.
 * The constructor stacks the bar and the root screen in one vertical column. present() attaches
 * the controller to a window and slides it up from the window's bottom edge; dismiss() slides it
 * back down, hides it and schedules its deletion. Both slides go through slide(), which animates
 * the widget's y over kPresentMsecs. eventFilter() turns a left-button release on the title into
 * titleTapped(), and while not dismissing it resizes the controller to its parent on the parent's
 * resize events.
 */
#include "VLDSurveyNavigationController.h"

#include "ui/VLDOverlay.h"
#include "ui/VLDSurveyColor.h"
#include "ui/VLDSurveyUIUtilities.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr int kBarSideMargin = 12;
constexpr int kTitlePoints = 17;
constexpr int kLeftItemWidth = 44;

} // namespace

VLDSurveyNavigationController::VLDSurveyNavigationController(QWidget *rootViewController)
    : m_root(rootViewController)
{
    setObjectName(QStringLiteral("VLDSurveyNavigationController"));
    // Clicks stay on the survey: nothing of the host below may be reached through it.
    setAttribute(Qt::WA_NoMousePropagation);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_bar = new QWidget;
    m_bar->setObjectName(QStringLiteral("surveyNavigationBar"));
    m_bar->setFixedHeight(kBarHeight);
    m_barLayout = new QHBoxLayout(m_bar);
    m_barLayout->setContentsMargins(kBarSideMargin, 0, kBarSideMargin, 0);
    // A placeholder at index 0 of the bar layout, which setLeftBarButtonItem() deletes and
    // replaces with the real button.
    auto *leftSlot = new QWidget;
    leftSlot->setFixedWidth(kLeftItemWidth);
    m_barLayout->addWidget(leftSlot);
    m_title = vld::ui::label(QString(), kTitlePoints, 600, VLDSurveyColor::baseTextColor(), false);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setCursor(Qt::PointingHandCursor);
    m_title->installEventFilter(this);
    m_barLayout->addWidget(m_title, 1);
    // Keeps the title centred against the left item.
    auto *rightSlot = new QWidget;
    rightSlot->setFixedWidth(kLeftItemWidth);
    m_barLayout->addWidget(rightSlot);

    column->addWidget(m_bar);
    // The root takes all the height left under the bar, through its stretch factor of 1.
    column->addWidget(m_root, 1);
}

VLDSurveyNavigationController::~VLDSurveyNavigationController() = default;

VLDSurveyNavigationController *VLDSurveyNavigationController::of(const QWidget *view)
{
    // The search begins at the view's parent, so passing a controller itself does not return it;
    // the nearest controller above the view wins.
    for (QObject *current = view ? view->parent() : nullptr; current; current = current->parent()) {
        if (auto *controller = qobject_cast<VLDSurveyNavigationController *>(current))
            return controller;
    }
    return nullptr;
}

void VLDSurveyNavigationController::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString VLDSurveyNavigationController::title() const
{
    return m_title->text();
}

void VLDSurveyNavigationController::setLeftBarButtonItem(QAbstractButton *button)
{
    // Whatever sits at index 0 is deleted, whether the placeholder or the previous button.
    // m_leftButton is a QPointer, so if that deletion already destroyed the old button it is null
    // and the second delete does nothing.
    QLayoutItem *slot = m_barLayout->itemAt(0);
    delete slot->widget();
    delete m_leftButton;
    m_leftButton = button;
    // The button gets the placeholder's width, matching the right slot, so the title stays
    // centred.
    button->setFixedWidth(kLeftItemWidth);
    m_barLayout->insertWidget(0, button);
}

bool VLDSurveyNavigationController::present(QWidget *window, bool animated, std::function<void()> presented)
{
    if (!window)
        window = vld::ui::overlayWindow();
    if (!window)
        return false;
    // Esc does what the bar's left button does (close or back).
    vld::ui::coverWindow(this, window, [this] {
        if (m_leftButton && m_leftButton->isVisible() && m_leftButton->isEnabled())
            m_leftButton->click();
    });
    if (!animated) {
        if (presented)
            presented();
        return true;
    }
    // Starts just below the window's bottom edge, so the slide to y 0 brings it up into view;
    // presented runs only once the slide has ended.
    move(0, window->height());
    slide(window->height(), 0, std::move(presented));
    return true;
}

void VLDSurveyNavigationController::dismiss(bool animated, std::function<void()> completion)
{
    // A second call returns at once, so deletion is scheduled only once and the completion of a
    // later call never runs.
    if (m_dismissing)
        return;
    m_dismissing = true;
    auto finish = [this, completion = std::move(completion)] {
        hide();
        deleteLater();
        if (completion)
            completion();
    };
    // With no parent there is no height to slide out to, so it finishes at once even when
    // animated.
    if (!animated || !parentWidget()) {
        finish();
        return;
    }
    // Slides from the current y down to the parent's height, just below the parent's bottom edge.
    slide(y(), parentWidget()->height(), std::move(finish));
}

void VLDSurveyNavigationController::slide(int fromY, int toY, std::function<void()> finished)
{
    // The animation is parented to the controller and deletes itself when stopped. Both lambdas
    // use this as their context, so if the controller is destroyed mid-slide neither the moves nor
    // the finished callback run.
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(kPresentMsecs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(fromY);
    animation->setEndValue(toY);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) { move(0, value.toInt()); });
    connect(animation, &QVariantAnimation::finished, this, [finished = std::move(finished)] {
        if (finished)
            finished();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool VLDSurveyNavigationController::eventFilter(QObject *watched, QEvent *event)
{
    // Keeps the current y and takes the parent's width and height; once dismissing has begun,
    // parent resizes are ignored.
    if (watched == parent() && event->type() == QEvent::Resize && !m_dismissing)
        setGeometry(0, y(), parentWidget()->width(), parentWidget()->height());
    else if (watched == m_title && event->type() == QEvent::MouseButtonRelease
             && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        emit titleTapped();
    return QWidget::eventFilter(watched, event);
}

void VLDSurveyNavigationController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), VLDSurveyUIUtilities::systemBackgroundColor());
    painter.setPen(VLDSurveyColor::baseSeparatorColor());
    // The separator is drawn on the bar's last pixel row: with kBarHeight 52 that is y 51.
    painter.drawLine(0, kBarHeight - 1, width(), kBarHeight - 1);
}
