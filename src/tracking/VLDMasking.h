#pragma once

#include <QImage>

class QWidget;

/**
 * What a picture of the host's screen must never show. Text inputs (line edits, text edits, spin
 * boxes, editable combo boxes) and web views are painted over unless the host unmasks them;
 * password fields always are, and so is any widget the host masks. A widget is (un)masked by the
 * dynamic property "vldMasked" (`VLDSDK::setMasked` sets it), and everything inside a masked widget
 * is covered with it.
 */
namespace vld::masking {

/** The dynamic property that masks (true) or unmasks (false) a widget and what it holds. */
inline constexpr char kMaskedProperty[] = "vldMasked";

/** Masks or unmasks `widget`; a password field stays masked whatever it is told. */
void setMasked(QWidget *widget, bool masked);
/** Whether `widget` itself is painted over in pictures of the screen. */
bool isMasked(const QWidget *widget);

/**
 * `pixels` of `window` with its masked areas painted over; a null image when the window holds
 * content whose inputs cannot be placed (scenes drawn by another engine), in which case no picture
 * of it may leave the process.
 */
QImage masked(QImage pixels, QWidget *window);

} // namespace vld::masking
