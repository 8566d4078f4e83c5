#include "VLDMasking.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <optional>

namespace vld::masking {

namespace {

/** The flat grey masked areas are painted in: nothing of what was beneath survives in it. */
const QColor kMaskColour(0xC7, 0xC7, 0xCC);

bool isPasswordField(const QWidget *widget)
{
    const auto *edit = qobject_cast<const QLineEdit *>(widget);
    return edit && edit->echoMode() != QLineEdit::Normal;
}

bool isTextInput(const QWidget *widget)
{
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
        || qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget))
        return true;
    const auto *combo = qobject_cast<const QComboBox *>(widget);
    return combo && combo->isEditable();
}

/** Web pages hold their own input fields, which no widget stands for. */
bool isWebView(const QWidget *widget)
{
    return widget->inherits("QWebEngineView");
}

/** Scenes drawn by another engine or a graphics scene, whose text inputs are no widgets of this window. */
bool hasUnplaceableInputs(const QWidget *widget)
{
    if (widget->inherits("QQuickWidget"))
        return true;
    const auto *view = qobject_cast<const QGraphicsView *>(widget);
    if (!view || !view->scene())
        return false;
    const QList<QGraphicsItem *> items = view->scene()->items();
    return std::any_of(items.begin(), items.end(), [](const QGraphicsItem *item) {
        const auto *text = qgraphicsitem_cast<const QGraphicsTextItem *>(item);
        return qgraphicsitem_cast<const QGraphicsProxyWidget *>(item)
            || (text && (text->textInteractionFlags() & Qt::TextEditable));
    });
}

/**
 * Adds the areas of `widget`'s children to paint over; false when one of them cannot be placed.
 * A masked widget is covered whole, so what it holds needs no look.
 */
bool collect(QWidget *widget, QWidget *window, QList<QRect> &areas)
{
    for (QObject *object : widget->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (!child || child->isWindow() || !child->isVisibleTo(window))
            continue;
        if (isMasked(child)) {
            const QRect area = QRect(child->mapTo(window, QPoint(0, 0)), child->size()).intersected(window->rect());
            if (!area.isEmpty())
                areas.append(area);
            continue;
        }
        // An unmasked web view is its page, drawn by the engine's own widgets: nothing in it to place.
        if (isWebView(child))
            continue;
        if (hasUnplaceableInputs(child) && !child->property(kMaskedProperty).isValid())
            return false;
        if (!collect(child, window, areas))
            return false;
    }
    return true;
}

/** The areas of `window` to paint over, in its coordinates (points); none when one cannot be placed. */
std::optional<QList<QRect>> maskedAreas(QWidget *window)
{
    QList<QRect> areas;
    if (window && !collect(window, window, areas))
        return std::nullopt;
    return areas;
}

void paintOver(QImage &pixels, const QList<QRect> &areas)
{
    if (pixels.isNull() || areas.isEmpty())
        return;
    QPainter painter(&pixels);
    // In points: the painter follows the image's pixel ratio, so each area covers its pixels whole.
    for (const QRect &area : areas)
        painter.fillRect(area, kMaskColour);
}

} // namespace

void setMasked(QWidget *widget, bool masked)
{
    if (widget)
        widget->setProperty(kMaskedProperty, masked);
}

bool isMasked(const QWidget *widget)
{
    if (!widget)
        return false;
    if (isPasswordField(widget))
        return true;
    const QVariant told = widget->property(kMaskedProperty);
    if (told.isValid())
        return told.toBool();
    return isTextInput(widget) || isWebView(widget);
}

QImage masked(QImage pixels, QWidget *window)
{
    const std::optional<QList<QRect>> areas = maskedAreas(window);
    if (!areas)
        return {};
    paintOver(pixels, *areas);
    return pixels;
}

} // namespace vld::masking
