#include "VLDSDK.h"

#include "VLDSDKDataStore.h"
#include "VLDSDKUserDefaults.h"
#include "VLDSDKUtilities.h"
#include "VLDSurveyUtilities.h"
#include "network/VLDNetworkManager.h"
#include "platform/VLDAppLifecycle.h"
#include "platform/VLDBackgroundTasks.h"
#include "platform/VLDClock.h"
#include "platform/VLDDeviceInfo.h"
#include "platform/VLDPlatform.h"
#include "tracking/VLDScreenModel.h"
#include "tracking/VLDViewTrackingManager.h"

#include <QUuid>
#include <QWidget>
#include <QtDebug>

#include <optional>

using Keys = VLDSDKUserDefaults::Keys;

class VLDSDKPrivate
{
public:
    std::optional<QDateTime> backgroundTime;
    int bgTaskId = VLDBackgroundTasks::invalidTask;
    QString currentSurveyId;
    bool disabled = false;
    VLDSDK::TaskPresenters presenters;
};

namespace {

/** The facade's error callbacks write the backend's words to the system log, and do nothing else. */
void logError(const Json &error)
{
    VLDSDKUtilities::writeDebugMessage(vld::json::string(error, "error"));
}

QString currentScreenName()
{
    return VLDSDKUtilities::classNameForViewController(VLDScreenModel::getUIViewController());
}

bool isNonEmptyString(const Json &value)
{
    return value.is_string() && !value.get_ref<const std::string &>().empty();
}

} // namespace

VLDSDK &VLDSDK::shared()
{
    // Never destroyed: network replies and lifecycle signals may arrive until the process ends.
    static auto *instance = new VLDSDK;
    return *instance;
}

VLDSDK::VLDSDK()
    : d(std::make_unique<VLDSDKPrivate>())
{
}

VLDSDK::~VLDSDK() = default;

bool VLDSDK::isDisabled() const
{
    return d->disabled;
}

void VLDSDK::initializeWithClientKey(const QString &clientKey, const QString &productKey, bool autoTracking)
{
    VLDSDKDataStore::shared().setAutoTracking(autoTracking);
    VLDSDKUserDefaults::setApiKey(productKey);
    VLDSDKUserDefaults::setClientKey(clientKey);

    if (VLDSDKUserDefaults::isPermanantlyKilledWithProductKey(productKey, clientKey)) {
        d->disabled = true;
        VLDSDKUtilities::writeDebugMessage(
            QStringLiteral("CLIENT Key:%1\nPRODUCT Key:%2\n PERMANANTLY DISABLED FROM THIS DEVICE").arg(clientKey, productKey));
        return;
    }
    VLDSDKUtilities::writeDebugMessage(QStringLiteral("version: %1\n// INITIALIZING VELUNDRA IOS SDK WITH ID:%2")
                                           .arg(VLDSDKUtilities::currentBundle().shortVersionString(), productKey));
    VLDSDKUtilities::writeDebugMessage(QStringLiteral("RUNNING IN PROD MODE..."));

    // Unique: a host that initialises twice must not get every transition handled twice.
    VLDAppLifecycle &lifecycle = VLDPlatform::lifecycle();
    connect(&lifecycle, &VLDAppLifecycle::willEnterForeground, this, &VLDSDK::vld_appGoesForeground, Qt::UniqueConnection);
    connect(&lifecycle, &VLDAppLifecycle::willTerminate, this, &VLDSDK::vld_appWillTerminate, Qt::UniqueConnection);
    connect(&lifecycle, &VLDAppLifecycle::didEnterBackground, this, &VLDSDK::vld_appGoesBackground, Qt::UniqueConnection);
    connect(&VLDViewTrackingManager::shared(), &VLDViewTrackingManager::surveyCheckRequested, this,
            &VLDSDK::vld_checkAvailableSurveyOnCurrentView, Qt::UniqueConnection);
    // Created now, after the lifecycle, so that a quit waits for the send it triggers.
    VLDPlatform::backgroundTasks();

    startNewSessionWithClientKey(clientKey, productKey);
}

