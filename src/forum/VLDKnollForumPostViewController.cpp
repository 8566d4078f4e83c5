/*
 * Shows one post with its comments, and handles likes, replies, comment deletion and editing or
 * deleting the reader's own post. m_post and m_comments hold the state. reloadData rebuilds every
 * row from them: the post row first, then each visible comment, while m_cellKinds records each
 * row's kind in the same order. Likes change locally at once and are then reconciled with the
 * server's "likedUsers", or undone on failure. The comment editor, post editor and profile screens
 * report back through childDelegate. Changes reach the owning list through delegate.didUpdatePost,
 * didDeletePost and didCreateForumProfile.
 */
#include "VLDKnollForumPostViewController.h"

#include "VLDForumCalls.h"
#include "VLDForumIdentity.h"
#include "VLDForumRecords.h"
#include "VLDForumRequests.h"
#include "VLDForumRules.h"
#include "VLDForumWidgets.h"
#include "VLDKnollCommentCreationViewController.h"
#include "VLDKnollForumProfileViewController.h"
#include "VLDKnollPostCreationViewController.h"
#include "sdk/VLDSurveyUtilities.h"
#include "ui/VLDAlertController.h"
#include "ui/VLDImages.h"
#include "ui/VLDSurveyColor.h"
#include "ui/VLDText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vld::forum;

namespace {

constexpr int kTitleIconSide = 38;
constexpr int kCommentAvatarSide = 30;
// Replies are indented 36 pixels further than top-level comments.
constexpr int kReplyIndent = 36;
constexpr QSize kPostImageSize(150, 150);
constexpr QSize kCommentImageSize(96, 96);

QString authorName(const Json &record)
{
    const Json participant = vld::json::member(record, "participant");
    // A record without a participant object is shown as written by the administrator.
    return participant.is_object() ? displayName(participant) : vld::ui::text("text_admin");
}

QWidget *imageRow(const QList<QUrl> &urls, const QSize &size)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("attachments"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(8);
    for (const QUrl &url : urls)
        layout->addWidget(new VLDForumImageView(url, size));
    // The trailing stretch keeps the images packed to the left at their fixed size.
    layout->addStretch(1);
    return row;
}

/** A plain row: the list's row colour and separator, no click. */
VLDForumRow *plainRow(const QString &objectId)
{
    auto *row = new VLDForumRow;
    row->setRecordId(objectId);
    row->setCursor(Qt::ArrowCursor);
    return row;
}

} // namespace

VLDKnollForumPostViewController::VLDKnollForumPostViewController(const Json &post, bool isPrivateSection, QWidget *parent)
    : VLDForumScreen(parent), m_post(post), m_isPrivateSection(isPrivateSection)
{
    setObjectName(QStringLiteral("VLDKnollForumPostViewController"));
    applyAppearance(VLDSurveyColor::base2BackgroundColor());
    const Json participant = vld::json::member(post, "participant");
    setTitle(authorName(post));
    auto *icon = new VLDForumAvatar(kTitleIconSide);
    icon->setObjectName(QStringLiteral("authorIcon"));
    icon->setIcon(vld::json::string(participant, "forumEmoji"), authorName(post));
    setTitleAccessory(icon);
    // Only the author of the post gets a clickable avatar, which opens the profile, and the gear
    // button for post options.
    const bool ownPost = VLDForumRules::isOwnRecord(post, VLDForumIdentity::shared());
    if (ownPost) {
        connect(icon, &VLDForumAvatar::clicked, this, &VLDKnollForumPostViewController::openProfile);
        m_edit = iconButton(QStringLiteral("gear"), vld::ui::text("text_settings"), VLDSurveyColor::primaryColor(), 24);
        m_edit->setObjectName(QStringLiteral("editButton"));
        connect(m_edit, &QToolButton::clicked, this, &VLDKnollForumPostViewController::showPostOptions);
        addRightButton(m_edit);
    }
    m_list = new VLDForumListView;
    contentLayout()->addWidget(m_list);
    // The post row is shown before any comments arrive.
    reloadData();
    load();
}

