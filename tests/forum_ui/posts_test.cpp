// The post list and the post screen: order, counts and marks, comment visibility and texts,
// likes, comments and replies, deleting.
#include "ForumScreenTest.h"
#include "forum/VLDForumIdentity.h"
#include "forum/VLDForumWidgets.h"
#include "forum/VLDKnollCommentCreationViewController.h"
#include "forum/VLDKnollForumPostListViewController.h"
#include "forum/VLDKnollForumPostViewController.h"
#include "forum/VLDKnollForumProfileViewController.h"
#include "forum/VLDKnollPostCreationViewController.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

using namespace vld::test;

namespace {

class Posts : public ForumScreenTest
{
protected:
    // Presents the list for the first section, then hands it the posts directly, since loads stay
    // unanswered. Each section the list reports as updated is collected in updatedSections.
    VLDKnollForumPostListViewController *openList(const Json &posts = sample::posts())
    {
        auto *list = present(new VLDKnollForumPostListViewController(sample::sections()[0]));
        list->delegate.didUpdatSection = [this](const Json &section) { updatedSections.push_back(section); };
        list->setPosts(posts);
        return list;
    }

    /** Opens "post-1" from the list, with the sample comments. */
    VLDKnollForumPostViewController *openPost(VLDKnollForumPostListViewController *list, const QString &postId = "post-1")
    {
        // Settling lets the pushed post screen appear before top() looks for it; a missing screen
        // returns nullptr for the caller to assert on.
        list->openPost(postId);
        settle();
        auto *post = top<VLDKnollForumPostViewController>();
        if (post)
            post->setComments(sample::comments());
        return post;
    }

    static QStringList ids(const Json &records) { return idsOf(records); }

    // Starts as an empty JSON array, so size() and back() can be used on it.
    Json updatedSections = Json::array();
};

QString rowId(QWidget *row)
{
    // The cast is unchecked, so pass only rows taken from a forum list view.
    return static_cast<vld::forum::VLDForumRow *>(row)->recordId();
}

TEST_F(Posts, AListOpenedOnItsOwnHasAWayOut)
{
    VLDKnollForumPostListViewController *list = openList();
    QAbstractButton *close = button(list, "closeButton");
    ASSERT_NE(close, nullptr) << "no screen under it to go back to";
    click(close);
    settle();
    EXPECT_EQ(topScreen(), nullptr);
}

TEST_F(Posts, TheListShowsPinnedPostsFirstWithTheirCountsAndMarks)
{
    VLDKnollForumPostListViewController *list = openList();
    // post-2 has priority 2 and leads; the rest follow in the order the list produces for the
    // samples.
    EXPECT_EQ(ids(list->posts()), (QStringList{"post-2", "post-3", "post-1", "post-4"}));
    const QList<QWidget *> rows = list->listView()->rows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rowId(rows[0]), "post-2");
    // Row 0 is post-2, with both pin and attachment marks; row 2 is post-1, with neither.
    EXPECT_NE(rows[0]->findChild<QLabel *>("pinMark"), nullptr);
    EXPECT_NE(rows[0]->findChild<QLabel *>("attachmentMark"), nullptr);
    EXPECT_EQ(rows[2]->findChild<QLabel *>("pinMark"), nullptr);
    EXPECT_EQ(rows[2]->findChild<QLabel *>("attachmentMark"), nullptr);
    // Counts below 1 show no number.
    EXPECT_EQ(rows[2]->findChild<QLabel *>("commentCount")->text(), "5");
    EXPECT_EQ(rows[2]->findChild<QLabel *>("likeCount")->text(), "2");
    EXPECT_EQ(rows[0]->findChild<QLabel *>("commentCount")->text(), "");
    EXPECT_EQ(rows[0]->findChild<QLabel *>("likeCount")->text(), "");
    EXPECT_TRUE(list->listView()->footer().isEmpty());

    // An empty array gives no rows and shows the footer text instead.
    EXPECT_EQ(openList(Json::array())->listView()->footer(), "This section doesn't have any posts yet.");
}

