/*
 * Sets up forum UI tests by replacing the forum backend with a handler that records each call, and
 * gives helpers to find the top screen, alerts, labels and buttons. SetUp splits calls by name.
 * Names starting with "getForum" go to `loads` and are answered only from `loadReplies`. Every
 * other name goes to `requests` and gets either an error, when named in `failing`, or the record
 * savedRecord builds from the body. The sample records feed the screens and also feed savedRecord,
 * so a save for a known post id returns that post updated. TearDown clears the handler and picker
 * so no later test sees them.
 */
#include "ForumScreenTest.h"
#include "FakeSurveyServer.h"

#include "forum/VLDForumIdentity.h"
#include "forum/VLDForumRequests.h"
#include "forum/VLDForumWidgets.h"
#include "forum/VLDKnollCommentCreationViewController.h"
#include "forum/VLDKnollForumPostListViewController.h"
#include "forum/VLDKnollForumPostViewController.h"
#include "forum/VLDKnollForumProfileViewController.h"
#include "forum/VLDKnollForumSectionViewController.h"
#include "forum/VLDKnollPostCreationViewController.h"
#include "ui/VLDAlertController.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTest>

namespace vld::test {

void ForumScreenTest::SetUp()
{
    // Base setup runs first; the settings and shared identity written below are then in place
    // before any screen is presented.
    UiTest::SetUp();
    useAsSurveyServer(server);
    QSettings().setValue(QStringLiteral("vld_session_token"), QStringLiteral("r:admin"));
    // The identity is a shared singleton, so campaign, participant, admin flag and user id set
    // here carry into every screen until a test calls useIdentity again.
    VLDForumIdentity::shared().setCampaignId(QStringLiteral("camp-1"));
    useIdentity(sample::me());
    // Every forum request passes through this lambda, which captures `this`; TearDown must replace
    // it before the fixture goes away.
    VLDForumRequests::setHandler([this](const QString &name, const Json &body, VLDCompletion completion, VLDErrorBlock errorBlock) {
        // Loads are matched by prefix, so getForumPosts, getForumComments and getForumParticipant
        // all land here. Without an entry in loadReplies the completion never runs, and the screen
        // keeps whatever the test handed it.
        if (name.startsWith(QLatin1String("getForum"))) {
            loads.append({name, body});
            // A missing completion is skipped rather than called.
            if (loadReplies.contains(name) && completion)
                completion(loadReplies.value(name));
            // Returning here keeps loads out of `requests` and out of the `failing` check, so a
            // load can never be made to fail.
            return;
        }
        requests.append({name, body});
        // A name in `failing` gets the error block with code 141 and never the completion. For
        // example, failing = {"likeForumPost"} makes every like be refused.
        if (failing.contains(name)) {
            if (errorBlock)
                errorBlock(Json{{"code", 141}, {"error", "refused"}});
        } else if (completion) {
            // Saves get the record savedRecord builds; any other name, such as a like or a
            // deletion, gets {"ok": true}.
            completion(savedRecord(name, body));
        }
    });
    // The picker returns the one test image on every call, so each click on an attach button
    // yields that file without a dialog.
    vld::forum::VLDForumAttachmentsView::setPicker([](QWidget *) { return QStringList{QStringLiteral(VLD_TEST_IMAGE)}; });
}

void ForumScreenTest::TearDown()
{
    // Alerts are dismissed first so none is still found by the next test's lookups.
    VLDAlertController::dismissAllAlertController();
    // Empty handler and picker drop the lambdas that captured this fixture.
    VLDForumRequests::setHandler({});
    vld::forum::VLDForumAttachmentsView::setPicker({});
    UiTest::TearDown();
}

VLDForumScreen *ForumScreenTest::topScreen() const
{
    // Stacks are presented on top of each other; the last one's current page is on top.
    const QList<QStackedWidget *> stacks = window->findChildren<QStackedWidget *>(QStringLiteral("VLDForumNavigationController"),
                                                                                  Qt::FindDirectChildrenOnly);
    // Walks the stacks from the last child backwards and stops at the first visible one, passing
    // over stacks hidden by dismissed screens. If that stack's current page is not a
    // VLDForumScreen, the cast gives nullptr rather than trying older stacks.
    for (auto it = stacks.rbegin(); it != stacks.rend(); ++it) {
        if ((*it)->isVisible())
            return qobject_cast<VLDForumScreen *>((*it)->currentWidget());
    }
    // No visible stack means every forum screen has been dismissed, which tests check as nullptr.
    return nullptr;
}

VLDAlertController *ForumScreenTest::alert() const
{
    // findChild returns a single match, so with two alerts up only one of them is seen.
    return window->findChild<VLDAlertController *>();
}

void ForumScreenTest::tapAlertButton(const QString &text)
{
    VLDAlertController *shown = alert();
    // The button text goes into the failure message, so a missing alert names the button being
    // sought.
    ASSERT_NE(shown, nullptr) << text.toStdString();
    for (QAbstractButton *candidate : shown->actionButtons()) {
        if (candidate->text() == text) {
            // Settling after the click lets the alert close and whatever it opens appear. This is
            // why two "Delete" taps in a row each find their own alert.
            click(candidate);
            settle();
            return;
        }
    }
    // Reached only when no action button's text matches exactly.
    FAIL() << "no button " << text.toStdString();
}

void ForumScreenTest::click(QAbstractButton *button)
{
    ASSERT_NE(button, nullptr);
    // A click on a disabled button does nothing in Qt, so this assertion turns a silent no-op into
    // a failure.
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    // Pending events from the click are handled before returning; tests that expect a new screen
    // still call settle() afterwards.
    QCoreApplication::processEvents();
}

QStringList ForumScreenTest::texts(const QWidget *root)
{
    QStringList all;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        // isVisibleTo(root) judges visibility relative to root, so it works even when root itself
        // is not shown. Empty labels are dropped.
        if (label->isVisibleTo(root) && !label->text().isEmpty())
            all << label->text();
    }
    return all;
}