void VLDKnollForumPostViewController::load()
{
    // The comments go to setComments, and the finishing callback emits loaded.
    loadList(this, VLDForumRequests::kGetComments, VLDForumRequests::commentsBody(m_post),
             [this](const Json &comments) { setComments(comments); }, [this] { emit loaded(); });
}

void VLDKnollForumPostViewController::setComments(const Json &comments)
{
    // A non-array response is treated as no comments.
    m_comments = VLDForumRecords::sortedComments(comments.is_array() ? comments : Json::array());
    reloadData();
}

Json VLDKnollForumPostViewController::visibleComments() const
{
    Json shown = Json::array();
    for (const Json &comment : m_comments) {
        // Hidden comments stay in m_comments, so lookups by id in commentWithId still find them;
        // only the rows skip them.
        if (VLDForumRules::shouldDisplayComment(comment, m_isPrivateSection, VLDForumIdentity::shared()))
            shown.push_back(comment);
    }
    return shown;
}

void VLDKnollForumPostViewController::reloadData()
{
    // m_cellKinds starts with "post", and each makeCommentRow call appends one entry, so entry i
    // always describes row i.
    m_cellKinds = {QStringLiteral("post")};
    QList<QWidget *> rows{makePostRow()};
    for (const Json &comment : visibleComments())
        rows << makeCommentRow(comment);
    m_list->setRows(rows);
}

QToolButton *VLDKnollForumPostViewController::makeLikeButton(const Json &record)
{
    // The heart is filled and pink when the current user is in the record's liked users, and the
    // number is the size of that list.
    const bool liked = VLDForumRecords::isLikedBy(record, VLDForumIdentity::shared().userId());
    QToolButton *like = iconTextButton(VLDForumRules::likeImageName(liked),
                                       QString::number(VLDForumRecords::likedUsers(record).size()),
                                       liked ? VLDSurveyColor::basePinkColor() : VLDSurveyColor::base2GrayColor());
    like->setObjectName(QStringLiteral("likeButton"));
    // The liked state is also kept as a property on the button, where it can be read without
    // parsing the icon.
    like->setProperty("liked", liked);
    return like;
}

QWidget *VLDKnollForumPostViewController::makePostRow()
{
    VLDForumRow *row = plainRow(VLDForumRecords::objectId(m_post));
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(16, 14, 16, 10);
    layout->setSpacing(8);
    layout->addWidget(label(vld::json::string(m_post, "postTitle"), 21, QFont::Bold, VLDSurveyColor::baseTextColor()));
    layout->addWidget(label(VLDSurveyUtilities::shortLocalizedTimeStringFromDate(VLDForumRecords::createdAt(m_post), true),
                            12, QFont::Normal, VLDSurveyColor::base2GrayColor()));
    QLabel *text = label(vld::json::string(m_post, "postText"), 16, QFont::Normal, VLDSurveyColor::baseTextColor());
    // Only the post body can be selected with the mouse.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    const QList<QUrl> images = attachmentUrls(m_post);
    if (!images.isEmpty())
        layout->addWidget(imageRow(images, kPostImageSize));

    auto *actions = new QHBoxLayout;
    actions->setSpacing(12);
    QToolButton *like = makeLikeButton(m_post);
    connect(like, &QToolButton::clicked, this, &VLDKnollForumPostViewController::toggleLike);
    actions->addWidget(like);
    QToolButton *comment = iconTextButton(QStringLiteral("text.bubble.fill"), vld::ui::text("text_comment"),
                                          VLDSurveyColor::primaryColor());
    comment->setObjectName(QStringLiteral("commentButton"));
    // The button is disabled only for Refused. ProfileFirst keeps it enabled, because
    // commentAfterProfile opens the profile screen first.
    comment->setEnabled(VLDForumRules::canComment(VLDForumIdentity::shared()) != VLDForumPermission::Refused);
    connect(comment, &QToolButton::clicked, this, &VLDKnollForumPostViewController::commentOnPost);
    actions->addWidget(comment);
    actions->addStretch(1);
    layout->addLayout(actions);
    return row;
}