TEST_F(Posts, ComposeOpensTheEditorOrFirstTheProfile)
{
    struct Case
    {
        Json participant;
        bool isAdmin;
        bool enabled;
        const char *opens;
    };
    // A profiled participant composes at once, and so does an admin without a participant. A
    // participant without a profile goes to the profile first. No participant and no admin rights
    // leaves compose disabled.
    const Case cases[] = {
        {sample::me(), false, true, "VLDKnollPostCreationViewController"},
        {nullptr, true, true, "VLDKnollPostCreationViewController"},
        {participant("p-new"), false, true, "VLDKnollForumProfileViewController"},
        {nullptr, false, false, ""},
    };
    for (const Case &c : cases) {
        useIdentity(c.participant, c.isAdmin);
        VLDKnollForumPostListViewController *list = openList();
        ASSERT_EQ(list->composeButton()->isEnabled(), c.enabled) << c.opens;
        if (!c.enabled)
            continue;
        click(list->composeButton());
        settle();
        ASSERT_NE(topScreen(), nullptr);
        EXPECT_EQ(topScreen()->objectName(), c.opens);
        // Dismissing the opened screen keeps it from being found as topScreen() in the next case.
        topScreen()->dismiss();
        settle();
    }
}

TEST_F(Posts, TheListAndThePostLoadTheirRecords)
{
    // With these replies the screens fill themselves: first the participant, then posts for s-1,
    // then comments for post-1. That gives three loads in that order.
    loadReplies.insert("getForumParticipant", sample::me());
    loadReplies.insert("getForumPosts", Json{{"response", sample::posts()}});
    loadReplies.insert("getForumComments", Json{{"response", sample::comments()}});
    auto *list = present(new VLDKnollForumPostListViewController(sample::sections()[0]));
    EXPECT_EQ(ids(list->posts()), (QStringList{"post-2", "post-3", "post-1", "post-4"}));
    EXPECT_TRUE(list->composeButton()->isEnabled());
    list->openPost("post-1");
    settle();
    auto *post = top<VLDKnollForumPostViewController>();
    ASSERT_NE(post, nullptr);
    // All six sample comments arrive, replies included.
    EXPECT_EQ(post->comments().size(), 6u);
    ASSERT_EQ(loads.size(), 3);
    EXPECT_EQ(loads[1], (QPair<QString, Json>{"getForumPosts", json(R"({"sectionId": "s-1"})")}));
    EXPECT_EQ(loads[2], (QPair<QString, Json>{"getForumComments", json(R"({"postId": "post-1"})")}));
}

TEST_F(Posts, WhatFailsToSaveStaysWhereItWas)
{
    VLDKnollForumPostListViewController *list = openList();
    VLDKnollForumPostViewController *post = openPost(list);
    ASSERT_NE(post, nullptr);
    // Loads stay unaffected, since the handler never checks `failing` for them.
    failing = {"saveForumComment", "likeForumPost", "deleteForumComment"};
    click(button(post, "commentButton"));
    settle();
    auto *editor = top<VLDKnollCommentCreationViewController>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor->textView(), "Lost?");
    click(editor->saveButton());
    settle();
    // A refused save leaves the editor on top, still holding its text, with save enabled.
    EXPECT_EQ(topScreen(), editor) << "the editor stays open with its text";
    EXPECT_EQ(editor->textView()->toPlainText(), "Lost?");
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    click(button(editor, "cancelButton"));
    settle();
    // After cancelling, the post still has six comments, so nothing was added.
    EXPECT_EQ(post->comments().size(), 6u);

    // A like the server refused is taken back; a refused deletion leaves the comment as it was.
    click(post->listView()->rows()[0]->findChild<QToolButton *>("likeButton"));
    EXPECT_EQ(vld::json::array(post->post(), "likedUsers"), json(R"(["u-ann", "u-bob"])"));
    // Row 3 is c-2, the user's own comment, so it offers delete; the refusal leaves its text
    // unchanged.
    click(button(post->listView()->rows()[3], "deleteCommentButton"));
    settle();
    tapAlertButton("Delete");
    EXPECT_EQ(post->listView()->rows()[3]->findChild<QLabel *>("commentText")->text(), "Same here! I use a shared list with my partner.");
}

