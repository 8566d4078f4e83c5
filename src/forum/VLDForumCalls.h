#pragma once

#include "VLDForumIdentity.h"
#include "network/VLDNetworkManager.h"
#include "sdk/VLDJson.h"

#include <QString>

/** The error a section call reports when the server's reply is not what the call expects. */
inline constexpr char kForumReplyError[] = "The forum server's reply was not understood";

/** A post as a participant saves it. */
struct VLDForumPostDraft
{
    QString title;
    QString text;
    QString sectionId;
    QString postId;              ///< the edited post's "objectId"; empty for a new post
    Json images = Json::array(); ///< the attached images as the editor encodes them
};

/**
 * The forum's remote calls and their bodies. Section calls go to the survey server through
 * `VLDSurveyNetworkManager`, signed in with the host's session token, as the identity's account;
 * the post and like bodies go out through the forum's request handler (`VLDForumRequests`).
 * Titles and texts go out trimmed of surrounding white space and line breaks.
 */
class VLDForumCalls
{
public:
    /** "createForumSection": {"id", "campaignId", "sectionName", "sectionDesc", "sequence"}. */
    static Json createForumSectionBody(const VLDForumIdentity &identity, const QString &title,
                                       const QString &description, qint64 sequence);
    /** "updateForumSection": the creation body with the section's own "sequence", plus "sectionId". */
    static Json updateForumSectionBody(const VLDForumIdentity &identity, const Json &section, const QString &title,
                                       const QString &description);
    /** "deleteForumSection": {"id", "sectionId"}. */
    static Json deleteForumSectionBody(const VLDForumIdentity &identity, const Json &section);

    /** {"participantId" (with a participant), "postTitle", "postText", "sectionId", "postId" (editing), "images" (attached)}. */
    static Json postSaveBody(const VLDForumIdentity &identity, const VLDForumPostDraft &draft);
    /** {"postId", "userId"}. */
    static Json postLikeBody(const VLDForumIdentity &identity, const Json &post);

    /**
     * Creates a section in the identity's campaign at position `sequence` (the number of sections
     * listed). `completion` receives the new section record, to be put into the list with
     * `VLDForumRecords::puttingRecord`; any reply that is not a section goes to `errorBlock`.
     */
    static void createForumSection(const QString &title, const QString &description, qint64 sequence,
                                   VLDCompletion completion, VLDErrorBlock errorBlock);
    /** Saves an edited section; replies as for creation. */
    static void updateForumSection(const Json &section, const QString &title, const QString &description,
                                   VLDCompletion completion, VLDErrorBlock errorBlock);
    /**
     * Deletes a section; on `completion` (with the server's reply) the section leaves the list. An
     * empty or unreadable reply confirms nothing and goes to `errorBlock`.
     */
    static void deleteForumSection(const Json &section, VLDCompletion completion, VLDErrorBlock errorBlock);
};
