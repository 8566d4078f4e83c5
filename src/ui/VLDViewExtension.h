#pragma once

#include <QMargins>

#include <optional>

class QWidget;

/**
 * Layout shorthands for a widget placed freely on its parent (no QLayout): edges pinned to
 * the parent or to a sibling, centring and a kept aspect ratio. The rules follow every change
 * of the parent's or the sibling's geometry; calls on the same widget add to its rules.
 */
class VLDViewExtension
{
public:
    /** Edge insets; an empty edge is not pinned. */
    struct Edges
    {
        std::optional<int> left = {}, top = {}, right = {}, bottom = {};
    };

    /** All four edges on the parent's, `insets` inside them. */
    static void fillParent(QWidget *view, const QMargins &insets = {});
    /** Left and right edges on the parent's, `inset` inside. */
    static void fillParentWidth(QWidget *view, int inset = 0);
    /** The given edges on the parent's. */
    static void pinToParent(QWidget *view, const Edges &edges);
    /** The given edges on those of `sibling` (same parent), insets inside it. */
    static void alignEdges(QWidget *view, QWidget *sibling, const Edges &edges);
    /** Centred on the parent on either axis, at the widget's own size on that axis. */
    static void centerInParent(QWidget *view, bool horizontally = true, bool vertically = true);
    /** Height follows width: height = width / `widthOverHeight`, unless both vertical edges are pinned. */
    static void keepAspectRatio(QWidget *view, double widthOverHeight);
    /** Applies the widget's rules now (they also apply on every change they follow). */
    static void relayout(QWidget *view);
};