QAbstractButton *ForumScreenTest::button(const QWidget *root, const char *objectName)
{
    // Searches recursively and returns the first match or nullptr, which click() then rejects.
    return root->findChild<QAbstractButton *>(QLatin1String(objectName));
}

void ForumScreenTest::useIdentity(const Json &participant, bool isAdmin)
{
    VLDForumIdentity &identity = VLDForumIdentity::shared();
    // A null participant leaves the identity without one, the case where a user may not compose or
    // comment.
    identity.setParticipant(participant);
    identity.setAdmin(isAdmin);
    // The user id is "u-admin" for an administrator and "u-me" otherwise; savedRecord stamps it as
    // the creator, and likes and deletions send it.
    identity.setUserId(isAdmin ? QStringLiteral("u-admin") : QStringLiteral("u-me"));
}

Json ForumScreenTest::savedRecord(const QString &name, const Json &body)
{
    const VLDForumIdentity &identity = VLDForumIdentity::shared();
    // Stamps the current identity onto a record: the participant only when one is set, the creator
    // from the user id, and fixed timestamps so results compare equal.
    const auto author = [&](Json record) {
        if (identity.hasParticipant())
            record["participant"] = identity.participant();
        record["creator"] = Json{{"objectId", vld::json::from(identity.userId())}};
        record["createdAt"] = "2024-03-06T09:00:00.000Z";
        record["updatedAt"] = "2024-03-06T09:00:00.000Z";
        return record;
    };
    // Builds one attachment per entry in the request's images array, each pointing at the test
    // image. A post saved with one picked picture therefore comes back with one attachment.
    const auto attachments = [&] {
        Json list = Json::array();
        for (std::size_t i = 0; i < vld::json::array(body, "images").size(); ++i)
            list.push_back(Json{{"url", "file://" VLD_TEST_IMAGE}});
        return list;
    };
    if (name == u"saveForumPost") {
        const QString postId = vld::json::string(body, "postId");
        // Default for a new post. When postId matches a sample post, that post is used instead: it
        // keeps its likes, counts and priority, while title, text and attachments are replaced.
        // For example, editing post-3 returns post-3 with the new title.
        Json post = Json{{"objectId", "post-new"}, {"likedUsers", Json::array()}, {"commentCount", 0}, {"priority", 0}};
        for (const Json &known : sample::posts()) {
            if (vld::json::string(known, "objectId") == postId)
                post = known;
        }
        // author() overwrites participant and creator even for an existing post, so an edited post
        // carries the current identity.
        post = author(post);
        post["postTitle"] = body["postTitle"];
        post["postText"] = body["postText"];
        // Attachments come only from the images sent, so an edit that sends none returns none.
        post["attachments"] = attachments();
        return post;
    }
    // A saved comment always comes back as "c-new", not deleted or flagged, with no likes.
    // toComment is filled in when toCommentId names a sample comment, so a reply can show what it
    // answers.
    if (name == u"saveForumComment") {
        Json comment = author(Json{{"objectId", "c-new"}, {"commentText", body["commentText"]}, {"likedUsers", Json::array()},
                                   {"isDeleted", false}, {"flaggedInappropriate", false}, {"attachments", attachments()}});
        for (const Json &known : sample::comments()) {
            if (vld::json::string(known, "objectId") == vld::json::string(body, "toCommentId"))
                comment["toComment"] = known;
        }
        return comment;
    }
    if (name == u"saveForumProfile") {
        // Updates the current participant, or makes "p-made" when there is none. Only nickname and
        // emoji are replaced; other fields such as features are kept.
        Json participant = identity.hasParticipant() ? identity.participant() : Json{{"objectId", "p-made"}};
        participant["forumNickName"] = body["forumNickName"];
        participant["forumEmoji"] = body["forumEmoji"];
        return participant;
    }
    // Likes, deletions and any unknown name are acknowledged the same way.
    return Json{{"ok", true}};
}

