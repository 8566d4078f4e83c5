/*
 * Pure helpers over forum records held as JSON. They read ids, dates, features and likes, and they
 * return changed copies of records and lists instead of editing them in place. A list that is not
 * an array is treated as empty. Posts sort by priority, highest first, and within equal priority
 * by last update, oldest first. Comments sort by creation date and are then regrouped so each
 * top-level comment is followed by every reply in its thread; replies whose thread cannot be
 * traced to a listed top-level comment go to the end.
 */
#include "VLDForumRecords.h"

#include "sdk/VLDSurveyUtilities.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

using vld::json::from;

std::vector<Json> elements(const Json &list)
{
    // Copying into a vector gives std::stable_sort random access; anything but an array yields no
    // elements.
    return list.is_array() ? std::vector<Json>(list.begin(), list.end()) : std::vector<Json>();
}

Json arrayOf(const std::vector<Json> &records)
{
    Json list = Json::array();
    for (const Json &record : records)
        list.push_back(record);
    return list;
}

/** Milliseconds since 1970, with a missing or malformed date ordered before every real one. */
qint64 sortKey(const QDateTime &date)
{
    // min() puts undated records first in an ascending sort; two undated records compare equal and
    // keep their order under stable_sort.
    return date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

QDateTime dateMember(const Json &record, std::string_view key)
{
    return VLDSurveyUtilities::dateFromISOString(vld::json::string(record, key));
}

} // namespace

QString VLDForumRecords::objectId(const Json &record)
{
    return vld::json::string(record, "objectId");
}

QString VLDForumRecords::authorParticipantId(const Json &record)
{
    return objectId(vld::json::object(record, "participant"));
}

QString VLDForumRecords::creatorId(const Json &record)
{
    return objectId(vld::json::object(record, "creator"));
}

Json VLDForumRecords::answeredComment(const Json &comment)
{
    return vld::json::object(comment, "toComment");
}

bool VLDForumRecords::isReply(const Json &comment)
{
    return !answeredComment(comment).empty();
}

QDateTime VLDForumRecords::createdAt(const Json &record)
{
    return dateMember(record, "createdAt");
}

QDateTime VLDForumRecords::updatedAt(const Json &record)
{
    return dateMember(record, "updatedAt");
}

bool VLDForumRecords::hasFeature(const Json &participant, const QString &feature)
{
    const Json features = vld::json::array(participant, "features");
    // Each entry is compared as a string for exact equality with the feature name.
    return std::any_of(features.begin(), features.end(),
                       [&](const Json &entry) { return vld::json::toString(entry) == feature; });
}

bool VLDForumRecords::hasForumProfile(const Json &participant)
{
    // A profile needs both a nickname and an emoji; either one alone counts as no profile.
    return !vld::json::string(participant, "forumNickName").isEmpty()
        && !vld::json::string(participant, "forumEmoji").isEmpty();
}

Json VLDForumRecords::likedUsers(const Json &record)
{
    return vld::json::array(record, "likedUsers");
}

bool VLDForumRecords::isLikedBy(const Json &record, const QString &userId)
{
    // An empty user id never counts as liking, even if the list holds an empty entry.
    if (userId.isEmpty())
        return false;
    const Json liked = likedUsers(record);
    return std::any_of(liked.begin(), liked.end(), [&](const Json &id) { return vld::json::toString(id) == userId; });
}

qint64 VLDForumRecords::likeCount(const Json &record)
{
    return qint64(likedUsers(record).size());
}

Json VLDForumRecords::togglingLike(const Json &record, const QString &userId)
{
    // Without a user or an object there is nothing to toggle, so the record comes back unchanged.
    if (userId.isEmpty() || !record.is_object())
        return record;
    Json liked = likedUsers(record);
    if (isLikedBy(record, userId)) {
        // Every entry equal to the id is removed, not just the first, so an unlike clears
        // duplicates in one step.
        liked.erase(std::remove_if(liked.begin(), liked.end(),
                                   [&](const Json &id) { return vld::json::toString(id) == userId; }),
                    liked.end());
    } else {
        liked.push_back(from(userId));
    }
    // The change is made on a copy, so the caller's record stays untouched.
    Json changed = record;
    changed["likedUsers"] = liked;
    return changed;
}

Json VLDForumRecords::puttingRecord(const Json &list, const Json &record)
{
    // A non-array list starts a new list holding just this record.
    Json changed = list.is_array() ? list : Json::array();
    const QString id = objectId(record);
    // A record without an objectId never matches and is always appended. Otherwise the first entry
    // with the same id is replaced where it stands, keeping its position.
    const auto same = std::find_if(changed.begin(), changed.end(),
                                   [&](const Json &entry) { return !id.isEmpty() && objectId(entry) == id; });
    if (same != changed.end())
        *same = record;
    else
        changed.push_back(record);
    return changed;
}

