#pragma once

#include <QPalette>
#include <QWidget>

namespace vld::widgets {

/** Gives `view` `color` for `role` in every colour group. */
inline void setColour(QWidget *view, QPalette::ColorRole role, const QColor &color)
{
    QPalette palette = view->palette();
    palette.setColor(role, color);
    view->setPalette(palette);
}

} // namespace vld::widgets
