/*
 * Keeps the SDK's lasting state in QSettings, converting between Json and QVariant on the way in
 * and out. setObject writes one key, removes it for a null value, and discards the journal
 * whenever the session log or session id is rewritten. The current segment's log is split in two:
 * the stored array plus a journal file of entries appended since. sessionLog() joins the two,
 * addSessionLog() appends to the journal only, and foldSessionLog() writes the joined log back.
 * removeDeliveredSessionData() uses a SegmentSnapshot taken before a send to keep only what was
 * added after it.
 */
#include "VLDSDKUserDefaults.h"

#include "VLDAppendFile.h"
#include "VLDSDKUtilities.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QJsonDocument>
#include <QSettings>

namespace {

using Keys = VLDSDKUserDefaults::Keys;

QVariant toStoredValue(const Json &value)
{
    // A plain list in the settings file loses its element types and an empty one reads back as
    // absent; a JSON array keeps both, and QVariant::toList() still works for a host.
    if (value.is_array())
        return QJsonDocument::fromJson(vld::json::compact(value)).array();
    return vld::json::toVariant(value);
}

// QJson types read back from the settings are turned into compact text and parsed again; other
// variants go through vld::json::fromVariant.
Json fromStoredValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QJsonArray:
        return vld::json::parse(QJsonDocument(value.toJsonArray()).toJson(QJsonDocument::Compact));
    case QMetaType::QJsonObject:
        return vld::json::parse(QJsonDocument(value.toJsonObject()).toJson(QJsonDocument::Compact));
    case QMetaType::QJsonValue: {
        // QJsonDocument holds only an array or an object, so a lone value is wrapped in a
        // one-element array and element 0 is taken back out.
        QJsonArray wrapper{value.toJsonValue()};
        return vld::json::parse(QJsonDocument(wrapper).toJson(QJsonDocument::Compact)).at(0);
    }
    default:
        return vld::json::fromVariant(value);
    }
}

QVariant storedVariant(const QString &key)
{
    // Each call opens a default QSettings, so the application's organization and application names
    // pick the file.
    return QSettings().value(key);
}

/**
 * The entries appended to the current segment's log since its stored value was last written,
 * kept in a journal file beside the settings file: an append writes one line instead of the
 * whole log, and the stored value takes them in (is folded) when the log is next written whole
 * (delivery, a new segment) or at the next start when a killed process left them behind.
 * The journal begins with a header naming its segment and the length of the stored log that its
 * entries follow; a header that does not match the store means the journal is stale.
 */
class SessionJournal
{
public:
    static SessionJournal &instance()
    {
        // One journal per process; its file is opened lazily by load().
        static SessionJournal journal;
        return journal;
    }

    /** Appends an entry after the stored log of `sessionId`. */
    void append(const QString &sessionId, const Json &entry)
    {
        // On first use, or when the segment has changed, the journal restarts with a header for
        // this segment before the entry is written.
        if (sessionId != m_sessionId || !m_file)
            restart(sessionId);
        // The cap covers the stored entries plus the journaled ones. For example, with 10 stored
        // entries and maxSessionLogEntries - 10 journaled, the next entry is only counted as
        // dropped.
        if (m_base + qsizetype(m_entries.size()) >= VLDSDKUserDefaults::maxSessionLogEntries) {
            countDropped(1);
            return;
        }
        // The entry is kept in memory only when its line was written, so the memory copy and the
        // file hold the same entries.
        if (m_file->append(QByteArray::fromStdString(entry.dump())))
            m_entries.push_back(entry);
    }

    /** The journaled entries of `sessionId`'s log (none for another segment). */
    Json entries(const QString &sessionId)
    {
        load();
        return sessionId == m_sessionId && !sessionId.isEmpty() ? m_entries : Json::array();
    }

    qsizetype length(const QString &sessionId)
    {
        load();
        // For any other segment, or an empty id, the journal restarts on that segment, and the
        // length is then just the stored log's size.
        if (sessionId != m_sessionId || sessionId.isEmpty())
            restart(sessionId);
        return m_base + qsizetype(m_entries.size());
    }

