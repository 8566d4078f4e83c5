#pragma once

#include <QString>

namespace vld::ui {

/**
 * The user-visible text for a localisation key of the UI toolkit. Every text the toolkit shows
 * goes through here, so that the lookup can move to the SDK's string table in one place.
 * An unknown key gives an empty text (and a warning), never the key itself.
 */
QString text(const char *key);

} // namespace vld::ui
