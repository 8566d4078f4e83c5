#include "VLDForumRequests.h"

#include "VLDForumIdentity.h"
#include "VLDForumRecords.h"
#include "sdk/VLDSurveyUtilities.h"

namespace {

using vld::json::from;

VLDForumRequests::Handler &handler()
{
    static VLDForumRequests::Handler installed;
    return installed;
}

Json withParticipant(Json body)
{
    const QString participantId = VLDForumIdentity::shared().participantId();
    if (!participantId.isEmpty())
        body["participantId"] = from(participantId);
    return body;
}

Json recordAndUser(const char *idKey, const Json &record)
{
    return Json{{idKey, from(VLDForumRecords::objectId(record))}, {"userId", from(VLDForumIdentity::shared().userId())}};
}

} // namespace

void VLDForumRequests::setHandler(Handler installed)
{
    handler() = std::move(installed);
}

void VLDForumRequests::send(const QString &name, const Json &body)
{
    if (handler())
        handler()(name, body);
}

Json VLDForumRequests::deletePostBody(const Json &post)
{
    return recordAndUser("postId", post);
}

Json VLDForumRequests::deleteCommentBody(const Json &comment)
{
    return recordAndUser("commentId", comment);
}

Json VLDForumRequests::likeCommentBody(const Json &comment)
{
    return recordAndUser("commentId", comment);
}

Json VLDForumRequests::saveProfileBody(const QString &nickName, const QString &emoji)
{
    Json body = withParticipant(Json::object());
    body["forumNickName"] = from(VLDSurveyUtilities::stringAfterRemoveWhiteSpace(nickName));
    body["forumEmoji"] = from(emoji);
    return body;
}

Json VLDForumRequests::saveCommentBody(const Json &post, const Json &toComment, const QString &text, const Json &images)
{
    Json body = withParticipant(Json::object());
    body["postId"] = from(VLDForumRecords::objectId(post));
    if (!VLDForumRecords::objectId(toComment).isEmpty())
        body["toCommentId"] = from(VLDForumRecords::objectId(toComment));
    body["commentText"] = from(VLDSurveyUtilities::stringAfterRemoveWhiteSpace(text));
    if (images.is_array() && !images.empty())
        body["images"] = images;
    return body;
}
