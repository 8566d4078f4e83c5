/*
 * Tests the SDK's persisted store, driven through VLDSDKUserDefaults and VLDSDKDataStore. It
 * checks that values round-trip with a plain QSettings host in both directions and that values of
 * the wrong type read as absent. It also checks the session log's rules for segments, journal
 * appends, drop counts, background markers and delivered parts. Times come from the SdkTest
 * fixture's clock, which clock.advance moves forward. One test re-runs this binary as a child
 * process with an environment flag; the child test skips itself unless that flag is set, so the
 * two tests only work as a pair.
 */
#include "TestSupport.h"

#include "sdk/VLDSDKDataStore.h"
#include "sdk/VLDSDKUtilities.h"
#include "sdk/VLDSDKUserDefaults.h"

#include <QProcess>
#include <QSettings>
#include <QCoreApplication>

#include <csignal>

using namespace vld::test;
using Keys = VLDSDKUserDefaults::Keys;

// Adds nothing to SdkTest; it only gives these tests their own suite name.
class Store : public SdkTest
{
};

// The SDK must store native QSettings types rather than JSON text: the nested log comes back as a
// QVariantList of lists and the view dictionary as a QVariantMap, so a host reading plain settings
// sees ints and strings.
TEST_F(Store, ValuesTheSdkWritesReadBackThroughPlainSettings)
{
    VLDSDKUserDefaults::setApiKey(QStringLiteral("product-key"));
    VLDSDKUserDefaults::setSessionCount(5);
    // Both entry shapes the log holds are stored as given: a numeric entry [12, time] and a named
    // visit ["Home", time, "X"].
    VLDSDKUserDefaults::setSessionLog(Json::parse(R"([[12, 1700000000], ["Home", 1700000001, "X"]])"));
    VLDSDKUserDefaults::setObject(Keys::viewDict, Json::parse(R"({"Home": 12})"));

    QSettings host;
    EXPECT_EQ(host.value(Keys::apiKey).toString(), QStringLiteral("product-key"));
    EXPECT_EQ(host.value(Keys::sessionCount).toInt(), 5);
    const QVariantList log = host.value(Keys::sessionLogs).toList();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].toList().value(0).toInt(), 12);
    EXPECT_EQ(log[1].toList().value(2).toString(), QStringLiteral("X"));
    EXPECT_EQ(host.value(Keys::viewDict).toMap().value(QStringLiteral("Home")).toInt(), 12);
}