Json VLDForumRecords::removingRecord(const Json &list, const QString &id)
{
    Json kept = Json::array();
    for (const Json &entry : elements(list)) {
        // An empty id removes nothing; every entry with the id is dropped, not only the first.
        if (id.isEmpty() || objectId(entry) != id)
            kept.push_back(entry);
    }
    return kept;
}

Json VLDForumRecords::changingPostCount(const Json &section, qint64 change)
{
    if (!section.is_object())
        return section;
    Json changed = section;
    // Clamped at zero: a section with postCount 1 given change -3 gets 0, not -2.
    changed["postCount"] = std::max<qint64>(0, vld::json::integer(section, "postCount") + change);
    return changed;
}

Json VLDForumRecords::sortedPosts(const Json &posts)
{
    std::vector<Json> sorted = elements(posts);
    // Two stable passes: the later sort by priority keeps this pass's date order among equal
    // priorities. Example: A(priority 0, t3), B(1, t1), C(0, t2) becomes B, C, A after the date
    // pass, and B, C, A stays after the priority pass.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Json &a, const Json &b) {
        return sortKey(updatedAt(a)) < sortKey(updatedAt(b));
    });
    std::stable_sort(sorted.begin(), sorted.end(), [](const Json &a, const Json &b) {
        return vld::json::integer(a, "priority") > vld::json::integer(b, "priority");
    });
    return arrayOf(sorted);
}

namespace {

/**
 * The id of the top-level comment that `reply`'s "toComment" chain leads to. Each step prefers
 * the listed record of that id (it is complete; an embedded one may be cut short). Empty when
 * the chain loops or ends in a comment without an id.
 */
QString threadRootId(const Json &reply, const std::vector<Json> &comments, const QHash<QString, size_t> &indexById)
{
    Json current = VLDForumRecords::answeredComment(reply);
    // Bounding the hops by the list size ends a chain that loops back on itself, which would
    // otherwise never reach a non-reply.
    for (size_t hop = 0; hop <= comments.size(); ++hop) {
        const QString id = VLDForumRecords::objectId(current);
        const auto listed = indexById.constFind(id);
        // An unlisted or id-less comment is followed through its embedded copy instead.
        const Json full = listed != indexById.constEnd() ? comments[*listed] : current;
        if (!VLDForumRecords::isReply(full))
            return id;
        current = VLDForumRecords::answeredComment(full);
    }
    return {};
}

} // namespace

Json VLDForumRecords::sortedComments(const Json &comments)
{
    std::vector<Json> byDate = elements(comments);
    std::stable_sort(byDate.begin(), byDate.end(), [](const Json &a, const Json &b) {
        return sortKey(createdAt(a)) < sortKey(createdAt(b));
    });

    // Only the first listing of a duplicated id is indexed, so lookups resolve to the
    // earliest-created copy.
    QHash<QString, size_t> indexById;
    for (size_t i = 0; i < byDate.size(); ++i) {
        const QString id = objectId(byDate[i]);
        if (!id.isEmpty() && !indexById.contains(id))
            indexById.insert(id, i);
    }

    QHash<QString, std::vector<size_t>> repliesByRoot;
    std::vector<size_t> topLevel;
    std::vector<size_t> orphans;
    for (size_t i = 0; i < byDate.size(); ++i) {
        if (!isReply(byDate[i])) {
            topLevel.push_back(i);
            continue;
        }
        const QString root = threadRootId(byDate[i], byDate, indexById);
        const auto listed = indexById.constFind(root);
        // A reply joins a thread only when its root is listed and that listed record is itself
        // top-level. A root that is unlisted, a looping chain or an empty root id makes the reply
        // an orphan.
        if (listed != indexById.constEnd() && !isReply(byDate[*listed]))
            repliesByRoot[root].push_back(i);
        else
            orphans.push_back(i);
    }

    Json ordered = Json::array();
    for (size_t i : topLevel) {
        ordered.push_back(byDate[i]);
        // Only the first listing of an id takes its replies, so none is shown twice.
        const QString id = objectId(byDate[i]);
        if (id.isEmpty() || indexById.value(id) != i)
            continue;
        // Replies follow their root in creation order, since their indices were pushed while
        // walking byDate. Nested replies sit flat under the top-level comment, not under the
        // comment they answer.
        for (size_t reply : repliesByRoot.value(id))
            ordered.push_back(byDate[reply]);
    }
    // Orphans come last, also in creation order, so the result holds every input comment exactly
    // once.
    for (size_t i : orphans)
        ordered.push_back(byDate[i]);
    return ordered;
}
