#pragma once

#include "VLDForumScreen.h"

#include <QStringList>

class QToolButton;

namespace vld::forum {
class VLDForumListView;
}

/**
 * One post and its comments: likes, comments and replies, and for the post's author editing and
 * deleting it. It loads the post's comments through `VLDForumRequests` when it opens; in a
 * private section only the comments the identity may see are shown.
 */
class VLDKnollForumPostViewController : public VLDForumScreen
{
    Q_OBJECT
public:
    VLDKnollForumPostViewController(const Json &post, bool isPrivateSection, QWidget *parent = nullptr);

    VLDForumDelegate delegate;
    /** The "objectId" of the post's section, for the post's edits (the post list fills it in). */
    QString sectionId;

    Json post() const { return m_post; }
    bool isPrivateSection() const { return m_isPrivateSection; }
    /** Loads the post's comments. */
    void load();
    void setComments(const Json &comments);
    /** Every comment, in the order shown (hidden ones included). */
    Json comments() const { return m_comments; }
    /** The comments shown, in order. */
    Json visibleComments() const;
    vld::forum::VLDForumListView *listView() const { return m_list; }
    /** The kind of each row, top to bottom: "post", then "mainComment…" / "subComment…" "WithImage" or "NoImage". */
    QStringList cellKinds() const { return m_cellKinds; }
    /** The gear of the post's author, or nullptr for anyone else. */
    QToolButton *editButton() const { return m_edit; }

    void toggleLike();
    void toggleCommentLike(const QString &commentId);
    /** Opens the comment editor for the post, or first the profile screen when the user has no forum profile. */
    void commentOnPost();
    void replyToComment(const QString &commentId);
    /** Asks, then marks the user's own comment deleted. */
    void deleteComment(const QString &commentId);
    /** The author's choices: edit, delete (after a confirmation) or cancel. */
    void showPostOptions();

    // What the screens opened from here report.
    void didCreatedNewComment(const Json &comment, const QList<QImage> &images);
    void didUpdateExistingPost(const Json &post);
    void didCreateForumProfile(const Json &participant);

signals:
    /** A load finished (with the comments listed, or after a failure). */
    void loaded();

private:
    void reloadData();
    QWidget *makePostRow();
    QWidget *makeCommentRow(const Json &comment);
    QToolButton *makeLikeButton(const Json &record);
    void openCommentEditor(const Json &toComment);
    void commentAfterProfile(const Json &toComment);
    void deletePost();
    void openProfile();
    Json commentWithId(const QString &commentId) const;
    void putComment(const Json &comment);
    void postChanged();
    VLDForumDelegate childDelegate();

    Json m_post;
    bool m_isPrivateSection;
    Json m_comments = Json::array();
    QStringList m_cellKinds;
    vld::forum::VLDForumListView *m_list;
    QToolButton *m_edit = nullptr;
};