    /** The stored log was written whole or removed: the journal starts over at the next append. */
    void discard()
    {
        // Loading first folds any journal a killed process left behind into the store before the
        // in-memory state is cleared.
        load();
        m_sessionId.clear();
        m_entries = Json::array();
        m_base = 0;
        if (m_file && m_file->appendedLines() > 0)
            m_file->replace({});
    }

    /** Waits until the journal is on the storage device. */
    void flush()
    {
        if (m_file)
            m_file->flush();
    }

    /** Folds a journal left by an earlier process into the stored log, once per process. */
    void load()
    {
        // m_file doubles as the once-per-process flag for folding.
        if (m_file)
            return;
        m_file = std::make_unique<VLDAppendFile>(journalPath());
        // After folding, the file is emptied so the same lines are not folded a second time.
        foldLeftover(m_file->readLines());
        m_file->replace({});
    }

private:
    static QString journalPath()
    {
        // For example, a settings file "app.conf" gets the journal "app.conf.vld-journal".
        const QString settingsFile = QSettings().fileName();
        return settingsFile + QStringLiteral(".vld-journal");
    }

    static void foldLeftover(const QList<QByteArray> &lines)
    {
        // A header alone, or an empty file, has no entries to fold.
        if (lines.size() < 2)
            return;
        const Json header = vld::json::parse(lines.first());
        const QString sessionId = vld::json::string(header, "sId");
        const qsizetype base = vld::json::integer(header, "base");
        const Json stored = defaultObjectForKeyRaw(VLDSDKUserDefaults::Keys::sessionLogs);
        // Only onto the stored log it was written after: a log written whole since holds its entries.
        if (sessionId.isEmpty() || sessionId != VLDSDKUserDefaults::sessionId() || !stored.is_array() || qsizetype(stored.size()) != base)
            return;
        Json log = stored;
        qsizetype dropped = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const Json entry = vld::json::parse(lines[i]);
            // Lines that do not parse to an array, such as a line cut short by a killed write, are
            // skipped.
            if (!entry.is_array())
                continue;
            if (qsizetype(log.size()) < VLDSDKUserDefaults::maxSessionLogEntries)
                log.push_back(entry);
            else
                ++dropped;
        }
        countDropped(dropped);
        // The log is written straight to QSettings, not through setObject, because setObject on
        // this key would also discard the journal.
        QSettings settings;
        settings.setValue(VLDSDKUserDefaults::Keys::sessionLogs, toStoredValue(log));
        settings.sync();
    }

    static void countDropped(qsizetype count)
    {
        // Dropped entries add to the stored counter, written without an immediate sync.
        if (count > 0)
            VLDSDKUserDefaults::setObject(VLDSDKUserDefaults::Keys::droppedLogEntries,
                                          VLDSDKUserDefaults::droppedLogEntries() + count, false);
    }

    void restart(const QString &sessionId)
    {
        load();
        // The header records the segment id and the stored log's length, which is what
        // foldLeftover checks before folding.
        m_sessionId = sessionId;
        m_entries = Json::array();
        const Json stored = defaultObjectForKeyRaw(VLDSDKUserDefaults::Keys::sessionLogs);
        m_base = stored.is_array() ? qsizetype(stored.size()) : 0;
        m_file->replace({QByteArray::fromStdString(Json{{"sId", vld::json::from(sessionId)}, {"base", m_base}}.dump())});
    }

    // The raw stored value is read here; sessionLog() would add the journaled entries and call
    // load() again.
    static Json defaultObjectForKeyRaw(const char *key)
    {
        return fromStoredValue(storedVariant(QString::fromLatin1(key)));
    }

    std::unique_ptr<VLDAppendFile> m_file;
    QString m_sessionId;
    qsizetype m_base = 0;
    Json m_entries = Json::array();
};

bool isSegmentKey(const QString &key)
{
    // Rewriting either key makes the journal's header stale, so setObject discards the journal for
    // these keys.
    return key == QLatin1String(VLDSDKUserDefaults::Keys::sessionLogs) || key == QLatin1String(VLDSDKUserDefaults::Keys::sessionId);
}

} // namespace