// The reverse direction: a QVariantMap written by the host reads back as a JSON object, and host
// strings read back unchanged. host.sync() flushes those writes before the SDK reads.
TEST_F(Store, ValuesAHostWritesReadBackInTheSdk)
{
    QSettings host;
    host.setValue(Keys::colorTheme, QVariantMap{{QStringLiteral("baseGreenColor"), QStringLiteral("#ff0000")}});
    host.setValue(kVLDUserIdKey, QStringLiteral("participant-7"));
    host.setValue(Keys::devEnvironment, QStringLiteral("playground"));
    host.sync();

    EXPECT_EQ(VLDSDKUserDefaults::dictionaryForKey(Keys::colorTheme), Json::parse(R"({"baseGreenColor": "#ff0000"})"));
    EXPECT_EQ(VLDSDKUserDefaults::stringForKey(kVLDUserIdKey), QStringLiteral("participant-7"));
    EXPECT_EQ(VLDSDKUserDefaults::stringForKey(Keys::devEnvironment), QStringLiteral("playground"));
}

// The expected order is the host's participant key, then Keys::userId, then Keys::deviceId. With
// none of them set the result is an empty string.
TEST_F(Store, TheRespondentIsTheStoredParticipantElseTheHostsUserIdElseTheDevice)
{
    EXPECT_EQ(VLDSDKUserDefaults::respondentId(), QString());
    VLDSDKUserDefaults::setObject(Keys::deviceId, "dev-1");
    EXPECT_EQ(VLDSDKUserDefaults::respondentId(), QStringLiteral("dev-1"));
    // setUserId writes Keys::userId, not kVLDUserIdKey, which the next two checks confirm.
    VLDSDKUserDefaults::setUserId(QStringLiteral("u-7"));
    EXPECT_EQ(VLDSDKUserDefaults::stringForKey(Keys::userId), QStringLiteral("u-7"));
    EXPECT_EQ(VLDSDKUserDefaults::respondentId(), QStringLiteral("u-7"));
    // The participant id is the host's to set; the SDK reads it first and never writes it.
    EXPECT_TRUE(VLDSDKUserDefaults::stringForKey(QLatin1String(kVLDUserIdKey)).isEmpty());
    // Once the host sets the participant key, it takes precedence over the stored user id "u-7".
    QSettings().setValue(QLatin1String(kVLDUserIdKey), QStringLiteral("participant-7"));
    EXPECT_EQ(VLDSDKUserDefaults::respondentId(), QStringLiteral("participant-7"));
}

// createNewSessionDataIsNew(true) is expected to start a segment. It stores an empty session log,
// creates a 12-character session id, marks the session new and clears the survey-shown flag. The
// sync makes the reads below go through the settings file.
TEST_F(Store, ArraysKeepTheirTypesAndEmptinessAcrossTheSettingsFile)
{
    VLDSDKUserDefaults::setScreenArray(Json::parse("[1, 2, 3]"));
    VLDSDKUserDefaults::createNewSessionDataIsNew(true);
    QSettings().sync();

    EXPECT_EQ(VLDSDKUserDefaults::screenArray(), Json::parse("[1, 2, 3]"));
    // The empty log is stored as a present key holding [], which is distinct from a missing key.
    EXPECT_TRUE(VLDSDKUserDefaults::hasObjectForKey(Keys::sessionLogs));
    EXPECT_EQ(VLDSDKUserDefaults::sessionLog(), Json::array());
    EXPECT_EQ(VLDSDKUserDefaults::sessionId().size(), 12);
    EXPECT_TRUE(VLDSDKUserDefaults::sessionIsNew());
    EXPECT_FALSE(VLDSDKUserDefaults::surveyShownInCurrentSession());
}

// Each key gets a value of a different type: a string for a count, a string for a list, an int for
// a map, a list for a string and a map for a bool. Each read then falls back to its type's empty
// value: 0, [], {}, "" or false.
TEST_F(Store, ValuesOfTheWrongTypeReadAsAbsent)
{
    QSettings host;
    host.setValue(Keys::sessionCount, QStringLiteral("many"));
    host.setValue(Keys::sessionLogs, QStringLiteral("not a list"));
    host.setValue(Keys::viewDict, 5);
    host.setValue(Keys::apiKey, QVariantList{1, 2});
    host.setValue(Keys::sessionIsNew, QVariantMap{});
    host.sync();

    EXPECT_EQ(VLDSDKUserDefaults::sessionCount(), 0);
    EXPECT_EQ(VLDSDKUserDefaults::sessionLog(), Json::array());
    EXPECT_EQ(VLDSDKUserDefaults::viewDictionary(), Json::object());
    EXPECT_EQ(VLDSDKUserDefaults::apiKey(), QString());
    EXPECT_FALSE(VLDSDKUserDefaults::sessionIsNew());
}

// Run only as the child of SyncedWritesSurviveAKilledProcess: writes, syncs, and dies at once.
TEST(StoreChild, WritesThenDies)
{
    // Without the flag, a normal run of the whole suite skips this test instead of killing itself.
    if (!qEnvironmentVariableIsSet("VLD_STORE_CHILD"))
        GTEST_SKIP() << "runs only as a child process";
    VLDSDKUserDefaults::setApiKey(QStringLiteral("written-before-kill"));
    VLDSDKUserDefaults::createNewSessionDataIsNew(true);
    VLDSDKUserDefaults::addSessionLog(Json::array({7, 1700000000}));
    // SIGKILL cannot be caught, so no destructor or exit-time flush runs. Only what the calls
    // above had already written to disk can survive.
    std::raise(SIGKILL);
}

// Re-runs this same binary, filtered to StoreChild.WritesThenDies and with VLD_STORE_CHILD=1, and
// waits up to 30000 ms. A death by signal shows up as CrashExit.
TEST_F(Store, SyncedWritesSurviveAKilledProcess)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VLD_STORE_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=StoreChild.WritesThenDies")});
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);

    QSettings fresh;
    fresh.sync(); // pick up what another process wrote
    EXPECT_EQ(VLDSDKUserDefaults::apiKey(), QStringLiteral("written-before-kill"));
    // The appended entry survived as well, so addSessionLog persists on its own, without a later
    // foldSessionLog.
    EXPECT_EQ(VLDSDKUserDefaults::sessionLog(), Json::parse("[[7, 1700000000]]"));
}

