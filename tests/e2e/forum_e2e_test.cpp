// The forum's screens against the reference backend: a participant of the demo campaign reads a
// section, makes a forum profile, writes a post, comments on it and likes it.
#include "Backend.h"
#include "TestSupport.h"

#include "forum/VLDForumIdentity.h"
#include "forum/VLDForumRecords.h"
#include "forum/VLDKnollCommentCreationViewController.h"
#include "forum/VLDKnollForumPostListViewController.h"
#include "forum/VLDKnollForumPostViewController.h"
#include "forum/VLDKnollForumProfileViewController.h"
#include "forum/VLDKnollForumSectionViewController.h"
#include "forum/VLDKnollPostCreationViewController.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QToolButton>

using namespace vld::test;
using namespace vld::e2e;

namespace {

/** The visible forum screen of this type, or nullptr. */
template <typename Screen>
Screen *shown(QWidget &window)
{
    // findChildren returns every screen of this type anywhere under the window, including ones no
    // longer on show. Only a visible one counts, and the first found wins if several are visible.
    for (Screen *screen : window.findChildren<Screen *>()) {
        if (screen->isVisible())
            return screen;
    }
    // Null lets each caller's wait keep polling until the screen it expects has been shown.
    return nullptr;
}

} // namespace

// The flow is one chain of screens. Each step waits on the backend before the next, so every call
// acts on a screen that has finished loading.
TEST(ForumEndToEnd, AParticipantReadsASectionPostsCommentsAndLikes)
{
    ReferenceHost host(QStringLiteral("vld-test-product"));
    const QString devId = host.devId;
    // An empty devId means the host never registered its device, so nothing later could be matched
    // in the report.
    ASSERT_FALSE(devId.isEmpty()) << "is the reference backend running?";
    QMainWindow window;
    window.resize(390, 844);
    window.show();
    // Set before any forum screen is presented below.
    VLDForumIdentity::shared().setCampaignId(QStringLiteral("vld-demo-campaign"));

    auto *sections = new VLDKnollForumSectionViewController;
    sections->present(&window);
    // Two sections are awaited only as a sign that the list arrived. The section actually opened
    // is looked up by its name in the loop below.
    ASSERT_TRUE(waitForBackend([&] { return sections->sections().size() >= 2; }));
    EXPECT_TRUE(VLDForumIdentity::shared().hasParticipant()) << "the device's participant was loaded";
    QString ideas;
    for (const Json &section : sections->sections()) {
        // If several sections share the name, the last one in the list wins, and its objectId is
        // the one opened.
        if (vld::json::string(section, "sectionName") == u"Ideas for the shop")
            ideas = VLDForumRecords::objectId(section);
    }
    ASSERT_FALSE(ideas.isEmpty());
    sections->openSection(ideas);
    VLDKnollForumPostListViewController *posts = nullptr;
    // The assignment inside the lambda keeps the screen found in posts. An enabled compose button
    // is the sign that the list screen can take a new post.
    ASSERT_TRUE(waitForBackend([&] { return (posts = shown<VLDKnollForumPostListViewController>(window)) && posts->composeButton()->isEnabled(); }));

    // A new participant makes a forum profile before writing.
    posts->compose();
    VLDKnollForumProfileViewController *profile = nullptr;
    // The screen shown after compose() is the profile form, not the editor, because this
    // participant has no forum profile yet.
    ASSERT_TRUE(waitForBackend([&] { return (profile = shown<VLDKnollForumProfileViewController>(window)) != nullptr; }));
    profile->nickNameField()->setText(QStringLiteral("Robin"));
    profile->selectIcon(QStringLiteral("icons8-fish-50.png"));
    profile->save();
    VLDKnollPostCreationViewController *editor = nullptr;
    // After the profile is saved, the post editor is the next screen to appear.
    ASSERT_TRUE(waitForBackend([&] { return (editor = shown<VLDKnollPostCreationViewController>(window)) != nullptr; }));
    editor->titleField()->setText(QStringLiteral("Gift wrapping"));
    editor->bodyView()->setPlainText(QStringLiteral("Could you offer gift wrapping at checkout?"));
    // The button's state is checked once both fields are filled, before save() is called directly.
    ASSERT_TRUE(editor->saveButton()->isEnabled());
    editor->save();
    // Both conditions are needed: a post in the list, and the editor gone, so that the search
    // below runs on the list screen after saving.
    ASSERT_TRUE(waitForBackend([&] { return posts->posts().size() >= 1 && !shown<VLDKnollPostCreationViewController>(window); }));
    QString postId;
    for (const Json &post : posts->posts()) {
        // Matching on title and on the participant's nickname keeps a post of the same title by
        // someone else from being taken.
        if (vld::json::string(post, "postTitle") == u"Gift wrapping" && vld::json::string(vld::json::member(post, "participant"), "forumNickName") == u"Robin")
            postId = VLDForumRecords::objectId(post);
    }
    ASSERT_FALSE(postId.isEmpty()) << vld::json::compact(posts->posts()).toStdString();

    posts->openPost(postId);
    VLDKnollForumPostViewController *screen = nullptr;
    ASSERT_TRUE(waitForBackend([&] { return (screen = shown<VLDKnollForumPostViewController>(window)) != nullptr; }));
    screen->commentOnPost();
    VLDKnollCommentCreationViewController *commentEditor = nullptr;
    ASSERT_TRUE(waitForBackend([&] { return (commentEditor = shown<VLDKnollCommentCreationViewController>(window)) != nullptr; }));
    commentEditor->textView()->setPlainText(QStringLiteral("And ribbons, please."));
    commentEditor->save();
    // Exactly one comment: a second one would mean the comment was saved twice.
    ASSERT_TRUE(waitForBackend([&] { return screen->comments().size() == 1; }));
    screen->toggleLike();
    // The count is read from the post record held by the open screen.
    ASSERT_TRUE(waitForBackend([&] { return VLDForumRecords::likeCount(screen->post()) == 1; }));

    // The like is stored once the backend answered: the report shows all three.
    QStringList likes;
    QStringList lines;
    // The report is polled until a like appears for this device. The lines are kept outside the
    // lambda so a timeout can print them.
    ASSERT_TRUE(waitForBackend([&] {
        lines = report(QStringLiteral("vld-test-product"));
        likes = recordsOf(lines, QStringLiteral("forum-like"), devId);
        return !likes.isEmpty();
    })) << lines.join(u'\n').toStdString();
    // Only one like line may exist, naming this device and the post written above.
    EXPECT_EQ(likes, QStringList{QStringLiteral("forum-like devId=%1 post=%2").arg(devId, postId)});
    const QStringList written = recordsOf(lines, QStringLiteral("forum-post"), devId);
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(field(written.first(), QStringLiteral("title")), QStringLiteral("Gift wrapping"));
    // The stored post counts its comments itself, so "1" shows the comment was attached to this
    // post.
    EXPECT_EQ(field(written.first(), QStringLiteral("comments")), QStringLiteral("1"));
    const QStringList comments = recordsOf(lines, QStringLiteral("forum-comment"), devId);
    ASSERT_EQ(comments.size(), 1);
    EXPECT_EQ(field(comments.first(), QStringLiteral("text")), QStringLiteral("And ribbons, please."));
    const QStringList participants = recordsOf(lines, QStringLiteral("forum-participant"), devId);
    // One participant for this device: saving the profile created exactly one.
    ASSERT_EQ(participants.size(), 1);
    EXPECT_EQ(field(participants.first(), QStringLiteral("nickName")), QStringLiteral("Robin"));
}
