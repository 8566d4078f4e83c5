// The section list: who may enter, what a row shows, the administrator's section calls.
#include "ForumScreenTest.h"
#include "forum/VLDForumIdentity.h"
#include "forum/VLDForumWidgets.h"
#include "forum/VLDKnollForumPostListViewController.h"
#include "forum/VLDKnollForumSectionViewController.h"
#include "forum/VLDKnollPostCreationViewController.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace vld::test;

namespace {

// Each test presents a section list through the shared forum screen fixture. The fake server, the
// load replies and the alert helpers come from that fixture.
class SectionList : public ForumScreenTest
{
protected:
    // Sections are set after presenting. With viewPushed false the list gets a close button, as
    // RowsShowNameDescriptionCountAndPrivacy checks.
    VLDKnollForumSectionViewController *open(bool viewPushed = false)
    {
        auto *screen = present(new VLDKnollForumSectionViewController(viewPushed));
        screen->setSections(sample::sections());
        return screen;
    }

    // Each row is cast to VLDForumRow, so this helper relies on the list holding only such rows.
    static QStringList rowIds(VLDKnollForumSectionViewController *screen)
    {
        QStringList ids;
        for (QWidget *row : screen->listView()->rows())
            ids << static_cast<vld::forum::VLDForumRow *>(row)->recordId();
        return ids;
    }
};

// Robin's array holds only "survey". Even though open() hands over the sample sections, the list
// keeps none and shows the footer message instead.
TEST_F(SectionList, AParticipantWithoutTheForumSeesTheNotSetUpMessage)
{
    useIdentity(participant("p-me", "Robin", "icons8-ant-50.png", Json::array({"survey"})));
    VLDKnollForumSectionViewController *screen = open();
    EXPECT_TRUE(screen->listView()->rows().isEmpty());
    EXPECT_TRUE(screen->sections().empty());
    EXPECT_EQ(screen->listView()->footer(), "The forum isn't open for you yet.");
}

// With no identity set, presenting must first load the participant and then the sections. The
// order is checked through the loads list.
TEST_F(SectionList, LoadsTheParticipantThenTheSectionsAndAgainWhenPulled)
{
    useIdentity(nullptr);
    Json loaded = sample::me();
    // The loaded participant carries its own account id. The host's id wins until it is cleared.
    loaded["userId"] = "acct-robin";
    loadReplies.insert("getForumParticipant", loaded);
    loadReplies.insert("getForumSections", Json{{"response", sample::sections()}});
    auto *screen = present(new VLDKnollForumSectionViewController);
    EXPECT_EQ(rowIds(screen), (QStringList{"s-1", "s-2", "s-3"}));
    ASSERT_EQ(loads.size(), 2);
    EXPECT_EQ(loads[0].first, "getForumParticipant");
    EXPECT_EQ(loads[1].first, "getForumSections");
    // The user id the host set stays; the participant's account id stands in only where it set none.
    EXPECT_EQ(VLDForumIdentity::shared().participantId(), "p-me");
    EXPECT_EQ(VLDForumIdentity::shared().userId(), "u-me");
    // Clearing the host's user id makes userId() fall back to the loaded account id, "acct-robin".
    VLDForumIdentity::shared().setUserId(QString());
    EXPECT_EQ(VLDForumIdentity::shared().userId(), "acct-robin");

    // A pull replaces the rows with the new reply, so three rows become the single "s-3".
    loadReplies.insert("getForumSections", Json{{"response", Json::array({sample::sections()[2]})}});
    emit screen->listView()->refreshRequested();
    EXPECT_EQ(rowIds(screen), QStringList{"s-3"});

    // An administrator has no participant to load.
    loads.clear();
    // For an administrator only getForumSections is loaded, giving exactly one load.
    useIdentity(nullptr, true);
    present(new VLDKnollForumSectionViewController);
    ASSERT_EQ(loads.size(), 1);
    EXPECT_EQ(loads[0].first, "getForumSections");
}

TEST_F(SectionList, RowsShowNameDescriptionCountAndPrivacy)
{
    VLDKnollForumSectionViewController *screen = open();
    EXPECT_EQ(screen->title(), "Forum");
    EXPECT_EQ(rowIds(screen), (QStringList{"s-1", "s-2", "s-3"}));
    EXPECT_TRUE(screen->listView()->footer().isEmpty());
    const QList<QWidget *> rows = screen->listView()->rows();
    EXPECT_TRUE(texts(rows[0]).contains("Everyday shopping"));
    EXPECT_TRUE(texts(rows[0]).contains("How and where you shop for groceries each week."));
    // The count label shows the section's post count as plain digits, including "0" for an empty
    // section.
    EXPECT_EQ(rows[1]->findChild<QLabel *>("postCount")->text(), "12");
    EXPECT_EQ(rows[2]->findChild<QLabel *>("postCount")->text(), "0");
    EXPECT_NE(rows[1]->findChild<QLabel *>("privateMark"), nullptr);
    EXPECT_EQ(rows[0]->findChild<QLabel *>("privateMark"), nullptr);
    // A participant manages nothing; a presented list closes, one a host pushes onto its own
    // navigation has no close button (the host's back button leads out).
    EXPECT_EQ(button(screen, "addButton"), nullptr);
    EXPECT_EQ(button(rows[0], "editSection"), nullptr);
    EXPECT_NE(button(screen, "closeButton"), nullptr);
    // The embedded list is never presented. The unique_ptr owns and deletes it, and constructing
    // it with true is enough to leave out the close button.
    const std::unique_ptr<VLDKnollForumSectionViewController> embedded(new VLDKnollForumSectionViewController(true));
    EXPECT_EQ(button(embedded.get(), "closeButton"), nullptr);
}

// Clicking the second row pushes a post list for sample::sections()[1]. Back returns to the list,
// and close then leaves no screen at all.
TEST_F(SectionList, TappingARowPushesItsPostsAndBackReturns)
{
    VLDKnollForumSectionViewController *screen = open();
    QTest::mouseClick(screen->listView()->rows()[1], Qt::LeftButton);
    auto *posts = top<VLDKnollForumPostListViewController>();
    ASSERT_NE(posts, nullptr);
    EXPECT_EQ(posts->section(), sample::sections()[1]);
    click(button(posts, "backButton"));
    settle();
    EXPECT_EQ(topScreen(), screen);
    click(button(screen, "closeButton"));
    settle();
    EXPECT_EQ(topScreen(), nullptr);
}

// The press at y 20 is dragged 100 pixels down in two moves and then released, which must raise
// refreshRequested exactly once.
TEST_F(SectionList, PullingDownAsksForFreshSections)
{
    VLDKnollForumSectionViewController *screen = open();
    QSignalSpy refreshed(screen, &VLDKnollForumSectionViewController::refreshRequested);
    QWidget *viewport = screen->listView()->findChild<QAbstractScrollArea *>()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(100, 20));
    QTest::mouseMove(viewport, QPoint(100, 60));
    QTest::mouseMove(viewport, QPoint(100, 120));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(100, 120));
    EXPECT_EQ(refreshed.count(), 1);
}