QWidget *VLDKnollForumPostViewController::makeCommentRow(const Json &comment)
{
    const QString commentId = VLDForumRecords::objectId(comment);
    const bool reply = VLDForumRecords::isReply(comment);
    // The same VLDForumRules test decides below whether the comment is drawn as removed, so a
    // removed comment never shows images.
    const QList<QUrl> images = VLDForumRules::showsCommentAttachments(comment) ? attachmentUrls(comment) : QList<QUrl>();
    // For example, a reply with images is recorded as "subCommentWithImage", and a top-level
    // comment without images as "mainCommentNoImage".
    m_cellKinds << QStringLiteral("%1%2").arg(reply ? QStringLiteral("subComment") : QStringLiteral("mainComment"),
                                               images.isEmpty() ? QStringLiteral("NoImage") : QStringLiteral("WithImage"));

    VLDForumRow *row = plainRow(commentId);
    auto *layout = new QVBoxLayout(row);
    // The left margin is 16 for a top-level comment and 52 for a reply.
    layout->setContentsMargins(16 + (reply ? kReplyIndent : 0), 10, 16, 6);
    layout->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *avatar = new VLDForumAvatar(kCommentAvatarSide);
    avatar->setIcon(vld::json::string(vld::json::member(comment, "participant"), "forumEmoji"), authorName(comment));
    header->addWidget(avatar);
    auto *who = new QVBoxLayout;
    who->setSpacing(0);
    who->addWidget(label(authorName(comment), 14, QFont::DemiBold, VLDSurveyColor::baseTextColor(), false));
    who->addWidget(label(VLDSurveyUtilities::shortLocalizedTimeStringFromDate(VLDForumRecords::createdAt(comment), true),
                         11, QFont::Normal, VLDSurveyColor::base2GrayColor(), false));
    header->addLayout(who, 1);
    layout->addLayout(header);

    if (reply) {
        // A reply quotes the comment it answers, with that comment's author and text.
        const Json answered = VLDForumRecords::answeredComment(comment);
        auto *quote = new QWidget;
        quote->setObjectName(QStringLiteral("answeredComment"));
        quote->setStyleSheet(QStringLiteral("#answeredComment { background: %1; border-radius: 8px; }")
                                 .arg(VLDSurveyColor::base2BackgroundColor().name()));
        auto *quoteLayout = new QVBoxLayout(quote);
        quoteLayout->setContentsMargins(10, 6, 10, 6);
        quoteLayout->setSpacing(2);
        auto *of = new QHBoxLayout;
        of->setSpacing(4);
        auto *arrow = new QLabel;
        VLDImages::showOn(arrow, QStringLiteral("arrow.turn.down.right"), QSize(14, 14), VLDSurveyColor::base2GrayColor());
        of->addWidget(arrow);
        of->addWidget(label(QStringLiteral("%1 %2").arg(vld::ui::text("ios_text_comment_of"), authorName(answered)), 12,
                            QFont::DemiBold, VLDSurveyColor::base2TextColor(), false),
                      1);
        quoteLayout->addLayout(of);
        quoteLayout->addWidget(label(VLDForumRules::commentTextFromComment(answered), 13, QFont::Normal,
                                     VLDSurveyColor::base2TextColor()));
        layout->addWidget(quote);
    }

    // A comment whose attachments are not shown is drawn grey and in italics, and gets no delete
    // button.
    const bool removed = !VLDForumRules::showsCommentAttachments(comment);
    QLabel *text = label(VLDForumRules::commentTextFromComment(comment), 15, QFont::Normal,
                         removed ? VLDSurveyColor::base2GrayColor() : VLDSurveyColor::baseTextColor());
    text->setObjectName(QStringLiteral("commentText"));
    if (removed) {
        QFont italic = text->font();
        italic.setItalic(true);
        text->setFont(italic);
    }
    layout->addWidget(text);
    if (!images.isEmpty())
        layout->addWidget(imageRow(images, kCommentImageSize));

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    QToolButton *like = makeLikeButton(comment);
    // Only the id is captured, so the click works on the current copy found by commentWithId.
    connect(like, &QToolButton::clicked, this, [this, commentId] { toggleCommentLike(commentId); });
    actions->addWidget(like);
    QToolButton *answer = iconButton(QStringLiteral("arrowshape.turn.up.left.fill"), vld::ui::text("text_reply"),
                                     VLDSurveyColor::primaryColor(), 18);
    answer->setObjectName(QStringLiteral("replyButton"));
    answer->setEnabled(VLDForumRules::canComment(VLDForumIdentity::shared()) != VLDForumPermission::Refused);
    connect(answer, &QToolButton::clicked, this, [this, commentId] { replyToComment(commentId); });
    actions->addWidget(answer);
    actions->addStretch(1);
    // Delete is offered only on the reader's own comments that are not removed.
    if (!removed && VLDForumRules::isOwnRecord(comment, VLDForumIdentity::shared())) {
        QToolButton *remove = iconButton(QStringLiteral("trash"), vld::ui::text("text_delete"), VLDSurveyColor::baseRedColor(), 18);
        remove->setObjectName(QStringLiteral("deleteCommentButton"));
        connect(remove, &QToolButton::clicked, this, [this, commentId] { deleteComment(commentId); });
        actions->addWidget(remove);
    }
    layout->addLayout(actions);
    return row;
}

