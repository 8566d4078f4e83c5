#pragma once

#include "VLDForumIdentity.h"
#include "sdk/VLDJson.h"

#include <QString>

/** The answer to "may the user do this now?" where a forum profile can make the difference. */
enum class VLDForumPermission {
    Allowed,
    ProfileFirst, ///< the user must create a forum profile first; the action waits for it
    Refused,
};

/** What the forum's user may see and do, decided from the identity and the records alone. */
class VLDForumRules
{
public:
    /**
     * Whether the section list opens for the identity: a participant needs the "forum" feature;
     * an identity without a participant (an administrator) is always let in. A refused user sees
     * an empty list with `notSetUpText()`.
     */
    static bool isAdmitted(const VLDForumIdentity &identity);
    static QString notSetUpText();
    /** Only administrators add, edit and delete sections. */
    static bool canManageSections(const VLDForumIdentity &identity) { return identity.isAdmin(); }

    /**
     * Administrators always comment; nobody else without a participant; a participant once the
     * forum profile (nickname and icon) is complete, and before that after creating it.
     */
    static VLDForumPermission canComment(const VLDForumIdentity &identity);

    /**
     * Outside private sections every comment shows. In a private section a participant's comment
     * shows only to that participant; a comment by a non-participant (an administrator) shows when
     * it answers nothing, answers another non-participant, or answers the identity's participant.
     */
    static bool shouldDisplayComment(const Json &comment, bool isPrivateSection, const VLDForumIdentity &identity);
    /** The comment's text, or the notice that its author deleted it (first) or a moderator removed it. */
    static QString commentTextFromComment(const Json &comment);
    /** A deleted or removed comment shows without its images. */
    static bool showsCommentAttachments(const Json &comment);

    /** True for the identity's own post or comment: its "creator" is the identity's account. */
    static bool isOwnRecord(const Json &record, const VLDForumIdentity &identity);
    /** A count as shown beside an icon: the number, or nothing below 1. */
    static QString countText(qint64 count);
    /** The heart picture of a like button, filled while the user likes the record. */
    static QString likeImageName(bool liked);
};
