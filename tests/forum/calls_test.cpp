// The forum's remote calls: section bodies on the wire, replies read into the section list,
// failures, and the bodies built for posts and likes.
#include "ForumTestSupport.h"
#include "FakeSurveyServer.h"
#include "TestSupport.h"
#include "forum/VLDForumCalls.h"
#include "forum/VLDForumRecords.h"
#include "sdk/VLDDeployment.h"

#include <QSettings>

using namespace vld::test;

namespace {

// Each test points the SDK at the fake survey server, stores an administrator's session token and
// sets up the shared identity as administrator of campaign "camp-1". The shared identity is reset
// here because it outlives a single test.
class ForumCalls : public SdkTest
{
protected:
    void SetUp() override
    {
        SdkTest::SetUp();
        useAsSurveyServer(server);
        // The token stored here is the one the requests must carry in their session header
        // (checked in the first test).
        QSettings().setValue(QStringLiteral("vld_session_token"), QStringLiteral("r:admin"));

        VLDForumIdentity &identity = VLDForumIdentity::shared();
        identity.setAdmin(true);
        identity.setUserId(QStringLiteral("u-admin"));
        identity.setCampaignId(QStringLiteral("camp-1"));
    }

    // Both callbacks are counted separately, so a call that reports once as success and once as
    // failure, or twice either way, shows up in the counts.
    struct Outcome
    {
        int completions = 0;
        int errors = 0;
        Json value;
    };

    /** Runs `call` and waits until it reported, then a little longer so that a second report would show. */
    Outcome run(const std::function<void(VLDCompletion, VLDErrorBlock)> &call)
    {
        Outcome outcome;
        // Both callbacks write `value`, so when both fire the later report's argument is the one
        // kept.
        call([&](const Json &v) { ++outcome.completions; outcome.value = v; },
             [&](const Json &v) { ++outcome.errors; outcome.value = v; });
        EXPECT_TRUE(waitUntil([&] { return outcome.completions + outcome.errors > 0; }));
        // Draining after the first report lets a late second callback land before the counts are
        // read.
        drainEvents();
        return outcome;
    }

    // Passing the expected literal through the same pretty printer lets the literal be laid out
    // freely; the comparison with the sent body is then byte for byte.
    static QByteArray body(const char *text) { return vld::json::pretty(json(text)); }

    // Sequence 4 and objectId "s1" of this record are what the update and delete bodies must
    // carry.
    const Json section = json(R"({"objectId": "s1", "sectionName": "Old", "sectionDesc": "", "sequence": 4,
                                  "postCount": 2, "isPrivate": false})");
};

TEST_F(ForumCalls, SectionCallsSendTheirBodiesAsTheAdministrator)
{
    run([](VLDCompletion done, VLDErrorBlock failed) {
        // The padded name and description come back trimmed in the first body, while sequence 3 is
        // sent as given.
        VLDForumCalls::createForumSection(QStringLiteral("  Ideas \n"), QStringLiteral("\tShare them\n"), 3, done, failed);
    });
    run([&](VLDCompletion done, VLDErrorBlock failed) {
        VLDForumCalls::updateForumSection(section, QStringLiteral("New "), QStringLiteral(" Desc"), done, failed);
    });
    run([&](VLDCompletion done, VLDErrorBlock failed) { VLDForumCalls::deleteForumSection(section, done, failed); });

    // The server records the cloud function names in the order the calls were made.
    ASSERT_EQ(server.functions(), (QStringList{"createForumSection", "updateForumSection", "deleteForumSection"}));
    const QList<RecordedRequest> &requests = server.requests();
    EXPECT_EQ(requests[0].body, body(R"({"id": "u-admin", "campaignId": "camp-1", "sectionName": "Ideas",
                                         "sectionDesc": "Share them", "sequence": 3})"));
    // An update keeps the section's own sequence (4 from the record) and adds the section's
    // objectId as "sectionId".
    EXPECT_EQ(requests[1].body, body(R"({"id": "u-admin", "campaignId": "camp-1", "sectionName": "New",
                                         "sectionDesc": "Desc", "sequence": 4, "sectionId": "s1"})"));
    // A deletion sends only the account and the section id, with no campaign.
    EXPECT_EQ(requests[2].body, body(R"({"id": "u-admin", "sectionId": "s1"})"));
    for (const RecordedRequest &request : requests) {
        EXPECT_EQ(request.header("X-Parse-Session-Token"), "r:admin");
        EXPECT_EQ(request.header("X-Parse-Application-Id"), "ownApp7");
    }
}

