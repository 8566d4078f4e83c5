/*
 * Tests for how survey answers are collected, checked, kept between sessions, sent to the server,
 * and how the SDK's temporary media files are cleaned up. Answer tests build items with
 * answeredItem or gridItem and pass them through VLDSurveyValidationManager::shared() or
 * SurveyAnswers, then compare the JSON that comes back. Store tests write through the static
 * VLDSurveyAnswerStore calls and read back through the same class, in the order pack, section,
 * question. Temp-file tests write real files into VLDLocalTempFiles::directory() and check which
 * ones survive each cleanup call. Call tests run each request against the fixture's fake server
 * and compare the recorded body text exactly.
 */
#include "SurveyTestSupport.h"
#include "FakeSurveyServer.h"
#include "TestSupport.h"

#include "sdk/VLDLocalTempFiles.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "survey/SurveyAnswers.h"
#include "survey/VLDSurveyAnswerStore.h"
#include "survey/VLDSurveyCalls.h"
#include "survey/VLDSurveyValidationManager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace vld::test;

namespace {

// Builds a grid question with rows r1, r2 and r3 at index 0, then sets its grid answer from the
// given JSON text, which maps row objectIds to each row's answer.
VLDSurveyDataObjectPtr gridItem(const char *gridAnswer)
{
    auto grid = VLDSurveyDataObject::initAsGridQuestion(Json::parse(R"([{"objectId": "r1"}, {"objectId": "r2"}, {"objectId": "r3"}])"), 0);
    grid->gridAnswer = Json::parse(gridAnswer);
    return grid;
}

} // namespace

// Answers are keyed by objectId. Items whose answer is an empty array or null add no key, and a
// section asset adds none even when it holds an answer. A grid adds one top-level key for each
// answered row, so r2 and r3 appear and r1 does not, while the grid with "{}" adds nothing.
TEST(SurveyAnswersObject, CollectsAnsweredQuestionsAndGridRowsInOrder)
{
    auto first = answeredItem(R"({"objectId": "q1", "questionType": "multipleChoice"})", R"(["Weekly"])");
    auto second = answeredItem(R"({"objectId": "q2", "questionType": "star"})", "[4]");
    auto unanswered = answeredItem(R"({"objectId": "q3", "questionType": "openEnd"})", "[]");
    auto never = answeredItem(R"({"objectId": "q4", "questionType": "openEnd"})", "null");
    auto asset = VLDSurveyDataObject::initAsSectionAsset(Json::parse(R"({"objectId": "a1"})"), 4);
    asset->answer = Json::array({"ignored"});
    const Json answers = VLDSurveyValidationManager::shared().getAnswersOnDataObjects(
        {first, unanswered, second, never, asset, gridItem(R"({"r2": ["Good"], "r3": ["Poor"]})"), gridItem("{}")});
    // Comparing compact text rather than Json values also checks the order of the keys and the
    // textual form of each value.
    EXPECT_EQ(vld::json::compact(answers), R"({"q1":["Weekly"],"q2":[4],"r2":["Good"],"r3":["Poor"]})");

    // Only the second of three questions answered: one key.
    EXPECT_EQ(VLDSurveyValidationManager::shared().getAnswersOnDataObjects({never, second, unanswered}),
              Json::parse(R"({"q2": [4]})"));
}

