// The profile screen and the editors: when saving is possible, what is filled in, attachments.
#include "ForumScreenTest.h"
#include "forum/VLDForumIdentity.h"
#include "forum/VLDForumWidgets.h"
#include "forum/VLDKnollCommentCreationViewController.h"
#include "forum/VLDKnollForumProfileViewController.h"
#include "forum/VLDKnollPostCreationViewController.h"
#include "sdk/VLDDeployment.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

using namespace vld::test;

namespace {

using ForumEditors = ForumScreenTest;

TEST_F(ForumEditors, TheProfileSavesANicknameOfTwoAndAPicture)
{
    // Empty nickname and emoji give a participant without a profile, so the screen opens in its
    // create form.
    useIdentity(participant("p-new", "", "", Json::array({"forum"})));
    Json created;
    auto *profile = new VLDKnollForumProfileViewController;
    profile->delegate.didCreateForumProfile = [&](const Json &participant) { created = participant; };
    present(profile);
    EXPECT_EQ(profile->title(), "Create forum profile");
    // The picker holds 69 icons in a fixed order; index 6 is the cat face clicked below.
    EXPECT_EQ(profile->iconViews().size(), 69);
    EXPECT_EQ(profile->iconViews().front()->iconName(), "icons8-ant-50.png");
    EXPECT_EQ(profile->iconViews().back()->iconName(), "icons8-woman-shrugging-50.png");
    // Save needs an icon and a nickname of two characters: "S" with an icon is refused, "Sa" is
    // accepted, and backspacing to "S" refuses again.
    EXPECT_FALSE(profile->saveButton()->isEnabled());
    QTest::keyClicks(profile->nickNameField(), "S");
    QTest::mouseClick(profile->iconViews()[6], Qt::LeftButton);
    EXPECT_EQ(profile->selectedIcon(), "icons8-cat-face-50.png");
    EXPECT_FALSE(profile->saveButton()->isEnabled());
    QTest::keyClicks(profile->nickNameField(), "a");
    EXPECT_TRUE(profile->saveButton()->isEnabled());
    QTest::keyClick(profile->nickNameField(), Qt::Key_Backspace);
    EXPECT_FALSE(profile->saveButton()->isEnabled());
    // Typing "am " gives "Sam "; the saved nickname is "Sam", so surrounding spaces are trimmed
    // before saving.
    QTest::keyClicks(profile->nickNameField(), "am ");
    click(profile->saveButton());
    settle();

    // Saving dismisses the profile, hands the participant to the delegate and stores it in the
    // shared identity.
    EXPECT_EQ(topScreen(), nullptr);
    const Json expected = json(R"({"objectId": "p-new", "forumNickName": "Sam", "forumEmoji": "icons8-cat-face-50.png",
                                   "features": ["forum"]})");
    EXPECT_EQ(created, expected);
    EXPECT_EQ(VLDForumIdentity::shared().participant(), expected);
    // The request carries only the participant id, nickname and emoji; savedRecord merges them
    // into the current participant, so features survive.
    EXPECT_EQ(requests.last(), (QPair<QString, Json>{"saveForumProfile", json(R"({"participantId": "p-new",
                                "forumNickName": "Sam", "forumEmoji": "icons8-cat-face-50.png"})")}));

    // Opened again, the profile is filled in.
    auto *again = present(new VLDKnollForumProfileViewController);
    // A second profile screen reads the shared identity, so it starts filled in and savable.
    EXPECT_EQ(again->nickNameField()->text(), "Sam");
    EXPECT_EQ(again->selectedIcon(), "icons8-cat-face-50.png");
    EXPECT_TRUE(again->saveButton()->isEnabled());
}

TEST_F(ForumEditors, ProfilePicturesAreDrawnAsTheirEmojiAndNamesWithoutOneAsInitials)
{
    // Each row gives an icon, an author and the single text the avatar paints. A known icon paints
    // its emoji, and no icon paints the initials of the name. An unknown icon falls back to the
    // author's initial in capitals, so "bo" gives "B".
    const struct
    {
        const char *icon;
        const char *author;
        QString painted;
    } cases[] = {
        {"icons8-cat-face-50.png", "", QStringLiteral("🐱")},
        {"icons8-baby-emoji-50.png", "", QStringLiteral("👶")},
        {"icons8-woman-shrugging-50.png", "", QStringLiteral("🤷‍♀️")},
        {"", "Ann Lee", QStringLiteral("AL")},
        {"icons8-unknown-50.png", "bo", QStringLiteral("B")},
    };
    for (const auto &row : cases) {
        vld::forum::VLDForumAvatar avatar(48);
        avatar.setIcon(QString::fromLatin1(row.icon), QString::fromLatin1(row.author));
        ASSERT_EQ(avatar.paintedTexts().size(), 1) << row.icon;
        EXPECT_EQ(avatar.paintedTexts().front().text, row.painted) << row.icon;
    }
    // Every icon offered must map to an emoji, so no picker choice falls back to initials.
    for (const QString &icon : vld::forum::profileIconNames())
        EXPECT_FALSE(vld::forum::profileIconEmoji(icon).isEmpty()) << icon.toStdString();
}

TEST_F(ForumEditors, APostNeedsATitleAndATextOfTwoCharacters)
{
    auto *editor = new VLDKnollPostCreationViewController;
    editor->sectionId = "s-1";
    present(editor);
    EXPECT_EQ(editor->title(), "New post");
    EXPECT_NE(button(editor, "profileButton"), nullptr);
    struct Case
    {
        const char *title;
        const char *body;
        bool enabled;
    };
    // Title and text each need two characters after trimming: "  H " trims to one and is refused,
    // while "Hi" with "xy" is the smallest accepted pair.
    const Case cases[] = {{"", "", false}, {"Hi", "x", false}, {"H", "xy", false}, {"Hi", "xy", true}, {"  H ", "xy", false}};
    for (const Case &c : cases) {
        editor->titleField()->setText(QString::fromUtf8(c.title));
        editor->bodyView()->setPlainText(QString::fromUtf8(c.body));
        EXPECT_EQ(editor->saveButton()->isEnabled(), c.enabled) << c.title << " / " << c.body;
    }
    // Attachments: picked, counted in the header, removed.
    click(button(editor, "attachButton"));
    // The picker returns the same file both times, and the count stays at 1, so a file already
    // attached is not added again.
    click(button(editor, "attachButton"));
    EXPECT_EQ(editor->attachmentsView()->attachments().size(), 1);
    EXPECT_EQ(editor->attachmentsHeader(), "Attachments (1)");
    click(button(editor->attachmentsView(), "removeAttachment"));
    settle();
    EXPECT_EQ(editor->attachmentsHeader(), "Attachments (0)");
}

TEST_F(ForumEditors, AnEditorPresentedAloneHasOneCloseAndATitleTooLongForTheBarStandsBelowIt)
{
    auto *editor = new VLDKnollPostCreationViewController;
    editor->sectionId = "s-1";
    present(editor);
    // Presented alone, the editor must show exactly one close button.
    EXPECT_EQ(editor->findChildren<QToolButton *>(QStringLiteral("closeButton")).size(), 1);

    const auto shownTitle = [editor]() -> QLabel * {
        for (QLabel *label : editor->findChildren<QLabel *>()) {
            if (label->isVisible() && label->text() == editor->title())
                return label;
        }
        return nullptr;
    };
    // barBottom is the bottom edge of the close button's grandparent, the bar. The loop checks
    // that the title is never clipped and that it sits below the bar only at 200 pixels wide.
    const int barBottom = button(editor, "closeButton")->parentWidget()->parentWidget()->geometry().bottom();
    // Whole wherever it stands: in the bar while it fits between the buttons, below it when not.
    for (const int width : {390, 200, 390}) {
        window->resize(width, window->height());
        settle();
        QLabel *title = shownTitle();
        ASSERT_TRUE(title) << width;
        EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->contentsRect().width()) << width;
        EXPECT_EQ(title->mapTo(editor, QPoint()).y() > barBottom, width == 200) << width;
    }
}

TEST_F(ForumEditors, AnEditedPostShowsItsPicturesFromTheDevelopmentBackend)
{
    // Sets the development server, so attachment URLs from the local server are rewritten onto it.
    // Other absolute URLs are kept, and the number 7 yields no attachment.
    VLDDeployment deployment = VLDDeployment::current();
    deployment.developmentServer = QUrl("https://dev.example.org");
    VLDDeployment::setCurrent(deployment);
    auto *editor = new VLDKnollPostCreationViewController;
    editor->isEditing = true;
    editor->post = json(R"({"objectId": "post-3", "postTitle": "T", "postText": "Text",
                            "attachments": [{"__type": "File", "url": "http://localhost:1330/files/app/a.jpg"}, "https://cdn.example.org/b.jpg", 7]})");
    // Builds the view without presenting it, so the editor is deleted by hand at the end.
    editor->loadViewIfNeeded();
    EXPECT_EQ(editor->attachmentsView()->attachments(),
              (QList<QUrl>{QUrl("https://dev.example.org/files/app/a.jpg"), QUrl("https://cdn.example.org/b.jpg")}));
    delete editor;
}