Json VLDSDKUserDefaults::defaultObjectForKey(const QString &key)
{
    return fromStoredValue(storedVariant(key));
}

bool VLDSDKUserDefaults::hasObjectForKey(const QString &key)
{
    return QSettings().contains(key);
}

void VLDSDKUserDefaults::setObject(const QString &key, const Json &value, bool sync)
{
    QSettings settings;
    // A null or discarded value removes the key, which is how removeObject works.
    if (value.is_null() || value.is_discarded())
        settings.remove(key);
    else
        settings.setValue(key, toStoredValue(value));
    // A log written whole holds what the journal held; the journal goes only once it is stored
    // (a journal whose header no longer matches the store is never folded in).
    const bool segmentChanged = isSegmentKey(key);
    if (sync || segmentChanged)
        settings.sync();
    if (segmentChanged)
        SessionJournal::instance().discard();
}

void VLDSDKUserDefaults::removeObject(const QString &key, bool sync)
{
    setObject(key, nullptr, sync);
}

void VLDSDKUserDefaults::synchronize()
{
    QSettings().sync();
}

QString VLDSDKUserDefaults::stringForKey(const QString &key)
{
    const QVariant value = storedVariant(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

qint64 VLDSDKUserDefaults::integerForKey(const QString &key)
{
    // Scalars come back from the settings file as text; a number written by anyone reads back.
    const QVariant value = storedVariant(key);
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        // For example, "42" gives 42, "3.9" gives 3 after the decimal parse, and "abc" gives 0.
        const qint64 whole = value.toString().toLongLong(&ok);
        if (ok)
            return whole;
        const double number = value.toString().toDouble(&ok);
        return ok ? qint64(number) : 0;
    }
    return vld::json::toInteger(fromStoredValue(value));
}

bool VLDSDKUserDefaults::boolForKey(const QString &key)
{
    const QVariant value = storedVariant(key);
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toLower();
        // For example, " TRUE ", "yes" or "2" give true, while "false", "no" or "0" give false.
        return text == u"true" || text == u"yes" || text.toDouble() != 0.0;
    }
    return vld::json::toBoolean(fromStoredValue(value));
}

Json VLDSDKUserDefaults::arrayForKey(const QString &key)
{
    Json value = defaultObjectForKey(key);
    // An absent key or a value of another type both give an empty array.
    return value.is_array() ? value : Json::array();
}

Json VLDSDKUserDefaults::dictionaryForKey(const QString &key)
{
    Json value = defaultObjectForKey(key);
    return value.is_object() ? value : Json::object();
}

void VLDSDKUserDefaults::setApiKey(const QString &productKey) { setObject(Keys::apiKey, vld::json::from(productKey)); }
void VLDSDKUserDefaults::setClientKey(const QString &clientKey) { setObject(Keys::clientKey, vld::json::from(clientKey)); }
QString VLDSDKUserDefaults::respondentId()
{
    // The id comes from the first source that is set: the stored participant id, then the host's
    // user id, then the device id.
    if (const QString participant = stringForKey(QString::fromLatin1(kVLDUserIdKey)); !participant.isEmpty())
        return participant;
    const QString user = userId();
    return user.isEmpty() ? deviceId() : user;
}

