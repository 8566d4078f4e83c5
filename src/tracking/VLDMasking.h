#pragma once

#include <QImage>
#include <QList>
#include <QRect>

#include <optional>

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
 * The areas of `window` to paint over, in its coordinates (points); none when the window holds
 * content whose inputs cannot be placed (embedded scenes drawn by another engine), in which case
 * no picture of it may leave the process.
 */
std::optional<QList<QRect>> maskedAreas(QWidget *window);

/** Paints the areas over `pixels` (at the image's pixel ratio) in a flat colour. */
void paintOver(QImage &pixels, const QList<QRect> &areas);

/** `pixels` of `window` with its masked areas painted over; a null image when they cannot be known. */
QImage masked(QImage pixels, QWidget *window);

} // namespace vld::masking
