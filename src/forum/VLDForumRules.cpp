/*
 * Answers what the forum's user may see and do, from the identity and the record JSON only, with
 * no state of its own. Records are read through `VLDForumRecords` and the lenient json helpers, so
 * a missing field reads as empty or false and moves the answer to the refusing or hiding side
 * where an id must match.
 */
#include "VLDForumRules.h"

#include "VLDForumRecords.h"
#include "sdk/VLDSurveyUtilities.h"

namespace {

constexpr char kForumFeature[] = "forum";

/** True when `participantId` names the identity's own participant (an empty id never does). */
bool isIdentityParticipant(const QString &participantId, const VLDForumIdentity &identity)
{
    return !participantId.isEmpty() && participantId == identity.participantId();
}

} // namespace

bool VLDForumRules::isAdmitted(const VLDForumIdentity &identity)
{
    // Without a participant, the feature list is never consulted.
    return !identity.hasParticipant()
        || VLDForumRecords::hasFeature(identity.participant(), QLatin1String(kForumFeature));
}

QString VLDForumRules::notSetUpText()
{
    return VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("msg_forum_not_setup"));
}

VLDForumPermission VLDForumRules::canComment(const VLDForumIdentity &identity)
{
    // Checked first, so an administrator is allowed even without a participant.
    if (identity.isAdmin())
        return VLDForumPermission::Allowed;
    if (!identity.hasParticipant())
        return VLDForumPermission::Refused;
    return VLDForumRecords::hasForumProfile(identity.participant()) ? VLDForumPermission::Allowed
                                                                    : VLDForumPermission::ProfileFirst;
}

bool VLDForumRules::shouldDisplayComment(const Json &comment, bool isPrivateSection, const VLDForumIdentity &identity)
{
    if (!isPrivateSection)
        return true;
    if (vld::json::member(comment, "participant").is_object())
        return isIdentityParticipant(VLDForumRecords::authorParticipantId(comment), identity);
    const Json answered = VLDForumRecords::answeredComment(comment);
    // No answered comment, or an answered one with no participant object, shows the comment.
    if (answered.empty() || !vld::json::member(answered, "participant").is_object())
        return true;
    return isIdentityParticipant(VLDForumRecords::authorParticipantId(answered), identity);
}

QString VLDForumRules::commentTextFromComment(const Json &comment)
{
    // "isDeleted" is tested first, so a comment both deleted and flagged shows the author's
    // notice.
    if (vld::json::boolean(comment, "isDeleted"))
        return VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("msg_deleted_by_author"));
    if (vld::json::boolean(comment, "flaggedInappropriate"))
        return VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("msg_deleted_by_admin"));
    return vld::json::string(comment, "commentText");
}

bool VLDForumRules::showsCommentAttachments(const Json &comment)
{
    return !vld::json::boolean(comment, "isDeleted") && !vld::json::boolean(comment, "flaggedInappropriate");
}

bool VLDForumRules::isOwnRecord(const Json &record, const VLDForumIdentity &identity)
{
    const QString creator = VLDForumRecords::creatorId(record);
    // An empty creator never matches, even when the identity's user id is empty too.
    return !creator.isEmpty() && creator == identity.userId();
}

QString VLDForumRules::countText(qint64 count)
{
    // 0 or a negative count gives an empty string; 3 gives "3".
    return count < 1 ? QString() : QString::number(count);
}

QString VLDForumRules::likeImageName(bool liked)
{
    return liked ? QStringLiteral("heart.fill") : QStringLiteral("heart");
}
