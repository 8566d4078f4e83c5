#pragma once

#include "VLDJson.h"

#include <QString>
#include <QStringList>

class QSettings;

/** Keys of the persistent store that hosts may also use. */
inline constexpr char kVLDSessionTokenKey[] = "vld_session_token";
/**
 * The participant id a host (or another application sharing the store) may set; the SDK reads it
 * first wherever it names the respondent (see `respondentId`) and never writes it.
 */
inline constexpr char kVLDUserIdKey[] = "vld_user_id";
inline constexpr char kTempSurveyAnswerKey[] = "VLD_TEMP_SURVEY_ANSWERS";
inline constexpr char kTempSurveySectionKey[] = "VLD_CURRENT_TEMP_SURVEY_SECTION";

/**
 * Everything the SDK keeps across launches, in the host application's default QSettings,
 * beside the host's own values. Every writer replaces a whole value and syncs at once, so a
 * process that dies right after a write loses nothing. Arrays are stored as JSON arrays so
 * that element types and empty arrays survive the settings file; dictionaries and scalars are
 * stored as plain settings values that a host can read with QSettings.
 */
class VLDSDKUserDefaults
{
public:
    struct Keys
    {
        static constexpr char apiKey[] = "vld_apiKey";
        static constexpr char clientKey[] = "vld_clientKey";
        static constexpr char deviceId[] = "vld_deviceId";
        static constexpr char uuid[] = "vld_UUID";
        static constexpr char userId[] = "vld_userId";
        static constexpr char userAttributes[] = "vld_userAttributes";
        static constexpr char viewDict[] = "vld_viewDict";
        static constexpr char viewDictVer[] = "vld_viewDictVer";
        static constexpr char screenArr[] = "vld_screenArr";
        static constexpr char screenVer[] = "vld_screenVer";
        static constexpr char sessionId[] = "vld_sessionId";
        static constexpr char sessionLogs[] = "vld_sessionLogs";
        static constexpr char sessionIsNew[] = "vld_sessionIsNew";
        static constexpr char droppedLogEntries[] = "vld_droppedLogEntries";
        static constexpr char sessionCount[] = "vld_session_count";
        static constexpr char currentEvents[] = "vld_curentEvents";
        static constexpr char eventLog[] = "vld_eventLogKey";
        static constexpr char surveyShown[] = "vld_surveyShown";
        static constexpr char localSurveys[] = "vld_localSurveys";
        static constexpr char customViewNames[] = "vld_custom_view_name_dic";
        static constexpr char defaultSurveyView[] = "vld_defaultSurveyViewKey";
        static constexpr char nonTrackingViews[] = "vld_non_tracking_views";
        static constexpr char clientKilled[] = "vld_client_KILLED";
        static constexpr char productKilled[] = "vld_product_KILLED";
        static constexpr char storeReviewType[] = "vld_storeReviewType";
        static constexpr char storeReviewSurveyPackId[] = "vld_storeReviewSurveyPackId";
        static constexpr char sdkTempAnswers[] = "VLD_SDK_TEMP_ANSWERS";
        static constexpr char tempSurveyAnswers[] = "VLD_TEMP_SURVEY_ANSWERS";
        static constexpr char tempSurveySection[] = "VLD_CURRENT_TEMP_SURVEY_SECTION";
        static constexpr char colorTheme[] = "vld_survey_color_theme";
        static constexpr char sessionToken[] = "vld_session_token";
        static constexpr char plainSessionToken[] = "sessionToken";
        static constexpr char devEnvironment[] = "dev_environment";
    };

    // Generic access.
    /** The stored value as JSON, or null when absent. */
    static Json defaultObjectForKey(const QString &key);
    static bool hasObjectForKey(const QString &key);
    /** Stores the value whole (null removes the key) and syncs unless told not to. */
    static void setObject(const QString &key, const Json &value, bool synchronize = true);
    static void removeObject(const QString &key, bool synchronize = true);
    static void synchronize();

    // Typed readers: a value of the wrong type reads as absent (empty, 0, false).
    static QString stringForKey(const QString &key);
    static qint64 integerForKey(const QString &key);
    static bool boolForKey(const QString &key);
    static Json arrayForKey(const QString &key);
    static Json dictionaryForKey(const QString &key);

    // Single-value writers.
    static void setApiKey(const QString &productKey);
    static void setClientKey(const QString &clientKey);
    static void setUserId(const QString &userId);
    static void setDeviceId(const QString &deviceId);
    static void setUUUID(const QString &uuid);
    static void setDefaultSurveyView(const QString &className);
    static void setLocalSurveys(const Json &surveys);
    static void setViewDictionary(const Json &dictionary);
    static void setScreenArray(const Json &screens);
    static void setSessionLog(const Json &log);
    static void setStoreReviewType(const Json &type);
    static void setStoreReviewSurvey(const Json &packId);
    static void setViewVersion(qint64 version);
    static void setScreenVersion(qint64 version);
    static void setSessionCount(qint64 count);
    static void incrementSessionCount();