Json VLDKnollForumPostViewController::commentWithId(const QString &commentId) const
{
    for (const Json &comment : m_comments) {
        if (VLDForumRecords::objectId(comment) == commentId)
            return comment;
    }
    // Callers test for this null result and ignore ids that are no longer present.
    return nullptr;
}

void VLDKnollForumPostViewController::putComment(const Json &comment)
{
    // Every single-comment change goes through here, so the list stays sorted and the rows are
    // rebuilt.
    m_comments = VLDForumRecords::sortedComments(VLDForumRecords::puttingRecord(m_comments, comment));
    reloadData();
}

void VLDKnollForumPostViewController::postChanged()
{
    // The owning list hears of every change to the post, such as a new like or comment count.
    reloadData();
    if (delegate.didUpdatePost)
        delegate.didUpdatePost(m_post);
}

void VLDKnollForumPostViewController::toggleLike()
{
    const VLDForumIdentity &identity = VLDForumIdentity::shared();
    // Without a user id there is nobody to record as liking, so the tap is ignored.
    if (identity.userId().isEmpty())
        return;
    // The heart answers at once; the server's record replaces it when it comes.
    m_post = VLDForumRecords::togglingLike(m_post, identity.userId());
    postChanged();
    QPointer<VLDKnollForumPostViewController> self(this);
    // The request body is built from the post after the local toggle.
    VLDForumRequests::send(QLatin1String(VLDForumRequests::kLikePost), VLDForumCalls::postLikeBody(identity, m_post),
        [self](const Json &post) {
            if (!self || !VLDForumRequests::isRecord(post))
                return;
            // Only the server's "likedUsers" is taken, so local changes to other fields survive
            // the reply.
            self->m_post["likedUsers"] = vld::json::array(post, "likedUsers");
            self->postChanged();
        },
        [self](const Json &) {
            if (!self)
                return;
            // Applying togglingLike again for the same user undoes the local change: a user added
            // to the likes is taken out again, and the error is shown.
            self->m_post = VLDForumRecords::togglingLike(self->m_post, VLDForumIdentity::shared().userId());
            self->postChanged();
            showRequestFailed();
        });
}

void VLDKnollForumPostViewController::toggleCommentLike(const QString &commentId)
{
    const QString userId = VLDForumIdentity::shared().userId();
    // This snapshot from before the toggle is what the failure handler restores.
    const Json comment = commentWithId(commentId);
    if (userId.isEmpty() || comment.is_null())
        return;
    putComment(VLDForumRecords::togglingLike(comment, userId));
    QPointer<VLDKnollForumPostViewController> self(this);
    VLDForumRequests::send(QLatin1String(VLDForumRequests::kLikeComment), VLDForumRequests::likeCommentBody(comment),
        [self, commentId](const Json &saved) {
            if (!self || !VLDForumRequests::isRecord(saved))
                return;
            // The comment is looked up again by id, because the list may have changed while the
            // request was pending. If it is gone, the reply is ignored.
            Json shown = self->commentWithId(commentId);
            if (shown.is_null())
                return;
            shown["likedUsers"] = vld::json::array(saved, "likedUsers");
            self->putComment(shown);
        },
        [self, comment](const Json &) {
            if (self)
                self->putComment(comment);
            // The error is shown even when the screen no longer exists.
            showRequestFailed();
        });
}