TEST_F(ForumCalls, TheAccountFallsBackToTheRespondentId)
{
    // With the identity's user id cleared, the respondent id stored under "vld_userId" becomes the
    // account sent as "id".
    VLDForumIdentity::shared().setUserId(QString());
    QSettings().setValue(QStringLiteral("vld_userId"), QStringLiteral("u-stored"));
    run([&](VLDCompletion done, VLDErrorBlock failed) { VLDForumCalls::deleteForumSection(section, done, failed); });
    EXPECT_EQ(server.requests().last().body, body(R"({"id": "u-stored", "sectionId": "s1"})"));
    // A wrong-typed id and sequence read as empty and 0.
    EXPECT_EQ(VLDForumCalls::updateForumSectionBody(VLDForumIdentity::shared(),
                                                    json(R"({"objectId": 7, "sequence": "4"})"), "T", "D"),
              json(R"({"id": "u-stored", "campaignId": "camp-1", "sectionName": "T", "sectionDesc": "D",
                       "sequence": 0, "sectionId": ""})"));
}

TEST_F(ForumCalls, ASavedSectionTakesItsPlaceInTheList)
{
    const Json sections = json(R"([{"objectId": "s0"}, {"objectId": "s1", "sectionName": "Old"}])");
    const Json updated = json(R"({"objectId": "s1", "sectionName": "New", "sequence": 4, "postCount": 2})");
    // The scripted reply is handed to the completion unchanged, as the next check shows.
    server.script(QStringLiteral("updateForumSection"), FakeReply::result(updated));
    const Outcome saved = run([&](VLDCompletion done, VLDErrorBlock failed) {
        VLDForumCalls::updateForumSection(section, QStringLiteral("New"), QString(), done, failed);
    });
    ASSERT_EQ(saved.completions, 1);
    EXPECT_EQ(saved.value, updated);
    // The reply's objectId matches the second entry, so that entry is replaced in place and "s0"
    // stays first.
    EXPECT_EQ(VLDForumRecords::puttingRecord(sections, saved.value), json(R"([{"objectId": "s0"}, {"objectId": "s1",
              "sectionName": "New", "sequence": 4, "postCount": 2}])"));

    // A reply holding only a new id is enough to count as a section, and an unknown id is appended
    // at the end.
    server.script(QStringLiteral("createForumSection"), FakeReply::result(json(R"({"objectId": "s2"})")));
    const Outcome created = run([&](VLDCompletion done, VLDErrorBlock failed) {
        VLDForumCalls::createForumSection(QStringLiteral("Third"), QString(), 2, done, failed);
    });
    ASSERT_EQ(created.completions, 1);
    EXPECT_EQ(idsOf(VLDForumRecords::puttingRecord(sections, created.value)), (QStringList{"s0", "s1", "s2"}));
}

TEST_F(ForumCalls, RepliesThatAreNoSectionAreErrors)
{
    // Each case pairs a scripted reply with the error value the failure callback must receive.
    struct Case { FakeReply reply; Json error; };
    const Json notUnderstood{{"error", kForumReplyError}};
    // A reply without a string objectId, a bare string, an array or an empty body all give the
    // same generic error. A server error instead passes its code and message through as they came.
    const Case cases[] = {
        {FakeReply::result(json(R"({"sectionName": "no id"})")), notUnderstood},
        {FakeReply::result(json(R"({"objectId": 12})")), notUnderstood},
        {FakeReply::result(Json("saved")), notUnderstood},
        {FakeReply::result(json(R"([{"objectId": "s1"}])")), notUnderstood},
        {FakeReply::empty(), notUnderstood},
        {FakeReply::parseError(141, QStringLiteral("not an administrator of this campaign")),
         json(R"({"code": 141, "error": "not an administrator of this campaign"})")},
    };
    // Scripted replies are taken in order.
    for (const Case &c : cases)
        server.script(QStringLiteral("createForumSection"), c.reply);
    // One reply is consumed per call, so the cases run in the order they were scripted.
    for (const Case &c : cases) {
        const Outcome outcome = run([](VLDCompletion done, VLDErrorBlock failed) {
            VLDForumCalls::createForumSection(QStringLiteral("Ideas"), QString(), 0, done, failed);
        });
        // The reply body is streamed into each failure message so a failing case can be told
        // apart.
        EXPECT_EQ(outcome.completions, 0) << c.reply.body.toStdString();
        EXPECT_EQ(outcome.errors, 1) << c.reply.body.toStdString();
        EXPECT_EQ(outcome.value, c.error) << c.reply.body.toStdString();
    }
}