void VLDSDKUserDefaults::setUserId(const QString &userId) { setObject(Keys::userId, vld::json::from(userId)); }
void VLDSDKUserDefaults::setDeviceId(const QString &deviceId) { setObject(Keys::deviceId, vld::json::from(deviceId)); }
void VLDSDKUserDefaults::setUUUID(const QString &uuid) { setObject(Keys::uuid, vld::json::from(uuid)); }
void VLDSDKUserDefaults::setDefaultSurveyView(const QString &className) { setObject(Keys::defaultSurveyView, vld::json::from(className)); }
void VLDSDKUserDefaults::setLocalSurveys(const Json &surveys) { setObject(Keys::localSurveys, surveys); }
void VLDSDKUserDefaults::setViewDictionary(const Json &dictionary) { setObject(Keys::viewDict, dictionary); }
void VLDSDKUserDefaults::setScreenArray(const Json &screens) { setObject(Keys::screenArr, screens); }
void VLDSDKUserDefaults::setSessionLog(const Json &log) { setObject(Keys::sessionLogs, log); }
void VLDSDKUserDefaults::setStoreReviewType(const Json &type) { setObject(Keys::storeReviewType, type); }
void VLDSDKUserDefaults::setStoreReviewSurvey(const Json &packId) { setObject(Keys::storeReviewSurveyPackId, packId); }
void VLDSDKUserDefaults::setViewVersion(qint64 version) { setObject(Keys::viewDictVer, qint32(version)); }
void VLDSDKUserDefaults::setScreenVersion(qint64 version) { setObject(Keys::screenVer, qint32(version)); }
void VLDSDKUserDefaults::setSessionCount(qint64 count) { setObject(Keys::sessionCount, qint32(count)); }

void VLDSDKUserDefaults::incrementSessionCount()
{
    setSessionCount(sessionCount() + 1);
}

void VLDSDKUserDefaults::addEvent(const QString &name)
{
    // The counters map each event name to [count, time of last occurrence]. For example, the first
    // call writes [1, t] and the second writes [2, t'].
    const std::string key = vld::json::key(name);
    Json counters = eventCounters();
    const Json &entry = vld::json::member(counters, key);
    // An entry that is missing or malformed restarts the count, so it becomes 1.
    const qint64 previous = entry.is_array() && !entry.empty() ? vld::json::toInteger(entry[0]) : 0;
    counters[key] = Json::array({previous + 1, VLDSDKUtilities::timeIntervalSince1970()});
    // Both writes skip their own sync, and the single synchronize() at the end covers them.
    setObject(Keys::eventLog, counters, false);

    Json events = currentEvents();
    events.push_back(key);
    setObject(Keys::currentEvents, events, false);
    synchronize();
}

bool VLDSDKUserDefaults::isNewUserAttributes(const Json &attributes)
{
    // Input that is not an object, or an empty object, counts as new.
    if (!attributes.is_object() || attributes.empty())
        return true;
    Json stored = dictionaryForKey(Keys::userAttributes);
    bool anyNew = false;
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        const Json &value = it.value();
        bool isNew = false;
        // An attribute is new when it is absent, or when a stored string or number of the same
        // kind differs. Booleans and mismatched kinds, such as a stored 30 against a new "30",
        // never count as new.
        if (!stored.contains(it.key()))
            isNew = true;
        else if (value.is_string() && stored[it.key()].is_string())
            isNew = value != stored[it.key()];
        else if (value.is_number() && stored[it.key()].is_number())
            isNew = value.get<double>() != stored[it.key()].get<double>();
        if (isNew) {
            stored[it.key()] = value;
            anyNew = true;
        }
    }
    return anyNew;
}

void VLDSDKUserDefaults::setNewUserAttributes(const Json &attributes)
{
    Json stored = dictionaryForKey(Keys::userAttributes);
    if (attributes.is_object()) {
        // Attributes are merged into the stored ones, so keys not named here keep their values.
        for (auto it = attributes.begin(); it != attributes.end(); ++it)
            stored[it.key()] = it.value();
    }
    setObject(Keys::userAttributes, stored);
}

bool VLDSDKUserDefaults::arrayContains(const Json &array, const QString &value)
{
    const Json wanted = vld::json::from(value);
    // Matching is on exact JSON equality, so it is case-sensitive.
    return std::find(array.begin(), array.end(), wanted) != array.end();
}

void VLDSDKUserDefaults::appendUnique(const QString &key, const QString &value)
{
    Json list = arrayForKey(key);
    // An empty or duplicate value is not added, but the list is still written, which creates the
    // key if it was absent.
    if (!value.isEmpty() && !arrayContains(list, value))
        list.push_back(vld::json::from(value));
    setObject(key, list);
}

void VLDSDKUserDefaults::enableKillSwitchForClientKey(const QString &clientKey)
{
    appendUnique(Keys::clientKilled, clientKey);
}

