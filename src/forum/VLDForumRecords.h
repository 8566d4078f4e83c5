#pragma once

#include "sdk/VLDJson.h"

#include <QDateTime>
#include <QString>

/**
 * Reading and changing the forum's records (sections, posts, comments, participants) as the
 * backend delivers them: JSON dictionaries with "objectId", "createdAt" and "updatedAt". Every
 * read is lenient (a missing or wrong-typed field reads as empty); every change returns a new
 * value, because the screens replace their records whole.
 */
class VLDForumRecords
{
public:
    static QString objectId(const Json &record);
    /** The "objectId" of the record's author participant, or empty when a non-participant wrote it. */
    static QString authorParticipantId(const Json &record);
    /** The "objectId" of the author's account ("creator"). */
    static QString creatorId(const Json &record);
    /** The comment a reply answers ("toComment"), or an empty object for a top-level comment. */
    static Json answeredComment(const Json &comment);
    static bool isReply(const Json &comment);
    /** "createdAt" / "updatedAt" as UTC dates; invalid when missing or malformed. */
    static QDateTime createdAt(const Json &record);
    static QDateTime updatedAt(const Json &record);

    /** True when the participant's "features" hold `feature` ("forum" opens the forum). */
    static bool hasFeature(const Json &participant, const QString &feature);
    /** True when both "forumNickName" and "forumEmoji" are filled in. */
    static bool hasForumProfile(const Json &participant);

    // Likes, of posts and comments alike: "likedUsers" holds the ids of the users who like it.
    static Json likedUsers(const Json &record);
    static bool isLikedBy(const Json &record, const QString &userId);
    static qint64 likeCount(const Json &record);
    /** The record with `userId` added to "likedUsers", or removed when already there; unchanged without a user id. */
    static Json togglingLike(const Json &record, const QString &userId);

    // Lists of records.
    /** The list with `record` in place of the entry with its "objectId", or appended when there is none. */
    static Json puttingRecord(const Json &list, const Json &record);
    static Json removingRecord(const Json &list, const QString &objectId);
    /** The section with "postCount" moved by `change` (a post created: +1, deleted: -1), never below 0. */
    static Json changingPostCount(const Json &section, qint64 change);

    /** Posts by "updatedAt", oldest first, then by "priority", highest first (stable among equals). */
    static Json sortedPosts(const Json &posts);
    /**
     * Comments by "createdAt", oldest first, each reply moved right after the top-level comment
     * its "toComment" chain leads to (the replies of one comment in date order). Replies whose
     * top-level comment is not in the list keep their date order at the end.
     */
    static Json sortedComments(const Json &comments);
};