namespace sample {

Json me()
{
    return json(R"({"objectId": "p-me", "forumNickName": "Robin", "forumEmoji": "icons8-raccoon-50.png",
                    "screenName": "robin.k", "features": ["survey", "forum"]})");
}

Json other()
{
    return json(R"({"objectId": "p-ann", "forumNickName": "Ann", "forumEmoji": "icons8-cat-face-50.png",
                    "features": ["forum"]})");
}

Json sections()
{
    // Only the second section is private; the third has no isPrivate or createdAt key, so screens
    // meet those keys missing.
    return json(R"([
        {"objectId": "s-1", "sectionName": "Everyday shopping", "sectionDesc": "How and where you shop for groceries each week.",
         "postCount": 4, "isPrivate": false, "sequence": 0, "createdAt": "2024-03-01T09:00:00.000Z"},
        {"objectId": "s-2", "sectionName": "Diary tasks", "sectionDesc": "Your daily diary entries, seen only by you and the research team.",
         "postCount": 12, "isPrivate": true, "sequence": 1},
        {"objectId": "s-3", "sectionName": "Introductions", "sectionDesc": "Say hello!", "postCount": 0, "sequence": 2}
    ])");
}

Json posts()
{
    // post-2 has priority 2 and the only attachment; post-3 is created by u-me, the id useIdentity
    // gives a non-admin.
    Json list = json(R"([
        {"objectId": "post-1", "postTitle": "Which app do you use for your weekly shop?",
         "postText": "I switched to ordering online last month and I'm curious how the rest of you do it. Do you plan your list in advance?",
         "creator": {"objectId": "u-ann"}, "attachments": [], "likedUsers": ["u-ann", "u-bob"], "commentCount": 5, "priority": 0,
         "createdAt": "2024-03-02T10:00:00.000Z", "updatedAt": "2024-03-04T10:00:00.000Z"},
        {"objectId": "post-2", "postTitle": "Welcome to the study!", "postText": "Please read the guidelines before posting.",
         "attachments": ["http://127.0.0.1:9/guidelines.png"], "likedUsers": [], "commentCount": 0, "priority": 2,
         "createdAt": "2024-03-01T08:00:00.000Z", "updatedAt": "2024-03-01T08:00:00.000Z"},
        {"objectId": "post-3", "postTitle": "My shopping list template", "postText": "Sharing the list I print every Sunday.",
         "creator": {"objectId": "u-me"}, "attachments": [], "likedUsers": ["u-ann"], "commentCount": 1, "priority": 0,
         "createdAt": "2024-03-03T18:30:00.000Z", "updatedAt": "2024-03-03T18:30:00.000Z"},
        {"objectId": "post-4", "postTitle": "Delivery slots", "postText": "Evening slots are always gone by Tuesday.",
         "creator": {"objectId": "u-bob"}, "attachments": [], "likedUsers": [], "commentCount": 0, "priority": 0,
         "createdAt": "2024-03-05T07:15:00.000Z", "updatedAt": "2024-03-05T07:15:00.000Z"}
    ])");
    // Participants are attached after parsing so they equal me() and other(); Bob's has a screen
    // name but no nickname or emoji.
    list[0]["participant"] = other();
    list[2]["participant"] = me();
    list[3]["participant"] = json(R"({"objectId": "p-bob", "screenName": "bob_b", "features": ["forum"]})");
    return list;
}

