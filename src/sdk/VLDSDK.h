#pragma once

#include "VLDExport.h"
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
class VLD_EXPORT VLDSDK : public QObject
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

    /** The SDK's one instance. */
    static VLDSDK &shared();
    ~VLDSDK() override;

    // Start-up and sessions.
    /**
     * Starts the SDK. Refused with a warning before the QApplication exists and for an empty or
     * malformed key; a second call is ignored with a warning naming the first.
     */
    void initializeWithClientKey(const QString &clientKey, const QString &productKey, bool autoTracking);
    /**
     * Starts a new session with the backend for these keys; the SDK calls it itself at start-up and
     * when the application returns after the new-session interval.
     */
    void startNewSessionWithClientKey(const QString &clientKey, const QString &productKey);

    // Reporting calls of the host.
    /** The host's own id for the person using the application, sent with the device's records. */
    void setUserId(const QString &userId);
    /** Counts one occurrence of the event `name` in the session (research tasks may wait for events). */
    void logEvent(const QString &name);
    /** `value` is a string, a number or a boolean; anything else is ignored. */
    void setUserAttribute(const QString &name, const Json &value);
    /** Sets the attribute `name` of the person to a text. */
    void setUserAttribute(const QString &name, const QString &value) { setUserAttribute(name, vld::json::from(value)); }
    /** Sets the attribute `name` of the person to a text given as UTF-8. */
    void setUserAttribute(const QString &name, const char *value) { setUserAttribute(name, QString::fromUtf8(value)); }
    /** Sets the attribute `name` of the person to a number. */
    void setUserAttribute(const QString &name, double value) { setUserAttribute(name, Json(value)); }
    /** Sets the attribute `name` of the person to true or false. */
    void setUserAttribute(const QString &name, bool value) { setUserAttribute(name, Json(value)); }
    /** Sets the attribute `name` of the person to a whole number. */
    void setUserAttribute(const QString &name, int value) { setUserAttribute(name, qint64(value)); }
    /** Sent exactly: a whole number beyond what a double holds (2^53) goes as its decimal text. */
    void setUserAttribute(const QString &name, qint64 value);
    /** How long (seconds) the application may stay in the background before its return starts a new session; 0 or less restores the default. */
    void setNewSessionInterval(qint64 seconds);
    /** Registers `customTitle` with the backend as the name under which the screen `screen` is shown to the research team. */
    void setViewController(QObject *screen, const QString &customTitle);
    /** Names the screen showing now `title` in this session's record (for screens whose class says little, such as one class for many pages). */
    void setCustomTrackingViewTitle(const QString &title);
    /** Marks the screen showing now as sensitive: no survey or intercept opens over it. */
    void setAsSensitiveScreen();
    /**
     * Masks (true) or unmasks (false) `widget` and everything in it in screenshots and screen
     * recordings. Text inputs and web views are masked unless unmasked; password fields always are.
     */
    static void setMasked(QWidget *widget, bool masked);
    /** Stops tracking the screen showing now: its visits are not recorded from then on. */
    void disableViewTracking();
    /** Tells the backend which screen surveys open on when a pack names none. */
    void setDefaultSurveyViewController(QObject *screen);
    /** Asks the backend to erase everything it holds of this installation. */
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
    /** Whether `feature` may run: consent given, or consent not required. */
    static bool hasConsent(VLDConsentFeature feature);
    /**
     * Turns on (or off) the SDK's own log: every decision about a task with the gate that held it
     * back, screens, failed calls, consent (the vld.* logging categories at info level).
     */
    static void setDebugMode(bool on);
    /** This installation's identifier, made and stored on first use. */
    QString UUID();
    /** Shows the store review prompt the product has set up, when the backend allows it now. */
    void showAppStoreReviewPrompt();
    /** Writes a note to the debug log that test surveys show only in debug mode. */
    void testSurveyPrompt();
    /** Sends the person's answer to an intercept (`details` as the intercept's screen gathered it). */
    void didDismissViewWithRecruit(const Json &details);

    // Tasks and surveys.
    /** Asks the backend for the research tasks this device is offered now and opens what may open. */
    void checkAvailableSurvey();
    /** Opens the first stored pack meant for the screen `viewName` or for any screen. */
    void checkAvailableSurveyIfNeededInCurrentView(const QString &viewName);
    /** Opens the first stored pack meant for the screen `viewName` only. */
    void vld_checkAvailableSurveyOnCurrentView(const QString &viewName);
    /** Shows the first of `intercepts` (as the backend lists them), unless a gate holds it back. */
    void showInterceptIfAvailable(const Json &intercepts);
    /** Fetches the questions of `pack` and opens it: an in-app sheet or the full survey runner. */
    void getSurveyQuestionsWithSurveyPack(const Json &pack);
    /** Sends the answers of an in-app survey, filed under `pack`. */
    void didFinishSurveyAnswers(const Json &answers, const Json &pack);
    /** Marks the pack `packId` completed on this device and drops its kept answers. */
    void didFinishSurveyPack(const QString &packId, const Json &completionObject);
    /** The screens that open tasks; each registers itself when the SDK loads. */
    TaskPresenters &taskPresenters();

    // Lifecycle: called by the SDK's own parts, not by hosts.
    /// @cond internal
    /** Called by the SDK's lifecycle watcher: the application came to the foreground. */
    void vld_appGoesForeground();
    /** Called by the SDK's lifecycle watcher: the application went to the background. */
    void vld_appGoesBackground();
    /** Called by the SDK's lifecycle watcher: the application is about to quit. */
    void vld_appWillTerminate();
    /** Holds the application's quit until endBackgroundTask(), so that a send in flight can end. */
    void beginBackgroundTask();
    /** Lets go of the hold taken by beginBackgroundTask(). */
    void endBackgroundTask();
    /** Whether beginBackgroundTask() holds the quit now. */
    bool holdsBackgroundTask() const;
    /// @endcond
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
