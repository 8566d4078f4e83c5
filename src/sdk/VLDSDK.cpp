#include "VLDSDK.h"

#include "VLDDeviceCredential.h"
#include "VLDLog.h"
#include "VLDSDKDataStore.h"
#include "VLDSDKUserDefaults.h"
#include "VLDSDKUtilities.h"
#include "VLDSurveyUtilities.h"
#include "network/VLDBackoff.h"
#include "network/VLDNetworkManager.h"
#include "network/VLDOutbox.h"
#include "platform/VLDAppLifecycle.h"
#include "platform/VLDBackgroundTasks.h"
#include "platform/VLDClock.h"
#include "platform/VLDDeviceInfo.h"
#include "platform/VLDNetworkReachability.h"
#include "platform/VLDPlatform.h"
#include "sdk/VLDDeployment.h"
#include "tracking/VLDMasking.h"
#include "tracking/VLDScreenModel.h"
#include "tracking/VLDViewTrackingManager.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QUuid>
#include <QWidget>
#include <QtDebug>

#include <optional>

using Keys = VLDSDKUserDefaults::Keys;

/** What a send of the session record does with the stored segment once the backend has it. */
enum class VLDSDK::LogSend
{
    Checkpoint,   ///< nothing: the segment goes on, and a later send of the same id replaces this one
    EndsSegment,  ///< the delivered entries go; what arrived since continues the session
    StartsSession ///< the delivered entries go; a new session opens with what arrived since
};

using LogSend = VLDSDK::LogSend;

namespace {

/**
 * The stored segment as one record takes it, entries folded: a longer one is cut, and the send
 * then ends the segment so that the rest follows in a segment of its own.
 */
VLDSDKUserDefaults::SegmentSnapshot segmentToSend(LogSend &kind)
{
    VLDSDKUserDefaults::foldSessionLog();
    VLDSDKUserDefaults::SegmentSnapshot snapshot = VLDSDKUserDefaults::segmentSnapshot();
    if (snapshot.logSize > VLDSDKUserDefaults::maxRecordEntries) {
        snapshot.logSize = VLDSDKUserDefaults::maxRecordEntries;
        kind = std::max(kind, LogSend::EndsSegment);
    }
    return snapshot;
}

/**
 * The product's screen names and kept screenshots as a start's reply gives them: a list is taken
 * when its version moved, and version 0 empties it.
 */
void takeScreenLists(const Json &reply)
{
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
}

} // namespace

struct LogRequest
{
    LogSend kind = LogSend::Checkpoint;
    std::vector<std::function<void(bool)>> completions;
};

class VLDSDKPrivate
{
public:
    std::optional<QDateTime> backgroundTime;
    int bgTaskId = VLDBackgroundTasks::invalidTask;
    QString currentSurveyId;
    VLDSDK::TaskPresenters presenters;

    /** The client key of the initialisation in force; a second one is ignored. */
    QString initialisedWith;
    /** The last call to the backend got no answer (deliveryFailing() was emitted). */
    bool deliveryFailing = false;

    // Session start: retried until the backend answers.
    QString clientKey;
    QString productKey;
    bool startInFlight = false;
    bool startWanted = false;
    bool renewInFlight = false;
    VLDBackoff startBackoff;
    quint64 startRetryGeneration = 0;
    /** The segment this run opened for its visits before the backend had accepted a session. */
    QString runSegmentId;
    /** What of an earlier run's segment the start on its way carries. */
    VLDSDKUserDefaults::SegmentSnapshot startCarried;

    // The session record: one send at a time, the next one waiting with everything asked of it.
    bool logInFlight = false;
    VLDSDKUserDefaults::SegmentSnapshot inFlight; ///< what the send on its way carries
    std::optional<LogRequest> pendingLog;
    VLDBackoff logBackoff;
    quint64 logRetryGeneration = 0;
    VLDSDKUserDefaults::SegmentSnapshot lastCheckpoint;
    bool checkpointsRunning = false;
};