// addSessionLog records entries apart from the stored Keys::sessionLogs value, and sessionLog()
// returns the stored log followed by those entries. Here the store holds 1 entry while reads see
// 3.
TEST_F(Store, AppendedEntriesWaitInTheJournalUntilTheLogIsWrittenWhole)
{
    VLDSDKUserDefaults::createNewSessionDataIsNew(true);
    VLDSDKUserDefaults::setSessionLog(Json::parse("[[7, 1700000000]]"));
    VLDSDKUserDefaults::addSessionLog(Json::array({8, 1700000001}));
    VLDSDKUserDefaults::addSessionLog(Json::parse(R"(["Cart", 1700000002, "X"])"));
    const Json whole = Json::parse(R"([[7, 1700000000], [8, 1700000001], ["Cart", 1700000002, "X"]])");
    EXPECT_EQ(VLDSDKUserDefaults::sessionLog(), whole);
    EXPECT_EQ(VLDSDKUserDefaults::sessionLogLength(), 3);
    EXPECT_EQ(QSettings().value(Keys::sessionLogs).toList().size(), 1) << "an append does not rewrite the stored log";

    // foldSessionLog writes the merged log back whole: the stored size goes from 1 to 3, and reads
    // are unchanged.
    VLDSDKUserDefaults::foldSessionLog();
    EXPECT_EQ(QSettings().value(Keys::sessionLogs).toList().size(), 3);
    EXPECT_EQ(VLDSDKUserDefaults::sessionLog(), whole);
    // A new segment starts empty: nothing of the old journal comes back.
    VLDSDKUserDefaults::addSessionLog(Json::array({9, 1700000003}));
    // Starting a segment with false still discards the pending append of [9, ...], so the new log
    // is empty.
    VLDSDKUserDefaults::createNewSessionDataIsNew(false);
    EXPECT_EQ(VLDSDKUserDefaults::sessionLog(), Json::array());
}