    // Readers of the keys above.
    static QString apiKey() { return stringForKey(Keys::apiKey); }
    static QString clientKey() { return stringForKey(Keys::clientKey); }
    static QString deviceId() { return stringForKey(Keys::deviceId); }
    static QString userId() { return stringForKey(Keys::userId); }
    /**
     * Who answers a survey, for the calls that name the respondent ("id" of uploads and
     * recordings, the forum's user): the participant id stored under `kVLDUserIdKey` when there
     * is one, else the host's user id (`VLDSDK::setUserId`), else the device id the backend handed
     * out; empty before the first session start.
     */
    static QString respondentId();
    static QString sessionId() { return stringForKey(Keys::sessionId); }
    /** The current segment's log: the stored value and the entries appended since it was written. */
    static Json sessionLog();
    static bool sessionIsNew() { return boolForKey(Keys::sessionIsNew); }
    static qint64 sessionCount() { return integerForKey(Keys::sessionCount); }
    static Json currentEvents() { return arrayForKey(Keys::currentEvents); }
    static Json eventCounters() { return dictionaryForKey(Keys::eventLog); }
    static Json viewDictionary() { return dictionaryForKey(Keys::viewDict); }
    static qint64 viewVersion() { return integerForKey(Keys::viewDictVer); }
    static Json screenArray() { return arrayForKey(Keys::screenArr); }
    static qint64 screenVersion() { return integerForKey(Keys::screenVer); }
    static Json localSurveys() { return arrayForKey(Keys::localSurveys); }

    /** Counts the event: [count, last time] in the counters and one more entry in the segment's list. */
    static void addEvent(const QString &name);
    /** True when some attribute differs from what is stored (or there are none to compare). */
    static bool isNewUserAttributes(const Json &attributes);
    static void setNewUserAttributes(const Json &attributes);

    static void enableKillSwitchForClientKey(const QString &clientKey);
    static void enableKillSwitchForProductKey(const QString &productKey);
    static bool isPermanantlyKilledWithProductKey(const QString &productKey, const QString &clientKey);
    static void resetKillSwitch();

    static void addToNonTrackingViewController(const QString &className);
    static bool isNonTrackingViewTitle(const QString &name);
    static bool isNewCustomViewName(const QString &className, const QString &custom);

    /**
     * Appends a log entry to the current segment's log; outside a segment the entry is dropped.
     * The cost does not grow with the log: the entry goes to a journal beside the store, whose
     * flush to the storage device runs on a thread of its own.
     */
    static void addSessionLog(const Json &entry);
    /** The number of entries of the current segment's log, without reading it. */
    static qsizetype sessionLogLength();
    /** Writes the journaled entries into the stored log (before the record is sent). */
    static void foldSessionLog();
    /** Waits until every appended entry has reached the storage device. */
    static void flushSessionLog();
    /** The most log entries one record carries: what the backend takes. A longer log goes in several. */
    static constexpr qsizetype maxRecordEntries = 10'000;
    /**
     * The most entries the stored log holds while it cannot be delivered; later ones are dropped
     * and counted, and the segment's record tells the backend how many.
     */
    static constexpr qsizetype maxSessionLogEntries = 100'000;
    /** How many entries of the current segment were dropped because its stored log was full. */
    static qsizetype droppedLogEntries() { return integerForKey(Keys::droppedLogEntries); }
    /** Opens a new session segment: fresh id, empty log and event list, survey not yet shown. */
    static void createNewSessionDataIsNew(bool isNew);
    static void clearPreviousSessionData();

    /** What a segment's record held when it was sent. */
    struct SegmentSnapshot
    {
        QString sessionId;
        qsizetype logSize = 0;
        qsizetype eventCount = 0;
        qsizetype droppedEntries = 0;
    };
    /** The stored segment as it stands now. */
    static SegmentSnapshot segmentSnapshot();
    /** Where what arrived after a delivered record goes. */
    enum class Remainder
    {
        ContinuesSession, ///< a new segment continuing the session; when nothing arrived, none unless kept open
        OpensSession,     ///< a new segment opening a new session, created even when nothing arrived
    };
    /**
     * Removes what a delivered record held, and only that: log entries and events that arrived
     * since it was sent stay, in a new segment. With `keepOpen` (the application is in the
     * foreground) a new segment opens even when nothing arrived, so that what comes next has a
     * place. False (and nothing changes) when the stored segment is no longer the one the record
     * was made from.
     */
    static bool removeDeliveredSessionData(const SegmentSnapshot &delivered, Remainder remainder, bool keepOpen = false);

    static void setSurveyShown();
    static bool surveyShownInCurrentSession();

    /** Keeps the answer of one question of the in-app survey being shown. */
    static void setTempAnswersForQuestionPack(const Json &pack, const QString &sectionId,
                                             const QString &questionId, const Json &answer);
    static Json getTempAnswers();
    static void removeTempAnswers();

private:
    static void appendUnique(const QString &key, const QString &value);
    static bool arrayContains(const Json &array, const QString &value);
};