// Each case pairs a question rule with an answer, and `sent` says whether the answer passes the
// checks into the collected answers. For example, an email keyboard rejects "foo", "at least 2"
// rejects a single selection, a short form with count 2 rejects an empty entry, and a likert
// answer of "" is refused.
TEST(SurveyAnswersObject, AnAnswerTheChecksRefuseIsSentAsNoAnswerAndKeptOnTheItem)
{
    struct Case { const char *question; const char *answer; bool sent; };
    const Case cases[] = {
        {R"({"objectId": "q", "questionType": "openEnd", "openEndRule": {"keyboardType": "email"}})", R"(["foo"])", false},
        {R"({"objectId": "q", "questionType": "openEnd", "openEndRule": {"keyboardType": "email"}})", R"(["me@example.com"])", true},
        {R"({"objectId": "q", "questionType": "multipleChoice", "multipleChoiceRule": {"allowMultipleSelection": true,
            "selectionRule": {"at least": 2}}})", R"(["a"])", false},
        {R"({"objectId": "q", "questionType": "multipleChoice", "multipleChoiceRule": {"allowMultipleSelection": true,
            "selectionRule": {"at least": 2}}})", R"(["a", "b"])", true},
        {R"({"objectId": "q", "questionType": "openEnd", "openEndRule": {"isShortForm": true, "shortFormCount": 2}})", R"(["x", ""])", false},
        {R"({"objectId": "q", "questionType": "likert"})", R"([""])", false},
        {R"({"objectId": "q", "questionType": "likert"})", R"(["Agree"])", true},
    };
    for (const Case &c : cases) {
        auto item = answeredItem(c.question, c.answer);
        const Json answers = VLDSurveyValidationManager::shared().getAnswersOnDataObjects({item});
        EXPECT_EQ(answers.contains("q"), c.sent) << c.question << " " << c.answer;
        // Whether or not the answer is sent, the item's own answer must be left exactly as it was
        // set.
        EXPECT_EQ(item->answer, Json::parse(c.answer)) << "kept for when the respondent comes back";
    }
}

// setAnswerFromObject files each answer under its section objectId and then its question objectId.
// A repeated pair (s1, q1) replaces the earlier ["a"] with ["b"], while q1 in s2 is a separate
// entry. The item with an empty section id is never stored, so q9 is absent.
TEST(SurveyAnswersObject, InAppAnswersReplaceOneQuestionAndKeepTheOthers)
{
    SurveyAnswers answers;
    const auto inSection = [](const char *sectionId, const char *question, const char *answer) {
        auto item = answeredItem(question, answer);
        item->sectionObject = Json{{"objectId", sectionId}};
        return item;
    };
    answers.setAnswerFromObject(*inSection("s1", R"({"objectId": "q1"})", R"(["a"])"));
    answers.setAnswerFromObject(*inSection("s1", R"({"objectId": "q2"})", "[3]"));
    answers.setAnswerFromObject(*inSection("s2", R"({"objectId": "q1"})", R"(["z"])"));
    answers.setAnswerFromObject(*inSection("s1", R"({"objectId": "q1"})", R"(["b"])"));
    answers.setAnswerFromObject(*inSection("", R"({"objectId": "q9"})", R"(["lost"])"));
    EXPECT_EQ(answers.masterAnswers(), Json::parse(R"({"s1": {"q1": ["b"], "q2": [3]}, "s2": {"q1": ["z"]}})"));

    // A null answer removes the stored entry, and once s2 has no questions left, the whole s2 key
    // is gone as well.
    answers.setAnswerFromObject(*inSection("s2", R"({"objectId": "q1"})", "null"));
    EXPECT_EQ(answers.masterAnswers(), Json::parse(R"({"s1": {"q1": ["b"], "q2": [3]}})"));
}

// Gives the answer-store tests SdkTest's per-test setup.
class SurveyStore : public SdkTest
{
};