// With the log already at maxSessionLogEntries, each further append is dropped and counted: 3
// appends leave the length at the maximum and droppedLogEntries at 3. sessionRecord carries at
// most maxRecordEntries entries of the log, plus that count as logDropped.
TEST_F(Store, AFullLogCountsWhatItDropsAndEachRecordTellsTheCountOfItsOwnSegment)
{
    VLDSDKUserDefaults::createNewSessionDataIsNew(true);
    Json full = Json::array();
    for (qsizetype i = 0; i < VLDSDKUserDefaults::maxSessionLogEntries; ++i)
        full.push_back(Json::array({7, 1700000000 + i}));
    VLDSDKUserDefaults::setSessionLog(full);
    for (int i = 0; i < 3; ++i)
        VLDSDKUserDefaults::addSessionLog(Json::array({8, 1800000000}));
    EXPECT_EQ(VLDSDKUserDefaults::sessionLogLength(), VLDSDKUserDefaults::maxSessionLogEntries);
    EXPECT_EQ(VLDSDKUserDefaults::droppedLogEntries(), 3);

    const Json record = VLDSDKUtilities::sessionRecord();
    EXPECT_EQ(record["log"].size(), size_t(VLDSDKUserDefaults::maxRecordEntries));
    EXPECT_EQ(record["logDropped"], 3);

    // The first part is delivered; one more entry was dropped while it was on its way.
    VLDSDKUserDefaults::SegmentSnapshot sent = VLDSDKUserDefaults::segmentSnapshot();
    // Marks only the first maxRecordEntries entries as delivered by lowering the snapshot's
    // logSize before the removal.
    sent.logSize = VLDSDKUserDefaults::maxRecordEntries;
    VLDSDKUserDefaults::addSessionLog(Json::array({9, 1800000001}));
    // With ContinuesSession the undelivered tail stays: maxSessionLogEntries - maxRecordEntries
    // entries. The 3 drops counted before the snapshot count as delivered. The append after the
    // snapshot hit a full log, so it is dropped and leaves logDropped at 1.
    ASSERT_TRUE(VLDSDKUserDefaults::removeDeliveredSessionData(sent, VLDSDKUserDefaults::Remainder::ContinuesSession));
    EXPECT_EQ(VLDSDKUserDefaults::sessionLogLength(), VLDSDKUserDefaults::maxSessionLogEntries - VLDSDKUserDefaults::maxRecordEntries);
    EXPECT_EQ(VLDSDKUtilities::sessionRecord()["logDropped"], 1) << "the rest travels with the segment that follows";

    // A new segment resets the drop count, and the record then leaves out logDropped entirely
    // rather than sending 0.
    VLDSDKUserDefaults::createNewSessionDataIsNew(false);
    EXPECT_FALSE(VLDSDKUtilities::sessionRecord().contains("logDropped"));
}

// No createNewSessionDataIsNew call was made here, so no segment is open: the append is discarded
// and the key is never created.
TEST_F(Store, LogEntriesOutsideASegmentAreDropped)
{
    VLDSDKUserDefaults::addSessionLog(Json::array({7, 1}));
    EXPECT_FALSE(VLDSDKUserDefaults::hasObjectForKey(Keys::sessionLogs));
}

// A background marker has the form [0, time]. The clock starts at 1700000000, so after advance(5)
// the second marker replaces the first instead of adding to it: the log ends [0, 1700000005].
// removeLastEmptyLog then takes that trailing marker off.
TEST_F(Store, BackgroundMarkersDoNotPileUp)
{
    VLDSDKUserDefaults::createNewSessionDataIsNew(true);
    VLDSDKUserDefaults::addSessionLog(Json::array({7, 1699999990}));
    VLDSDKDataStore::addEmptyBackgroundLog();
    clock.advance(5);
    VLDSDKDataStore::addEmptyBackgroundLog();
    EXPECT_EQ(VLDSDKUserDefaults::sessionLog(), Json::parse("[[7, 1699999990], [0, 1700000005]]"));

    VLDSDKDataStore::removeLastEmptyLog();
    EXPECT_EQ(VLDSDKUserDefaults::sessionLog(), Json::parse("[[7, 1699999990]]"));
}

// An entry of the form ["Checkout", time, "X"] must survive an add and remove of a marker.
// isCleanLog reports false while it is still in the log.
TEST_F(Store, AnUnresolvedVisitIsNeverTakenForABackgroundMarker)
{
    VLDSDKUserDefaults::createNewSessionDataIsNew(true);
    VLDSDKUserDefaults::addSessionLog(Json::parse(R"(["Checkout", 1699999990, "X"])"));
    VLDSDKDataStore::addEmptyBackgroundLog();
    VLDSDKDataStore::removeLastEmptyLog();
    EXPECT_EQ(VLDSDKUserDefaults::sessionLog(), Json::parse(R"([["Checkout", 1699999990, "X"]])"));
    EXPECT_FALSE(VLDSDKDataStore::isCleanLog());
}