void VLDKnollForumPostViewController::commentOnPost()
{
    // A null target means a comment on the post itself rather than a reply.
    commentAfterProfile(nullptr);
}

void VLDKnollForumPostViewController::replyToComment(const QString &commentId)
{
    const Json comment = commentWithId(commentId);
    // A reply to a comment that can no longer be found opens nothing.
    if (!comment.is_null())
        commentAfterProfile(comment);
}

void VLDKnollForumPostViewController::commentAfterProfile(const Json &toComment)
{
    // Allowed opens the editor now, Refused does nothing, and ProfileFirst falls through to the
    // profile screen.
    switch (VLDForumRules::canComment(VLDForumIdentity::shared())) {
    case VLDForumPermission::Allowed:
        openCommentEditor(toComment);
        return;
    case VLDForumPermission::Refused:
        return;
    case VLDForumPermission::ProfileFirst:
        break;
    }
    auto *profile = new VLDKnollForumProfileViewController;
    QPointer<VLDKnollForumPostViewController> self(this);
    // The target is captured by value, so the editor opened after the profile is created answers
    // the same comment.
    profile->delegate.didCreateForumProfile = [self, toComment](const Json &participant) {
        if (!self)
            return;
        self->didCreateForumProfile(participant);
        self->openCommentEditor(toComment);
    };
    presentScreen(profile);
}

void VLDKnollForumPostViewController::openCommentEditor(const Json &toComment)
{
    auto *editor = new VLDKnollCommentCreationViewController(m_post, toComment);
    editor->delegate = childDelegate();
    presentScreen(editor);
}

void VLDKnollForumPostViewController::deleteComment(const QString &commentId)
{
    const Json comment = commentWithId(commentId);
    // Only the author's own comments can be deleted from here.
    if (comment.is_null() || !VLDForumRules::isOwnRecord(comment, VLDForumIdentity::shared()))
        return;
    QPointer<VLDKnollForumPostViewController> self(this);
    auto *alert = new VLDAlertController(vld::ui::text("text_delete"), VLDForumRules::commentTextFromComment(comment));
    alert->addAction(vld::ui::text("text_cancel"), VLDAlertController::ActionStyle::Cancel);
    alert->addAction(vld::ui::text("text_delete"), VLDAlertController::ActionStyle::Destructive, [self, comment](const QStringList &) {
        if (!self)
            return;
        VLDForumRequests::send(QLatin1String(VLDForumRequests::kDeleteComment), VLDForumRequests::deleteCommentBody(comment),
            [self, comment](const Json &) {
                if (!self)
                    return;
                // On success the local copy is marked "isDeleted" instead of being dropped, so it
                // keeps its place and VLDForumRules decides how it is drawn. The owner is then
                // told that the post changed.
                Json deleted = comment;
                deleted["isDeleted"] = true;
                self->putComment(deleted);
                if (self->delegate.didUpdatePost)
                    self->delegate.didUpdatePost(self->m_post);
            },
            [](const Json &) { showRequestFailed(); });
    });
    alert->present();
}

