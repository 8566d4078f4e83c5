#pragma once

#include "VLDJson.h"

#include <QString>
#include <QStringList>

#include <functional>

/** The SDK's run-time state: nothing here outlives the process. */
class VLDSDKDataStore
{
public:
    /** Background time after which a return starts a new session, in seconds. */
    static constexpr qint64 defaultNewSessionInterval = 600;

    static VLDSDKDataStore &shared();

    /** False when the stored session log holds an unresolved entry (three elements). */
    static bool isCleanLog();
    /** Drops the local surveys whose "expiration" has passed; stores the list in any case. */
    static void sanitizeSurveys();
    /** Replaces a trailing background marker by a fresh one: [0, now]. */
    static void addEmptyBackgroundLog();
    /** Removes a trailing background marker [0, time]. */
    static void removeLastEmptyLog();
    /** Removes the first local survey with this "objectId". */
    static void completeAndUpdateSurvey(const QString &packId);

    void addToSensitiveScreens(const QString &className);
    /** Reports a web page address as a "url" event while the backend accepts this client. */
    void updateWebViewURL(const QString &url);
    /** Sends what updateWebViewURL reports; the facade installs it, as it owns the sending of reports. */
    void setWebPageReporter(std::function<void(const QString &url)> reporter) { m_webPageReporter = std::move(reporter); }

    bool autoTracking() const { return m_autoTracking; }
    void setAutoTracking(bool on) { m_autoTracking = on; }
    bool debugMode() const { return m_debugMode; }
    void setDebugMode(bool on) { m_debugMode = on; }
    bool isClientActive() const { return m_isClientActive; }
    /** Set once the backend disabled this device for the client or product key: nothing is sent until the process ends. */
    bool isDisabled() const { return m_isDisabled; }
    void setDisabled(bool disabled = true)
    {
        m_isDisabled = disabled;
        if (disabled)
            m_isClientActive = false;
    }
    void setIsClientActive(bool active) { m_isClientActive = active; }
    QString previousLog() const { return m_previousLog; }
    void setPreviousLog(const QString &line) { m_previousLog = line; }
    QString previousView() const { return m_previousView; }
    void setPreviousView(const QString &name) { m_previousView = name; }
    QString tempExcludedView() const { return m_tempExcludedView; }
    void setTempExcludedView(const QString &name) { m_tempExcludedView = name; }
    QStringList sensitiveScreens() const { return m_sensitiveScreens; }
    void setSensitiveScreens(const QStringList &names) { m_sensitiveScreens = names; }
    qint64 newSessionInterval() const { return m_newSessionInterval; }
    void setNewSessionInterval(qint64 seconds) { m_newSessionInterval = seconds; }
    /** The interval in force: the set one when positive, otherwise the default. */
    qint64 effectiveNewSessionInterval() const;

private:
    VLDSDKDataStore() = default;

    bool m_autoTracking = false;
    bool m_debugMode = false;
    bool m_isClientActive = false;
    bool m_isDisabled = false;
    std::function<void(const QString &url)> m_webPageReporter;
    QString m_previousLog;
    QString m_previousView;
    QString m_tempExcludedView;
    QStringList m_sensitiveScreens;
    qint64 m_newSessionInterval = 0;
};