// Each event name keeps [count, time of last]. The clock reads 1700000000 + 42.4 at the second
// call, yet the stored time is 1700000042.0, so whole seconds are kept.
TEST_F(Store, EventsCountWithTheTimeOfTheLastOne)
{
    VLDSDKUserDefaults::createNewSessionDataIsNew(true);
    VLDSDKUserDefaults::addEvent(QStringLiteral("purchase"));
    clock.advance(42.4);
    VLDSDKUserDefaults::addEvent(QStringLiteral("purchase"));

    EXPECT_EQ(VLDSDKUserDefaults::eventCounters(), Json::parse(R"({"purchase": [2, 1700000042.0]})"));
    // currentEvents lists each occurrence separately, so the same name appears twice.
    EXPECT_EQ(VLDSDKUserDefaults::currentEvents(), Json::parse(R"(["purchase", "purchase"])"));
}

TEST_F(Store, UserAttributesAreNewOnlyWhenTheyDiffer)
{
    // The baseline that every case below is compared against.
    VLDSDKUserDefaults::setNewUserAttributes(Json::parse(R"({"plan": "gold", "age": 41})"));
    struct Case
    {
        const char *attributes;
        bool isNew;
    } cases[] = {
        {R"({"plan": "gold"})", false},
        {R"({"plan": "silver"})", true},
        {R"({"age": 41})", false},
        {R"({"age": 41.5})", true},
        {R"({"plan": 3})", false},  // a number where a string is stored
        {R"({"age": "41"})", false}, // and the other way round
        {R"({"city": "Oslo"})", true},
        {R"({})", true},
    };
    // Expected rules: a key whose value differs and has the same JSON type is new, and so is a key
    // not yet stored, and so is an empty object. A value of another type, such as 3 against "gold"
    // or "41" against 41, counts as unchanged. 41 against 41.5 counts as changed.
    for (const Case &c : cases)
        EXPECT_EQ(VLDSDKUserDefaults::isNewUserAttributes(Json::parse(c.attributes)), c.isNew) << c.attributes;

    // Setting attributes merges into the stored ones: plan is replaced and age is kept.
    VLDSDKUserDefaults::setNewUserAttributes(Json::parse(R"({"plan": "silver"})"));
    EXPECT_EQ(VLDSDKUserDefaults::dictionaryForKey(Keys::userAttributes), Json::parse(R"({"age": 41, "plan": "silver"})"));
}

// An empty client key is not added, and adding "c1" twice stores it once. A match on either the
// product list or the client list counts as killed, and resetKillSwitch clears both lists.
TEST_F(Store, KillListsAndScreenLists)
{
    VLDSDKUserDefaults::enableKillSwitchForClientKey(QString());
    EXPECT_EQ(VLDSDKUserDefaults::arrayForKey(Keys::clientKilled), Json::array());
    VLDSDKUserDefaults::enableKillSwitchForClientKey(QStringLiteral("c1"));
    VLDSDKUserDefaults::enableKillSwitchForClientKey(QStringLiteral("c1"));
    EXPECT_EQ(VLDSDKUserDefaults::arrayForKey(Keys::clientKilled), Json::parse(R"(["c1"])"));
    EXPECT_TRUE(VLDSDKUserDefaults::isPermanantlyKilledWithProductKey(QStringLiteral("p"), QStringLiteral("c1")));
    VLDSDKUserDefaults::enableKillSwitchForProductKey(QStringLiteral("p1"));
    EXPECT_TRUE(VLDSDKUserDefaults::isPermanantlyKilledWithProductKey(QStringLiteral("p1"), QStringLiteral("c")));
    VLDSDKUserDefaults::resetKillSwitch();
    EXPECT_FALSE(VLDSDKUserDefaults::isPermanantlyKilledWithProductKey(QStringLiteral("p1"), QStringLiteral("c1")));

    // Adding "Secret" twice stores it once.
    VLDSDKUserDefaults::addToNonTrackingViewController(QStringLiteral("Secret"));
    VLDSDKUserDefaults::addToNonTrackingViewController(QStringLiteral("Secret"));
    EXPECT_EQ(VLDSDKUserDefaults::arrayForKey(Keys::nonTrackingViews), Json::parse(R"(["Secret"])"));

    // customViewNames maps a view to its known names. A name is new if the view does not list it
    // or if the view has no entry at all.
    VLDSDKUserDefaults::setObject(Keys::customViewNames, Json::parse(R"({"Home": ["Start"]})"));
    EXPECT_FALSE(VLDSDKUserDefaults::isNewCustomViewName(QStringLiteral("Home"), QStringLiteral("Start")));
    EXPECT_TRUE(VLDSDKUserDefaults::isNewCustomViewName(QStringLiteral("Home"), QStringLiteral("Landing")));
    EXPECT_TRUE(VLDSDKUserDefaults::isNewCustomViewName(QStringLiteral("Cart"), QStringLiteral("Start")));
}