TEST_F(SectionList, AnAdministratorCreatesEditsAndDeletesSections)
{
    useIdentity(nullptr, true);
    VLDKnollForumSectionViewController *screen = open();

    // Create: "sequence" is the number of sections listed; the reply joins the list.
    server.script("createForumSection", FakeReply::result(json(R"({"objectId": "s-4", "sectionName": "Feedback",
                                                                   "sectionDesc": "Tell us", "postCount": 0, "sequence": 3})")));
    click(button(screen, "addButton"));
    settle();
    auto *editor = top<VLDKnollPostCreationViewController>();
    ASSERT_NE(editor, nullptr);
    // Save stays disabled with a title and only "T" as body. It is clicked only once the body
    // reads "Tell us" followed by a newline.
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    QTest::keyClicks(editor->titleField(), " Feedback ");
    QTest::keyClicks(editor->bodyView(), "T");
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    QTest::keyClicks(editor->bodyView(), "ell us");
    QTest::keyClick(editor->bodyView(), Qt::Key_Return);
    click(editor->saveButton());
    // isSaving is already true right after the click, before the scripted reply arrives, so the
    // list is waited on instead of being checked at once.
    EXPECT_TRUE(editor->isSaving());
    ASSERT_TRUE(waitUntil([&] { return rowIds(screen).size() == 4; }));
    settle();
    EXPECT_EQ(topScreen(), screen);
    // The request carries trimmed text: " Feedback " becomes "Feedback" and "Tell us\n" becomes
    // "Tell us".
    EXPECT_EQ(server.requestsFor("createForumSection")[0].json(),
              json(R"({"id": "u-admin", "campaignId": "camp-1", "sectionName": "Feedback", "sectionDesc": "Tell us", "sequence": 3})"));

    // Edit: the section's own "sequence", and the reply replaces the row.
    server.script("updateForumSection", FakeReply::result(json(R"({"objectId": "s-1", "sectionName": "Groceries", "postCount": 4})")));
    click(button(screen->listView()->rows()[0], "editSection"));
    settle();
    editor = top<VLDKnollPostCreationViewController>();
    ASSERT_NE(editor, nullptr);
    // The editor opens filled with the section's current name.
    EXPECT_EQ(editor->titleField()->text(), "Everyday shopping");
    editor->titleField()->setText("Groceries");
    click(editor->saveButton());
    ASSERT_TRUE(waitUntil([&] { return texts(screen->listView()->rows()[0]).contains("Groceries"); }));
    EXPECT_EQ(server.requestsFor("updateForumSection")[0].json(),
              json(R"({"id": "u-admin", "campaignId": "camp-1", "sectionName": "Groceries",
                       "sectionDesc": "How and where you shop for groceries each week.", "sequence": 0, "sectionId": "s-1"})"));

    // Delete: asked first; cancelling sends nothing.
    click(button(screen->listView()->rows()[1], "deleteSection"));
    settle();
    tapAlertButton("Cancel");
    EXPECT_EQ(server.count("deleteForumSection"), 0);
    click(button(screen->listView()->rows()[1], "deleteSection"));
    settle();
    tapAlertButton("Delete");
    // Confirming removes "s-2" and leaves "s-1", "s-3" and "s-4".
    ASSERT_TRUE(waitUntil([&] { return rowIds(screen) == QStringList{"s-1", "s-3", "s-4"}; }));
    EXPECT_EQ(server.requestsFor("deleteForumSection")[0].json(), json(R"({"id": "u-admin", "sectionId": "s-2"})"));
    EXPECT_TRUE(requests.isEmpty());
}

// A parse error from the server ends the save, but the editor stays on top with its save button
// shown again, and no row is added.
TEST_F(SectionList, AFailedSaveKeepsTheEditorOpenAndTheListUnchanged)
{
    useIdentity(nullptr, true);
    VLDKnollForumSectionViewController *screen = open();
    server.script("createForumSection", FakeReply::parseError(141, "not an administrator of this campaign"));
    click(button(screen, "addButton"));
    settle();
    auto *editor = top<VLDKnollPostCreationViewController>();
    QTest::keyClicks(editor->titleField(), "Feedback");
    QTest::keyClicks(editor->bodyView(), "Tell us");
    click(editor->saveButton());
    // The wait is for the end of saving rather than a fixed delay, because the failure arrives
    // asynchronously.
    ASSERT_TRUE(waitUntil([&] { return !editor->isSaving(); }));
    EXPECT_EQ(topScreen(), editor);
    EXPECT_TRUE(editor->saveButton()->isVisible());
    EXPECT_EQ(rowIds(screen).size(), 3);
}

} // namespace
