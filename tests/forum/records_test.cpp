// Changing and ordering forum records: likes, lists kept in step with replies, post and
// comment order.
#include "ForumTestSupport.h"
#include "forum/VLDForumRecords.h"
#include "forum/VLDForumRules.h"

#include <gtest/gtest.h>

using namespace vld::test;

namespace {

// togglingLike returns a changed copy of the record in which only "likedUsers" differs; the other
// fields and their values stay the same.
TEST(ForumRecords, TogglingALikeAddsOrRemovesTheUserOnly)
{
    const Json post = json(R"({"objectId": "post-1", "likedUsers": ["u-a"], "postTitle": "Hi"})");
    // The user is appended after the ids already in the list.
    const Json liked = VLDForumRecords::togglingLike(post, QStringLiteral("u-me"));
    EXPECT_EQ(liked, json(R"({"objectId": "post-1", "likedUsers": ["u-a", "u-me"], "postTitle": "Hi"})"));
    EXPECT_TRUE(VLDForumRecords::isLikedBy(liked, QStringLiteral("u-me")));
    EXPECT_EQ(VLDForumRecords::likeCount(liked), 2);
    // The image name depends only on whether the user is in the list.
    EXPECT_EQ(VLDForumRules::likeImageName(VLDForumRecords::isLikedBy(liked, QStringLiteral("u-me"))),
              QStringLiteral("heart.fill"));

    // Liking twice is liking and taking it back.
    EXPECT_EQ(VLDForumRecords::togglingLike(liked, QStringLiteral("u-me")), post);

    // Without a user there is nobody to like as.
    EXPECT_EQ(VLDForumRecords::togglingLike(post, QString()), post);
    // An empty user id never counts as having liked, even when the list holds an empty string.
    EXPECT_FALSE(VLDForumRecords::isLikedBy(json(R"({"likedUsers": [""]})"), QString()));

    // A missing or wrong-typed list starts empty; entries that are not ids are kept as they are.
    EXPECT_EQ(VLDForumRecords::togglingLike(json(R"({"likedUsers": "u-a"})"), QStringLiteral("u-me")),
              json(R"({"likedUsers": ["u-me"]})"));
    // Removal drops only the string entries equal to the user id; the numeric entry 3 stays where
    // it is.
    EXPECT_EQ(VLDForumRecords::togglingLike(json(R"({"likedUsers": [3, "u-me"]})"), QStringLiteral("u-me")),
              json(R"({"likedUsers": [3]})"));
    // A null list reads as empty and so counts zero.
    EXPECT_EQ(VLDForumRecords::likeCount(json(R"({"likedUsers": null})")), 0);
}

TEST(ForumRecords, ListsTakeRepliesInPlaceOrAtTheEnd)
{
    // puttingRecord matches on objectId: a known id replaces that entry in its position, and an
    // unknown id is appended.
    const Json sections = json(R"([{"objectId": "s1", "sectionName": "A"}, {"objectId": "s2", "sectionName": "B"}])");
    EXPECT_EQ(VLDForumRecords::puttingRecord(sections, json(R"({"objectId": "s1", "sectionName": "A2"})")),
              json(R"([{"objectId": "s1", "sectionName": "A2"}, {"objectId": "s2", "sectionName": "B"}])"));
    EXPECT_EQ(idsOf(VLDForumRecords::puttingRecord(sections, json(R"({"objectId": "s3"})"))),
              (QStringList{"s1", "s2", "s3"}));
    // A null list is treated as empty, so the record becomes the only entry.
    EXPECT_EQ(idsOf(VLDForumRecords::puttingRecord(nullptr, json(R"({"objectId": "s3"})"))), (QStringList{"s3"}));
    // A record without an id never takes another's place.
    EXPECT_EQ(VLDForumRecords::puttingRecord(json(R"([{"sectionName": "A"}])"), json(R"({"sectionName": "B"})")).size(), 2u);

    // An unknown id leaves the list as it was, and an empty id removes none of the records that
    // lack an id.
    EXPECT_EQ(idsOf(VLDForumRecords::removingRecord(sections, QStringLiteral("s1"))), (QStringList{"s2"}));
    EXPECT_EQ(idsOf(VLDForumRecords::removingRecord(sections, QStringLiteral("s9"))), (QStringList{"s1", "s2"}));
    EXPECT_EQ(VLDForumRecords::removingRecord(json(R"([{"sectionName": "A"}])"), QString()).size(), 1u);

    EXPECT_EQ(VLDForumRecords::changingPostCount(json(R"({"postCount": 2})"), 1), json(R"({"postCount": 3})"));
    // A text count reads as 0, so adding one gives 1 rather than 3.
    EXPECT_EQ(VLDForumRecords::changingPostCount(json(R"({"postCount": "2"})"), 1), json(R"({"postCount": 1})"));
    // Counts do not go below zero: 0 minus 1 stays 0.
    EXPECT_EQ(VLDForumRecords::changingPostCount(json(R"({"postCount": 0})"), -1), json(R"({"postCount": 0})"));
}

// Higher priority comes first, so 5 leads, then the two entries with priority 1. Among those,
// pinned-old's +05:00 timestamp is earlier in UTC than pinned-new's. A missing priority or the
// text "9" reads as 0, and an undated post sorts before dated ones. "late" and "same-time" share a
// timestamp and keep their input order.
TEST(ForumRecords, PostsGoByPriorityThenOldestChangeFirst)
{
    const Json posts = json(R"([
        {"objectId": "late",       "updatedAt": "2024-03-03T10:00:00.000Z"},
        {"objectId": "pinned-new", "updatedAt": "2024-03-02T10:00:00.000Z", "priority": 1},
        {"objectId": "early",      "updatedAt": "2024-03-01T10:00:00.000Z", "priority": 0},
        {"objectId": "pinned-old", "updatedAt": "2024-03-01T12:00:00.000+05:00", "priority": 1},
        {"objectId": "top",        "updatedAt": "2024-03-05T10:00:00.000Z", "priority": 5},
        {"objectId": "undated"},
        {"objectId": "same-time",  "updatedAt": "2024-03-03T10:00:00.000Z", "priority": "9"}
    ])");
    EXPECT_EQ(idsOf(VLDForumRecords::sortedPosts(posts)),
              (QStringList{"top", "pinned-old", "pinned-new", "undated", "early", "late", "same-time"}));
    // Input that is not an array gives an empty array.
    EXPECT_EQ(VLDForumRecords::sortedPosts(Json("posts")), Json::array());
}