namespace {

/** The facade's error callbacks write the backend's words to the system log, and do nothing else. */
void logError(const Json &error)
{
    VLDSDKUtilities::writeDebugMessage(vld::json::string(error, "error"));
}

void logErrorOfReport(const Json &error, const Json &)
{
    logError(error);
}

QString currentScreenName()
{
    return VLDScreenModel::screenName(VLDScreenModel::getUIViewController());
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
    // The SDK's state lives on the application's thread, whichever thread asked for it first.
    if (QCoreApplication *application = QCoreApplication::instance())
        moveToThread(application->thread());
    connect(&VLDNetworkManager::shared(), &VLDNetworkManager::backendReached, this, [this](bool reached) {
        if (reached == !d->deliveryFailing)
            return;
        d->deliveryFailing = !reached;
        if (reached)
            Q_EMIT deliveryRecovered();
        else
            Q_EMIT deliveryFailing();
    });
    // What the backend's answers to the host's reports change, whenever they come.
    VLDOutbox &outbox = VLDOutbox::shared();
    outbox.setHandler(QStringLiteral("setClientUserId"), {[](const Json &reply, const Json &) {
        if (vld::json::has(reply, "userId"))
            VLDSDKUserDefaults::setUserId(vld::json::string(reply, "userId"));
    }, logErrorOfReport});
    outbox.setHandler(QStringLiteral("logEvent"), {[](const Json &, const Json &fields) {
        const QString name = vld::json::string(fields, "name");
        VLDSDKUserDefaults::addEvent(name);
        VLDSDKUtilities::showLog(QStringLiteral("Event %1 logged").arg(name));
    }, logErrorOfReport});
    outbox.setHandler(QStringLiteral("logUserAttributes"), {[](const Json &reply, const Json &) {
        VLDSDKUserDefaults::setNewUserAttributes(reply);
    }, logErrorOfReport});
    outbox.setHandler(QStringLiteral("setCustomViewName"), {[](const Json &reply, const Json &) {
        if (reply.is_object() && !reply.empty())
            VLDSDKUserDefaults::setObject(Keys::customViewNames, reply);
    }, logErrorOfReport});
    outbox.setHandler(QStringLiteral("setDefaultSurveyView"), {[](const Json &reply, const Json &) {
        if (vld::json::has(reply, "defaultSurveyView"))
            VLDSDKUserDefaults::setDefaultSurveyView(vld::json::string(reply, "defaultSurveyView"));
    }, logErrorOfReport});
    outbox.setHandler(QStringLiteral("removeAllDB"), {[](const Json &, const Json &) {
        for (const char *key : {Keys::apiKey, Keys::deviceId, Keys::userId, Keys::userAttributes, Keys::viewDict,
                                Keys::viewDictVer, Keys::uuid, Keys::sessionId, Keys::sessionLogs, Keys::sessionIsNew,
                                Keys::screenArr, Keys::screenVer, Keys::clientKilled, Keys::productKilled, Keys::eventLog})
            VLDSDKUserDefaults::removeObject(QString::fromLatin1(key), false);
        VLDSDKUserDefaults::synchronize();
        // The backend ended this installation's credential with its records: a new start is a new device.
        VLDDeviceCredential::reset();
    }, logErrorOfReport});
    // Web pages the host shows are events of their own; a refused address is reported to the
    // backend in its own words.
    outbox.setHandler(QStringLiteral("urlEvent"), {nullptr, [](const Json &error, const Json &) {
        const Json report = VLDSDKUtilities::errorLogPayload(error);
        if (!report.is_null())
            VLDOutbox::shared().enqueue(QStringLiteral("errorLog"), VLDSDKUtilities::ownFields(report), true);
    }});
    VLDSDKDataStore::shared().setWebPageReporter([](const QString &url) {
        VLDOutbox::shared().enqueue(QStringLiteral("logEvent"),
                                    VLDSDKUtilities::ownFields(VLDSDKUtilities::eventPayloadWithType(QStringLiteral("url"), url)),
                                    true, QStringLiteral("urlEvent"));
    });
}

VLDSDK::~VLDSDK() = default;

bool VLDSDK::isDisabled() const
{
    return VLDSDKDataStore::shared().isDisabled();
}

void VLDSDK::disable()
{
    VLDSDKDataStore::shared().setDisabled();
    disconnect(&VLDPlatform::lifecycle(), nullptr, this, nullptr);
    disconnect(&VLDPlatform::reachability(), nullptr, this, nullptr);
    d->pendingLog.reset();
    Q_EMIT disabled();
}

bool VLDSDK::flush(int timeoutMs)
{
    if (QThread::currentThread() != thread()) {
        qWarning("VLDFieldLens: flush waits on the application's thread only; call it there");
        return false;
    }
    // The session record's send answers after flush may have given up: its outcome is shared.
    auto record = std::make_shared<std::optional<bool>>();
    if (VLDSDKDataStore::shared().isClientActive())
        sendLogDataWithCompletionHandler([record](bool delivered) { *record = delivered; });
    else
        *record = true;
    VLDOutbox::shared().sendNext();
    const auto nothingWaits = [record] { return record->value_or(false) && VLDOutbox::shared().pendingCount() == 0; };
    QDeadlineTimer deadline(timeoutMs);
    // A record that failed goes again later with the back-off: flush says so at once.
    while (!nothingWaits() && !deadline.hasExpired() && record->value_or(true))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, int(qMax<qint64>(1, deadline.remainingTime())));
    return nothingWaits();
}

namespace {

/** What is wrong with a key a host passed, or nothing. */
QString keyProblem(const char *which, const QString &key)
{
    if (key.trimmed().isEmpty())
        return QStringLiteral("the %1 key is empty").arg(QLatin1String(which));
    const bool printable = std::all_of(key.cbegin(), key.cend(), [](QChar c) { return c.isPrint() && !c.isSpace(); });
    if (!printable)
        return QStringLiteral("the %1 key \"%2\" holds white space or control characters").arg(QLatin1String(which), key.simplified());
    return {};
}

} // namespace

bool VLDSDK::carriedToOwnThread(std::function<void()> call)
{
    if (QThread::currentThread() == thread())
        return false;
    // Queued calls to one object run in the order they were made.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
    return true;
}

