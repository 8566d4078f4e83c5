/*
 * Holds the process's run-time flags and the helpers that edit the stored session log and local
 * survey list through VLDSDKUserDefaults. Each static helper reads the stored value, changes it
 * and writes it back whole. The sensitive-screen list and the web page reporter live only in this
 * object and are lost when the process ends.
 */
#include "VLDSDKDataStore.h"

#include "VLDSDKUserDefaults.h"
#include "VLDSDKUtilities.h"

VLDSDKDataStore &VLDSDKDataStore::shared()
{
    static VLDSDKDataStore store;
    return store;
}

bool VLDSDKDataStore::isCleanLog()
{
    const Json log = VLDSDKUserDefaults::sessionLog();
    // Any element that is a three-element array makes the log unclean; an empty log counts as
    // clean.
    return std::none_of(log.begin(), log.end(), [](const Json &entry) { return entry.is_array() && entry.size() == 3; });
}

void VLDSDKDataStore::sanitizeSurveys()
{
    const qint64 now = VLDSDKUtilities::timestamp();
    Json kept = Json::array();
    for (const Json &survey : VLDSDKUserDefaults::localSurveys()) {
        if (vld::json::has(survey, "expiration")) {
            const QDateTime expiration = VLDSDKUtilities::dateFromISOObject(vld::json::member(survey, "expiration"));
            // The comparison is in seconds, because the expiration's milliseconds are divided by
            // 1000. A survey whose expiration is missing or cannot be parsed as a date is kept.
            if (expiration.isValid() && double(now) > double(expiration.toMSecsSinceEpoch()) / 1000.0)
                continue;
        }
        kept.push_back(survey);
    }
    VLDSDKUserDefaults::setLocalSurveys(kept);
}

void VLDSDKDataStore::addEmptyBackgroundLog()
{
    // Removing the old marker first means that repeated trips to the background leave one trailing
    // [0, time] marker, not a stack of them.
    removeLastEmptyLog();
    VLDSDKUserDefaults::addSessionLog(Json::array({0, VLDSDKUtilities::timestamp()}));
}


void VLDSDKDataStore::removeLastEmptyLog()
{
    Json log = VLDSDKUserDefaults::sessionLog();
    if (log.empty())
        return;
    // Only a background marker goes. An unresolved visit whose name merely reads as 0 is a
    // screen the user saw, and stays.
    const Json &last = log.back();
    const bool isBackgroundMarker = last.is_array() && last.size() == 2 && last[0].is_number() && vld::json::toInteger(last[0]) == 0;
    if (!isBackgroundMarker)
        return;
    log.erase(log.end() - 1);
    VLDSDKUserDefaults::setSessionLog(log);
}

void VLDSDKDataStore::completeAndUpdateSurvey(const QString &packId)
{
    Json surveys = VLDSDKUserDefaults::localSurveys();
    const Json wanted = vld::json::from(packId);
    for (auto it = surveys.begin(); it != surveys.end(); ++it) {
        // Only the first match goes; a duplicate with the same objectId stays stored.
        if (vld::json::member(*it, "objectId") == wanted) {
            surveys.erase(it);
            break;
        }
    }
    VLDSDKUserDefaults::setLocalSurveys(surveys);
}

void VLDSDKDataStore::addToSensitiveScreens(const QString &className)
{
    if (!m_sensitiveScreens.contains(className))
        m_sensitiveScreens.append(className);
}

void VLDSDKDataStore::updateWebViewURL(const QString &url)
{
    // Empty addresses are dropped, as are all addresses while the client is inactive or disabled
    // or before a reporter is installed.
    if (url.isEmpty() || !m_isClientActive || m_isDisabled || !m_webPageReporter)
        return;
    m_webPageReporter(url);
}

qint64 VLDSDKDataStore::effectiveNewSessionInterval() const
{
    // For example, 0 or -5 gives defaultNewSessionInterval (600), while 120 gives 120.
    return m_newSessionInterval > 0 ? m_newSessionInterval : defaultNewSessionInterval;
}
