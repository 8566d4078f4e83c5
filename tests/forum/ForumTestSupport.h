/*
 * Small builders for the forum tests: JSON parsed from literal text, participant records with a
 * nickname, emoji and feature list, identities assembled from such a record, and the ordered ids
 * of a record list. Each builder returns a new value, so every test case can build its inputs
 * inline.
 */
#pragma once

#include "forum/VLDForumIdentity.h"
#include "sdk/VLDJson.h"

#include <QString>

namespace vld::test {

inline Json json(const char *text)
{
    return Json::parse(text);
}

/** A participant record with the given id, profile and features. */
inline Json participant(const char *id, const char *nickName = "", const char *emoji = "",
                        Json features = Json::array({"forum"}))
{
    return Json{{"objectId", id}, {"forumNickName", nickName}, {"forumEmoji", emoji}, {"features", features}};
}

// The defaults give a non-administrator whose user id is "u-me", so tests that pass only a record
// still have an account to like or own with.
inline VLDForumIdentity identityOf(const Json &participantRecord, bool isAdmin = false,
                                   const QString &userId = QStringLiteral("u-me"))
{
    VLDForumIdentity identity;
    identity.setParticipant(participantRecord);
    identity.setAdmin(isAdmin);
    identity.setUserId(userId);
    return identity;
}

/** The "objectId"s of a list, in order. */
inline QStringList idsOf(const Json &list)
{
    QStringList ids;
    for (const Json &record : list)
        ids << vld::json::string(record, "objectId");
    return ids;
}

} // namespace vld::test
