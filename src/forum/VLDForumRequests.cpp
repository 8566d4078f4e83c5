/*
 * Builds the JSON bodies of the forum's requests and hands each request to one handler: a host's,
 * or the default one, which fills in the campaign and account and posts through the survey network
 * manager. The installed handler lives in a single function-local static shared by every `send`,
 * so `setHandler` affects all requests sent after it. Body builders and `loadParticipant` read the
 * shared `VLDForumIdentity`; `loadParticipant` also writes the participant back into it.
 */
#include "VLDForumRequests.h"

#include "VLDForumIdentity.h"
#include "VLDForumRecords.h"
#include "network/VLDSurveyNetworkManager.h"
#include "sdk/VLDSDKUtilities.h"
#include "sdk/VLDSurveyUtilities.h"

namespace {

using vld::json::from;

VLDForumRequests::Handler &handler()
{
    // Function-local static, so it exists before any `setHandler` call; it stays empty until a
    // host installs one.
    static VLDForumRequests::Handler installed;
    return installed;
}

Json withParticipant(Json body)
{
    // The key is added only when the identity has a participant, so an identity without one sends
    // no "participantId".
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

void VLDForumRequests::defaultHandler(const QString &name, const Json &body, VLDCompletion completion, VLDErrorBlock errorBlock)
{
    const VLDForumIdentity &identity = VLDForumIdentity::shared();
    // A non-object body (null, array) becomes an empty object so keys can be added. Keys the
    // caller already set win over the identity's: a body {"id": "x"} keeps "x".
    Json fields = body.is_object() ? body : Json::object();
    if (!fields.contains("campaignId") && !identity.campaignId().isEmpty())
        fields["campaignId"] = from(identity.campaignId());
    if (!fields.contains("id") && !identity.userId().isEmpty())
        fields["id"] = from(identity.userId());
    VLDSurveyNetworkManager::shared().post(name, VLDSDKUtilities::basePayloadWithDictionary(fields), std::move(completion),
                                           std::move(errorBlock));
}

void VLDForumRequests::send(const QString &name, const Json &body, VLDCompletion completion, VLDErrorBlock errorBlock)
{
    // An empty std::function tests false, so the default handler applies both before any
    // `setHandler` call and after an empty handler was installed.
    if (handler())
        handler()(name, body, std::move(completion), std::move(errorBlock));
    else
        defaultHandler(name, body, std::move(completion), std::move(errorBlock));
}

Json VLDForumRequests::listFromReply(const Json &reply)
{
    if (reply.is_array())
        return reply;
    // An object without "response", or whose "response" is not an array, reads as an empty list.
    const Json &list = vld::json::member(reply, "response");
    return list.is_array() ? list : Json::array();
}

bool VLDForumRequests::isRecord(const Json &reply)
{
    // `objectId` reads leniently, so an object without an id (an error reply, say) is not a
    // record.
    return reply.is_object() && !VLDForumRecords::objectId(reply).isEmpty();
}

Json VLDForumRequests::sectionsBody()
{
    return Json::object();
}

Json VLDForumRequests::postsBody(const Json &section)
{
    return Json{{"sectionId", from(VLDForumRecords::objectId(section))}};
}

Json VLDForumRequests::commentsBody(const Json &post)
{
    return Json{{"postId", from(VLDForumRecords::objectId(post))}};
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
    // A top-level comment passes an empty `toComment`, whose id reads as empty, so no
    // "toCommentId" key is sent.
    if (!VLDForumRecords::objectId(toComment).isEmpty())
        body["toCommentId"] = from(VLDForumRecords::objectId(toComment));
    body["commentText"] = from(VLDSurveyUtilities::stringAfterRemoveWhiteSpace(text));
    // A non-array or empty `images` leaves the key out entirely.
    if (images.is_array() && !images.empty())
        body["images"] = images;
    return body;
}

void VLDForumRequests::loadParticipant(std::function<void()> done)
{
    // No request for administrators; `done` runs at once, before this function returns.
    if (VLDForumIdentity::shared().isAdmin()) {
        if (done)
            done();
        return;
    }
    send(QLatin1String(kGetParticipant), Json::object(),
         [done](const Json &participant) {
             // The record's account id is the user id unless the host set one (the host's wins).
             if (isRecord(participant))
                 VLDForumIdentity::shared().setParticipant(participant);
             if (done)
                 done();
         },
         [done](const Json &) {
             // The error path still calls `done`, so the caller carries on with whatever
             // participant the identity already held.
             if (done)
                 done();
         });
}
