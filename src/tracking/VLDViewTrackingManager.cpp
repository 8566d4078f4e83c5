#include "VLDViewTrackingManager.h"

#include "VLDScreenModel.h"
#include "VLDScreenshot.h"
#include "VLDWindowEventHook.h"

#include "network/VLDNetworkManager.h"
#include "sdk/VLDSDKDataStore.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "sdk/VLDSDKUtilities.h"

#include <QPointer>
#include <QThreadPool>
#include <QWidget>

VLDViewTrackingManager &VLDViewTrackingManager::shared()
{
    static auto *instance = new VLDViewTrackingManager;
    return *instance;
}

VLDViewTrackingManager::VLDViewTrackingManager()
{
    // Normally in place since the application started; this covers a host that created its
    // application object before loading the SDK.
    VLDWindowEventHook::install();
}

void VLDViewTrackingManager::windowEventStep()
{
    const QString name = VLDSDKUtilities::classNameForViewController(VLDScreenModel::getUIViewController());
    if (name.isEmpty() || !VLDSDKUtilities::isValidScreenNameForSessionLog(name))
        return;
    auto &store = VLDSDKDataStore::shared();
    if (store.debugMode())
        VLDSDKUtilities::showLog(QStringLiteral("currentViewController:%1").arg(name));
    if (store.autoTracking())
        updateViewSessionData(name, false);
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
    const Json views = VLDSDKUserDefaults::viewDictionary();
    const Json &viewId = vld::json::member(views, vld::json::key(name));
    if (viewId.is_number()) {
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
        if (viewId.is_number() && !entry[1].is_null()) {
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

void VLDViewTrackingManager::takeScreenShotIfNeeded(const QString &name, bool customAdded)
{
    const Json views = VLDSDKUserDefaults::viewDictionary();
    const Json &viewId = vld::json::member(views, vld::json::key(name));
    const Json screens = VLDSDKUserDefaults::screenArray();
    const bool backendHasIt = std::any_of(screens.begin(), screens.end(), [&viewId](const Json &screen) {
        return vld::json::toInteger(screen) == vld::json::toInteger(viewId);
    });
    if (!viewId.is_number() || backendHasIt || m_capturesInFlight.contains(name)) {
        postNotificationForAvailableSurveyCheckOnCurrentView(name);
        return;
    }
    m_capturesInFlight.insert(name);
    QMetaObject::invokeMethod(this, [this, name, customAdded] { capture(name, customAdded); }, Qt::QueuedConnection);
}

void VLDViewTrackingManager::capture(const QString &name, bool customAdded)
{
    QWidget *screen = VLDScreenModel::getUIViewController();
    QWidget *window = VLDScreenModel::currentKeyWindow();
    if (name != VLDSDKUtilities::classNameForViewController(screen) && !customAdded) {
        m_capturesInFlight.remove(name);
        return;
    }
    // Only the drawing needs the main thread; encoding runs on a worker.
    const qreal pixelRatio = window ? window->devicePixelRatioF() : 1.0;
    const QImage image = isSensitiveView(name) ? vld::screenshot::sensitivePlaceholder(window ? window->size() : QSize(), pixelRatio)
                                               : vld::screenshot::drawWindow(window);
    const QString uuid = VLDSDKUserDefaults::stringForKey(VLDSDKUserDefaults::Keys::uuid);
    QPointer<VLDViewTrackingManager> self(this);
    QThreadPool::globalInstance()->start([self, name, image, uuid] {
        const QByteArray jpeg = vld::screenshot::encodeJpeg(image, uuid);
        QMetaObject::invokeMethod(self.data(), [self, name, jpeg] {
            if (self)
                self->sendScreenshot(name, jpeg);
        }, Qt::QueuedConnection);
    });
}

void VLDViewTrackingManager::sendScreenshot(const QString &name, const QByteArray &jpeg)
{
    Json payload = VLDSDKUtilities::basePayloadWithKey(QStringLiteral("viewName"), vld::json::from(name));
    payload["base64"] = jpeg.toBase64().toStdString();
    postNotificationForAvailableSurveyCheckOnCurrentView(name);
    VLDNetworkManager::shared().post(QStringLiteral("logScreenShot"), payload,
        [this, name](const Json &reply) {
            m_capturesInFlight.remove(name);
            if (!vld::json::has(reply, "screenArr"))
                return;
            VLDSDKUserDefaults::setScreenArray(vld::json::array(reply, "screenArr"));
            VLDSDKUserDefaults::setScreenVersion(vld::json::integer(reply, "screenVer"));
        },
        [this, name](const Json &) { m_capturesInFlight.remove(name); });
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
