/*
 * Lists the posts of one section as clickable rows and opens the screens for reading, writing and
 * profile creation. On construction the list starts empty with Compose disabled. load then fetches
 * the participant, updates Compose and loads the posts through loadList into setPosts. setPosts
 * sorts m_posts and rebuilds every row through reloadData and makeRow. Screens opened from here
 * receive childDelegate, whose callbacks edit m_posts through setPosts and adjust m_section's post
 * count, which is passed up through delegate.didUpdatSection.
 */
#include "VLDKnollForumPostListViewController.h"

#include "VLDForumIdentity.h"
#include "VLDForumRecords.h"
#include "VLDForumRequests.h"
#include "VLDForumRules.h"
#include "VLDForumWidgets.h"
#include "VLDKnollForumPostViewController.h"
#include "VLDKnollForumProfileViewController.h"
#include "VLDKnollPostCreationViewController.h"
#include "sdk/VLDSurveyUtilities.h"
#include "ui/VLDImages.h"
#include "ui/VLDSurveyColor.h"
#include "ui/VLDSurveyUIUtilities.h"
#include "ui/VLDText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vld::forum;

namespace {

// Post previews are cut after 160 characters.
constexpr int kPreviewCharacters = 160;
constexpr int kMarkSide = 15;

QLabel *picture(const QString &name, const QColor &tint, int side)
{
    auto *view = new QLabel;
    VLDImages::showOn(view, name, QSize(side, side), tint);
    return view;
}

QString preview(const QString &text)
{
    const QString flat = text.simplified();
    // simplified turns newlines and runs of spaces into single spaces. A 200-character text
    // becomes its first 160 characters, with trailing spaces trimmed, plus an ellipsis; a text of
    // exactly 160 characters is kept whole.
    return flat.size() > kPreviewCharacters ? flat.left(kPreviewCharacters).trimmed() + QChar(0x2026) : flat;
}

} // namespace

VLDKnollForumPostListViewController::VLDKnollForumPostListViewController(const Json &section, QWidget *parent)
    : VLDForumScreen(parent), m_section(section)
{
    setObjectName(QStringLiteral("VLDKnollForumPostListViewController"));
    applyAppearance(VLDSurveyColor::base2BackgroundColor());
    setTitle(vld::json::string(section, "sectionName"), true);
    m_compose = vld::forum::addButton(vld::ui::text("text_create_post"));
    m_compose->setObjectName(QStringLiteral("composeButton"));
    // Compose stays off until updateComposeButton checks the identity.
    m_compose->setEnabled(false);
    connect(m_compose, &QToolButton::clicked, this, &VLDKnollForumPostListViewController::compose);
    addRightButton(m_compose);
    m_list = new VLDForumListView;
    contentLayout()->addWidget(m_list);
    // With m_posts still empty, this shows the no-posts footer until the load completes.
    reloadData();
    updateComposeButton();
    load();
}

void VLDKnollForumPostListViewController::updateComposeButton()
{
    // Whoever can write composes: an administrator or a participant (who may first need a profile).
    const VLDForumIdentity &identity = VLDForumIdentity::shared();
    // This only decides whether Compose can be pressed. compose decides whether a profile must be
    // created first.
    m_compose->setEnabled(identity.isAdmin() || identity.hasParticipant());
}

void VLDKnollForumPostListViewController::load()
{
    QPointer<VLDKnollForumPostListViewController> self(this);
    VLDForumRequests::loadParticipant([self] {
        if (!self)
            return;
        self->updateComposeButton();
        VLDKnollForumPostListViewController *screen = self;
        // The posts go to setPosts, and the finishing callback emits loaded for the listeners.
        loadList(screen, VLDForumRequests::kGetPosts, VLDForumRequests::postsBody(screen->m_section),
                 [screen](const Json &posts) { screen->setPosts(posts); }, [screen] { emit screen->loaded(); });
    });
}

