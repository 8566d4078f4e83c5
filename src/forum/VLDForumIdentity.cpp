/*
 * Keeps a single process-wide forum identity, created on first use and never destroyed.
 */
#include "VLDForumIdentity.h"

#include "sdk/VLDSDKUserDefaults.h"

VLDForumIdentity &VLDForumIdentity::shared()
{
    static auto *identity = new VLDForumIdentity;
    return *identity;
}

void VLDForumIdentity::setParticipant(const Json &participant)
{
    // Non-objects are stored as null, so participantId() reads nothing and the account id falls
    // through to the respondent id.
    m_participant = participant.is_object() ? participant : Json();
}

QString VLDForumIdentity::participantId() const
{
    return vld::json::string(m_participant, "objectId");
}

QString VLDForumIdentity::userId() const
{
    if (!m_userId.isEmpty())
        return m_userId;
    if (const QString account = vld::json::string(m_participant, "userId"); !account.isEmpty())
        return account;
    return VLDSDKUserDefaults::respondentId();
}