void VLDSDK::startNewSessionWithClientKey(const QString &clientKey, const QString &productKey)
{
    d->backgroundTime.reset();
    const Json body = VLDSDKUtilities::sessionStartBody(clientKey, UUID());
    VLDNetworkManager::shared().post(QStringLiteral("setSDKUser"), body,
        [this](const Json &reply) {
            if (reply.is_null())
                return;
            qInfo().noquote() << vld::json::compact(reply);

            const QString deviceId = vld::json::string(reply, "devId");
            if (!deviceId.isEmpty())
                VLDSDKUserDefaults::setDeviceId(deviceId);

            const qint64 viewVersion = vld::json::integer(reply, "viewVer");
            if (viewVersion != VLDSDKUserDefaults::viewVersion()) {
                VLDSDKUserDefaults::setViewVersion(viewVersion);
                if (vld::json::has(reply, "viewDic"))
                    VLDSDKUserDefaults::setViewDictionary(vld::json::object(reply, "viewDic"));
            }
            if (viewVersion == 0) {
                VLDSDKUserDefaults::setViewVersion(0);
                VLDSDKUserDefaults::setViewDictionary(Json::object());
            }

            const qint64 screenVersion = vld::json::integer(reply, "screenVer");
            if (screenVersion != VLDSDKUserDefaults::screenVersion()) {
                VLDSDKUserDefaults::setScreenVersion(screenVersion);
                if (vld::json::has(reply, "screenArr"))
                    VLDSDKUserDefaults::setScreenArray(vld::json::array(reply, "screenArr"));
            }
            if (screenVersion == 0) {
                VLDSDKUserDefaults::setScreenVersion(0);
                VLDSDKUserDefaults::setScreenArray(Json::array());
            }

            const Json customNames = vld::json::object(reply, "customViewDic");
            if (!customNames.empty())
                VLDSDKUserDefaults::setObject(Keys::customViewNames, customNames);

            VLDSDKUserDefaults::setSessionCount(vld::json::integer(reply, "sessionCount"));
            VLDSDKDataStore::shared().setIsClientActive(true);
            VLDSDKUserDefaults::createNewSessionDataIsNew(true);
            setPreviousView();
            checkAvailableSurvey();

            if (vld::json::has(reply, "storeReviewType"))
                VLDSDKUserDefaults::setStoreReviewType(vld::json::member(reply, "storeReviewType"));
            if (vld::json::has(reply, "storeReviewSurveyId"))
                VLDSDKUserDefaults::setStoreReviewSurvey(vld::json::member(reply, "storeReviewSurveyId"));
        },
        [clientKey, productKey](const Json &error) {
            VLDSDKDataStore::shared().setIsClientActive(false);
            const QString message = vld::json::string(error, "error");
            if (message == u"clientKilled")
                VLDSDKUserDefaults::enableKillSwitchForClientKey(clientKey);
            else if (message == u"productKilled")
                VLDSDKUserDefaults::enableKillSwitchForProductKey(productKey);
            logError(error);
        });
}

void VLDSDK::vld_appGoesBackground()
{
    d->backgroundTime = VLDPlatform::clock().now();
    if (VLDSDKUserDefaults::sessionLog().empty())
        return;
    VLDSDKDataStore::addEmptyBackgroundLog();
    VLDSDKDataStore::shared().setPreviousView(QString());
    beginBackgroundTask();
    sendLogDataWithCompletionHandler([this](bool delivered) {
        if (!delivered)
            return; // the record stays stored; the task ends by its expiry
        VLDSDKUserDefaults::clearPreviousSessionData();
        endBackgroundTask();
    });
}

void VLDSDK::vld_appGoesForeground()
{
    if (d->backgroundTime) {
        const qint64 limit = VLDSDKDataStore::shared().effectiveNewSessionInterval();
        const double elapsed = double(d->backgroundTime->msecsTo(VLDPlatform::clock().now())) / 1000.0;
        const bool logStored = !VLDSDKUserDefaults::sessionLog().empty();
        if (elapsed > double(limit)) {
            VLDSDKUserDefaults::incrementSessionCount();
            if (logStored) {
                sendLogDataWithCompletionHandler([this](bool delivered) {
                    if (!delivered)
                        return; // the old segment goes on
                    VLDSDKUserDefaults::createNewSessionDataIsNew(true);
                    setPreviousView();
                });
            } else {
                VLDSDKUserDefaults::createNewSessionDataIsNew(true);
                setPreviousView();
            }
        } else if (logStored) {
            VLDSDKDataStore::removeLastEmptyLog();
        } else {
            VLDSDKUserDefaults::createNewSessionDataIsNew(false);
            setPreviousView();
        }
        d->backgroundTime.reset();
    }
}

void VLDSDK::vld_appWillTerminate()
{
}

