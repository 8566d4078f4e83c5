#include "VLDViewTrackingManager.h"

#include "VLDScreenModel.h"
#include "VLDScreenshot.h"
#include "VLDWebViewObserver.h"
#include "VLDWindowEventHook.h"

#include "network/VLDNetworkManager.h"
#include "platform/VLDNetworkReachability.h"
#include "platform/VLDPlatform.h"
#include "sdk/VLDConsent.h"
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
    // While the same screen stays on top this is a cached lookup and a string comparison.
    const VLDScreenModel::Current &current = VLDScreenModel::current();
    if (current.name.isEmpty() || !current.logged)
        return;
    auto &store = VLDSDKDataStore::shared();
    if (store.debugMode())
        VLDSDKUtilities::showLog(QStringLiteral("currentViewController:%1").arg(current.name));
    if (store.autoTracking())
        updateViewSessionData(current.name, false);
}

void VLDViewTrackingManager::updateViewSessionData(const QString &name, bool customAddedView)
{
    auto &store = VLDSDKDataStore::shared();
    // Before the backend has accepted the session a visit is still logged into the run's segment;
    // its picture and its survey check wait for the acceptance.
    const bool logging = store.isClientActive() || (!store.isDisabled() && VLDSDKUserDefaults::hasObjectForKey(VLDSDKUserDefaults::Keys::sessionLogs));
    if (name.isEmpty() || !logging || name == store.previousView()
        || VLDSDKUserDefaults::isNonTrackingViewTitle(name) || name == store.tempExcludedView())
        return;
    store.setTempExcludedView(QString());
    processViewNameAndAddToLog(name, VLDSDKUtilities::timestamp());
    store.setPreviousView(name);
    if (!store.isClientActive())
        return;
    takeScreenShotIfNeeded(name, customAddedView);
    if (!m_held.isEmpty())
        sendHeldScreenshots();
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
    // Names that resolved free the screenshots that waited for them; a screenshot still waiting
    // asks for its name too, though its visit may have left the log.
    if (!m_held.isEmpty())
        sendHeldScreenshots();
    for (const HeldScreenshot &held : std::as_const(m_held)) {
        if (!unresolved.contains(held.name))
            unresolved.append(held.name);
    }
    // Names are asked for once the backend knows the device.
    if (!VLDSDKDataStore::shared().isClientActive())
        return;

    for (const QString &name : std::as_const(unresolved)) {
        // A name the backend never maps must not be asked for again and again.
        int &requests = m_viewNameRequests[name];
        if (requests >= maxViewNameRequests)
            continue;
        ++requests;
        const Json body = VLDSDKUtilities::basePayloadWithKey(QStringLiteral("viewName"), vld::json::from(name));
        VLDNetworkManager::shared().deliver(QStringLiteral("setViewName"), body,
            [this, name](VLDDelivery outcome, const Json &reply) {
                if (outcome == VLDDelivery::Delivered) {
                    takeViewState(reply);
                    processUnresolvedViewNames();
                    return;
                }
                if (outcome == VLDDelivery::Failed)
                    viewNameRequestUnanswered(name);
                VLDSDKUtilities::writeDebugMessage(vld::json::string(reply, "error"));
            });
    }
}

void VLDViewTrackingManager::sessionAccepted()
{
    processUnresolvedViewNames();
    const QString name = VLDSDKDataStore::shared().previousView();
    if (!name.isEmpty() && name == VLDScreenModel::current().name)
        takeScreenShotIfNeeded(name, false);
}

void VLDViewTrackingManager::viewNameRequestUnanswered(const QString &name)
{
    // Only the backend's answers count against the name: an outage would otherwise use up its
    // requests, and the screenshots waiting for it would wait for nothing. It is asked again when
    // the network is back, or at the next new screen.
    --m_viewNameRequests[name];
    connect(&VLDPlatform::reachability(), &VLDNetworkReachability::becameOnline, this,
            &VLDViewTrackingManager::processUnresolvedViewNames, Qt::UniqueConnection);
}

