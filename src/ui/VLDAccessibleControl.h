#pragma once

#include <QAccessible>

class QKeyEvent;
class QPainter;
class QWidget;

namespace vld::ui {

/**
 * Gives a control the SDK draws itself (a Likert point, a smiley, a choice card) what a screen
 * reader needs: a role, a name, and for a choice its checked state. A button keeps Qt's own
 * description and only takes the name.
 */
void makeAccessibleControl(QWidget *control, QAccessible::Role role, const QString &name);
/** A question's text, which may be HTML, as a screen reader should say it: without the markup. */
QString spokenText(const QString &html);

/**
 * Names a screen that covers the window and holds the keyboard focus while nothing inside it has
 * it: a screen reader announces it as a dialog called `name` when it comes up.
 */
void makeAccessibleScreen(QWidget *screen, const QString &name);
/** Tells screen readers that `control` (made with makeAccessibleControl) is now chosen or not. */
void setAccessibleChecked(QWidget *control, bool checked);

/**
 * Left and Right move the focus to the previous or next control, as in a row of choices; true
 * when `event` was one of them.
 */
bool moveFocusWithArrows(QWidget *control, QKeyEvent *event);

/** The keyboard focus ring drawn around `rect` of a control the SDK draws itself. */
void drawFocusRing(QPainter &painter, const QRectF &rect, qreal radius);

} // namespace vld::ui