// Top-level comments (no "toComment", or null) are ordered by creation time, c1, c3, c6. Each is
// followed by its whole thread in creation order: c2, then c5 via c2, under c1, and c4 under c3.
// x1's thread never reaches a listed top-level comment, so it goes last even though it is older
// than c2.
TEST(ForumRecords, RepliesFollowTheTopLevelCommentOfTheirThread)
{
    // c2 answers c1, c5 answers the reply c2 (so belongs to c1 too), c4 answers c3 through an
    // embedded record cut down to its id; x1 answers a comment that is not listed.
    const Json comments = json(R"([
        {"objectId": "c5", "createdAt": "2024-01-05T00:00:00.000Z", "toComment": {"objectId": "c2"}},
        {"objectId": "c3", "createdAt": "2024-01-03T00:00:00.000Z"},
        {"objectId": "x1", "createdAt": "2024-01-01T12:00:00.000Z", "toComment": {"objectId": "gone"}},
        {"objectId": "c2", "createdAt": "2024-01-02T00:00:00.000Z", "toComment": {"objectId": "c1"}},
        {"objectId": "c4", "createdAt": "2024-01-04T00:00:00.000Z", "toComment": {"objectId": "c3"}},
        {"objectId": "c1", "createdAt": "2024-01-01T00:00:00.000Z", "toComment": null},
        {"objectId": "c6", "createdAt": "2024-01-06T00:00:00.000Z"}
    ])");
    EXPECT_EQ(idsOf(VLDForumRecords::sortedComments(comments)),
              (QStringList{"c1", "c2", "c5", "c3", "c4", "c6", "x1"}));
}

// a and b answer each other and never reach a top-level comment, so they follow the threaded "top"
// and "r" in creation order.
TEST(ForumRecords, ReplyChainsThatLoopAreKeptAtTheEnd)
{
    const Json comments = json(R"([
        {"objectId": "a", "createdAt": "2024-01-01T00:00:00.000Z", "toComment": {"objectId": "b"}},
        {"objectId": "b", "createdAt": "2024-01-02T00:00:00.000Z", "toComment": {"objectId": "a"}},
        {"objectId": "top", "createdAt": "2024-01-03T00:00:00.000Z"},
        {"objectId": "r", "createdAt": "2024-01-04T00:00:00.000Z", "toComment": {"objectId": "top"}}
    ])");
    EXPECT_EQ(idsOf(VLDForumRecords::sortedComments(comments)), (QStringList{"top", "r", "a", "b"}));
}

} // namespace
