#pragma once

#include "VLDConsent.h"
#include "VLDJson.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QWidget;
class VLDSDKPrivate;

/**
 * The one object a host application talks to. Call `initializeWithClientKey` once, after the
 * QApplication exists; the SDK then runs sessions, tracks screens and reports to its backend
 * without further help. The host's calls (start-up, user id, events, attributes, titles, consent,
 * the review prompt) may come from any thread: they are carried to the application's thread and
 * run there in the order they were made.
 *
 * ```cpp
 * VLDSDK::shared().initializeWithClientKey("client-key", "product-key", true);
 * ```
 */
class VLDSDK : public QObject
{
    Q_OBJECT
public:
    /** What opens the research tasks the backend offers; filled in by the SDK's screens. */
    struct TaskPresenters
    {
        /** Shows an intercept (an invitation to take part in research). */
        std::function<void(const Json &intercept)> showIntercept;
        /** Shows the sheet of an in-app survey; `presented` runs once it is on screen. */
        std::function<void(const Json &sections, const Json &pack, std::function<void()> presented)> showInAppSurvey;
        /** Opens the full survey pack runner; `presented` runs once it is on screen. */
        std::function<void(const QString &packId, std::function<void()> presented)> showSurveyPack;
        /** Shows the store review prompt. */
        std::function<void()> showReviewPrompt;
    };

    static VLDSDK &shared();
    ~VLDSDK() override;

    // Start-up and sessions.
    /**
     * Starts the SDK. Refused with a warning before the QApplication exists and for an empty or
     * malformed key; a second call is ignored with a warning naming the first.
     */
    void initializeWithClientKey(const QString &clientKey, const QString &productKey, bool autoTracking);
    void startNewSessionWithClientKey(const QString &clientKey, const QString &productKey);

    // Reporting calls of the host.
    void setUserId(const QString &userId);
    void logEvent(const QString &name);
    /** `value` is a string, a number or a boolean; anything else is ignored. */
    void setUserAttribute(const QString &name, const Json &value);
    void setUserAttribute(const QString &name, const QString &value) { setUserAttribute(name, vld::json::from(value)); }
    void setUserAttribute(const QString &name, const char *value) { setUserAttribute(name, QString::fromUtf8(value)); }
    void setUserAttribute(const QString &name, double value) { setUserAttribute(name, Json(value)); }
    void setUserAttribute(const QString &name, bool value) { setUserAttribute(name, Json(value)); }
    void setUserAttribute(const QString &name, int value) { setUserAttribute(name, qint64(value)); }
    /** Sent exactly: a whole number beyond what a double holds (2^53) goes as its decimal text. */
    void setUserAttribute(const QString &name, qint64 value);
    void setNewSessionInterval(qint64 seconds);
    void setViewController(QObject *screen, const QString &customTitle);
    void setCustomTrackingViewTitle(const QString &title);
    void setAsSensitiveScreen();
    /**
     * Masks (true) or unmasks (false) `widget` and everything in it in screenshots and screen
     * recordings. Text inputs and web views are masked unless unmasked; password fields always are.
     */
    static void setMasked(QWidget *widget, bool masked);
    void disableViewTracking();
    void setDefaultSurveyViewController(QObject *screen);
    void removeAllData();

    /**
     * Requires the person's consent before anything is captured (call before initialising, or
     * store "vld_consent_required" in the settings). Without it, everything is on, as without consent.
     */
    static void setConsentRequired(bool required);
    /**
     * Grants or withdraws consent for one feature; stored, and in force at once: withdrawing stops
     * the feature and deletes what of it waits on the device (see VLDConsentFeature).
     */
    void setConsent(VLDConsentFeature feature, bool granted);
    static bool hasConsent(VLDConsentFeature feature);
    /**
     * Turns on (or off) the SDK's own log: every decision about a task with the gate that held it
     * back, screens, failed calls, consent (the vld.* logging categories at info level).
     */
    static void setDebugMode(bool on);
    QString UUID();
    void showAppStoreReviewPrompt();
    void testSurveyPrompt();
    void didDismissViewWithRecruit(const Json &details);

    // Tasks and surveys.
    void checkAvailableSurvey();
    void checkAvailableSurveyIfNeededInCurrentView(const QString &viewName);
    void vld_checkAvailableSurveyOnCurrentView(const QString &viewName);
    void showInterceptIfAvailable(const Json &intercepts);
    void getSurveyQuestionsWithSurveyPack(const Json &pack);
    void didFinishSurveyAnswers(const Json &answers, const Json &pack);
    void didFinishSurveyPack(const QString &packId, const Json &completionObject);
    /** The screens that open tasks; each registers itself when the SDK loads. */
    TaskPresenters &taskPresenters();

    // Lifecycle.
    void vld_appGoesForeground();
    void vld_appGoesBackground();
    void vld_appWillTerminate();
    void beginBackgroundTask();
    void endBackgroundTask();
    bool holdsBackgroundTask() const;
    /** Sends the stored session record; `completion` learns whether it was delivered. */
    void sendLogDataWithCompletionHandler(std::function<void(bool)> completion);
    /** Reports the screen that is showing, after the current call has returned. */
    void setPreviousView();

    /** Whether the backend disabled this device for the client or product key (at start-up or since). */
    bool isDisabled() const;

    /**
     * Sends what waits (reports and the session record) at once and waits, on the application's
     * thread, up to `timeoutMs` for it to arrive: true when nothing is left waiting. For a host
     * about to end without the usual quit (a crash handler, a command-line tool).
     */
    bool flush(int timeoutMs);

Q_SIGNALS:
    /** The backend accepted the session: reports flow from now on. */
    void started();
    /** The backend disabled this device for the client or product key: the SDK does nothing more. */
    void disabled();
    /** A call to the backend got no answer after the last one had one; what waits is kept and sent again. */
    void deliveryFailing();
    /** The backend answers again after deliveryFailing(). */
    void deliveryRecovered();

public:

    /** How often the record of the segment in the foreground goes out while it grows. */
    static constexpr qint64 checkpointIntervalMs = 5 * 60'000;

    /** Tries what waits to be sent at once (the network came back). */
    void retryNow();

    /** What a send of the session record does with the stored segment once delivered. */
    enum class LogSend;

private:
    VLDSDK();
    /** False on the SDK's own thread; otherwise `call` is queued to run there and true is returned. */
    bool carriedToOwnThread(std::function<void()> call);
    void disable();
    /** The backend accepted the start: the session opens with what its reply says. */
    void sessionStarted(const Json &reply);
    void sessionStartFailed(const QString &clientKey, const QString &productKey, const Json &error);
    void deliverSessionRecord(LogSend kind, std::function<void(bool)> completion);
    void sendPendingLog();
    /** A record of the session out: what it covered leaves the device. */
    void logDelivered(LogSend kind);
    /** A record not out: asked for again, at once when a send was asked for meanwhile. */
    void logNotDelivered(LogSend kind);
    void scheduleLogRetry();
    void scheduleCheckpoint();
    /** A session opened on the return from a long stay in the background: the screen showing, then the tasks. */
    void openedSessionAfterBackground();
    /** Stops a feature whose consent was withdrawn and deletes what of it waits on the device. */
    void forgetWithdrawn(VLDConsentFeature feature);
    /** Registers again for a new session token only: the session and its records go on as they are. */
    void renewCredential();
    /** Keeps what a registration's reply says about this installation: its device id and session token. */
    static void takeRegistration(const Json &reply);
    /** After an accepted start: the segment the new session goes on in, and its first screen. */
    void openSessionAfterStart();
    std::unique_ptr<VLDSDKPrivate> d;
};
