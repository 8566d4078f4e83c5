#pragma once

#include "sdk/VLDJson.h"

#include <QString>

#include <functional>

/**
 * The forum's changes that have no backend function of the SDK's own: saving a post, a comment
 * or a forum profile, liking, and deleting posts and comments. The screens apply each change to
 * the records they show at once and hand its body here; a host that keeps the forum on a
 * backend of its own installs a handler and sends them on. Without a handler the changes stay
 * on the screens.
 */
class VLDForumRequests
{
public:
    /** The request's name ("savePost", "likePost"...) and its JSON body. */
    using Handler = std::function<void(const QString &name, const Json &body)>;

    static void setHandler(Handler handler);
    static void send(const QString &name, const Json &body);

    // Bodies of the requests whose shape the forum's calls do not fix.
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
};
