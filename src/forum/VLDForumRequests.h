#pragma once

#include "VLDExport.h"
#include "network/VLDNetworkManager.h"
#include "sdk/VLDJson.h"

#include <QString>

#include <functional>

/**
 * Every request of the forum screens that the forum's own section calls do not cover: loading
 * the sections, posts, comments and the participant, and saving posts, comments, likes,
 * deletions and forum profiles. Each goes to one request handler with its name (below), its
 * JSON body and the two callbacks; the handler answers exactly one of them, on the main thread.
 *
 * The SDK's default handler sends each request as the cloud function of the same name to the
 * survey server (`VLDSurveyNetworkManager`), with the device's keys, the identity's campaign
 * ("campaignId") and account ("id"). A host that keeps its forum elsewhere installs its own
 * handler with `setHandler`; the replies must have the same shape: a record, or for the lists
 * {"response": [records]}.
 */
class VLD_EXPORT VLDForumRequests
{
public:
    /** Answers one request: exactly one of the callbacks, on the main thread. */
    using Handler = std::function<void(const QString &name, const Json &body, VLDCompletion completion, VLDErrorBlock errorBlock)>;

    /** @name Request names (also the reference backend's function names) */
    ///@{
    /** The campaign's sections. */
    static constexpr char kGetSections[] = "getForumSections";
    /** The participant record of the user. */
    static constexpr char kGetParticipant[] = "getForumParticipant";
    /** The posts of a section. */
    static constexpr char kGetPosts[] = "getForumPosts";
    /** The comments of a post. */
    static constexpr char kGetComments[] = "getForumComments";
    /** A new or edited post. */
    static constexpr char kSavePost[] = "saveForumPost";
    /** A post deleted. */
    static constexpr char kDeletePost[] = "deleteForumPost";
    /** A post liked or no longer liked. */
    static constexpr char kLikePost[] = "likeForumPost";
    /** A new or edited comment. */
    static constexpr char kSaveComment[] = "saveForumComment";
    /** A comment deleted. */
    static constexpr char kDeleteComment[] = "deleteForumComment";
    /** A comment liked or no longer liked. */
    static constexpr char kLikeComment[] = "likeForumComment";
    /** The user's forum profile. */
    static constexpr char kSaveProfile[] = "saveForumProfile";
    ///@}

    /** Installs a host's handler; an empty one restores the default. */
    static void setHandler(Handler handler);
    /** The SDK's handler: the survey server's cloud function of the request's name. */
    static void defaultHandler(const QString &name, const Json &body, VLDCompletion completion, VLDErrorBlock errorBlock);
    /** Hands a request to the handler in force; absent callbacks are simply not called. */
    static void send(const QString &name, const Json &body, VLDCompletion completion = {}, VLDErrorBlock errorBlock = {});

    /** The records of a list reply ({"response": [...]}, or a bare array); empty for anything else. */
    static Json listFromReply(const Json &reply);
    /** Whether a reply is a record (an object with an "objectId"). */
    static bool isRecord(const Json &reply);

    // Bodies.
    /** {} : the handler adds the campaign. */
    static Json sectionsBody();
    /** {"sectionId"}. */
    static Json postsBody(const Json &section);
    /** {"postId"}. */
    static Json commentsBody(const Json &post);
    /** {"postId", "userId"}. */
    static Json deletePostBody(const Json &post);
    /** {"commentId", "userId"}. */
    static Json deleteCommentBody(const Json &comment);
    /** {"commentId", "userId"}. */
    static Json likeCommentBody(const Json &comment);
    /** {"participantId" (with a participant), "forumNickName", "forumEmoji"}. */
    static Json saveProfileBody(const QString &nickName, const QString &emoji);
    /** {"participantId" (with one), "postId", "toCommentId" (a reply), "commentText", "images" (attached)}. */
    static Json saveCommentBody(const Json &post, const Json &toComment, const QString &text, const Json &images);

    /**
     * Loads the identity's participant (not for administrators) into the identity, with the
     * account id the forum knows it by, then calls `done` (also when the load failed).
     */
    static void loadParticipant(std::function<void()> done);
};
