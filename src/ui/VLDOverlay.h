#pragma once

#include "VLDModalKeyboard.h"

#include <QSize>

#include <functional>

class QWidget;

/** What the SDK's overlays (popups, alerts, toasts, spinners) share. */
class QColor;
class QFont;
class QLabel;

namespace vld::ui {

/** Marks a widget so that it can be found again among a window's descendants. */
void setTag(QWidget *view, int tag);
int tag(const QWidget *view);
/** The first descendant of `root` (or `root` itself) with the tag, or nullptr. */
QWidget *viewWithTag(QWidget *root, int tag);

/** The window overlays go on: the key window, or nullptr when no window shows. */
QWidget *overlayWindow();

/**
 * Shows `screen` over the whole of `window`, on top and with the keyboard focus, which stays in
 * it while it shows (see makeKeyboardModal; Esc runs `onEscape` when given). The screen becomes
 * `window`'s event filter so that it can follow the window's resizes.
 */
void coverWindow(QWidget *screen, QWidget *window, std::function<void()> onEscape = {});

/**
 * Window classes. A desktop window stands for a device screen: a window whose shorter side
 * is at least 600 is a tablet, a smaller one a phone; a window wider than high is landscape.
 */
bool isTabletSized(const QSize &windowSize);
bool isLandscape(const QSize &windowSize);

/** Fades `view` from transparent to opaque over `msecs`, then drops the effect. */
void fadeIn(QWidget *view, int msecs);
/** Fades `view` out over `msecs`, then deletes it and calls `done`. */
void fadeOutAndDelete(QWidget *view, int msecs, std::function<void()> done = {});

/**
 * Text sizes follow the application's font: a size of `points` is that many device-independent
 * pixels while the application font has its usual 9 points, and grows or shrinks with it (a
 * desktop set to larger text, or a host's QApplication::setFont).
 */
int textPixels(qreal points);
/** Text of `points` (see textPixels) and `weight` (100–900). */
void setPointSize(QWidget *view, int points, int weight = 400);
/** `base` at `points` (see textPixels) and `weight` (100–900), for text a widget draws itself. */
QFont sizedFont(const QFont &base, int points, int weight);

/** Plain text in `color` at `points` and `weight` (100–900), word-wrapped unless told. */
QLabel *label(const QString &text, int points, int weight, const QColor &color, bool wrap = true);

} // namespace vld::ui