void VLDKnollForumPostViewController::showPostOptions()
{
    // Post options are only for the post's author.
    if (!VLDForumRules::isOwnRecord(m_post, VLDForumIdentity::shared()))
        return;
    QPointer<VLDKnollForumPostViewController> self(this);
    auto *sheet = new VLDAlertController(vld::json::string(m_post, "postTitle"), QString(), VLDAlertController::Style::ActionSheet);
    sheet->addAction(vld::ui::text("text_edit_post"), VLDAlertController::ActionStyle::Default, [self](const QStringList &) {
        if (!self)
            return;
        // The editor opens in edit mode on the current post. Its result returns through
        // childDelegate as didUpdateExistingPost.
        auto *editor = new VLDKnollPostCreationViewController;
        editor->creationType = VLDKnollPostCreationViewController::kCreationTypePost;
        editor->isEditing = true;
        editor->post = self->m_post;
        editor->sectionId = self->sectionId;
        editor->delegate = self->childDelegate();
        self->presentScreen(editor);
    });
    sheet->addAction(vld::ui::text("text_delete"), VLDAlertController::ActionStyle::Destructive, [self](const QStringList &) {
        if (!self)
            return;
        // Deleting the post needs a second confirmation naming its title.
        auto *confirm = new VLDAlertController(vld::ui::text("text_delete"), vld::json::string(self->m_post, "postTitle"));
        confirm->addAction(vld::ui::text("text_cancel"), VLDAlertController::ActionStyle::Cancel);
        confirm->addAction(vld::ui::text("text_delete"), VLDAlertController::ActionStyle::Destructive, [self](const QStringList &) {
            if (self)
                self->deletePost();
        });
        confirm->present();
    });
    sheet->addAction(vld::ui::text("text_cancel"), VLDAlertController::ActionStyle::Cancel);
    sheet->present();
}

void VLDKnollForumPostViewController::deletePost()
{
    QPointer<VLDKnollForumPostViewController> self(this);
    VLDForumRequests::send(QLatin1String(VLDForumRequests::kDeletePost), VLDForumRequests::deletePostBody(m_post),
        [self](const Json &) {
            if (!self)
                return;
            // The delegate and the post are copied before dismiss, so the owner is notified
            // without reading them from the screen afterwards.
            const VLDForumDelegate notify = self->delegate;
            const Json post = self->m_post;
            self->dismiss();
            if (notify.didDeletePost)
                notify.didDeletePost(post);
        },
        [](const Json &) { showRequestFailed(); });
}

void VLDKnollForumPostViewController::openProfile()
{
    auto *profile = new VLDKnollForumProfileViewController;
    // A profile created here flows back through didCreateForumProfile and updates the author data
    // on this screen.
    profile->delegate = childDelegate();
    presentScreen(profile);
}

VLDForumDelegate VLDKnollForumPostViewController::childDelegate()
{
    QPointer<VLDKnollForumPostViewController> self(this);
    VLDForumDelegate forwarding;
    // Exactly these three callbacks are set; every other delegate callback stays empty for the
    // child screens.
    forwarding.didCreatedNewComment = [self](const Json &comment, const QList<QImage> &images) {
        if (self)
            self->didCreatedNewComment(comment, images);
    };
    forwarding.didUpdateExistingPost = [self](const Json &post) {
        if (self)
            self->didUpdateExistingPost(post);
    };
    forwarding.didCreateForumProfile = [self](const Json &participant) {
        if (self)
            self->didCreateForumProfile(participant);
    };
    return forwarding;
}

void VLDKnollForumPostViewController::didCreatedNewComment(const Json &comment, const QList<QImage> &)
{
    m_comments = VLDForumRecords::sortedComments(VLDForumRecords::puttingRecord(m_comments, comment));
    // The post's comment count rises by one locally, for example from 3 to 4, and postChanged
    // passes that on to the owner.
    m_post["commentCount"] = vld::json::integer(m_post, "commentCount") + 1;
    postChanged();
}

void VLDKnollForumPostViewController::didUpdateExistingPost(const Json &post)
{
    m_post = post;
    // The title is recomputed from the replaced post's author.
    setTitle(authorName(m_post));
    postChanged();
}

void VLDKnollForumPostViewController::didCreateForumProfile(const Json &participant)
{
    m_comments = replacingParticipant(m_comments, participant);
    // The single post is wrapped in an array so replacingParticipant can be reused, and element 0
    // is taken back out.
    m_post = replacingParticipant(Json::array({m_post}), participant)[0];
    // The title avatar is updated in place with the new emoji and name.
    if (auto *icon = findChild<VLDForumAvatar *>(QStringLiteral("authorIcon")))
        icon->setIcon(vld::json::string(vld::json::member(m_post, "participant"), "forumEmoji"), authorName(m_post));
    setTitle(authorName(m_post));
    reloadData();
    // The profile is passed upward so the owning list can refresh its posts too.
    if (delegate.didCreateForumProfile)
        delegate.didCreateForumProfile(participant);
}