void VLDSDK::initializeWithClientKey(const QString &clientKey, const QString &productKey, bool autoTracking)
{
    // Refused rather than put off: the screens, timers and network all need the application, and a
    // start deferred to an unknown moment would miss the first screens without a word.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qWarning("VLDFieldLens does not start: initializeWithClientKey was called before the QApplication exists; "
                 "create the QApplication first");
        return;
    }
    if (carriedToOwnThread([=, this] { initializeWithClientKey(clientKey, productKey, autoTracking); }))
        return;
    // A key the backend can never accept is refused here, at once and out loud, rather than every
    // call being dropped and the start tried again for a week.
    for (const QString &problem : {keyProblem("client", clientKey), keyProblem("product", productKey)}) {
        if (!problem.isEmpty()) {
            qWarning().noquote() << "VLDFieldLens does not start:" << problem;
            return;
        }
    }
    // A second start would register the installation twice and lose its first screen.
    if (!d->initialisedWith.isEmpty()) {
        qWarning().noquote() << QStringLiteral("VLDFieldLens: initializeWithClientKey was called again and is ignored; "
                                               "the SDK keeps the first initialisation (client key \"%1\")")
                                    .arg(d->initialisedWith);
        return;
    }
    d->initialisedWith = clientKey;
    VLDPlatform::setQuitWaitMs(VLDDeployment::current().quitWaitMs);
    VLDSDKDataStore::shared().setAutoTracking(autoTracking);
    VLDSDKUserDefaults::setApiKey(productKey);
    VLDSDKUserDefaults::setClientKey(clientKey);

    // The kill lists decide anew: a host may have cleared them (`resetKillSwitch`) since.
    VLDSDKDataStore::shared().setDisabled(VLDSDKUserDefaults::isPermanantlyKilledWithProductKey(productKey, clientKey));
    if (isDisabled()) {
        VLDSDKUtilities::writeDebugMessage(
            QStringLiteral("CLIENT Key:%1\nPRODUCT Key:%2\n PERMANANTLY DISABLED FROM THIS DEVICE").arg(clientKey, productKey));
        Q_EMIT disabled();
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
    connect(&VLDPlatform::reachability(), &VLDNetworkReachability::becameOnline, this, &VLDSDK::retryNow, Qt::UniqueConnection);
    connect(&VLDNetworkManager::shared(), &VLDNetworkManager::credentialRefused, this, &VLDSDK::renewCredential, Qt::UniqueConnection);

    if (!VLDConsent::allows(VLDConsentFeature::Sessions)) {
        // Kept, so that the session starts the moment the person agrees.
        d->clientKey = clientKey;
        d->productKey = productKey;
        qCInfo(lcConsent) << "nothing starts: no consent for sessions";
        return;
    }
    startNewSessionWithClientKey(clientKey, productKey);
    // Reports an earlier launch could not send go now, in their order.
    VLDOutbox::shared().sendNext();
}

void VLDSDK::setDebugMode(bool on)
{
    VLDSDKDataStore::shared().setDebugMode(on);
    QLoggingCategory::setFilterRules(on ? QStringLiteral("vld.*.info=true") : QString());
}

void VLDSDK::setConsentRequired(bool required)
{
    VLDConsent::setRequired(required);
}

bool VLDSDK::hasConsent(VLDConsentFeature feature)
{
    return VLDConsent::allows(feature);
}

void VLDSDK::setConsent(VLDConsentFeature feature, bool granted)
{
    if (carriedToOwnThread([=, this] { setConsent(feature, granted); }))
        return;
    VLDConsent::setGranted(feature, granted);
    if (!granted) {
        forgetWithdrawn(feature);
        return;
    }
    if (isDisabled() || d->clientKey.isEmpty() || !VLDConsent::allows(VLDConsentFeature::Sessions))
        return;
    const bool active = VLDSDKDataStore::shared().isClientActive();
    if (feature == VLDConsentFeature::Sessions && !active && !d->startInFlight) {
        startNewSessionWithClientKey(d->clientKey, d->productKey);
        VLDOutbox::shared().sendNext();
    } else if (feature == VLDConsentFeature::Tasks && active) {
        checkAvailableSurvey();
    }
}

void VLDSDK::forgetWithdrawn(VLDConsentFeature feature)
{
    switch (feature) {
    case VLDConsentFeature::Sessions:
        // No new visits from now on, and the segment that waited to be sent goes.
        ++d->startRetryGeneration;
        ++d->logRetryGeneration;
        d->startWanted = false;
        d->pendingLog.reset();
        VLDSDKDataStore::shared().setIsClientActive(false);
        VLDSDKUserDefaults::clearPreviousSessionData();
        VLDViewTrackingManager::shared().dropHeldScreenshots();
        break;
    case VLDConsentFeature::Screenshots:
        VLDViewTrackingManager::shared().dropHeldScreenshots();
        break;
    case VLDConsentFeature::Events:
        VLDOutbox::shared().discardFunctions({QStringLiteral("logEvent"), QStringLiteral("logUserAttributes"), QStringLiteral("setClientUserId")});
        VLDSDKUserDefaults::removeObject(QString::fromLatin1(Keys::eventLog));
        VLDSDKUserDefaults::setObject(QString::fromLatin1(Keys::currentEvents), Json::array());
        break;
    case VLDConsentFeature::Tasks:
        VLDSDKUserDefaults::setLocalSurveys(Json::array());
        VLDSDKUserDefaults::removeTempAnswers();
        for (const char *key : {Keys::tempSurveyAnswers, Keys::tempSurveySection})
            VLDSDKUserDefaults::removeObject(QString::fromLatin1(key));
        break;
    case VLDConsentFeature::Recordings:
        // A screen recording under way ends at its next frame and deletes its file (it checks itself).
        break;
    }
}

