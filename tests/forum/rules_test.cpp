// Who may see and do what in the forum: access, comment visibility and texts, permission to
// comment, ownership, likes as shown.
#include "ForumTestSupport.h"
#include "forum/VLDForumRules.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "sdk/VLDSurveyUtilities.h"

#include <gtest/gtest.h>

#include <QSettings>

using namespace vld::test;

namespace {

// Looks up the same localized texts the rules return, so comparisons do not depend on the language
// in use.
QString text(const char *key)
{
    return VLDSurveyUtilities::localizedStringWithSuffix(QString::fromLatin1(key));
}

// The user id is taken first from the value the host set, then from the participant record's
// "userId", and only then from the stored respondent id.
TEST(ForumIdentity, UserIdFallsBackToTheRespondentIdWithoutWritingIt)
{
    // Clearing the settings keeps ids stored by earlier tests from reaching this identity.
    QSettings().clear();
    VLDForumIdentity identity;
    EXPECT_TRUE(identity.userId().isEmpty());

    QSettings().setValue(QStringLiteral("vld_userId"), QStringLiteral("u-stored"));
    EXPECT_EQ(identity.userId(), QStringLiteral("u-stored"));
    identity.setUserId(QStringLiteral("u-host"));
    EXPECT_EQ(identity.userId(), QStringLiteral("u-host"));
    // Setting a user id on the identity leaves the stored respondent id unchanged.
    EXPECT_EQ(QSettings().value(QStringLiteral("vld_userId")).toString(), QStringLiteral("u-stored"));

    // A value that is not an object is not taken as a participant, so there is no participant id
    // either.
    identity.setParticipant(Json("p-1")); // not a record
    EXPECT_FALSE(identity.hasParticipant());
    EXPECT_TRUE(identity.participantId().isEmpty());
    identity.setParticipant(participant("p-1"));
    EXPECT_EQ(identity.participantId(), QStringLiteral("p-1"));

    // The participant record's account id stands in for a user id the host did not set, never for one it did.
    Json record = participant("p-1");
    record["userId"] = "acct-1";
    identity.setParticipant(record);
    EXPECT_EQ(identity.userId(), QStringLiteral("u-host"));
    identity.setUserId(QString());
    EXPECT_EQ(identity.userId(), QStringLiteral("acct-1"));
}

// The stored respondent id comes from "vld_user_id", then "vld_userId", then "vld_deviceId". An
// identity with no user id of its own reports the same value.
TEST(ForumIdentity, AParticipantIdTheHostStoredNamesTheRespondentBeforeTheUserAndDeviceIds)
{
    QSettings().clear();
    struct Row { const char *participant; const char *user; const char *device; const char *expected; };
    const Row rows[] = {
        {"part-9", "user-3", "dev-1", "part-9"},
        {nullptr, "user-3", "dev-1", "user-3"},
        {nullptr, nullptr, "dev-1", "dev-1"},
    };
    for (const Row &row : rows) {
        QSettings settings;
        // Each row starts from empty settings so keys written for the previous row cannot win.
        settings.clear();
        if (row.participant)
            settings.setValue(QStringLiteral("vld_user_id"), QString::fromLatin1(row.participant));
        if (row.user)
            settings.setValue(QStringLiteral("vld_userId"), QString::fromLatin1(row.user));
        settings.setValue(QStringLiteral("vld_deviceId"), QString::fromLatin1(row.device));
        // The values are synced before being read through the other settings objects below.
        settings.sync();
        EXPECT_EQ(VLDSDKUserDefaults::respondentId(), QString::fromLatin1(row.expected));
        EXPECT_EQ(VLDForumIdentity().userId(), QString::fromLatin1(row.expected));
    }
    // The participant key differs from the user id key "vld_userId" only in its underscore, which
    // is why both are named explicitly above.
    EXPECT_STREQ(kVLDUserIdKey, "vld_user_id");
    QSettings().clear();
}

// With no participant record the identity is admitted even without the admin flag. Otherwise
// "features" must be an array holding the exact string "forum": other entries are ignored, case
// matters, and a missing or non-array list refuses.
TEST(ForumRules, OnlyParticipantsWithTheForumFeatureAreAdmitted)
{
    struct Case { Json participant; bool admitted; };
    const Case cases[] = {
        {nullptr, true}, // an administrator without a participant record
        {participant("p", "", "", Json::array({"survey", "forum"})), true},
        {participant("p", "", "", Json::array({1, "forum"})), true},
        {participant("p", "", "", Json::array({"survey"})), false},
        {participant("p", "", "", Json::array()), false},
        {participant("p", "", "", Json("forum")), false}, // not an array
        {participant("p", "", "", Json::array({"Forum"})), false},
        {json(R"({"objectId": "p"})"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VLDForumRules::isAdmitted(identityOf(c.participant)), c.admitted) << c.participant.dump();
    EXPECT_EQ(VLDForumRules::notSetUpText(), QStringLiteral("The forum isn't open for you yet."));

    // Managing sections follows the admin flag alone.
    EXPECT_TRUE(VLDForumRules::canManageSections(identityOf(nullptr, true)));
    EXPECT_FALSE(VLDForumRules::canManageSections(identityOf(participant("p"))));
}

// An administrator may always comment, and a non-administrator without a participant record is
// refused. A participant needs both a non-empty text nickname and a non-empty emoji; otherwise the
// profile must be completed first.
TEST(ForumRules, CommentingNeedsAdministratorOrCompleteProfile)
{
    struct Case { Json participant; bool isAdmin; VLDForumPermission permission; };
    const Case cases[] = {
        {nullptr, true, VLDForumPermission::Allowed},
        {participant("p"), true, VLDForumPermission::Allowed},
        {nullptr, false, VLDForumPermission::Refused},
        {participant("p", "Ann", "icons8-ant-50.png"), false, VLDForumPermission::Allowed},
        {participant("p", "Ann", ""), false, VLDForumPermission::ProfileFirst},
        {participant("p", "", "icons8-ant-50.png"), false, VLDForumPermission::ProfileFirst},
        {json(R"({"objectId": "p", "forumNickName": 7, "forumEmoji": "icons8-ant-50.png"})"), false,
         VLDForumPermission::ProfileFirst},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VLDForumRules::canComment(identityOf(c.participant, c.isAdmin)), c.permission) << c.participant.dump();
}

// In a public section every comment is shown. In a private one a comment is shown when it has no
// author record, when its author is the viewer, or when it answers a comment that is the viewer's
// or has no author. An empty author record is an author with no id and is hidden. The
// administrator here has no participant id, so only author-less comments are shown to it.
TEST(ForumRules, PrivateSectionsShowCommentsOnlyWithinTheParticipantsOwnThread)
{
    struct Case { const char *comment; bool isPrivate; bool shownToMe; bool shownToAdmin; };
    const Case cases[] = {
        {R"({"participant": {"objectId": "p-other"}})", false, true, true},
        {R"({"participant": {"objectId": "p-me"}})", true, true, false},
        {R"({"participant": {"objectId": "p-other"}})", true, false, false},
        {R"({"participant": {}})", true, false, false},
        {R"({"commentText": "from the moderator"})", true, true, true},
        {R"({"toComment": {"participant": {"objectId": "p-me"}}})", true, true, false},
        {R"({"toComment": {"participant": {"objectId": "p-other"}}})", true, false, false},
        {R"({"toComment": {"objectId": "c-admin"}})", true, true, true},
        {R"({"participant": "p-other"})", true, true, true}, // not a record: read as no author
    };
    const VLDForumIdentity me = identityOf(participant("p-me"));
    const VLDForumIdentity admin = identityOf(nullptr, true);
    for (const Case &c : cases) {
        EXPECT_EQ(VLDForumRules::shouldDisplayComment(json(c.comment), c.isPrivate, me), c.shownToMe) << c.comment;
        EXPECT_EQ(VLDForumRules::shouldDisplayComment(json(c.comment), c.isPrivate, admin), c.shownToAdmin) << c.comment;
    }
}

// isDeleted takes precedence over flaggedInappropriate, and the numeric value 1 counts as true
// while the text "true" does not. Attachments are hidden whenever a notice replaces the text.
TEST(ForumRules, DeletedAndRemovedCommentsReadAsNoticesWithoutImages)
{
    struct Case { const char *comment; const char *textKey; bool images; };
    const Case cases[] = {
        {R"({"commentText": "Hello", "isDeleted": false})", nullptr, true},
        {R"({"commentText": "Hello", "isDeleted": true})", "msg_deleted_by_author", false},
        {R"({"commentText": "Hello", "flaggedInappropriate": true})", "msg_deleted_by_admin", false},
        {R"({"commentText": "Hello", "isDeleted": true, "flaggedInappropriate": true})", "msg_deleted_by_author", false},
        {R"({"commentText": "Hello", "isDeleted": 1})", "msg_deleted_by_author", false},
        {R"({"commentText": "Hello", "isDeleted": "true"})", nullptr, true}, // a text is no boolean
    };
    for (const Case &c : cases) {
        const Json comment = json(c.comment);
        EXPECT_EQ(VLDForumRules::commentTextFromComment(comment), c.textKey ? text(c.textKey) : QStringLiteral("Hello"))
            << c.comment;
        EXPECT_EQ(VLDForumRules::showsCommentAttachments(comment), c.images) << c.comment;
    }
    // These checks show that both notices are real, distinct texts, so the cases above do compare
    // different strings.
    EXPECT_FALSE(text("msg_deleted_by_author").isEmpty());
    EXPECT_NE(text("msg_deleted_by_author"), text("msg_deleted_by_admin"));
    // A non-text commentText gives an empty string.
    EXPECT_TRUE(VLDForumRules::commentTextFromComment(json(R"({"commentText": 5})")).isEmpty());
}

// A record is one's own only when "creator" is an object whose objectId equals the identity's user
// id. A creator given as a plain string does not count.
TEST(ForumRules, OwnRecordsAreThoseTheIdentitysAccountCreated)
{
    const VLDForumIdentity me = identityOf(participant("p-me"), false, QStringLiteral("u-me"));
    EXPECT_TRUE(VLDForumRules::isOwnRecord(json(R"({"creator": {"objectId": "u-me"}})"), me));
    EXPECT_FALSE(VLDForumRules::isOwnRecord(json(R"({"creator": {"objectId": "u-other"}})"), me));
    EXPECT_FALSE(VLDForumRules::isOwnRecord(json(R"({"creator": "u-me"})"), me));
    // Without a user id nothing is one's own, not even a record without a creator.
    EXPECT_FALSE(VLDForumRules::isOwnRecord(json(R"({"creator": {}})"), identityOf(nullptr, false, QString())));
}

// Counts of zero or below give an empty text; positive counts are shown as plain decimal digits.
TEST(ForumRules, CountsBelowOneShowNoNumber)
{
    EXPECT_EQ(VLDForumRules::countText(0), QString());
    EXPECT_EQ(VLDForumRules::countText(-3), QString());
    EXPECT_EQ(VLDForumRules::countText(1), QStringLiteral("1"));
    EXPECT_EQ(VLDForumRules::countText(12), QStringLiteral("12"));
    EXPECT_EQ(VLDForumRules::likeImageName(true), QStringLiteral("heart.fill"));
    EXPECT_EQ(VLDForumRules::likeImageName(false), QStringLiteral("heart"));
}

} // namespace