// Answers nest as pack, then section, then question, and an empty array is kept as a real answer
// (s2/q3). The current section of a pack is the section of its latest store call: s2 for p1,
// because q3 was stored last. A pack with nothing stored gets no continue option, and its answers
// read back as null.
TEST_F(SurveyStore, AnswersAreKeptPerPackAndSectionAcrossReads)
{
    VLDSurveyAnswerStore::setTempSurveyAnswers(Json::parse(R"(["Weekly"])"), "q1", "s1", "p1");
    VLDSurveyAnswerStore::setTempSurveyAnswers(Json::parse(R"([{"prefix": "Books", "value": 40.5}, {"prefix": "Games", "value": 0}])"),
                                               "q2", "s1", "p1");
    VLDSurveyAnswerStore::setTempSurveyAnswers(Json::parse("[]"), "q3", "s2", "p1");
    VLDSurveyAnswerStore::setTempSurveyAnswers(Json::parse("[1]"), "q1", "s9", "p2");
    // Forces the settings to be written out, so the reads below check persisted data and not only
    // what is held in memory.
    QSettings().sync();

    EXPECT_EQ(VLDSurveyAnswerStore::tempAnswersForSurveyPack("p1"), Json::parse(R"({
        "s1": {"q1": ["Weekly"], "q2": [{"prefix": "Books", "value": 40.5}, {"prefix": "Games", "value": 0}]},
        "s2": {"q3": []}})"));
    EXPECT_EQ(VLDSurveyAnswerStore::currentTempSectionIdForPackId("p1"), QStringLiteral("s2"));
    EXPECT_EQ(VLDSurveyAnswerStore::currentTempSectionIdForPackId("p2"), QStringLiteral("s9"));
    EXPECT_TRUE(VLDSurveyAnswerStore::shouldShowSurveyContinueOptionForPackId("p2"));
    EXPECT_FALSE(VLDSurveyAnswerStore::shouldShowSurveyContinueOptionForPackId("p3"));
    EXPECT_TRUE(VLDSurveyAnswerStore::tempAnswersForSurveyPack("p3").is_null());
}

// Each call lacks one part: a null answer, an empty question id, a null section QString, or an
// empty pack id. Each is refused outright, so neither settings key is ever created.
TEST_F(SurveyStore, AStoreCallWithAMissingPartStoresNothing)
{
    const Json answer = Json::parse(R"(["a"])");
    VLDSurveyAnswerStore::setTempSurveyAnswers(nullptr, "q", "s", "p");
    VLDSurveyAnswerStore::setTempSurveyAnswers(answer, "", "s", "p");
    VLDSurveyAnswerStore::setTempSurveyAnswers(answer, "q", QString(), "p");
    VLDSurveyAnswerStore::setTempSurveyAnswers(answer, "q", "s", "");
    EXPECT_FALSE(VLDSDKUserDefaults::hasObjectForKey(QLatin1String(kTempSurveyAnswerKey)));
    EXPECT_FALSE(VLDSDKUserDefaults::hasObjectForKey(QLatin1String(kTempSurveySectionKey)));
}

// setTempSection moves p1's current section to s2 without touching its answers. Removing q1 from
// s1 of p1 must leave q2 alone, must not touch p2's q1, and must not reset the current section. An
// unknown section or pack makes removal do nothing.
TEST_F(SurveyStore, CancellingOneAnswerLeavesTheOthersAndTheCurrentSection)
{
    VLDSurveyAnswerStore::setTempSurveyAnswers(Json::parse(R"(["a"])"), "q1", "s1", "p1");
    VLDSurveyAnswerStore::setTempSurveyAnswers(Json::parse(R"(["b"])"), "q2", "s1", "p1");
    VLDSurveyAnswerStore::setTempSurveyAnswers(Json::parse(R"(["c"])"), "q1", "s1", "p2");
    VLDSurveyAnswerStore::setTempSection("s2", "p1");

    VLDSurveyAnswerStore::removeTempSurveyAnswersForQuestion("q1", "s1", "p1");
    VLDSurveyAnswerStore::removeTempSurveyAnswersForQuestion("q1", "nope", "p1");
    VLDSurveyAnswerStore::removeTempSurveyAnswersForQuestion("q1", "s1", "nope");

    EXPECT_EQ(VLDSurveyAnswerStore::tempAnswersForSurveyPack("p1"), Json::parse(R"({"s1": {"q2": ["b"]}})"));
    EXPECT_EQ(VLDSurveyAnswerStore::tempAnswersForSurveyPack("p2"), Json::parse(R"({"s1": {"q1": ["c"]}})"));
    EXPECT_EQ(VLDSurveyAnswerStore::currentTempSectionIdForPackId("p1"), QStringLiteral("s2"));
}

