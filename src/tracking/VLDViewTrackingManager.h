#pragma once

#include "sdk/VLDJson.h"

#include <QObject>
#include <QHash>
#include <QSet>
#include <QString>

/** Name of the survey check posted when a new screen comes up. */
inline constexpr char kVLDCheckAvailableSurveyNotification[] = "vld_check_available_survey_for_view";

/**
 * Writes every change of screen into the session log, resolves screen names to the backend's
 * view ids and tells the facade when a new screen comes up.
 */
class VLDViewTrackingManager : public QObject
{
    Q_OBJECT
public:
    /** How many answers the backend may give one unresolved name in a process; unanswered requests do not count. */
    static constexpr int maxViewNameRequests = 3;
    /**
     * Screenshots of screens whose view id the backend has not given yet are kept until it does:
     * at most this many, and at most `maxHeldScreenshotBytes` of JPEG; beyond either, the oldest
     * goes (its screen is photographed again on its next visit).
     */
    static constexpr int maxHeldScreenshots = 16;
    static constexpr qsizetype maxHeldScreenshotBytes = 4 * 1024 * 1024;
    /** How long a screenshot waits for a web page on the screen to finish loading, in ms. */
    static constexpr int webPageWaitMs = 5000;

    static VLDViewTrackingManager &shared();

    /** What follows a window event: the screen on top is reported when auto-tracking is on. */
    void windowEventStep();

    /** The entry point of every screen report: logs `name` once on arrival. */
    void updateViewSessionData(const QString &name, bool customAddedView);
    /** Appends [view id, time] or, for a name without a view id, [name, time, "X"]. */
    void processViewNameAndAddToLog(const QString &name, qint64 timestamp);
    /** Resolves unresolved entries in place and asks the backend for the names it lacks. */
    void processUnresolvedViewNames();
    /**
     * The backend accepted the session: the names logged before are asked for, and the screen on
     * top gets the picture and the survey check that waited.
     */
    void sessionAccepted();
    void takeScreenShotIfNeeded(const QString &name, bool customAdded);
    void postNotificationForAvailableSurveyCheckOnCurrentView(const QString &name);
    bool isSensitiveView(const QString &name) const;
    /** Whether the screen on top now is sensitive (checked for every frame of a screen recording). */
    bool currentViewIsSensitive() const;
    /** Screenshots kept until their screen's view id is known. */
    int heldScreenshotCount() const { return int(m_held.size()); }
    /** Forgets the screenshots waiting for their screens' ids (consent for screenshots was withdrawn). */
    void dropHeldScreenshots();

signals:
    /** The survey check: a new screen `viewName` came up while no survey was shown in this segment. */
    void surveyCheckRequested(const QString &viewName);

private:
    VLDViewTrackingManager();
    struct HeldScreenshot
    {
        QString name;
        QByteArray jpeg;
    };

    /** Photographs the screen `name` on top; a web page on its way is waited for first, once. */
    void capture(const QString &name, bool customAdded, bool waitedForWebPage = false);
    void screenshotEncoded(const QString &name, const QByteArray &jpeg);
    /** A request for `name` that went unanswered (no network, no backend): it does not count. */
    void viewNameRequestUnanswered(const QString &name);
    /** Keeps the view dictionary and screen list of a backend reply unless they are older than the kept ones. */
    void takeViewState(const Json &reply);
    /** Sends the held screenshots whose view id is now known, drops those the backend holds already. */
    void sendHeldScreenshots();
    void sendScreenshot(const QString &name, const QByteArray &jpeg);

    QHash<QString, int> m_viewNameRequests;
    /** Screens whose screenshot is being made, held or sent: one at a time per screen. */
    QSet<QString> m_capturesInFlight;
    /** Oldest first. */
    QList<HeldScreenshot> m_held;
    qsizetype m_heldBytes = 0;
};