void VLDSDKUserDefaults::enableKillSwitchForProductKey(const QString &productKey)
{
    appendUnique(Keys::productKilled, productKey);
}

bool VLDSDKUserDefaults::isPermanantlyKilledWithProductKey(const QString &productKey, const QString &clientKey)
{
    // A device counts as killed when either its product key or its client key is on its list.
    return arrayContains(arrayForKey(Keys::productKilled), productKey)
        || arrayContains(arrayForKey(Keys::clientKilled), clientKey);
}

void VLDSDKUserDefaults::resetKillSwitch()
{
    QSettings settings;
    settings.remove(Keys::clientKilled);
    settings.remove(Keys::productKilled);
    settings.sync();
}

void VLDSDKUserDefaults::addToNonTrackingViewController(const QString &className)
{
    if (className.isEmpty() || isNonTrackingViewTitle(className))
        return;
    appendUnique(Keys::nonTrackingViews, className);
}

bool VLDSDKUserDefaults::isNonTrackingViewTitle(const QString &name)
{
    return arrayContains(arrayForKey(Keys::nonTrackingViews), name);
}

bool VLDSDKUserDefaults::isNewCustomViewName(const QString &className, const QString &custom)
{
    // A class with no entry counts as new. An entry that is not an array also counts as new, as
    // does an array without `custom`.
    const Json names = dictionaryForKey(Keys::customViewNames);
    const Json &titles = vld::json::member(names, vld::json::key(className));
    if (titles.is_null())
        return true;
    return !(titles.is_array() && arrayContains(titles, custom));
}

Json VLDSDKUserDefaults::sessionLog()
{
    // A leftover journal is folded into the store first; otherwise its entries would be in neither
    // the stored array nor the journal's memory.
    SessionJournal::instance().load();
    Json log = arrayForKey(Keys::sessionLogs);
    const Json journaled = SessionJournal::instance().entries(sessionId());
    for (const Json &entry : journaled)
        log.push_back(entry);
    return log;
}

qsizetype VLDSDKUserDefaults::sessionLogLength()
{
    // Outside a segment the length is 0. Inside, it is the stored count plus the journaled count,
    // found without building the joined log.
    if (!hasObjectForKey(Keys::sessionLogs))
        return 0;
    return SessionJournal::instance().length(sessionId());
}

void VLDSDKUserDefaults::addSessionLog(const Json &entry)
{
    // Outside a segment the entry is dropped; inside, it costs one line of the journal.
    if (!hasObjectForKey(Keys::sessionLogs))
        return;
    SessionJournal::instance().append(sessionId(), entry);
}

void VLDSDKUserDefaults::foldSessionLog()
{
    if (!hasObjectForKey(Keys::sessionLogs))
        return;
    // With no journaled entries the settings are not rewritten.
    if (SessionJournal::instance().entries(sessionId()).empty())
        return;
    // Writing the joined log through setObject syncs it and discards the journal.
    setSessionLog(sessionLog());
}

void VLDSDKUserDefaults::flushSessionLog()
{
    SessionJournal::instance().flush();
}

void VLDSDKUserDefaults::createNewSessionDataIsNew(bool isNew)
{
    // The old segment is cleared before a new 12-character id and an empty log are written; the
    // empty log is what lets addSessionLog accept entries again.
    clearPreviousSessionData();
    setObject(Keys::sessionId, vld::json::from(VLDSDKUtilities::randomStringWithLength(12)), false);
    setObject(Keys::sessionIsNew, isNew, false);
    setObject(Keys::sessionLogs, Json::array(), false);
    setObject(Keys::surveyShown, false, false);
    setObject(Keys::currentEvents, Json::array(), false);
    synchronize();
}

void VLDSDKUserDefaults::clearPreviousSessionData()
{
    // The journal is dropped before the keys, so an append made afterwards finds no log key and is
    // dropped.
    SessionJournal::instance().discard();
    QSettings settings;
    settings.remove(Keys::sessionLogs);
    settings.remove(Keys::sessionId);
    settings.remove(Keys::sessionIsNew);
    settings.remove(Keys::currentEvents);
    settings.remove(Keys::droppedLogEntries);
    settings.sync();
}