// Clearing p1 removes both its answers and its continue option. Clearing a pack that was never
// stored must not fail, and p2 keeps its answers and its current section s1.
TEST_F(SurveyStore, ClearingAPackLeavesOtherPacks)
{
    VLDSurveyAnswerStore::setTempSurveyAnswers(Json::parse(R"(["a"])"), "q1", "s1", "p1");
    VLDSurveyAnswerStore::setTempSurveyAnswers(Json::parse(R"(["c"])"), "q1", "s1", "p2");
    VLDSurveyAnswerStore::clearStoredAnswersOfSurveyPack("p1");
    VLDSurveyAnswerStore::clearStoredAnswersOfSurveyPack("never-stored");

    EXPECT_TRUE(VLDSurveyAnswerStore::tempAnswersForSurveyPack("p1").is_null());
    EXPECT_FALSE(VLDSurveyAnswerStore::shouldShowSurveyContinueOptionForPackId("p1"));
    EXPECT_EQ(VLDSurveyAnswerStore::tempAnswersForSurveyPack("p2"), Json::parse(R"({"s1": {"q1": ["c"]}})"));
    EXPECT_EQ(VLDSurveyAnswerStore::currentTempSectionIdForPackId("p2"), QStringLiteral("s1"));
}

// The folder lies under the cache location and ends in VLDFieldLens/tmp. Clearing must empty it of
// plain files, hidden files, nested folders and links, while the folder itself remains.
TEST(SurveyTempFiles, ClearingDeletesOnlyInsideTheSdksOwnFolder)
{
    const QString folder = VLDLocalTempFiles::directory();
    EXPECT_TRUE(folder.startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
    EXPECT_TRUE(folder.endsWith(QStringLiteral("VLDFieldLens/tmp")));

    QTemporaryDir outside;
    const QString keptFile = outside.filePath(QStringLiteral("kept.txt"));
    const auto write = [](const QString &path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    };
    write(keptFile);
    write(folder + QStringLiteral("/answer.m4a"));
    write(folder + QStringLiteral("/.hidden"));
    QDir(folder).mkpath(QStringLiteral("nested/deeper"));
    write(folder + QStringLiteral("/nested/deeper/clip.mp4"));
    // The link points at a directory outside the folder. Because kept.txt must still exist
    // afterwards, clearing must remove the link entry itself without deleting through it into its
    // target.
    ASSERT_TRUE(QFile::link(outside.path(), folder + QStringLiteral("/link-to-outside")));

    VLDLocalTempFiles::clearAllLocalTempFiles();

    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(QFile::exists(keptFile));
}

// removeStaleFiles deletes by modification time. A file 25 hours old goes and one 2 hours old
// stays, so the cut-off lies between those ages. A retained path survives both stale removal and
// clearAllLocalTempFiles, and removeUnlessRetained deletes it only after release.
TEST(SurveyTempFiles, HeldFilesSurviveClearingAndOnlyOldLeftoversGoAtStartUp)
{
    const QString folder = VLDLocalTempFiles::directory();
    const auto write = [&folder](const QString &name, qint64 hoursAgo) {
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.write("x");
        file.flush();
        // Backdates the modification time by hoursAgo times 3600 seconds; for example, 25 hours
        // becomes 90000 seconds before now.
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-hoursAgo * 3600), QFileDevice::FileModificationTime));
    };
    write(QStringLiteral("yesterday.mov"), 25);
    write(QStringLiteral("held-old.mov"), 30);
    write(QStringLiteral("today.m4a"), 2);
    VLDLocalTempFiles::retain(folder + QStringLiteral("/held-old.mov"));

    VLDLocalTempFiles::removeStaleFiles();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), QStringList({"held-old.mov", "today.m4a"}));

    VLDLocalTempFiles::clearAllLocalTempFiles();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({"held-old.mov"}));
    VLDLocalTempFiles::removeUnlessRetained(folder + QStringLiteral("/held-old.mov"));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/held-old.mov")));

    VLDLocalTempFiles::release(folder + QStringLiteral("/held-old.mov"));
    VLDLocalTempFiles::removeUnlessRetained(folder + QStringLiteral("/held-old.mov"));
    EXPECT_TRUE(QDir(folder).isEmpty());
}

