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
    /** How many times one unresolved name is sent to the backend in a process. */
    static constexpr int maxViewNameRequests = 3;

    static VLDViewTrackingManager &shared();

    /** What follows a window event: the screen on top is reported when auto-tracking is on. */
    void windowEventStep();

    /** The entry point of every screen report: logs `name` once on arrival. */
    void updateViewSessionData(const QString &name, bool customAddedView);
    /** Appends [view id, time] or, for a name without a view id, [name, time, "X"]. */
    void processViewNameAndAddToLog(const QString &name, qint64 timestamp);
    /** Resolves unresolved entries in place and asks the backend for the names it lacks. */
    void processUnresolvedViewNames();
    void takeScreenShotIfNeeded(const QString &name, bool customAdded);
    void postNotificationForAvailableSurveyCheckOnCurrentView(const QString &name);
    bool isSensitiveView(const QString &name) const;
    bool currentViewIsSensitive() const;

signals:
    /** The survey check: a new screen `viewName` came up while no survey was shown in this segment. */
    void surveyCheckRequested(const QString &viewName);

private:
    VLDViewTrackingManager();
    void capture(const QString &name, bool customAdded);
    void sendScreenshot(const QString &name, const QByteArray &jpeg);

    QHash<QString, int> m_viewNameRequests;
    /** Screens whose screenshot is being made or sent: one at a time per screen. */
    QSet<QString> m_capturesInFlight;
};