TEST_F(ForumEditors, TheCommentEditorAnswersThePostOrTheComment)
{
    const Json post = sample::posts()[0];
    // A null comment means a comment on the post itself, so the header shows the post text.
    auto *onPost = present(new VLDKnollCommentCreationViewController(post, nullptr));
    EXPECT_EQ(onPost->headerText(), vld::json::string(post, "postText"));
    onPost->textView()->setFocus();
    // Only spaces trim to empty, so save stays disabled.
    QTest::keyClicks(onPost->textView(), "   ");
    EXPECT_FALSE(onPost->saveButton()->isEnabled());
    // Escape takes focus away from the text view.
    QTest::keyClick(onPost->textView(), Qt::Key_Escape);
    EXPECT_FALSE(onPost->textView()->hasFocus());
    // Cancelling sends no request and leaves no forum screen up.
    click(button(onPost, "cancelButton"));
    settle();
    EXPECT_EQ(topScreen(), nullptr);
    EXPECT_TRUE(requests.isEmpty());

    // comments()[1] is c-3, which is flagged, so the header shows the moderator text instead of
    // its words.
    const Json flagged = sample::comments()[1];
    auto *onComment = present(new VLDKnollCommentCreationViewController(post, flagged));
    EXPECT_EQ(onComment->headerText(), "This comment was removed by a moderator.");
}

} // namespace
