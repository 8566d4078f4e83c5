/*
 * Builds the JSON bodies of the forum's section, post and like calls, and sends the three section
 * calls through the shared survey network manager. Each section call wraps its completion in a
 * filter. The filter hands on only replies that pass a check: a record with an objectId for
 * creation and update, any non-null reply for deletion. Any other reply becomes an error carrying
 * kForumReplyError. The update body is built from the creation body, so the two differ only by
 * "sectionId".
 */
#include "VLDForumCalls.h"

#include "VLDForumRecords.h"
#include "network/VLDSurveyNetworkManager.h"
#include "sdk/VLDSurveyUtilities.h"

namespace {

using vld::json::from;

// Wraps the utility's result as JSON so it can sit directly in a body's initializer list.
Json trimmed(const QString &text)
{
    return from(VLDSurveyUtilities::stringAfterRemoveWhiteSpace(text));
}

/** Hands on only the replies that `accepted` takes; any other reply is an error, not a success. */
VLDCompletion expecting(bool (*accepted)(const Json &reply), VLDCompletion completion, VLDErrorBlock errorBlock)
{
    // The check is a plain function pointer, while the two handlers are owned by the returned
    // lambda; a null completion simply drops an accepted reply.
    return [accepted, completion = std::move(completion), errorBlock = std::move(errorBlock)](const Json &reply) {
        if (accepted(reply)) {
            if (completion)
                completion(reply);
        } else if (errorBlock) {
            // A rejected reply reaches the caller as an object with an "error" member; with no
            // errorBlock it is dropped silently.
            errorBlock(Json{{"error", kForumReplyError}});
        }
    };
}

/** A saved section comes back as its record; anything else would put a blank row into the list. */
bool isSectionRecord(const Json &reply)
{
    // Example: a reply {"objectId":"s1", ...} passes, while an error object without an objectId is
    // refused.
    return !VLDForumRecords::objectId(reply).isEmpty();
}

/** An empty or unreadable reply (the transport hands it on as null) does not confirm a deletion. */
bool isAnyReply(const Json &reply)
{
    // Even an empty object passes; only null is refused.
    return !reply.is_null();
}

} // namespace

Json VLDForumCalls::createForumSectionBody(const VLDForumIdentity &identity, const QString &title,
                                           const QString &description, qint64 sequence)
{
    // "sequence" is the only member written as a plain number rather than passed through from().
    return Json{{"id", from(identity.userId())},
                {"campaignId", from(identity.campaignId())},
                {"sectionName", trimmed(title)},
                {"sectionDesc", trimmed(description)},
                {"sequence", sequence}};
}

Json VLDForumCalls::updateForumSectionBody(const VLDForumIdentity &identity, const Json &section,
                                           const QString &title, const QString &description)
{
    // Editing keeps the section's position, because the sequence comes from the stored record and
    // not from the caller.
    Json body = createForumSectionBody(identity, title, description, vld::json::integer(section, "sequence"));
    // Added after the shared body is built; this is the only member that names the existing
    // section.
    body["sectionId"] = from(VLDForumRecords::objectId(section));
    return body;
}

Json VLDForumCalls::deleteForumSectionBody(const VLDForumIdentity &identity, const Json &section)
{
    return Json{{"id", from(identity.userId())}, {"sectionId", from(VLDForumRecords::objectId(section))}};
}

Json VLDForumCalls::postSaveBody(const VLDForumIdentity &identity, const VLDForumPostDraft &draft)
{
    Json body = Json::object();
    // Without a participant (an administrator, say) the member is left out, not sent empty.
    const QString participantId = identity.participantId();
    if (!participantId.isEmpty())
        body["participantId"] = from(participantId);
    body["postTitle"] = trimmed(draft.title);
    body["postText"] = trimmed(draft.text);
    body["sectionId"] = from(draft.sectionId);
    // Present only when editing; this is the one way a save of an existing post differs from a new
    // one in the body.
    if (!draft.postId.isEmpty())
        body["postId"] = from(draft.postId);
    // Images go out only as a non-empty array; an empty array or any other type is left out.
    if (draft.images.is_array() && !draft.images.empty())
        body["images"] = draft.images;
    return body;
}

Json VLDForumCalls::postLikeBody(const VLDForumIdentity &identity, const Json &post)
{
    // The body names no direction, so liking and unliking send the same members.
    return Json{{"postId", from(VLDForumRecords::objectId(post))}, {"userId", from(identity.userId())}};
}

void VLDForumCalls::createForumSection(const QString &title, const QString &description, qint64 sequence,
                                       VLDCompletion completion, VLDErrorBlock errorBlock)
{
    // The body is built from the process-wide identity at call time, so identity changes made
    // before this call are included.
    VLDSurveyNetworkManager::shared().post(
        QStringLiteral("createForumSection"),
        createForumSectionBody(VLDForumIdentity::shared(), title, description, sequence),
        expecting(isSectionRecord, std::move(completion), errorBlock), errorBlock);
}

void VLDForumCalls::updateForumSection(const Json &section, const QString &title, const QString &description,
                                       VLDCompletion completion, VLDErrorBlock errorBlock)
{
    VLDSurveyNetworkManager::shared().post(
        QStringLiteral("updateForumSection"),
        updateForumSectionBody(VLDForumIdentity::shared(), section, title, description),
        expecting(isSectionRecord, std::move(completion), errorBlock), errorBlock);
}

void VLDForumCalls::deleteForumSection(const Json &section, VLDCompletion completion, VLDErrorBlock errorBlock)
{
    // Deletion expects no record back, so any non-null reply counts as confirmation.
    VLDSurveyNetworkManager::shared().post(QStringLiteral("deleteForumSection"),
                                           deleteForumSectionBody(VLDForumIdentity::shared(), section),
                                           expecting(isAnyReply, std::move(completion), errorBlock), errorBlock);
}
