/*
 * Gives widgets the SDK paints itself a screen-reader presence by storing a role, and later a
 * checked flag, as dynamic properties; a factory installed with Qt Accessibility on the first
 * makeAccessibleControl call builds an AccessibleControl for any widget that carries the role
 * property. That interface adds a press action that replays Space on the widget and reports the
 * stored checked flag. setAccessibleChecked updates the flag and announces the change. The
 * keyboard helpers move focus along a row with the arrow keys and paint the focus ring.
 */
#include "VLDAccessibleControl.h"

#include "VLDSurveyColor.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTextDocumentFragment>
#include <QWidget>

namespace vld::ui {

namespace {

// The factory and state() read these property names, so any rename has to cover both the setters
// and the readers.
constexpr char kRoleProperty[] = "vld_accessible_role";
constexpr char kCheckedProperty[] = "vld_accessible_checked";
constexpr qreal kFocusRingWidth = 2;

class AccessibleControl final : public QAccessibleWidget
{
public:
    AccessibleControl(QWidget *control, QAccessible::Role role)
        : QAccessibleWidget(control, role)
    {
    }

    QStringList actionNames() const override
    {
        // A screen is not pressed: only its controls are.
        if (role() == QAccessible::Dialog)
            return QAccessibleWidget::actionNames();
        // The press action is listed first, ahead of the actions QAccessibleWidget already offers.
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &actionName) override
    {
        // The control acts on Space as on a click.
        if (actionName != pressAction()) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        // sendEvent delivers synchronously, so the widget's keyPressEvent has run by the time
        // doAction returns.
        QCoreApplication::sendEvent(widget(), &press);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const QVariant checked = widget()->property(kCheckedProperty);
        // A control whose checked property was never set reports neither checkable nor checked, so
        // a choice becomes checkable for screen readers only after its first setAccessibleChecked.
        if (checked.isValid()) {
            state.checkable = true;
            state.checked = checked.toBool();
        }
        return state;
    }
};

QAccessibleInterface *controlFactory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    // Returning null lets Qt use another factory or its default interface for every object that is
    // not a tagged widget.
    if (!widget)
        return nullptr;
    const QVariant role = widget->property(kRoleProperty);
    return role.isValid() ? new AccessibleControl(widget, QAccessible::Role(role.toInt())) : nullptr;
}

} // namespace

void makeAccessibleControl(QWidget *control, QAccessible::Role role, const QString &name)
{
    // The static initialiser runs once, on the first call, so the factory is installed a single
    // time however many controls are registered.
    static const bool installed = [] {
        QAccessible::installFactory(controlFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // The role is stored as an int because it travels in a QVariant, and controlFactory converts
    // it back to QAccessible::Role.
    control->setProperty(kRoleProperty, int(role));
    control->setAccessibleName(name);
}

QString spokenText(const QString &html)
{
    // For example, "<b>How</b> likely?" becomes "How likely?".
    return QTextDocumentFragment::fromHtml(html).toPlainText();
}

void makeAccessibleScreen(QWidget *screen, const QString &name)
{
    makeAccessibleControl(screen, QAccessible::Dialog, name);
}

void setAccessibleChecked(QWidget *control, bool checked)
{
    // An unset property is an invalid QVariant, which never equals a bool, so the first call
    // always stores the value and notifies.
    if (control->property(kCheckedProperty) == QVariant(checked))
        return;
    control->setProperty(kCheckedProperty, checked);
    // Only the checked bit is set, which tells listeners which flag changed; the new value itself
    // is read back through state().
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(control, changed);
    QAccessible::updateAccessibility(&event);
}

bool moveFocusWithArrows(QWidget *control, QKeyEvent *event)
{
    // Any other key returns false so the caller can handle it. Left and Right return true even
    // when no other control in the row can take focus.
    if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right)
        return false;
    QWidget *next = event->key() == Qt::Key_Right ? control->nextInFocusChain() : control->previousInFocusChain();
    // Only along the row: the arrows never leave the parent the choices share.
    while (next && next != control && !(next->parentWidget() == control->parentWidget() && next->isVisible()
                                         && (next->focusPolicy() & Qt::TabFocus)))
        next = event->key() == Qt::Key_Right ? next->nextInFocusChain() : next->previousInFocusChain();
    // The walk ends on null or on reaching the control again after a full circuit of the chain, so
    // a row with one focusable control leaves focus where it is.
    if (next && next != control)
        next->setFocus(Qt::TabFocusReason);
    return true;
}

void drawFocusRing(QPainter &painter, const QRectF &rect, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(VLDSurveyColor::primaryColor(), kFocusRingWidth));
    // A pen is centred on its path, so insetting by half its width keeps the whole stroke inside
    // rect: for a 100-px-wide rect the path runs from 1 to 99 and the 2-px stroke fills 0 to 100.
    const qreal inset = kFocusRingWidth / 2;
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.restore();
}

} // namespace vld::ui