// Letters, digits, '_' and '-' pass through unchanged, as "aB3_x-Y" shows. Any other character
// becomes '_' and a '-' plus more text follows. For example, the six characters of "../../" become
// six underscores, and an empty id starts with "-".
TEST(SurveyTempFiles, FileNamesFromIdsStayInsideTheFolder)
{
    struct Case { const char *id; const char *startsWith; };
    const Case cases[] = {{"aB3_x-Y", "aB3_x-Y"}, {"../../etc/passwd", "______etc_passwd-"}, {"", "-"}, {"a b", "a_b-"}};
    for (const Case &c : cases) {
        const QString name = VLDLocalTempFiles::safeFileName(QString::fromUtf8(c.id));
        EXPECT_TRUE(name.startsWith(QLatin1String(c.startsWith))) << c.id << " -> " << name.toStdString();
        EXPECT_FALSE(name.contains(u'/') || name.contains(u'.')) << c.id;
    }
    EXPECT_EQ(VLDLocalTempFiles::safeFileName(QStringLiteral("aB3_x-Y")), QStringLiteral("aB3_x-Y"));
    // "a/b" and "a_b" map to the same underscored prefix, so the text after '-' is what keeps
    // their names apart.
    EXPECT_NE(VLDLocalTempFiles::safeFileName(QStringLiteral("a/b")), VLDLocalTempFiles::safeFileName(QStringLiteral("a_b")));
    // A 500-character id must still come out at 80 characters or fewer.
    EXPECT_LE(VLDLocalTempFiles::safeFileName(QString(500, u'x')).size(), 80);
}

class SurveyCalls : public SdkTest
{
protected:
    // Stores an identity after the base setup, so every call below can build a payload. The keys
    // and device id that base() expects come from this identity.
    void SetUp() override
    {
        SdkTest::SetUp();
        storeIdentity();
    }

    /** Runs `call`, waits for its one request and returns it. */
    RecordedRequest sent(const std::function<void(VLDCompletion, VLDErrorBlock)> &call)
    {
        bool done = false;
        // Both the success and the failure callback set done, so the wait ends whichever way the
        // call finishes.
        call([&](const Json &) { done = true; }, [&](const Json &) { done = true; });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        // Exactly one request must have been recorded; callers clear the server's requests before
        // each later call.
        EXPECT_EQ(server.requests().size(), 1);
        // Falls back to an empty RecordedRequest when nothing was sent, so a missing request fails
        // the expectations instead of reading past the list.
        return server.requests().isEmpty() ? RecordedRequest() : server.requests().last();
    }

    static Json base(const char *fields)
    {
        // Every call body carries these four fields. update() then adds the call's own fields and
        // overwrites any key they share.
        Json body = Json::parse(R"({"aKey": "product-key", "os": "ios", "devId": "dev-1", "cKey": "client-key"})");
        body.update(Json::parse(fields));
        return body;
    }
};

// A VLDSectionCompletion takes, in order, the pack id, pack type, answers, section id, campaign
// id, duration and next section id. Empty strings and nullopt are left out of the body, while
// answers, sectionId and "device": "ios" are always sent. A next section of "FINISH" is also left
// out, as the second case shows.
TEST_F(SurveyCalls, SectionCompletionSendsItsFieldsOnlyWhenKnown)
{
    struct Case { VLDSectionCompletion section; const char *body; };
    const Json answers = Json::parse(R"({"q1": ["Weekly"]})");
    const Case cases[] = {
        {{"p1", "survey", answers, "s1", "camp", 42, QStringLiteral("s2")},
         R"({"packId": "p1", "packType": "survey", "answers": {"q1": ["Weekly"]}, "sectionId": "s1", "device": "ios",
             "campaignId": "camp", "sectionAnswerDuration": 42, "nextSectionId": "s2"})"},
        {{"p1", "", Json::object(), "s4", "", std::nullopt, QStringLiteral("FINISH")},
         R"({"packId": "p1", "answers": {}, "sectionId": "s4", "device": "ios"})"},
        {{"", "", answers, "s1", "", std::nullopt, std::nullopt},
         R"({"answers": {"q1": ["Weekly"]}, "sectionId": "s1", "device": "ios"})"},
    };
    for (const Case &c : cases) {
        server.clearRequests();
        const RecordedRequest request = sent([&](VLDCompletion done, VLDErrorBlock failed) {
            VLDSurveyCalls::surveySectionCompletion(c.section, done, failed);
        });
        EXPECT_EQ(request.function(), QStringLiteral("surveySectionCompletion"));
        // The body is compared as pretty-printed text, so any extra, missing or reordered field
        // fails the test.
        EXPECT_EQ(request.body, vld::json::pretty(base(c.body))) << c.body;
    }
}

