#pragma once

#include <QString>

namespace vld::ui {

/**
 * The user-visible text for a localisation key of the UI toolkit: "common_" keys from the host's
 * table, all others from the SDK's (`VLDSurveyUtilities`). An unknown key gives an empty text
 * (and a warning), never the key itself.
 */
QString text(const char *key);

} // namespace vld::ui
