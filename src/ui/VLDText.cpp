#include "VLDText.h"

#include "sdk/VLDSurveyUtilities.h"

namespace vld::ui {

QString text(const char *key)
{
    // "common_" keys belong to the host's table; every other key to the SDK's own.
    const QString name = QString::fromUtf8(key);
    return name.startsWith(u"common_") ? VLDSurveyUtilities::localizedStringFromHostTable(name)
                                       : VLDSurveyUtilities::localizedStringWithSuffix(name);
}

} // namespace vld::ui