void VLDSDK::retryNow()
{
    if (isDisabled())
        return;
    if (d->startWanted && !d->startInFlight && !VLDSDKDataStore::shared().isClientActive()) {
        ++d->startRetryGeneration;
        startNewSessionWithClientKey(d->clientKey, d->productKey);
    }
    if (d->pendingLog && !d->logInFlight) {
        ++d->logRetryGeneration;
        sendPendingLog();
    }
    VLDOutbox::shared().sendNext();
}

void VLDSDK::startNewSessionWithClientKey(const QString &clientKey, const QString &productKey)
{
    if (isDisabled() || !VLDConsent::allows(VLDConsentFeature::Sessions))
        return;
    d->backgroundTime.reset();
    d->clientKey = clientKey;
    d->productKey = productKey;
    d->startWanted = true;
    d->startInFlight = true;
    // This run's visits are kept from the first one, also while the backend cannot be reached: a
    // run that finds no stored segment opens its own, and it becomes the session once accepted.
    if (VLDSDKUserDefaults::sessionId().isEmpty()) {
        VLDSDKUserDefaults::createNewSessionDataIsNew(true);
        d->runSegmentId = VLDSDKUserDefaults::sessionId();
        setPreviousView();
    }
    // A segment an earlier run left travels with the start as the previous session.
    const bool earlierSegment = VLDSDKUserDefaults::sessionId() != d->runSegmentId;
    d->startCarried = {};
    if (earlierSegment) {
        VLDSDKUserDefaults::foldSessionLog();
        d->startCarried = VLDSDKUserDefaults::segmentSnapshot();
        d->startCarried.logSize = qMin(d->startCarried.logSize, VLDSDKUserDefaults::maxRecordEntries);
    }
    const Json body = VLDSDKUtilities::sessionStartBody(clientKey, UUID(), earlierSegment);
    VLDNetworkManager::shared().deliver(QStringLiteral("setSDKUser"), body,
        [this, clientKey, productKey](VLDDelivery outcome, const Json &reply) {
            d->startInFlight = false;
            if (outcome == VLDDelivery::Delivered)
                sessionStarted(reply);
            else
                sessionStartFailed(clientKey, productKey, reply);
        });
}

void VLDSDK::sessionStarted(const Json &reply)
{
    d->startBackoff.reset();
    d->startWanted = false;
    Json shown = reply;
    shown.erase("sessionToken"); // a secret: never in the log
    qCInfo(lcSession).noquote() << vld::json::compact(shown);
    takeRegistration(reply);
    takeScreenLists(reply);
    VLDSDKUserDefaults::setSessionCount(vld::json::integer(reply, "sessionCount"));
    VLDSDKDataStore::shared().setIsClientActive(true);
    openSessionAfterStart();
    checkAvailableSurvey();

    if (vld::json::has(reply, "storeReviewType"))
        VLDSDKUserDefaults::setStoreReviewType(vld::json::member(reply, "storeReviewType"));
    if (vld::json::has(reply, "storeReviewSurveyId"))
        VLDSDKUserDefaults::setStoreReviewSurvey(vld::json::member(reply, "storeReviewSurveyId"));
    scheduleCheckpoint();
    if (d->pendingLog && !d->logInFlight)
        sendPendingLog();
    VLDOutbox::shared().sendNext();
    Q_EMIT started();
}

void VLDSDK::openSessionAfterStart()
{
    const VLDSDKUserDefaults::SegmentSnapshot carried = std::exchange(d->startCarried, {});
    const QString stored = VLDSDKUserDefaults::sessionId();
    if (stored.isEmpty() || stored != d->runSegmentId) {
        // The earlier run's segment went with the start (up to what one record takes); what came
        // after it opens the session.
        if (carried.sessionId.isEmpty()
            || !VLDSDKUserDefaults::removeDeliveredSessionData(carried, VLDSDKUserDefaults::Remainder::OpensSession))
            VLDSDKUserDefaults::createNewSessionDataIsNew(true);
        d->runSegmentId = VLDSDKUserDefaults::sessionId();
    }
    if (VLDSDKUserDefaults::sessionLogLength() > 0) {
        // The visits logged while the start was on its way (or failing) open the session.
        VLDViewTrackingManager::shared().sessionAccepted();
        return;
    }
    VLDSDKDataStore::shared().setPreviousView(QString());
    setPreviousView();
}

void VLDSDK::takeRegistration(const Json &reply)
{
    const QString deviceId = vld::json::string(reply, "devId");
    if (!deviceId.isEmpty())
        VLDSDKUserDefaults::setDeviceId(deviceId);
    const QString token = vld::json::string(reply, "sessionToken");
    if (!token.isEmpty())
        VLDDeviceCredential::setSessionToken(token);
}

void VLDSDK::renewCredential()
{
    // A session start on its way brings a new token anyway.
    if (isDisabled() || d->startInFlight || d->renewInFlight || d->clientKey.isEmpty())
        return;
    d->renewInFlight = true;
    const Json body = VLDSDKUtilities::registrationBody(d->clientKey, UUID());
    VLDNetworkManager::shared().deliver(QStringLiteral("setSDKUser"), body, [this](VLDDelivery outcome, const Json &reply) {
        d->renewInFlight = false;
        if (outcome != VLDDelivery::Delivered) {
            const QString message = vld::json::string(reply, "error");
            if (message == u"clientKilled" || message == u"productKilled") {
                sessionStartFailed(d->clientKey, d->productKey, reply);
                return;
            }
            logError(reply);
            VLDPlatform::clock().singleShot(d->startBackoff.nextDelayMs(), this, [this] { renewCredential(); });
            return;
        }
        d->startBackoff.reset();
        takeRegistration(reply);
        if (d->pendingLog && !d->logInFlight)
            sendPendingLog();
        VLDOutbox::shared().sendNext();
    });
}

