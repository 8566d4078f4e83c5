#pragma once

#include "VLDExport.h"
#include "sdk/VLDJson.h"

#include <QString>

/**
 * The person using the forum. The host (or the application that embeds the forum) fills it
 * before presenting a forum screen; the forum itself only replaces the participant, when the
 * user creates a forum profile. The process-wide identity is `shared()`; other instances serve
 * previews and tests.
 */
class VLD_EXPORT VLDForumIdentity
{
public:
    /** The identity the forum screens use. */
    static VLDForumIdentity &shared();

    /** The participant record, or null when the user is no participant (an administrator, say). */
    const Json &participant() const { return m_participant; }
    /** Anything but a JSON object means "no participant". */
    void setParticipant(const Json &participant);
    /** Whether a participant record is set. */
    bool hasParticipant() const { return m_participant.is_object(); }
    /** The participant's "objectId", or empty. */
    QString participantId() const;

    /** Whether the user moderates the forum (may edit sections and any post). */
    bool isAdmin() const { return m_isAdmin; }
    /** Makes the user a moderator of the forum (true) or not. */
    void setAdmin(bool isAdmin) { m_isAdmin = isAdmin; }

    /**
     * The user's account id: the one the host set here, else the participant record's "userId"
     * (the forum's account id, which likes and authorship use), else the respondent's id
     * (`VLDSDKUserDefaults::respondentId`).
     */
    QString userId() const;
    /** Sets the user's account id (see userId()). */
    void setUserId(const QString &userId) { m_userId = userId; }

    /** The name the user shows under in the forum. */
    QString screenName() const { return m_screenName; }
    /** Sets the name the user shows under in the forum. */
    void setScreenName(const QString &screenName) { m_screenName = screenName; }

    /** The research campaign whose forum the screens show. */
    QString campaignId() const { return m_campaignId; }
    /** Shows the forum of the research campaign `campaignId`. */
    void setCampaignId(const QString &campaignId) { m_campaignId = campaignId; }

private:
    Json m_participant;
    bool m_isAdmin = false;
    QString m_userId;
    QString m_screenName;
    QString m_campaignId;
};
