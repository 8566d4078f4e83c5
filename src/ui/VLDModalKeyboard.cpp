#include "VLDModalKeyboard.h"

#include "tracking/VLDScreenModel.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

namespace vld::ui {

namespace {

constexpr char kModalProperty[] = "vld_keyboard_modal";
constexpr char kGuardName[] = "vld_modal_keyboard";

bool isInside(const QObject *object, const QWidget *layer)
{
    for (const QObject *current = object; current; current = current->parent()) {
        if (current == layer)
            return true;
    }
    return false;
}

bool takesTab(const QWidget *widget)
{
    return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus);
}

/** The scroll area in sight that Page keys move when no control takes them: the largest one that can scroll. */
QAbstractScrollArea *pagedArea(const QWidget *layer)
{
    QAbstractScrollArea *largest = nullptr;
    qint64 largestSize = 0;
    for (QAbstractScrollArea *area : layer->findChildren<QAbstractScrollArea *>()) {
        const QScrollBar *bar = area->verticalScrollBar();
        if (!area->isVisible() || bar->maximum() <= bar->minimum())
            continue;
        const QRect seen = area->visibleRegion().boundingRect();
        const qint64 size = qint64(seen.width()) * seen.height();
        if (size > largestSize) {
            largest = area;
            largestSize = size;
        }
    }
    return largest;
}

class ModalKeyboard final : public QObject
{
public:
    ModalKeyboard(QWidget *layer, std::function<void()> onEscape)
        : QObject(layer), m_layer(layer), m_onEscape(std::move(onEscape)), m_previousFocus(QApplication::focusWidget())
    {
        setObjectName(QLatin1String(kGuardName));
        if (m_previousFocus && isInside(m_previousFocus, layer))
            m_previousFocus = nullptr;
        layer->setProperty(kModalProperty, true);
        layer->installEventFilter(this);
        qApp->installEventFilter(this);
    }

    ~ModalKeyboard() override
    {
        // The layer is being deleted while it shows: stop watching first, or the focus given back
        // would be pulled into the dying layer and stay pointing at it once it is gone.
        qApp->removeEventFilter(this);
        m_layer->removeEventFilter(this);
        giveFocusBack();
    }

    void setOnEscape(std::function<void()> onEscape) { m_onEscape = std::move(onEscape); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_layer && event->type() == QEvent::Hide) {
            giveFocusBack();
            return false;
        }
        if (!isTopLayer())
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
            return keyPressed(watched, static_cast<QKeyEvent *>(event));
        case QEvent::FocusIn:
            pullFocusBack(watched);
            return false;
        case QEvent::Shortcut:
            // The window's own shortcuts would act on screens the person cannot see.
            return !isInside(watched, m_layer) && belongsToLayerWindow(watched);
        default:
            return false;
        }
    }

private:
    bool isTopLayer() const
    {
        if (!m_layer->isVisible() || QApplication::activeWindow() != m_layer->window())
            return false;
        QWidget *parent = m_layer->parentWidget();
        if (!parent)
            return true;
        const QObjectList &siblings = parent->children();
        for (auto it = siblings.crbegin(); it != siblings.crend(); ++it) {
            auto *sibling = qobject_cast<QWidget *>(*it);
            if (sibling && sibling->isVisible() && sibling->property(kModalProperty).toBool())
                return sibling == m_layer;
        }
        return false;
    }

    bool belongsToLayerWindow(QObject *object) const
    {
        for (QObject *current = object; current; current = current->parent()) {
            if (auto *widget = qobject_cast<QWidget *>(current))
                return widget->window() == m_layer->window();
        }
        return false;
    }

    bool keyPressed(QObject *watched, QKeyEvent *key)
    {
        QWidget *focus = QApplication::focusWidget();
        if (focus && !isInside(focus, m_layer))
            return false;
        // A Page key that came up to the layer was taken by no control on its way: it scrolls the
        // text in sight, which is no Tab stop of its own (a long message above the buttons).
        if (watched == m_layer && (key->key() == Qt::Key_PageDown || key->key() == Qt::Key_PageUp))
            return scrollPage(key->key() == Qt::Key_PageDown);
        // Only the press delivered to the focus widget counts: the filter also sees its way up.
        if (focus && watched != focus)
            return false;
        const bool tab = key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        const bool backtab = key->key() == Qt::Key_Backtab;
        if (tab || backtab) {
            moveFocus(focus, tab);
            return true;
        }
        if (key->key() == Qt::Key_Escape && m_onEscape) {
            // The action may delete the layer, and this object with it.
            auto onEscape = m_onEscape;
            onEscape();
            return true;
        }
        return false;
    }

    bool scrollPage(bool down)
    {
        QAbstractScrollArea *area = pagedArea(m_layer);
        if (!area)
            return false;
        area->verticalScrollBar()->triggerAction(down ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderPageStepSub);
        return true;
    }

    void moveFocus(QWidget *from, bool forward)
    {
        QWidget *start = from ? from : m_layer;
        QWidget *candidate = start;
        do {
            candidate = forward ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
            if (isInside(candidate, m_layer) && candidate != m_layer && takesTab(candidate)) {
                candidate->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return;
            }
        } while (candidate && candidate != start);
    }

    void pullFocusBack(QObject *watched)
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || isInside(widget, m_layer) || widget->window() != m_layer->window())
            return;
        QWidget *inside = m_layer->focusWidget();
        if (!inside || !isInside(inside, m_layer))
            inside = m_layer;
        inside->setFocus(Qt::OtherFocusReason);
    }

    void giveFocusBack()
    {
        QPointer<QWidget> previous = std::exchange(m_previousFocus, nullptr);
        if (previous && previous->isVisible()) {
            previous->setFocus(Qt::OtherFocusReason);
            return;
        }
        // The widget is gone (a row rebuilt meanwhile): the focus stays in the window, where an
        // overlay still showing takes it in, rather than being lost with the closing layer.
        QWidget *focus = QApplication::focusWidget();
        QWidget *host = m_layer->parentWidget();
        if (host && (!focus || isInside(focus, m_layer)))
            host->setFocus(Qt::OtherFocusReason);
    }

    QWidget *m_layer;
    std::function<void()> m_onEscape;
    QPointer<QWidget> m_previousFocus;
};

} // namespace

void makeKeyboardModal(QWidget *layer, std::function<void()> onEscape)
{
    // Every screen the SDK lays over a window comes through here: none of them is the host's.
    VLDScreenModel::markAsOwnLayer(layer);
    if (auto *existing = layer->findChild<QObject *>(QLatin1String(kGuardName), Qt::FindDirectChildrenOnly)) {
        static_cast<ModalKeyboard *>(existing)->setOnEscape(std::move(onEscape));
        return;
    }
    new ModalKeyboard(layer, std::move(onEscape));
}

} // namespace vld::ui