void VLDSDK::beginBackgroundTask()
{
    if (d->bgTaskId != VLDBackgroundTasks::invalidTask)
        return;
    d->bgTaskId = VLDPlatform::backgroundTasks().begin([this] { endBackgroundTask(); });
}

void VLDSDK::endBackgroundTask()
{
    if (d->bgTaskId == VLDBackgroundTasks::invalidTask)
        return;
    VLDPlatform::backgroundTasks().end(d->bgTaskId);
    d->bgTaskId = VLDBackgroundTasks::invalidTask;
}

bool VLDSDK::holdsBackgroundTask() const
{
    return d->bgTaskId != VLDBackgroundTasks::invalidTask;
}

void VLDSDK::sendLogDataWithCompletionHandler(std::function<void(bool)> completion)
{
    if (!VLDSDKDataStore::isCleanLog())
        VLDNetworkManager::shared().post(QStringLiteral("reportForDirtyLog"), VLDSDKUtilities::baseDictionary(), nullptr, nullptr);
    if (!VLDSDKUserDefaults::hasObjectForKey(Keys::sessionLogs) || VLDSDKUserDefaults::sessionId().isEmpty())
        return;
    VLDNetworkManager::shared().post(QStringLiteral("logSession"), VLDSDKUtilities::sessionRecord(),
        [completion](const Json &) {
            if (completion)
                completion(true);
        },
        [completion](const Json &) {
            if (completion)
                completion(false);
        });
}

void VLDSDK::setPreviousView()
{
    VLDSurveyUtilities::bringToMainThreadWithBlock([] {
        QWidget *screen = VLDScreenModel::getUIViewController();
        if (!VLDSDKUtilities::isValidViewControllerForSessionLog(screen))
            return;
        VLDViewTrackingManager::shared().updateViewSessionData(VLDSDKUtilities::classNameForViewController(screen), false);
    });
}

QString VLDSDK::UUID()
{
    QString uuid = VLDPlatform::deviceInfo().vendorIdentifier();
    if (uuid.isEmpty())
        uuid = VLDSDKUserDefaults::stringForKey(Keys::uuid);
    if (uuid.isEmpty())
        uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    VLDSDKUserDefaults::setUUUID(uuid);
    return uuid;
}

void VLDSDK::removeAllData()
{
    // The device names itself, so that the backend erases this installation's records and no other's.
    Json body{{"aKey", vld::json::from(VLDSDKUserDefaults::apiKey())}};
    if (const QString deviceId = VLDSDKUserDefaults::deviceId(); !deviceId.isEmpty())
        body["devId"] = vld::json::from(deviceId);
    VLDNetworkManager::shared().post(QStringLiteral("removeAllDB"), body,
        [](const Json &) {
            for (const char *key : {Keys::apiKey, Keys::deviceId, Keys::userId, Keys::userAttributes, Keys::viewDict,
                                    Keys::viewDictVer, Keys::uuid, Keys::sessionId, Keys::sessionLogs, Keys::sessionIsNew,
                                    Keys::screenArr, Keys::screenVer, Keys::clientKilled, Keys::productKilled, Keys::eventLog})
                VLDSDKUserDefaults::removeObject(QString::fromLatin1(key), false);
            VLDSDKUserDefaults::synchronize();
        },
        logError);
}

void VLDSDK::setUserId(const QString &userId)
{
    if (VLDSDKUserDefaults::deviceId().isEmpty() || userId == VLDSDKUserDefaults::userId())
        return;
    VLDNetworkManager::shared().post(QStringLiteral("setClientUserId"),
        VLDSDKUtilities::basePayloadWithKey(QStringLiteral("userId"), vld::json::from(userId)),
        [](const Json &reply) {
            if (vld::json::has(reply, "userId"))
                VLDSDKUserDefaults::setUserId(vld::json::string(reply, "userId"));
        },
        logError);
}

void VLDSDK::logEvent(const QString &name)
{
    if (name.isEmpty() || VLDSDKUserDefaults::apiKey().isEmpty() || VLDSDKUserDefaults::deviceId().isEmpty())
        return;
    VLDNetworkManager::shared().post(QStringLiteral("logEvent"), VLDSDKUtilities::eventPayloadWithEventName(name),
        [name](const Json &) {
            VLDSDKUserDefaults::addEvent(name);
            VLDSDKUtilities::showLog(QStringLiteral("Event %1 logged").arg(name));
        },
        logError);
}