void VLDViewTrackingManager::takeViewState(const Json &reply)
{
    // Replies to calls sent side by side arrive in any order, and several server processes may
    // answer them: a dictionary or screen list older than the one kept must not replace it.
    const auto isOlder = [&reply](const char *versionKey, qint64 keptVersion) {
        return vld::json::has(reply, versionKey) && vld::json::integer(reply, versionKey) < keptVersion;
    };
    if (vld::json::has(reply, "viewDic") && !isOlder("viewVer", VLDSDKUserDefaults::viewVersion())) {
        VLDSDKUserDefaults::setViewDictionary(vld::json::object(reply, "viewDic"));
        if (vld::json::has(reply, "viewVer"))
            VLDSDKUserDefaults::setViewVersion(vld::json::integer(reply, "viewVer"));
    }
    if (vld::json::has(reply, "screenArr") && !isOlder("screenVer", VLDSDKUserDefaults::screenVersion())) {
        VLDSDKUserDefaults::setScreenArray(vld::json::array(reply, "screenArr"));
        if (vld::json::has(reply, "screenVer"))
            VLDSDKUserDefaults::setScreenVersion(vld::json::integer(reply, "screenVer"));
    }
}

namespace {

/** The view id the backend gave the name, or -1; and whether the backend holds its screenshot. */
struct ViewState
{
    qint64 viewId = -1;
    bool backendHasScreenshot = false;
};

ViewState viewState(const QString &name)
{
    ViewState result;
    const Json views = VLDSDKUserDefaults::viewDictionary();
    const Json &viewId = vld::json::member(views, vld::json::key(name));
    if (!viewId.is_number())
        return result;
    result.viewId = vld::json::toInteger(viewId);
    const Json screens = VLDSDKUserDefaults::screenArray();
    result.backendHasScreenshot = std::any_of(screens.begin(), screens.end(), [&result](const Json &screen) {
        return screen.is_number() && vld::json::toInteger(screen) == result.viewId;
    });
    return result;
}

} // namespace

void VLDViewTrackingManager::takeScreenShotIfNeeded(const QString &name, bool customAdded)
{
    // A screen new to the backend is photographed at first sight too: its picture waits for the
    // view id, so leaving it before the id comes back loses nothing.
    if (viewState(name).backendHasScreenshot || m_capturesInFlight.contains(name)) {
        postNotificationForAvailableSurveyCheckOnCurrentView(name);
        return;
    }
    m_capturesInFlight.insert(name);
    QMetaObject::invokeMethod(this, [this, name, customAdded] { capture(name, customAdded); }, Qt::QueuedConnection);
}

void VLDViewTrackingManager::capture(const QString &name, bool customAdded, bool waitedForWebPage)
{
    QWidget *screen = VLDScreenModel::getUIViewController();
    QWidget *window = VLDScreenModel::currentKeyWindow();
    if (name != VLDScreenModel::screenName(screen) && !customAdded) {
        // Left before its picture could be taken: no picture, but the survey check it was owed.
        m_capturesInFlight.remove(name);
        postNotificationForAvailableSurveyCheckOnCurrentView(name);
        return;
    }
    // A web page still loading in the window would be photographed blank: wait for it, a bounded time.
    if (!waitedForWebPage && !isSensitiveView(name)) {
        if (QWidget *web = VLDWebViewObserver::loadingWebView(window ? window : screen)) {
            VLDWebViewObserver::whenLoaded(web, this, webPageWaitMs, [this, name, customAdded] { capture(name, customAdded, true); });
            return;
        }
    }
    if (!VLDConsent::allows(VLDConsentFeature::Screenshots)) {
        qCInfo(lcConsent).noquote() << "no screenshot of" << name << "- no consent for screenshots";
        m_capturesInFlight.remove(name);
        postNotificationForAvailableSurveyCheckOnCurrentView(name);
        return;
    }
    // Only taking the window's pixels needs the main thread; laying out and encoding run on a worker.
    vld::screenshot::WindowPicture picture;
    if (isSensitiveView(name))
        picture.window = vld::screenshot::sensitivePlaceholder(window ? window->size() : QSize(), window ? window->devicePixelRatioF() : 1.0);
    else
        picture = vld::screenshot::takeWindowPicture(window);
    postNotificationForAvailableSurveyCheckOnCurrentView(name);
    if (picture.window.isNull()) {
        // Nothing to send (what must be masked cannot be placed): the next visit tries again.
        qCInfo(lcTracking).noquote() << "no screenshot of" << name << "- what it must mask cannot be placed";
        m_capturesInFlight.remove(name);
        return;
    }
    const QString uuid = VLDSDKUserDefaults::stringForKey(VLDSDKUserDefaults::Keys::uuid);
    QPointer<VLDViewTrackingManager> self(this);
    QThreadPool::globalInstance()->start([self, name, picture = std::move(picture), uuid] {
        const QByteArray jpeg = vld::screenshot::encodeJpeg(vld::screenshot::compose(picture), uuid);
        QMetaObject::invokeMethod(self.data(), [self, name, jpeg] {
            if (self)
                self->screenshotEncoded(name, jpeg);
        }, Qt::QueuedConnection);
    });
}