Json comments()
{
    const Json ann = other();
    const Json mine = me();
    // c-1 is Ann's and liked by u-me. r-1 answers it from u-admin with no participant. c-2 is the
    // user's own with an image, and r-2 answers it. c-3 is flagged, and c-4 is both deleted and
    // flagged.
    Json c1{{"objectId", "c-1"}, {"commentText", "I plan mine on Sunday evenings, it saves a lot of time."}, {"participant", ann},
            {"creator", {{"objectId", "u-ann"}}}, {"likedUsers", {"u-me"}}, {"createdAt", "2024-03-02T11:00:00.000Z"}};
    Json c2{{"objectId", "c-2"}, {"commentText", "Same here! I use a shared list with my partner."}, {"participant", mine},
            {"creator", {{"objectId", "u-me"}}}, {"likedUsers", Json::array()}, {"createdAt", "2024-03-02T12:00:00.000Z"},
            {"attachments", {"file://" VLD_TEST_IMAGE}}};
    Json r1{{"objectId", "r-1"}, {"commentText", "Thanks, that's a useful tip for everyone."}, {"toComment", c1},
            {"creator", {{"objectId", "u-admin"}}}, {"likedUsers", Json::array()}, {"createdAt", "2024-03-02T13:00:00.000Z"}};
    Json r2{{"objectId", "r-2"}, {"commentText", "Which app do you use for the shared list?"}, {"participant", mine}, {"toComment", c2},
            {"creator", {{"objectId", "u-me"}}}, {"createdAt", "2024-03-02T14:00:00.000Z"}};
    Json c3{{"objectId", "c-3"}, {"commentText", "spam spam"}, {"participant", ann}, {"creator", {{"objectId", "u-ann"}}},
            {"flaggedInappropriate", true}, {"attachments", {"file://" VLD_TEST_IMAGE}}, {"createdAt", "2024-03-02T15:00:00.000Z"}};
    Json c4{{"objectId", "c-4"}, {"commentText", "old text"}, {"participant", mine}, {"creator", {{"objectId", "u-me"}}},
            {"isDeleted", true}, {"flaggedInappropriate", true}, {"createdAt", "2024-03-02T16:00:00.000Z"}};
    // Delivered newest first: the screen puts them in order.
    return Json::array({c4, c3, r2, r1, c2, c1});
}

// Each entry builds a new screen every time its make() runs.
std::vector<Screen> everyScreen()
{
    return {
        {"forum-sections", [] {
             auto *screen = new VLDKnollForumSectionViewController(false);
             screen->setSections(sections());
             return screen;
         }},
        {"forum-posts", [] {
             auto *screen = new VLDKnollForumPostListViewController(sections()[0]);
             screen->setPosts(posts());
             return screen;
         }},
        {"forum-post", [] {
             // post-3 is the user's own post, opened in a section that is not private.
             auto *screen = new VLDKnollForumPostViewController(posts()[2], false);
             screen->setComments(comments());
             return screen;
         }},
        {"forum-profile", [] { return new VLDKnollForumProfileViewController; }},
        {"forum-post-editor", [] {
             auto *screen = new VLDKnollPostCreationViewController;
             screen->sectionId = "s-1";
             return screen;
         }},
        {"forum-comment-editor", [] { return new VLDKnollCommentCreationViewController(posts()[0], comments()[5]); }},
    };
}

} // namespace sample

} // namespace vld::test
