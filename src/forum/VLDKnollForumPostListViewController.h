#pragma once

#include "VLDForumScreen.h"

class QToolButton;

namespace vld::forum {
class VLDForumListView;
}

/**
 * The posts of one section, pinned posts first. It loads the participant (for a
 * non-administrator) and the section's posts through `VLDForumRequests` when it opens; posts
 * created, changed or deleted on the screens it opens come back through their delegates,
 * and the section's "postCount" follows (the owner hears of it through `didUpdatSection`).
 */
class VLDKnollForumPostListViewController : public VLDForumScreen
{
    Q_OBJECT
public:
    explicit VLDKnollForumPostListViewController(const Json &section, QWidget *parent = nullptr);

    VLDForumDelegate delegate;

    Json section() const { return m_section; }
    /** Loads the participant (for a non-administrator), then the posts. */
    void load();
    void setPosts(const Json &posts);
    /** The posts in the order shown. */
    Json posts() const { return m_posts; }
    vld::forum::VLDForumListView *listView() const { return m_list; }
    QToolButton *composeButton() const { return m_compose; }

    /** Compose: the editor, or first the profile screen for a participant without a forum profile. */
    void compose();
    void openPost(const QString &objectId);

    // What the screens opened from here report.
    void didCreateNewPost(const Json &post);
    void didDeletePost(const Json &post);
    void didUpdatePost(const Json &post);
    void didCreateForumProfile(const Json &participant);

signals:
    /** A load finished (with the posts listed, or after a failure). */
    void loaded();

private:
    void reloadData();
    void updateComposeButton();
    QWidget *makeRow(const Json &post);
    void openEditor();
    void changePostCount(qint64 change);
    VLDForumDelegate childDelegate();

    Json m_section;
    Json m_posts = Json::array();
    vld::forum::VLDForumListView *m_list;
    QToolButton *m_compose;
};