void VLDViewTrackingManager::screenshotEncoded(const QString &name, const QByteArray &jpeg)
{
    const ViewState view = viewState(name);
    if (jpeg.isEmpty() || view.backendHasScreenshot) {
        m_capturesInFlight.remove(name);
        return;
    }
    if (view.viewId >= 0) {
        sendScreenshot(name, jpeg);
        return;
    }
    m_held.append({name, jpeg});
    m_heldBytes += jpeg.size();
    while (m_held.size() > maxHeldScreenshots || (m_heldBytes > maxHeldScreenshotBytes && m_held.size() > 1)) {
        const HeldScreenshot oldest = m_held.takeFirst();
        m_heldBytes -= oldest.jpeg.size();
        m_capturesInFlight.remove(oldest.name);
    }
}

void VLDViewTrackingManager::dropHeldScreenshots()
{
    for (const HeldScreenshot &held : std::as_const(m_held))
        m_capturesInFlight.remove(held.name);
    m_held.clear();
    m_heldBytes = 0;
}

void VLDViewTrackingManager::sendHeldScreenshots()
{
    for (qsizetype i = 0; i < m_held.size();) {
        const ViewState view = viewState(m_held.at(i).name);
        if (view.viewId < 0) {
            ++i;
            continue;
        }
        const HeldScreenshot held = m_held.takeAt(i);
        m_heldBytes -= held.jpeg.size();
        if (view.backendHasScreenshot)
            m_capturesInFlight.remove(held.name);
        else
            sendScreenshot(held.name, held.jpeg);
    }
}

void VLDViewTrackingManager::sendScreenshot(const QString &name, const QByteArray &jpeg)
{
    Json payload = VLDSDKUtilities::basePayloadWithKey(QStringLiteral("viewName"), vld::json::from(name));
    payload["base64"] = jpeg.toBase64().toStdString();
    VLDNetworkManager::shared().post(QStringLiteral("logScreenShot"), payload,
        [this, name](const Json &reply) {
            m_capturesInFlight.remove(name);
            takeViewState(reply);
        },
        [this, name](const Json &) { m_capturesInFlight.remove(name); });
}

void VLDViewTrackingManager::postNotificationForAvailableSurveyCheckOnCurrentView(const QString &name)
{
    if (VLDSDKUserDefaults::surveyShownInCurrentSession()) {
        qCInfo(lcTasks).noquote() << "no survey on" << name << "- one was already shown in this session";
        return;
    }
    emit surveyCheckRequested(name);
}

bool VLDViewTrackingManager::isSensitiveView(const QString &name) const
{
    return VLDSDKDataStore::shared().sensitiveScreens().contains(name);
}

bool VLDViewTrackingManager::currentViewIsSensitive() const
{
    // The screen on top now, not the last one logged: a sensitive page that a timer switched in
    // counts at once.
    return isSensitiveView(VLDScreenModel::current().name);
}