// The duration is whole seconds, with the fraction dropped: 1042.9 − 1000 gives 42. A start of 0,
// or an end that is equal to or before the start, gives nullopt. A reply counts as having a
// section only when its "section" object is not empty.
TEST_F(SurveyCalls, SectionDurationIsMeasuredOnlyForwards)
{
    EXPECT_EQ(VLDSurveyCalls::sectionAnswerDuration(1000.0, 1042.9), 42);
    EXPECT_EQ(VLDSurveyCalls::sectionAnswerDuration(0.0, 1042.0), std::nullopt);
    EXPECT_EQ(VLDSurveyCalls::sectionAnswerDuration(1000.0, 1000.0), std::nullopt);
    EXPECT_EQ(VLDSurveyCalls::sectionAnswerDuration(1000.0, 990.0), std::nullopt);
    EXPECT_TRUE(VLDSurveyCalls::replyHasSection(Json::parse(R"({"section": {"objectId": "s2"}})")));
    EXPECT_FALSE(VLDSurveyCalls::replyHasSection(Json::parse(R"({"section": {}, "completed": "p1"})")));
    EXPECT_FALSE(VLDSurveyCalls::replyHasSection(Json::parse(R"({"completed": "p1"})")));
}

TEST_F(SurveyCalls, ContentCallsCarryThePackAndTheBasePayload)
{
    // Scripts the reply, so the test can check it reaches the completion block unchanged.
    server.script(QStringLiteral("getFullSurveySections"), FakeReply::result(Json::parse(R"({"section": {"objectId": "s1"}})")));
    Json reply;
    // Passes nullptr as the failure block; the scripted reply means the call succeeds.
    VLDSurveyCalls::getFullSurveySections("p1", [&](const Json &r) { reply = r; }, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !reply.is_null(); }));
    EXPECT_EQ(reply, Json::parse(R"({"section": {"objectId": "s1"}})"));
    EXPECT_EQ(server.requests().last().body, vld::json::pretty(base(R"({"packId": "p1"})")));

    server.clearRequests();
    EXPECT_EQ(sent([](VLDCompletion done, VLDErrorBlock failed) { VLDSurveyCalls::getInAppSurveySections("p2", done, failed); }).body,
              vld::json::pretty(base(R"({"packId": "p2"})")));
}

// The answers field is sent only when the answers object is not empty.
TEST_F(SurveyCalls, InAppCompletionSendsAnswersOnlyWhenThereAreAny)
{
    EXPECT_EQ(sent([](VLDCompletion done, VLDErrorBlock failed) {
                  VLDSurveyCalls::inAppSurveyCompletion("p1", Json::parse(R"({"s1": {"q1": ["a"]}})"), done, failed);
              }).body,
              vld::json::pretty(base(R"({"packId": "p1", "answers": {"s1": {"q1": ["a"]}}})")));
    server.clearRequests();
    EXPECT_EQ(sent([](VLDCompletion done, VLDErrorBlock failed) {
                  VLDSurveyCalls::inAppSurveyCompletion("p1", Json::object(), done, failed);
              }).body,
              vld::json::pretty(base(R"({"packId": "p1"})")));
}