TEST_F(ForumCalls, ADeletionIsConfirmedOnlyByAReply)
{
    const Json sections = json(R"([{"objectId": "s0"}, {"objectId": "s1"}])");
    server.script(QStringLiteral("deleteForumSection"), FakeReply::result(json(R"({"deleted": "s1"})")));
    // This second reply is consumed only by the second deletion below, which gets an HTML page
    // instead of JSON.
    server.script(QStringLiteral("deleteForumSection"), FakeReply::html());
    const Outcome deleted = run([&](VLDCompletion done, VLDErrorBlock failed) {
        VLDForumCalls::deleteForumSection(section, done, failed);
    });
    ASSERT_EQ(deleted.completions, 1);
    EXPECT_EQ(deleted.value, json(R"({"deleted": "s1"})"));
    // The list is updated with the id from the local section record, not with the reply's
    // "deleted" field.
    EXPECT_EQ(idsOf(VLDForumRecords::removingRecord(sections, VLDForumRecords::objectId(section))), (QStringList{"s0"}));

    const Outcome unreadable = run([&](VLDCompletion done, VLDErrorBlock failed) {
        VLDForumCalls::deleteForumSection(section, done, failed);
    });
    EXPECT_EQ(unreadable.completions, 0);
    // A non-JSON page counts as an unreadable reply, so the deletion reports the generic error and
    // no completion.
    EXPECT_EQ(unreadable.value, (Json{{"error", kForumReplyError}}));
}

TEST_F(ForumCalls, WithoutASurveyServerEachCallFailsOnceAndNothingIsSent)
{
    // A default-constructed deployment has no survey server, so every call must fail before any
    // request is made.
    VLDDeployment::setCurrent(VLDDeployment());
    const std::function<void(VLDCompletion, VLDErrorBlock)> calls[] = {
        [](VLDCompletion d, VLDErrorBlock f) { VLDForumCalls::createForumSection("Ideas", "", 0, d, f); },
        [&](VLDCompletion d, VLDErrorBlock f) { VLDForumCalls::updateForumSection(section, "Ideas", "", d, f); },
        [&](VLDCompletion d, VLDErrorBlock f) { VLDForumCalls::deleteForumSection(section, d, f); },
    };
    for (const auto &call : calls) {
        const Outcome outcome = run(call);
        EXPECT_EQ(outcome.completions, 0);
        EXPECT_EQ(outcome.errors, 1);
        // Each call gets this fixed error body exactly once, whatever the call.
        EXPECT_EQ(outcome.value, (Json{{"error", "No connetion"}}));
    }
    // The fake server saw no request at all.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(ForumBodies, PostSaveCarriesOnlyWhatItHas)
{
    // The draft fields are title, text, section id, post id and images. Title and text are
    // trimmed; "participantId" appears only when the participant record has an id; "postId"
    // appears only when it is non-empty; "images" appears only when it is a non-empty array.
    struct Case { Json participant; VLDForumPostDraft draft; const char *body; };
    const Case cases[] = {
        {participant("p-1"), {" Title\n", "\n Body ", "s1", "", Json::array()},
         R"({"participantId": "p-1", "postTitle": "Title", "postText": "Body", "sectionId": "s1"})"},
        {nullptr, {"Title", "Body", "s1", "post-9", Json::array({"aGVsbG8="})},
         R"({"postTitle": "Title", "postText": "Body", "sectionId": "s1", "postId": "post-9", "images": ["aGVsbG8="]})"},
        {json(R"({"forumNickName": "no id"})"), {"T", "B", "s1", "", Json("not a list")},
         R"({"postTitle": "T", "postText": "B", "sectionId": "s1"})"},
    };
    // Identities here are non-administrators with user id "u-me"; only the participant record
    // varies between cases.
    for (const Case &c : cases)
        EXPECT_EQ(VLDForumCalls::postSaveBody(identityOf(c.participant), c.draft), json(c.body)) << c.body;
}

TEST(ForumBodies, PostLikeNamesThePostAndTheUser)
{
    // A like needs no participant record, only the post's objectId and the identity's user id.
    EXPECT_EQ(VLDForumCalls::postLikeBody(identityOf(nullptr, false, "u-me"), json(R"({"objectId": "post-1"})")),
              json(R"({"postId": "post-1", "userId": "u-me"})"));
}

} // namespace