void VLDKnollForumPostListViewController::setPosts(const Json &posts)
{
    // A non-array response is treated as an empty list. The order from sortedPosts is the order of
    // the rows and of posts().
    m_posts = VLDForumRecords::sortedPosts(posts.is_array() ? posts : Json::array());
    reloadData();
}

void VLDKnollForumPostListViewController::reloadData()
{
    QList<QWidget *> rows;
    for (const Json &post : m_posts)
        rows << makeRow(post);
    m_list->setRows(rows);
    // The footer message appears only for an empty list; an empty string clears it.
    m_list->setFooter(m_posts.empty() ? VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("msg_forum_no_posts")) : QString());
}

QWidget *VLDKnollForumPostListViewController::makeRow(const Json &post)
{
    // Only the id is kept for the click, so openPost looks the post up in m_posts when clicked and
    // uses the latest copy.
    const QString objectId = VLDForumRecords::objectId(post);
    auto *row = new VLDForumRow;
    row->setRecordId(objectId);
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(6);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(6);
    heading->addWidget(label(vld::json::string(post, "postTitle"), 17, QFont::DemiBold, VLDSurveyColor::baseTextColor()), 1);
    // A "priority" above 0 marks the post as pinned; 0 or less shows no pin.
    if (vld::json::integer(post, "priority") > 0) {
        QLabel *pin = picture(QStringLiteral("pin.fill"), VLDSurveyColor::basePinkColor(), 18);
        pin->setObjectName(QStringLiteral("pinMark"));
        heading->addWidget(pin, 0, Qt::AlignTop);
    }
    layout->addLayout(heading);
    const QString text = preview(vld::json::string(post, "postText"));
    if (!text.isEmpty())
        layout->addWidget(label(text, 14, QFont::Normal, VLDSurveyColor::base2TextColor()));

    auto *footer = new QHBoxLayout;
    footer->setSpacing(4);
    // The date wraps on a narrow window so that the counts stay in the row.
    footer->addWidget(label(VLDSurveyUtilities::shortLocalizedTimeStringFromDate(VLDForumRecords::createdAt(post), true), 12,
                            QFont::Normal, VLDSurveyColor::base2GrayColor()), 1);
    // The photo mark appears only when the post's "attachments" array has at least one entry.
    if (!vld::json::array(post, "attachments").empty()) {
        QLabel *mark = picture(QStringLiteral("photo.fill"), VLDSurveyColor::base2GrayColor(), kMarkSide);
        mark->setObjectName(QStringLiteral("attachmentMark"));
        footer->addWidget(mark);
        footer->addSpacing(10);
    }
    // Each entry yields an icon and a number label. Its name becomes the label's objectName, so
    // the counts can be found as "commentCount" and "likeCount".
    const struct
    {
        const char *icon;
        const char *name;
        qint64 count;
    } counts[] = {{"text.bubble.fill", "commentCount", vld::json::integer(post, "commentCount")},
                  {"heart.fill", "likeCount", VLDForumRecords::likeCount(post)}};
    for (const auto &count : counts) {
        footer->addWidget(picture(QLatin1String(count.icon), VLDSurveyColor::base2GrayColor(), kMarkSide));
        QLabel *number = label(VLDForumRules::countText(count.count), 13, QFont::Medium, VLDSurveyColor::base2GrayColor(), false);
        number->setObjectName(QLatin1String(count.name));
        // A minimum width keeps the icons from shifting when a count gains or loses a digit.
        number->setMinimumWidth(18);
        footer->addWidget(number);
    }
    layout->addLayout(footer);
    connect(row, &VLDForumRow::clicked, this, [this, objectId] { openPost(objectId); });
    return row;
}

