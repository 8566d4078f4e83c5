#pragma once

#include <functional>

class QWidget;

namespace vld::ui {

/**
 * Keeps the keyboard inside `layer`, a screen shown over a window, for as long as it is up:
 * Tab and Backtab cycle through the layer's own controls (in a text box too), focus that lands
 * on a widget of the window below comes back, the window's shortcuts are held, Page keys no
 * control takes scroll the largest scrollable area in sight, Esc runs
 * `onEscape` when one is given, and once the layer is hidden or gone the focus goes back to
 * where it was before. Only the top-most layer of a window acts. Calling it again on the same
 * layer replaces `onEscape`.
 */
void makeKeyboardModal(QWidget *layer, std::function<void()> onEscape = {});

} // namespace vld::ui