TEST_F(Posts, ANewPostJoinsTheListAndCountsInTheSection)
{
    VLDKnollForumPostListViewController *list = openList();
    click(list->composeButton());
    settle();
    auto *editor = top<VLDKnollPostCreationViewController>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->sectionId, "s-1");
    // The trailing space in the title is trimmed in the saved record.
    QTest::keyClicks(editor->titleField(), "Coupons ");
    QTest::keyClicks(editor->bodyView(), "Do you collect them?");
    click(button(editor, "attachButton"));
    EXPECT_EQ(editor->attachmentsHeader(), "Attachments (1)");
    click(editor->saveButton());
    settle();

    // After saving, the editor closes and the list is back on top with five posts. The new post is
    // last, row 4 shows the attachment mark, and the section reports a postCount of 5.
    EXPECT_EQ(topScreen(), list);
    ASSERT_EQ(list->posts().size(), 5u);
    const Json created = list->posts()[4];
    EXPECT_EQ(vld::json::string(created, "postTitle"), "Coupons");
    EXPECT_EQ(vld::json::member(created, "participant"), sample::me());
    EXPECT_EQ(vld::json::array(created, "attachments").size(), 1u);
    EXPECT_NE(list->listView()->rows()[4]->findChild<QLabel *>("attachmentMark"), nullptr);
    ASSERT_EQ(updatedSections.size(), 1u);
    EXPECT_EQ(vld::json::integer(updatedSections[0], "postCount"), 5);

    // Only the save reached `requests`. A new post sends no postId, and the picked image is sent
    // base64 and must decode as a JPEG.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].first, "saveForumPost");
    const Json body = requests[0].second;
    EXPECT_EQ(vld::json::string(body, "participantId"), "p-me");
    EXPECT_EQ(vld::json::string(body, "postTitle"), "Coupons");
    EXPECT_EQ(vld::json::string(body, "postText"), "Do you collect them?");
    EXPECT_EQ(vld::json::string(body, "sectionId"), "s-1");
    EXPECT_FALSE(vld::json::has(body, "postId"));
    ASSERT_EQ(vld::json::array(body, "images").size(), 1u);
    EXPECT_FALSE(QImage::fromData(QByteArray::fromBase64(vld::json::array(body, "images")[0].get<std::string>().c_str()), "JPEG").isNull());
}

TEST_F(Posts, APrivateSectionHidesOtherPeoplesExchanges)
{
    struct Case
    {
        bool isPrivate;
        QStringList shown;
        QStringList kinds;
    };
    // Kinds list one entry per row, starting with the post; only c-2 carries an image. In the
    // private section, c-1, r-1 and c-3 are hidden, while the user's own c-2, r-2 and c-4 remain.
    const Case cases[] = {
        {false, {"c-1", "r-1", "c-2", "r-2", "c-3", "c-4"},
         {"post", "mainCommentNoImage", "subCommentNoImage", "mainCommentWithImage", "subCommentNoImage", "mainCommentNoImage",
          "mainCommentNoImage"}},
        // Ann's comment and the administrator's reply to it are not for this participant.
        {true, {"c-2", "r-2", "c-4"}, {"post", "mainCommentWithImage", "subCommentNoImage", "mainCommentNoImage"}},
    };
    for (const Case &c : cases) {
        // The second constructor argument marks the section private.
        auto *post = present(new VLDKnollForumPostViewController(sample::posts()[0], c.isPrivate));
        post->setComments(sample::comments());
        EXPECT_EQ(ids(post->visibleComments()), c.shown);
        EXPECT_EQ(post->cellKinds(), c.kinds);
        post->dismiss();
        settle();
    }
}

TEST_F(Posts, RemovedCommentsReadAsRemovedWithoutTheirPictures)
{
    auto *post = present(new VLDKnollForumPostViewController(sample::posts()[0], false));
    post->setComments(sample::comments());
    const QList<QWidget *> rows = post->listView()->rows();
    const auto textOf = [&](int row) { return rows[row]->findChild<QLabel *>("commentText")->text(); };
    // Row 5 is c-3, which is flagged: its text is replaced and its attachments are not shown.
    EXPECT_EQ(textOf(5), "This comment was removed by a moderator.");
    EXPECT_EQ(rows[5]->findChild<QWidget *>("attachments"), nullptr);
    // Deleted and flagged: the author's deletion wins.
    EXPECT_EQ(textOf(6), "This comment was deleted by its author.");
    EXPECT_EQ(button(rows[6], "deleteCommentButton"), nullptr);
    // A reply shows what it answers.
    EXPECT_TRUE(texts(rows[2]).contains("In reply to Ann"));
    EXPECT_TRUE(texts(rows[2]).contains("I plan mine on Sunday evenings, it saves a lot of time."));
    EXPECT_TRUE(texts(rows[2]).contains("Admin"));
    // The title is the author's name; only the author's own post has the gear.
    EXPECT_EQ(post->title(), "Ann");
    EXPECT_EQ(post->editButton(), nullptr);
}