TEST_F(SurveyCalls, ImageCallsGoToTheSurveyServerWithExactBodies)
{
    // Sends the image calls to this fake server, which is why the recorded application-id header
    // is checked below.
    useAsSurveyServer(server);
    // The host's user id is read from settings and sent as "id".
    QSettings().setValue(QLatin1String(kVLDUserIdKey), QStringLiteral("participant-7"));

    RecordedRequest request = sent([](VLDCompletion done, VLDErrorBlock failed) {
        EXPECT_TRUE(VLDSurveyCalls::getUserImageUploads(Json::parse(R"(["u1", "u2"])"), done, failed));
    });
    EXPECT_EQ(request.function(), QStringLiteral("getUserImageUploads"));
    EXPECT_EQ(request.header("X-Parse-Application-Id"), "ownApp7");
    EXPECT_EQ(request.body, vld::json::pretty(base(R"({"id": "participant-7", "objectIds": ["u1", "u2"]})")));

    server.clearRequests();
    VLDImageUpload upload;
    // Three raw bytes come out as four base64 characters in the "base64" field.
    upload.media = QByteArray("\xff\xd8\xff", 3);
    upload.questionId = QStringLiteral("q7");
    upload.sequence = 2;
    upload.size = Json::parse("[390, 844]");
    request = sent([&](VLDCompletion done, VLDErrorBlock failed) { VLDSurveyCalls::makeUserUploadImage(upload, done, failed); });
    EXPECT_EQ(request.body, vld::json::pretty(base(
        R"({"id": "participant-7", "base64": "/9j/", "questionId": "q7", "sequence": 2, "size": [390, 844]})")));

    server.clearRequests();
    // EXIFData, mediaType and profileName are added to the body only once they are set; the
    // previous body lacks all three.
    upload.exifData = Json::parse(R"({"Make": "Cam"})");
    upload.mediaType = QStringLiteral("image");
    upload.profileName = QStringLiteral("sRGB");
    request = sent([&](VLDCompletion done, VLDErrorBlock failed) { VLDSurveyCalls::makeUserUploadImage(upload, done, failed); });
    EXPECT_EQ(request.body, vld::json::pretty(base(
        R"({"id": "participant-7", "base64": "/9j/", "questionId": "q7", "sequence": 2, "size": [390, 844],
            "EXIFData": {"Make": "Cam"}, "mediaType": "image", "profileName": "sRGB"})")));

    server.clearRequests();
    request = sent([](VLDCompletion done, VLDErrorBlock failed) { VLDSurveyCalls::deleteUserUploadImage("u1", done, failed); });
    EXPECT_EQ(request.function(), QStringLiteral("deleteUserUploadImage"));
    EXPECT_EQ(request.body, vld::json::pretty(base(R"({"objectId": "u1", "id": "participant-7"})")));
}

// With no user id in settings, "id" falls back to the device id from base(), which is dev-1.
TEST_F(SurveyCalls, ImageCallsNameTheHostsUserElseTheDevice)
{
    useAsSurveyServer(server);
    const RecordedRequest request = sent([](VLDCompletion done, VLDErrorBlock failed) {
        EXPECT_TRUE(VLDSurveyCalls::deleteUserUploadImage("u1", done, failed));
    });
    EXPECT_EQ(request.body, vld::json::pretty(base(R"({"objectId": "u1", "id": "dev-1"})")));
}

TEST_F(SurveyCalls, ImageCallsNeedARespondent)
{
    useAsSurveyServer(server);
    // Stores an empty identity, so there is no respondent to name in the calls below.
    storeIdentity(QString());
    int callbacks = 0;
    const auto count = [&](const Json &) { ++callbacks; };
    // Each image call returns false at once, calls neither callback and sends nothing.
    EXPECT_FALSE(VLDSurveyCalls::getUserImageUploads(Json::array({"u1"}), count, count));
    EXPECT_FALSE(VLDSurveyCalls::makeUserUploadImage(VLDImageUpload(), count, count));
    EXPECT_FALSE(VLDSurveyCalls::deleteUserUploadImage("u1", count, count));
    // Runs any queued events, so a callback that was posted instead of being called directly would
    // still be counted.
    drainEvents();
    EXPECT_EQ(callbacks, 0);
    EXPECT_TRUE(server.requests().isEmpty());
}