void VLDKnollForumPostListViewController::compose()
{
    const VLDForumIdentity &identity = VLDForumIdentity::shared();
    // An administrator, or a participant who already has a forum profile, goes straight to the
    // editor. Anyone else sees the profile screen first.
    if (identity.isAdmin() || VLDForumRecords::hasForumProfile(identity.participant())) {
        openEditor();
        return;
    }
    auto *profile = new VLDKnollForumProfileViewController;
    QPointer<VLDKnollForumPostListViewController> self(this);
    // After the profile is created, the listed posts take the new participant data, then the
    // editor opens. Nothing happens if this list is gone by then.
    profile->delegate.didCreateForumProfile = [self](const Json &participant) {
        if (!self)
            return;
        self->didCreateForumProfile(participant);
        self->openEditor();
    };
    presentScreen(profile);
}

void VLDKnollForumPostListViewController::openEditor()
{
    auto *editor = new VLDKnollPostCreationViewController;
    // A new post in this section, not an edit. The editor's results come back through
    // childDelegate.
    editor->creationType = VLDKnollPostCreationViewController::kCreationTypePost;
    editor->isEditing = false;
    editor->section = m_section;
    editor->sectionId = VLDForumRecords::objectId(m_section);
    editor->delegate = childDelegate();
    presentScreen(editor);
}

void VLDKnollForumPostListViewController::openPost(const QString &objectId)
{
    // A linear search by id. An id that is no longer listed opens nothing.
    for (const Json &post : m_posts) {
        if (VLDForumRecords::objectId(post) != objectId)
            continue;
        // The section's "isPrivate" flag is passed on, because the post screen filters the
        // comments it shows by it.
        auto *screen = new VLDKnollForumPostViewController(post, vld::json::boolean(m_section, "isPrivate"));
        screen->delegate = childDelegate();
        screen->sectionId = VLDForumRecords::objectId(m_section);
        pushScreen(screen);
        return;
    }
}

VLDForumDelegate VLDKnollForumPostListViewController::childDelegate()
{
    QPointer<VLDKnollForumPostListViewController> self(this);
    // forward turns a member handler into a callback that does nothing once this screen has been
    // destroyed.
    const auto forward = [self](void (VLDKnollForumPostListViewController::*handler)(const Json &)) {
        return [self, handler](const Json &record) {
            if (self)
                (self->*handler)(record);
        };
    };
    VLDForumDelegate forwarding;
    forwarding.didCreateNewPost = forward(&VLDKnollForumPostListViewController::didCreateNewPost);
    forwarding.didDeletePost = forward(&VLDKnollForumPostListViewController::didDeletePost);
    forwarding.didUpdatePost = forward(&VLDKnollForumPostListViewController::didUpdatePost);
    forwarding.didCreateForumProfile = forward(&VLDKnollForumPostListViewController::didCreateForumProfile);
    return forwarding;
}

void VLDKnollForumPostListViewController::didCreateNewPost(const Json &post)
{
    // The new post goes through setPosts, so the list is re-sorted and rebuilt, and the section
    // count rises by one.
    setPosts(VLDForumRecords::puttingRecord(m_posts, post));
    changePostCount(+1);
}

void VLDKnollForumPostListViewController::didDeletePost(const Json &post)
{
    // The post is removed by its id and the count falls by one.
    setPosts(VLDForumRecords::removingRecord(m_posts, VLDForumRecords::objectId(post)));
    changePostCount(-1);
}

void VLDKnollForumPostListViewController::didUpdatePost(const Json &post)
{
    // An edited post replaces its entry without changing the count.
    setPosts(VLDForumRecords::puttingRecord(m_posts, post));
}

void VLDKnollForumPostListViewController::didCreateForumProfile(const Json &participant)
{
    // Author data in the listed posts is refreshed from the new participant.
    setPosts(replacingParticipant(m_posts, participant));
}

void VLDKnollForumPostListViewController::changePostCount(qint64 change)
{
    // m_section is replaced by the changed copy, so section() and the owner both see the new
    // "postCount".
    m_section = VLDForumRecords::changingPostCount(m_section, change);
    // The owner is told only when it has set this callback.
    if (delegate.didUpdatSection)
        delegate.didUpdatSection(m_section);
}