void VLDSDK::sessionStartFailed(const QString &clientKey, const QString &productKey, const Json &error)
{
    VLDSDKDataStore::shared().setIsClientActive(false);
    const QString message = vld::json::string(error, "error");
    logError(error);
    if (message == u"clientKilled" || message == u"productKilled") {
        if (message == u"clientKilled")
            VLDSDKUserDefaults::enableKillSwitchForClientKey(clientKey);
        else
            VLDSDKUserDefaults::enableKillSwitchForProductKey(productKey);
        // Silent from now on, not only from the next launch; what this run kept goes nowhere.
        VLDSDKUserDefaults::clearPreviousSessionData();
        disable();
        return;
    }
    // Whatever else went wrong (no network, a proxy's page, the backend's refusal), the session
    // starts at a later try: a desktop application may run for days.
    const quint64 generation = ++d->startRetryGeneration;
    VLDPlatform::clock().singleShot(d->startBackoff.nextDelayMs(), this, [this, generation] {
        if (generation != d->startRetryGeneration || d->startInFlight || isDisabled() || VLDSDKDataStore::shared().isClientActive())
            return;
        startNewSessionWithClientKey(d->clientKey, d->productKey);
    });
}

void VLDSDK::vld_appGoesBackground()
{
    if (isDisabled())
        return;
    d->backgroundTime = VLDPlatform::clock().now();
    if (VLDSDKUserDefaults::sessionLog().empty())
        return;
    VLDSDKDataStore::addEmptyBackgroundLog();
    VLDSDKDataStore::shared().setPreviousView(QString());
    beginBackgroundTask();
    deliverSessionRecord(LogSend::EndsSegment, [this](bool delivered) {
        if (!delivered)
            return; // the record stays stored; the task ends by its expiry
        endBackgroundTask();
    });
}