TEST_F(Store, ExpiredLocalSurveysAreDropped)
{
    // The clock stands at 2023-11-14T22:13:20Z.
    VLDSDKUserDefaults::setLocalSurveys(Json::parse(R"([
        {"objectId": "past", "expiration": {"__type": "Date", "iso": "2023-11-14T22:13:19.000Z"}},
        {"objectId": "now", "expiration": {"__type": "Date", "iso": "2023-11-14T22:13:20.000Z"}},
        {"objectId": "open"},
        {"objectId": "garbled", "expiration": "tomorrow"}])"));
    // Only a survey whose expiration is strictly before the clock is removed. One expiring at
    // exactly the current time, one with no expiration and one with an unreadable expiration all
    // stay.
    VLDSDKDataStore::sanitizeSurveys();
    Json ids = Json::array();
    for (const Json &survey : VLDSDKUserDefaults::localSurveys())
        ids.push_back(survey["objectId"]);
    EXPECT_EQ(ids, Json::parse(R"(["now", "open", "garbled"])"));

    // Completing "open" removes it from the local list, taking the count from 3 to 2.
    VLDSDKDataStore::completeAndUpdateSurvey(QStringLiteral("open"));
    EXPECT_EQ(VLDSDKUserDefaults::localSurveys().size(), 2u);
}

// Answers are grouped by survey id and then question id, and a later answer to q1 replaces the
// earlier one. An empty answer (q3) is not stored. surveyPackId is taken from the pack's objectId,
// and removeTempAnswers leaves an empty object.
TEST_F(Store, TemporaryAnswersReplaceEarlierAnswersToTheSameQuestion)
{
    const Json pack{{"objectId", "pack-1"}};
    VLDSDKUserDefaults::setTempAnswersForQuestionPack(pack, QStringLiteral("s1"), QStringLiteral("q1"), Json::parse(R"(["a"])"));
    VLDSDKUserDefaults::setTempAnswersForQuestionPack(pack, QStringLiteral("s1"), QStringLiteral("q2"), Json::parse(R"([3])"));
    VLDSDKUserDefaults::setTempAnswersForQuestionPack(pack, QStringLiteral("s1"), QStringLiteral("q1"), Json::parse(R"(["b"])"));
    VLDSDKUserDefaults::setTempAnswersForQuestionPack(pack, QStringLiteral("s1"), QStringLiteral("q3"), Json::array());
    EXPECT_EQ(VLDSDKUserDefaults::getTempAnswers(),
              Json::parse(R"({"answers": {"s1": {"q1": ["b"], "q2": [3]}}, "surveyPackId": "pack-1"})"));
    VLDSDKUserDefaults::removeTempAnswers();
    EXPECT_EQ(VLDSDKUserDefaults::getTempAnswers(), Json::object());
}