TEST_F(Posts, LikingTogglesTheHeartAndTheCount)
{
    VLDKnollForumPostListViewController *list = openList();
    VLDKnollForumPostViewController *post = openPost(list);
    ASSERT_NE(post, nullptr);
    // The button is looked up again each time, since the row may be rebuilt after a like.
    const auto likeButton = [&] { return post->listView()->rows()[0]->findChild<QToolButton *>("likeButton"); };
    EXPECT_EQ(likeButton()->text(), "2");
    EXPECT_FALSE(likeButton()->property("liked").toBool());
    click(likeButton());
    // The like shows at once: the count goes from 2 to 3 and u-me is appended to likedUsers.
    EXPECT_EQ(likeButton()->text(), "3");
    EXPECT_TRUE(likeButton()->property("liked").toBool());
    EXPECT_EQ(vld::json::array(post->post(), "likedUsers"), json(R"(["u-ann", "u-bob", "u-me"])"));
    // The list follows.
    EXPECT_EQ(list->listView()->rows()[2]->findChild<QLabel *>("likeCount")->text(), "3");
    click(likeButton());
    EXPECT_EQ(likeButton()->text(), "2");
    EXPECT_EQ(vld::json::array(post->post(), "likedUsers"), json(R"(["u-ann", "u-bob"])"));

    // Liking and unliking each send one likeForumPost request with the post id and user id.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].first, "likeForumPost");
    EXPECT_EQ(requests[0].second, json(R"({"postId": "post-1", "userId": "u-me"})"));

    // A comment's heart: Ann's comment is liked by the user already.
    QToolButton *commentLike = post->listView()->rows()[1]->findChild<QToolButton *>("likeButton");
    EXPECT_TRUE(commentLike->property("liked").toBool());
    click(commentLike);
    EXPECT_EQ(post->listView()->rows()[1]->findChild<QToolButton *>("likeButton")->text(), "0");
    EXPECT_EQ(requests.last().second, json(R"({"commentId": "c-1", "userId": "u-me"})"));
}

TEST_F(Posts, AReplyIsWrittenUnderTheCommentItAnswers)
{
    VLDKnollForumPostListViewController *list = openList();
    VLDKnollForumPostViewController *post = openPost(list);
    ASSERT_NE(post, nullptr);
    // Row 1 is c-1; the reply editor shows its text as the header and disables save while the text
    // is empty.
    click(button(post->listView()->rows()[1], "replyButton"));
    settle();
    auto *editor = top<VLDKnollCommentCreationViewController>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->headerText(), "I plan mine on Sunday evenings, it saves a lot of time.");
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    QTest::keyClicks(editor->textView(), "Good idea ");
    click(editor->saveButton());
    settle();

    EXPECT_EQ(topScreen(), post);
    // The reply's id is read back, since savedRecord assigns it. The reply is placed after r-1,
    // inside c-1's thread.
    EXPECT_EQ(ids(post->visibleComments()), (QStringList{"c-1", "r-1", post->visibleComments()[2]["objectId"].get<std::string>().c_str(),
                                                         "c-2", "r-2", "c-3", "c-4"}));
    const Json reply = post->visibleComments()[2];
    EXPECT_EQ(vld::json::string(reply, "commentText"), "Good idea");
    EXPECT_EQ(vld::json::string(vld::json::member(reply, "toComment"), "objectId"), "c-1");
    // The comment count rises from 5 to 6 on the post and on post-1's row in the list.
    EXPECT_EQ(vld::json::integer(post->post(), "commentCount"), 6);
    EXPECT_EQ(list->listView()->rows()[2]->findChild<QLabel *>("commentCount")->text(), "6");
    EXPECT_EQ(requests.last().first, "saveForumComment");
    // The body names the answered comment and carries the trimmed text.
    EXPECT_EQ(requests.last().second, json(R"({"participantId": "p-me", "postId": "post-1", "toCommentId": "c-1", "commentText": "Good idea"})"));
}

