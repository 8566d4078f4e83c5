#include "VLDViewTrackingManager.h"

#include "network/VLDNetworkManager.h"
#include "sdk/VLDSDKDataStore.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "sdk/VLDSDKUtilities.h"

VLDViewTrackingManager &VLDViewTrackingManager::shared()
{
    static auto *instance = new VLDViewTrackingManager;
    return *instance;
}

void VLDViewTrackingManager::updateViewSessionData(const QString &name, bool customAddedView)
{
    auto &store = VLDSDKDataStore::shared();
    if (name.isEmpty() || !store.isClientActive() || name == store.previousView()
        || VLDSDKUserDefaults::isNonTrackingViewTitle(name) || name == store.tempExcludedView())
        return;
    store.setTempExcludedView(QString());
    processViewNameAndAddToLog(name, VLDSDKUtilities::timestamp());
    store.setPreviousView(name);
    takeScreenShotIfNeeded(name, customAddedView);
}

void VLDViewTrackingManager::processViewNameAndAddToLog(const QString &name, qint64 timestamp)
{
    const Json &viewId = vld::json::member(VLDSDKUserDefaults::viewDictionary(), vld::json::key(name));
    if (!viewId.is_null()) {
        VLDSDKUserDefaults::addSessionLog(Json::array({vld::json::toInteger(viewId), timestamp}));
        return;
    }
    VLDSDKUserDefaults::addSessionLog(Json::array({vld::json::key(name), timestamp, "X"}));
    processUnresolvedViewNames();
}

void VLDViewTrackingManager::processUnresolvedViewNames()
{
    const Json views = VLDSDKUserDefaults::viewDictionary();
    Json log = VLDSDKUserDefaults::sessionLog();
    QStringList unresolved;
    for (Json &entry : log) {
        if (!entry.is_array() || entry.size() != 3)
            continue;
        const QString name = vld::json::toString(entry[0]);
        const Json &viewId = vld::json::member(views, vld::json::key(name));
        if (!viewId.is_null() && !entry[1].is_null()) {
            entry = Json::array({vld::json::toInteger(viewId), entry[1]});
        } else if (!unresolved.contains(name)) {
            unresolved.append(name);
        }
    }
    if (VLDSDKUserDefaults::hasObjectForKey(VLDSDKUserDefaults::Keys::sessionLogs))
        VLDSDKUserDefaults::setSessionLog(log);

    for (const QString &name : std::as_const(unresolved)) {
        // A name the backend never maps must not be asked for again and again.
        int &requests = m_viewNameRequests[name];
        if (requests >= maxViewNameRequests)
            continue;
        ++requests;
        const Json body = VLDSDKUtilities::basePayloadWithKey(QStringLiteral("viewName"), vld::json::from(name));
        VLDNetworkManager::shared().post(QStringLiteral("setViewName"), body,
            [this](const Json &reply) {
                if (vld::json::has(reply, "viewDic"))
                    VLDSDKUserDefaults::setViewDictionary(vld::json::object(reply, "viewDic"));
                if (vld::json::has(reply, "viewVer"))
                    VLDSDKUserDefaults::setViewVersion(vld::json::integer(reply, "viewVer"));
                if (vld::json::has(reply, "screenArr"))
                    VLDSDKUserDefaults::setScreenArray(vld::json::array(reply, "screenArr"));
                processUnresolvedViewNames();
            },
            [](const Json &error) { VLDSDKUtilities::writeDebugMessage(vld::json::string(error, "error")); });
    }
}

void VLDViewTrackingManager::takeScreenShotIfNeeded(const QString &name, bool /*customAdded*/)
{
    postNotificationForAvailableSurveyCheckOnCurrentView(name);
}

void VLDViewTrackingManager::postNotificationForAvailableSurveyCheckOnCurrentView(const QString &name)
{
    if (!VLDSDKUserDefaults::surveyShownInCurrentSession())
        emit surveyCheckRequested(name);
}

bool VLDViewTrackingManager::isSensitiveView(const QString &name) const
{
    return VLDSDKDataStore::shared().sensitiveScreens().contains(name);
}

bool VLDViewTrackingManager::currentViewIsSensitive() const
{
    return isSensitiveView(VLDSDKDataStore::shared().previousView());
}