void VLDSDK::setUserAttribute(const QString &name, const Json &value)
{
    if (name.isEmpty() || !(value.is_string() || value.is_number()) || VLDSDKUserDefaults::apiKey().isEmpty()
        || VLDSDKUserDefaults::deviceId().isEmpty())
        return;
    const Json attributes{{vld::json::key(name), value}};
    if (!VLDSDKUserDefaults::isNewUserAttributes(attributes))
        return;
    VLDNetworkManager::shared().post(QStringLiteral("logUserAttributes"),
        VLDSDKUtilities::basePayloadWithKey(QStringLiteral("attributes"), attributes),
        [](const Json &reply) { VLDSDKUserDefaults::setNewUserAttributes(reply); },
        logError);
}

void VLDSDK::setNewSessionInterval(qint64 seconds)
{
    VLDSDKDataStore::shared().setNewSessionInterval(seconds > 0 ? seconds : VLDSDKDataStore::defaultNewSessionInterval);
}

void VLDSDK::setViewController(QObject *screen, const QString &customTitle)
{
    const QString className = VLDSDKUtilities::classNameForViewController(screen);
    const QString productKey = VLDSDKUserDefaults::apiKey();
    // No screen, no title or no product key yet: nothing the backend could register.
    if (className.isEmpty() || customTitle.isEmpty() || productKey.isEmpty()
        || !VLDSDKUserDefaults::isNewCustomViewName(className, customTitle))
        return;
    const Json body{{"aKey", vld::json::from(productKey)},
                    {"os", "ios"},
                    {"original", vld::json::from(className)},
                    {"custom", vld::json::from(customTitle)}};
    VLDNetworkManager::shared().post(QStringLiteral("setCustomViewName"), body,
        [](const Json &reply) {
            if (reply.is_object() && !reply.empty())
                VLDSDKUserDefaults::setObject(Keys::customViewNames, reply);
        },
        logError);
}

void VLDSDK::setCustomTrackingViewTitle(const QString &title)
{
    VLDViewTrackingManager::shared().updateViewSessionData(title, true);
    VLDSDKDataStore::shared().setTempExcludedView(currentScreenName());
}

void VLDSDK::setAsSensitiveScreen()
{
    VLDSDKDataStore::shared().addToSensitiveScreens(currentScreenName());
}

void VLDSDK::disableViewTracking()
{
    VLDSDKUserDefaults::addToNonTrackingViewController(currentScreenName());
}

void VLDSDK::setDefaultSurveyViewController(QObject *screen)
{
    const QString className = VLDSDKUtilities::classNameForViewController(screen);
    const QString productKey = VLDSDKUserDefaults::apiKey();
    if (className == VLDSDKUserDefaults::stringForKey(Keys::defaultSurveyView) || productKey.isEmpty() || className.isEmpty())
        return;
    const Json body{{"viewName", vld::json::from(className)}, {"os", "ios"}, {"aKey", vld::json::from(productKey)}};
    VLDNetworkManager::shared().post(QStringLiteral("setDefaultSurveyView"), body,
        [](const Json &reply) {
            if (vld::json::has(reply, "defaultSurveyView"))
                VLDSDKUserDefaults::setDefaultSurveyView(vld::json::string(reply, "defaultSurveyView"));
        },
        logError);
}

void VLDSDK::showAppStoreReviewPrompt()
{
    if (d->presenters.showReviewPrompt)
        d->presenters.showReviewPrompt();
}

void VLDSDK::testSurveyPrompt()
{
    VLDSDKUtilities::writeDebugMessage(QStringLiteral("TEST SURVEY WILL ONLY SHOW IN DEBUG MODE"));
}

void VLDSDK::didDismissViewWithRecruit(const Json &details)
{
    VLDNetworkManager::shared().post(QStringLiteral("respondToIntercept"),
                                     VLDSDKUtilities::basePayloadWithKey(QStringLiteral("details"), details), nullptr, nullptr);
}

void VLDSDK::checkAvailableSurvey()
{
    const Json counters = VLDSDKUserDefaults::defaultObjectForKey(Keys::eventLog);
    const Json body = VLDSDKUtilities::basePayloadWithKey(QStringLiteral("events"), counters.is_object() ? counters : Json());
    VLDNetworkManager::shared().post(QStringLiteral("getMyTasks"), body,
        [this](const Json &reply) {
            const Json intercepts = vld::json::array(reply, "availableIntercepts");
            const Json surveys = vld::json::array(reply, "availableSurveys");
            if (!intercepts.empty()) {
                showInterceptIfAvailable(intercepts);
            } else if (!surveys.empty()) {
                VLDSDKUserDefaults::setLocalSurveys(surveys);
                checkAvailableSurveyIfNeededInCurrentView(VLDSDKDataStore::shared().previousView());
            }
        },
        logError);
}