TEST_F(Posts, WithoutAProfileTheCommentWaitsForIt)
{
    // Without a profile, the comment button opens the profile first; once that saves, the comment
    // editor for the post follows.
    useIdentity(participant("p-new", "", "", Json::array({"forum"})));
    auto *post = present(new VLDKnollForumPostViewController(sample::posts()[0], false));
    click(button(post, "commentButton"));
    settle();
    auto *profile = top<VLDKnollForumProfileViewController>();
    ASSERT_NE(profile, nullptr);
    QTest::keyClicks(profile->nickNameField(), "Sam");
    profile->selectIcon("icons8-whale-50.png");
    click(profile->saveButton());
    settle();
    auto *editor = top<VLDKnollCommentCreationViewController>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->headerText(), vld::json::string(sample::posts()[0], "postText"));
    EXPECT_EQ(vld::json::string(VLDForumIdentity::shared().participant(), "forumNickName"), "Sam");

    // Nobody comments without a participant.
    useIdentity(nullptr);
    auto *closed = present(new VLDKnollForumPostViewController(sample::posts()[0], false));
    EXPECT_FALSE(button(closed, "commentButton")->isEnabled());
}

TEST_F(Posts, TheAuthorDeletesOwnCommentsAndPosts)
{
    VLDKnollForumPostListViewController *list = openList();
    VLDKnollForumPostViewController *post = openPost(list);
    ASSERT_NE(post, nullptr);
    // Deleting row 3, c-2, is confirmed in an alert, after which its text reads as deleted by its
    // author.
    click(button(post->listView()->rows()[3], "deleteCommentButton"));
    settle();
    tapAlertButton("Delete");
    EXPECT_EQ(post->listView()->rows()[3]->findChild<QLabel *>("commentText")->text(), "This comment was deleted by its author.");
    EXPECT_EQ(requests.last(), (QPair<QString, Json>{"deleteForumComment", json(R"({"commentId": "c-2", "userId": "u-me"})")}));
    post->dismiss();
    settle();

    // The user's own post: the gear offers editing and deleting.
    post = openPost(list, "post-3");
    ASSERT_NE(post->editButton(), nullptr);
    click(post->editButton());
    settle();
    tapAlertButton("Edit post");
    auto *editor = top<VLDKnollPostCreationViewController>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isEditing);
    EXPECT_EQ(editor->titleField()->text(), "My shopping list template");
    editor->titleField()->setText("My list template");
    click(editor->saveButton());
    settle();
    // After the edit, the title is still the author's nickname, while the post record and its list
    // row carry the new title.
    EXPECT_EQ(post->title(), "Robin");
    EXPECT_EQ(vld::json::string(post->post(), "postTitle"), "My list template");
    EXPECT_EQ(vld::json::string(requests.last().second, "postId"), "post-3");
    const QList<QWidget *> rows = list->listView()->rows();
    const auto edited = std::find_if(rows.begin(), rows.end(), [](QWidget *row) { return rowId(row) == "post-3"; });
    ASSERT_NE(edited, rows.end());
    EXPECT_TRUE(texts(*edited).contains("My list template"));

    click(post->editButton());
    settle();
    // The first Delete is in the gear's sheet and the second confirms. Afterwards the list is on
    // top without post-3, and the section count is down to 3.
    tapAlertButton("Delete");
    tapAlertButton("Delete");
    EXPECT_EQ(topScreen(), list);
    EXPECT_EQ(ids(list->posts()), (QStringList{"post-2", "post-1", "post-4"}));
    EXPECT_EQ(vld::json::integer(updatedSections.back(), "postCount"), 3);
    EXPECT_EQ(requests.last(), (QPair<QString, Json>{"deleteForumPost", json(R"({"postId": "post-3", "userId": "u-me"})")}));
}

} // namespace