VLDSDKUserDefaults::SegmentSnapshot VLDSDKUserDefaults::segmentSnapshot()
{
    // The sizes at send time let removeDeliveredSessionData keep only the entries, events and
    // drops added after this point.
    return SegmentSnapshot{sessionId(), qsizetype(sessionLog().size()), qsizetype(currentEvents().size()), droppedLogEntries()};
}

bool VLDSDKUserDefaults::removeDeliveredSessionData(const SegmentSnapshot &delivered, Remainder remainder, bool keepOpen)
{
    // A snapshot with an empty id, or from another segment, changes nothing and returns false.
    if (delivered.sessionId.isEmpty() || sessionId() != delivered.sessionId)
        return false;
    const Json log = sessionLog();
    const Json events = currentEvents();
    const auto rest = [](const Json &list, qsizetype from) {
        Json kept = Json::array();
        for (qsizetype i = from; i < qsizetype(list.size()); ++i)
            kept.push_back(list[size_t(i)]);
        return kept;
    };
    // For example, with a snapshot logSize of 5 and a log now of 7, entries 5 and 6 carry over;
    // with 3 dropped then and 4 now, laterDropped is 1.
    const Json laterLog = rest(log, delivered.logSize);
    const Json laterEvents = rest(events, delivered.eventCount);
    const qsizetype laterDropped = droppedLogEntries() - delivered.droppedEntries;
    // When the session continues and nothing arrived since the snapshot, the segment simply closes
    // with no successor, unless keepOpen asks for one.
    if (remainder == Remainder::ContinuesSession && laterLog.empty() && laterEvents.empty() && !keepOpen) {
        clearPreviousSessionData();
        return true;
    }
    const bool surveyWasShown = surveyShownInCurrentSession();
    createNewSessionDataIsNew(remainder == Remainder::OpensSession);
    // OpensSession starts a session marked new, while ContinuesSession carries the survey-shown
    // flag into the new segment.
    if (remainder == Remainder::ContinuesSession && surveyWasShown)
        setSurveyShown();
    if (!laterLog.empty())
        setSessionLog(laterLog);
    if (!laterEvents.empty())
        setObject(Keys::currentEvents, laterEvents);
    if (laterDropped > 0)
        setObject(Keys::droppedLogEntries, laterDropped);
    return true;
}

void VLDSDKUserDefaults::setSurveyShown()
{
    setObject(Keys::surveyShown, true, false);
}

bool VLDSDKUserDefaults::surveyShownInCurrentSession()
{
    return boolForKey(Keys::surveyShown);
}

void VLDSDKUserDefaults::setTempAnswersForQuestionPack(const Json &pack, const QString &sectionId,
                                                       const QString &questionId, const Json &answer)
{
    const QString packId = vld::json::string(pack, "objectId");
    // Answers for a pack without an objectId are not kept.
    if (packId.isEmpty())
        return;
    // The stored shape is {"answers": {section: {question: answer}}, "surveyPackId": id}.
    Json stored = dictionaryForKey(Keys::sdkTempAnswers);
    Json answers = vld::json::object(stored, "answers");
    Json section = vld::json::object(answers, vld::json::key(sectionId));
    // Only a non-empty array counts as an answer; anything else withdraws the kept one, if there
    // is one.
    const bool answered = answer.is_array() && !answer.empty();
    // An answer taken back goes from the kept ones too.
    if (!answered && !section.contains(vld::json::key(questionId)))
        return;
    if (answered)
        section[vld::json::key(questionId)] = answer;
    else
        section.erase(vld::json::key(questionId));
    answers[vld::json::key(sectionId)] = section;
    stored["answers"] = answers;
    stored["surveyPackId"] = vld::json::from(packId);
    setObject(Keys::sdkTempAnswers, stored);
}

Json VLDSDKUserDefaults::getTempAnswers()
{
    return dictionaryForKey(Keys::sdkTempAnswers);
}

void VLDSDKUserDefaults::removeTempAnswers()
{
    removeObject(Keys::sdkTempAnswers);
}