void VLDSDK::vld_appGoesForeground()
{
    if (isDisabled())
        return;
    if (d->backgroundTime) {
        const qint64 limit = VLDSDKDataStore::shared().effectiveNewSessionInterval();
        const double elapsed = double(d->backgroundTime->msecsTo(VLDPlatform::clock().now())) / 1000.0;
        const bool logStored = !VLDSDKUserDefaults::sessionLog().empty();
        if (elapsed > double(limit)) {
            VLDSDKUserDefaults::incrementSessionCount();
            if (logStored) {
                // On success the new session opens with whatever was logged meanwhile; on
                // failure the old segment goes on.
                deliverSessionRecord(LogSend::StartsSession, nullptr);
            } else {
                VLDSDKUserDefaults::createNewSessionDataIsNew(true);
                openedSessionAfterBackground();
            }
        } else if (logStored) {
            // The same segment goes on without its background marker. A send on its way carries
            // the marker: once acknowledged, it removes what it carried up to before the marker.
            const qsizetype before = VLDSDKUserDefaults::sessionLogLength();
            VLDSDKDataStore::removeLastEmptyLog();
            if (d->logInFlight && VLDSDKUserDefaults::sessionLogLength() < before && d->inFlight.logSize == before)
                --d->inFlight.logSize;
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
    deliverSessionRecord(LogSend::Checkpoint, std::move(completion));
}

void VLDSDK::deliverSessionRecord(LogSend kind, std::function<void(bool)> completion)
{
    if (isDisabled())
        return;
    if (!d->pendingLog)
        d->pendingLog = LogRequest{kind, {}};
    else
        d->pendingLog->kind = std::max(d->pendingLog->kind, kind);
    if (completion)
        d->pendingLog->completions.push_back(std::move(completion));
    if (!d->logInFlight)
        sendPendingLog();
}

void VLDSDK::sendPendingLog()
{
    // Before the backend has accepted a session the request waits: the start sends it on.
    if (!d->pendingLog || d->logInFlight || isDisabled() || !VLDSDKDataStore::shared().isClientActive())
        return;
    LogRequest request = std::move(*d->pendingLog);
    d->pendingLog.reset();
    if (!VLDSDKDataStore::isCleanLog())
        VLDNetworkManager::shared().post(QStringLiteral("reportForDirtyLog"), VLDSDKUtilities::baseDictionary(), nullptr, nullptr);
    const bool stored = VLDSDKUserDefaults::hasObjectForKey(Keys::sessionLogs) && !VLDSDKUserDefaults::sessionId().isEmpty();
    if (request.kind == LogSend::StartsSession && (!stored || VLDSDKUserDefaults::sessionLogLength() == 0)) {
        // Nothing left to send (an earlier send took it): the return after a long background opens its session.
        VLDSDKUserDefaults::createNewSessionDataIsNew(true);
        openedSessionAfterBackground();
        for (const auto &completion : request.completions)
            completion(true);
        sendPendingLog();
        return;
    }
    if (!stored)
        return;
    d->inFlight = segmentToSend(request.kind);
    d->logInFlight = true;
    VLDNetworkManager::shared().deliver(QStringLiteral("logSession"), VLDSDKUtilities::sessionRecord(),
        [this, request = std::move(request)](VLDDelivery outcome, const Json &) {
            d->logInFlight = false;
            const bool delivered = outcome == VLDDelivery::Delivered;
            if (delivered)
                logDelivered(request.kind);
            for (const auto &completion : request.completions)
                completion(delivered);
            if (!delivered && !isDisabled())
                logNotDelivered(request.kind);
            else
                sendPendingLog();
        });
}

void VLDSDK::logDelivered(LogSend kind)
{
    const VLDSDKUserDefaults::SegmentSnapshot snapshot = d->inFlight;
    d->logBackoff.reset();
    d->lastCheckpoint = snapshot;
    // The record the background task covers is out, whichever try delivered it.
    if (kind != LogSend::Checkpoint)
        endBackgroundTask();
    if (kind == LogSend::EndsSegment) {
        VLDSDKUserDefaults::removeDeliveredSessionData(snapshot, VLDSDKUserDefaults::Remainder::ContinuesSession,
                                                       !d->backgroundTime.has_value());
    } else if (kind == LogSend::StartsSession
               && VLDSDKUserDefaults::removeDeliveredSessionData(snapshot, VLDSDKUserDefaults::Remainder::OpensSession)) {
        openedSessionAfterBackground();
    }
}

void VLDSDK::logNotDelivered(LogSend kind)
{
    // Tried again later with what it was asked to do, or at once when the application asked for
    // a send meanwhile (a transition, not a retry).
    const bool askedMeanwhile = d->pendingLog.has_value();
    if (!d->pendingLog)
        d->pendingLog = LogRequest{kind, {}};
    else
        d->pendingLog->kind = std::max(d->pendingLog->kind, kind);
    if (askedMeanwhile)
        sendPendingLog();
    else
        scheduleLogRetry();
}

void VLDSDK::scheduleLogRetry()
{
    const quint64 generation = ++d->logRetryGeneration;
    VLDPlatform::clock().singleShot(d->logBackoff.nextDelayMs(), this, [this, generation] {
        if (generation == d->logRetryGeneration)
            sendPendingLog();
    });
}

void VLDSDK::scheduleCheckpoint()
{
    if (d->checkpointsRunning)
        return;
    d->checkpointsRunning = true;
    VLDPlatform::clock().singleShot(checkpointIntervalMs, this, [this] {
        d->checkpointsRunning = false;
        if (isDisabled())
            return;
        // In the foreground, a segment that grew since the backend last had it goes out under
        // its own id; the backend keeps the latest copy.
        const VLDSDKUserDefaults::SegmentSnapshot now = VLDSDKUserDefaults::segmentSnapshot();
        const bool grown = now.sessionId != d->lastCheckpoint.sessionId || now.logSize != d->lastCheckpoint.logSize
                        || now.eventCount != d->lastCheckpoint.eventCount;
        if (!d->backgroundTime && !now.sessionId.isEmpty() && now.logSize > 0 && grown && !d->logInFlight && !d->pendingLog) {
            // A long segment is closed once the backend has it, well before the most it takes in one record.
            const bool long_ = now.logSize >= VLDSDKUserDefaults::maxRecordEntries / 2;
            deliverSessionRecord(long_ ? LogSend::EndsSegment : LogSend::Checkpoint, nullptr);
        }
        scheduleCheckpoint();
    });
}

void VLDSDK::openedSessionAfterBackground()
{
    setPreviousView();
    // Every session asks for the tasks the backend holds, as the first one of a launch does. A
    // device whose start is not accepted yet, or is on its way, asks once that start succeeds.
    if (VLDSDKDataStore::shared().isClientActive() && !d->startInFlight)
        checkAvailableSurvey();
}

void VLDSDK::setPreviousView()
{
    if (isDisabled())
        return;
    VLDSurveyUtilities::bringToMainThreadWithBlock([] {
        QWidget *screen = VLDScreenModel::getUIViewController();
        if (!VLDSDKUtilities::isValidViewControllerForSessionLog(screen))
            return;
        VLDViewTrackingManager::shared().updateViewSessionData(VLDScreenModel::screenName(screen), false);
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
    if (carriedToOwnThread([=, this] { removeAllData(); }))
        return;
    if (isDisabled())
        return;
    // The device names itself, so that the backend erases this installation's records and no other's.
    Json body{{"aKey", vld::json::from(VLDSDKUserDefaults::apiKey())}};
    if (const QString deviceId = VLDSDKUserDefaults::deviceId(); !deviceId.isEmpty())
        body["devId"] = vld::json::from(deviceId);
    VLDOutbox::shared().enqueue(QStringLiteral("removeAllDB"), body, false);
}

namespace {

/** Whether events, attributes and the user id may be recorded; says so in the log when not. */
bool eventsAllowed(const char *what)
{
    if (VLDConsent::allows(VLDConsentFeature::Events))
        return true;
    qCInfo(lcConsent) << what << "not recorded: no consent for events";
    return false;
}

/** Whether research tasks may be fetched or shown; says which gate held them back when not. */
bool tasksAllowed(const char *what)
{
    if (VLDSDKDataStore::shared().isDisabled()) {
        qCInfo(lcTasks) << what << "held back: the SDK is disabled on this device (client or product killed)";
        return false;
    }
    if (VLDConsent::allows(VLDConsentFeature::Tasks))
        return true;
    qCInfo(lcTasks) << what << "held back: no consent for research tasks";
    return false;
}

/**
 * Whether a task may open over the screen on top now: none opens over a screen the host marked
 * sensitive (payment, say). Says so in the log when not.
 */
bool screenAllowsTasks(const char *what)
{
    if (!VLDViewTrackingManager::shared().currentViewIsSensitive())
        return true;
    qCInfo(lcTasks).noquote() << what << "held back: the screen on top," << VLDScreenModel::current().name + QStringLiteral(", is sensitive");
    return false;
}

/** The backend's reasons for tasks it did not offer (cooldown, sampling, response cap). */
void logHeldTasks(const Json &reply)
{
    for (const Json &held : vld::json::array(reply, "held")) {
        const QString until = vld::json::string(held, "until");
        qCInfo(lcTasks).noquote() << vld::json::string(held, "type") << vld::json::string(held, "id")
                                  << "held back by the backend:" << vld::json::string(held, "reason")
                                  << (until.isEmpty() ? QString() : QStringLiteral("until ") + until);
    }
}

} // namespace

void VLDSDK::setUserId(const QString &userId)
{
    if (carriedToOwnThread([=, this] { setUserId(userId); }))
        return;
    if (isDisabled() || !eventsAllowed("user id"))
        return;
    // Kept until the device has its id from the backend, then sent.
    if (VLDSDKUserDefaults::apiKey().isEmpty() || userId == VLDSDKUserDefaults::userId())
        return;
    VLDOutbox::shared().enqueue(QStringLiteral("setClientUserId"), Json{{"userId", vld::json::from(userId)}});
}

void VLDSDK::logEvent(const QString &name)
{
    if (carriedToOwnThread([=, this] { logEvent(name); }))
        return;
    if (isDisabled() || !eventsAllowed("event"))
        return;
    if (name.isEmpty() || VLDSDKUserDefaults::apiKey().isEmpty())
        return;
    VLDOutbox::shared().enqueue(QStringLiteral("logEvent"), VLDSDKUtilities::ownFields(VLDSDKUtilities::eventPayloadWithEventName(name)));
}

namespace {

/**
 * Whether `value` differs from what the backend will hold for `name`: the newest value waiting to
 * be sent, or else the stored one. A value set twice during an outage goes once.
 */
bool isNewAttributeValue(const QString &name, const Json &value)
{
    const QList<Json> waiting = VLDOutbox::shared().pendingFields(QStringLiteral("logUserAttributes"));
    for (auto it = waiting.crbegin(); it != waiting.crend(); ++it) {
        const Json attributes = vld::json::object(*it, "attributes");
        if (attributes.contains(vld::json::key(name)))
            return attributes[vld::json::key(name)] != value;
    }
    return VLDSDKUserDefaults::isNewUserAttributes(Json{{vld::json::key(name), value}});
}

} // namespace

void VLDSDK::setUserAttribute(const QString &name, const Json &value)
{
    if (carriedToOwnThread([=, this] { setUserAttribute(name, value); }))
        return;
    if (isDisabled() || !eventsAllowed("user attribute"))
        return;
    if (name.isEmpty() || !(value.is_string() || value.is_number() || value.is_boolean()) || VLDSDKUserDefaults::apiKey().isEmpty())
        return;
    const Json attributes{{vld::json::key(name), value}};
    if (!isNewAttributeValue(name, value))
        return;
    VLDOutbox::shared().enqueue(QStringLiteral("logUserAttributes"), Json{{"attributes", attributes}});
}

void VLDSDK::setUserAttribute(const QString &name, qint64 value)
{
    constexpr qint64 kLargestExactDouble = qint64(1) << 53;
    if (value > kLargestExactDouble || value < -kLargestExactDouble)
        setUserAttribute(name, QString::number(value));
    else
        setUserAttribute(name, Json(value));
}

void VLDSDK::setNewSessionInterval(qint64 seconds)
{
    if (carriedToOwnThread([=, this] { setNewSessionInterval(seconds); }))
        return;
    VLDSDKDataStore::shared().setNewSessionInterval(seconds > 0 ? seconds : VLDSDKDataStore::defaultNewSessionInterval);
}

void VLDSDK::setViewController(QObject *screen, const QString &customTitle)
{
    if (isDisabled())
        return;
    const QString className = VLDScreenModel::screenName(screen);
    const QString productKey = VLDSDKUserDefaults::apiKey();
    // No screen, no title or no product key yet: nothing the backend could register.
    if (className.isEmpty() || customTitle.isEmpty() || productKey.isEmpty()
        || !VLDSDKUserDefaults::isNewCustomViewName(className, customTitle))
        return;
    const Json body{{"aKey", vld::json::from(productKey)},
                    {"os", "ios"},
                    {"original", vld::json::from(className)},
                    {"custom", vld::json::from(customTitle)}};
    VLDOutbox::shared().enqueue(QStringLiteral("setCustomViewName"), body, false);
}

void VLDSDK::setCustomTrackingViewTitle(const QString &title)
{
    if (carriedToOwnThread([=, this] { setCustomTrackingViewTitle(title); }))
        return;
    if (isDisabled())
        return;
    VLDViewTrackingManager::shared().updateViewSessionData(title, true);
    VLDSDKDataStore::shared().setTempExcludedView(currentScreenName());
}

void VLDSDK::setMasked(QWidget *widget, bool masked)
{
    vld::masking::setMasked(widget, masked);
}

void VLDSDK::setAsSensitiveScreen()
{
    if (carriedToOwnThread([=, this] { setAsSensitiveScreen(); }))
        return;
    if (isDisabled())
        return;
    VLDSDKDataStore::shared().addToSensitiveScreens(currentScreenName());
}

void VLDSDK::disableViewTracking()
{
    if (carriedToOwnThread([=, this] { disableViewTracking(); }))
        return;
    if (isDisabled())
        return;
    VLDSDKUserDefaults::addToNonTrackingViewController(currentScreenName());
}

void VLDSDK::setDefaultSurveyViewController(QObject *screen)
{
    if (isDisabled())
        return;
    const QString className = VLDScreenModel::screenName(screen);
    const QString productKey = VLDSDKUserDefaults::apiKey();
    if (className == VLDSDKUserDefaults::stringForKey(Keys::defaultSurveyView) || productKey.isEmpty() || className.isEmpty())
        return;
    const Json body{{"viewName", vld::json::from(className)}, {"os", "ios"}, {"aKey", vld::json::from(productKey)}};
    VLDOutbox::shared().enqueue(QStringLiteral("setDefaultSurveyView"), body, false);
}

void VLDSDK::showAppStoreReviewPrompt()
{
    if (carriedToOwnThread([=, this] { showAppStoreReviewPrompt(); }))
        return;
    if (isDisabled())
        return;
    if (d->presenters.showReviewPrompt)
        d->presenters.showReviewPrompt();
}

void VLDSDK::testSurveyPrompt()
{
    VLDSDKUtilities::writeDebugMessage(QStringLiteral("TEST SURVEY WILL ONLY SHOW IN DEBUG MODE"));
}

void VLDSDK::didDismissViewWithRecruit(const Json &details)
{
    if (isDisabled())
        return;
    VLDOutbox::shared().enqueue(QStringLiteral("respondToIntercept"), Json{{"details", details}});
}

void VLDSDK::checkAvailableSurvey()
{
    if (carriedToOwnThread([=, this] { checkAvailableSurvey(); }))
        return;
    if (!tasksAllowed("task check"))
        return;
    const Json counters = VLDSDKUserDefaults::defaultObjectForKey(Keys::eventLog);
    const Json body = VLDSDKUtilities::basePayloadWithKey(QStringLiteral("events"), counters.is_object() ? counters : Json());
    VLDNetworkManager::shared().post(QStringLiteral("getMyTasks"), body,
        [this](const Json &reply) {
            const Json intercepts = vld::json::array(reply, "availableIntercepts");
            const Json surveys = vld::json::array(reply, "availableSurveys");
            logHeldTasks(reply);
            qCInfo(lcTasks) << "the backend offers" << intercepts.size() << "intercepts and" << surveys.size() << "surveys";
            // The backend's list replaces the kept one, also when it is empty: packs it now holds
            // back (a cooldown, a cap reached) must not open from an older list.
            if (vld::json::has(reply, "availableSurveys") && intercepts.empty())
                VLDSDKUserDefaults::setLocalSurveys(surveys);
            if (!intercepts.empty())
                showInterceptIfAvailable(intercepts);
            else if (!surveys.empty())
                checkAvailableSurveyIfNeededInCurrentView(VLDSDKDataStore::shared().previousView());
        },
        [](const Json &error) {
            qCInfo(lcTasks).noquote() << "no tasks: the backend was not reached or refused (" + vld::json::string(error, "error") + ")";
            logError(error);
        });
}

namespace {

QString targetScreen(const Json &pack)
{
    return vld::json::string(vld::json::object(pack, "promtView"), "iOS");
}

} // namespace

void VLDSDK::vld_checkAvailableSurveyOnCurrentView(const QString &viewName)
{
    if (!tasksAllowed("survey") || !screenAllowsTasks("survey"))
        return;
    VLDSDKDataStore::sanitizeSurveys();
    for (const Json &pack : VLDSDKUserDefaults::localSurveys()) {
        const QString target = targetScreen(pack);
        if (!target.isEmpty() && target == viewName) {
            getSurveyQuestionsWithSurveyPack(pack);
            return;
        }
        if (!target.isEmpty())
            qCInfo(lcTasks).noquote() << "pack" << vld::json::string(pack, "objectId") << "waits for screen" << target << "- now on" << viewName;
    }
}

void VLDSDK::checkAvailableSurveyIfNeededInCurrentView(const QString &viewName)
{
    if (!tasksAllowed("survey") || !screenAllowsTasks("survey"))
        return;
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
    if (!tasksAllowed("intercept") || !screenAllowsTasks("intercept"))
        return;
    if (!intercepts.is_array() || intercepts.empty())
        return;
    if (!d->presenters.showIntercept) {
        qCInfo(lcTasks) << "intercept held back: nothing presents intercepts in this application";
        return;
    }
    const Json &intercept = intercepts.front();
    qCInfo(lcTasks).noquote() << "intercept" << vld::json::string(intercept, "objectId") << "shown";
    VLDNetworkManager::shared().post(QStringLiteral("setInterceptShown"),
        VLDSDKUtilities::basePayloadWithKey(QStringLiteral("interceptId"), vld::json::member(intercept, "objectId")),
        nullptr, nullptr);
    d->presenters.showIntercept(intercept);
}

void VLDSDK::getSurveyQuestionsWithSurveyPack(const Json &pack)
{
    if (isDisabled())
        return;
    d->currentSurveyId = vld::json::string(pack, "objectId");
    qCInfo(lcTasks).noquote() << "pack" << d->currentSurveyId << "opens on this screen";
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
    if (isDisabled())
        return;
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