namespace {

QString targetScreen(const Json &pack)
{
    return vld::json::string(vld::json::object(pack, "promtView"), "iOS");
}

} // namespace

void VLDSDK::vld_checkAvailableSurveyOnCurrentView(const QString &viewName)
{
    VLDSDKDataStore::sanitizeSurveys();
    for (const Json &pack : VLDSDKUserDefaults::localSurveys()) {
        const QString target = targetScreen(pack);
        if (!target.isEmpty() && target == viewName) {
            getSurveyQuestionsWithSurveyPack(pack);
            return;
        }
    }
}

void VLDSDK::checkAvailableSurveyIfNeededInCurrentView(const QString &viewName)
{
    VLDSDKDataStore::sanitizeSurveys();
    for (const Json &pack : VLDSDKUserDefaults::localSurveys()) {
        const QString target = targetScreen(pack);
        if (target.isEmpty() || target == viewName) {
            getSurveyQuestionsWithSurveyPack(pack);
            return;
        }
    }
}

void VLDSDK::showInterceptIfAvailable(const Json &intercepts)
{
    if (!intercepts.is_array() || intercepts.empty() || !d->presenters.showIntercept)
        return;
    const Json &intercept = intercepts.front();
    VLDNetworkManager::shared().post(QStringLiteral("setInterceptShown"),
        VLDSDKUtilities::basePayloadWithKey(QStringLiteral("interceptId"), vld::json::member(intercept, "objectId")),
        nullptr, nullptr);
    d->presenters.showIntercept(intercept);
}

void VLDSDK::getSurveyQuestionsWithSurveyPack(const Json &pack)
{
    d->currentSurveyId = vld::json::string(pack, "objectId");
    const QString packType = vld::json::string(pack, "packType");
    if (packType == u"inapp") {
        VLDNetworkManager::shared().post(QStringLiteral("getInAppSurveySections"),
            VLDSDKUtilities::basePayloadWithKey(QStringLiteral("packId"), vld::json::from(d->currentSurveyId)),
            [this, pack](const Json &reply) {
                const Json sections = vld::json::array(reply, "sections");
                if (sections.empty() || !d->presenters.showInAppSurvey)
                    return;
                d->presenters.showInAppSurvey(sections, pack, [] { VLDSDKUserDefaults::setSurveyShown(); });
            },
            logError);
    } else if (packType == u"survey") {
        if (vld::json::integer(pack, "sectionCount") < 1 || vld::json::integer(pack, "questionCount") < 1)
            return;
        if (d->presenters.showSurveyPack)
            d->presenters.showSurveyPack(d->currentSurveyId, [] { VLDSDKUserDefaults::setSurveyShown(); });
    }
}

void VLDSDK::didFinishSurveyAnswers(const Json &answers, const Json &pack)
{
    // Filed under the pack that was answered, not whichever pack was asked for last.
    QString packId = vld::json::string(pack, "objectId");
    if (packId.isEmpty())
        packId = d->currentSurveyId;
    if (packId.isEmpty())
        return;
    Json body = VLDSDKUtilities::basePayloadWithKey(QStringLiteral("packId"), vld::json::from(packId));
    if (answers.is_object() && !answers.empty())
        body["answers"] = answers;
    VLDNetworkManager::shared().post(QStringLiteral("inAppSurveyCompletion"), body,
        [](const Json &reply) {
            const Json &completed = vld::json::member(reply, "completed");
            if (completed.is_null())
                return;
            VLDSDKDataStore::completeAndUpdateSurvey(vld::json::toString(completed));
            VLDSDKUserDefaults::removeTempAnswers();
        },
        logError);
}

void VLDSDK::didFinishSurveyPack(const QString &packId, const Json & /*completionObject*/)
{
    VLDSDKDataStore::completeAndUpdateSurvey(packId);
    VLDSDKUserDefaults::removeTempAnswers();
}

VLDSDK::TaskPresenters &VLDSDK::taskPresenters()
{
    return d->presenters;
}
