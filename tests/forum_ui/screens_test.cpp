// Draws every forum screen on a phone-sized host window, light and dark, and writes the pictures
// to the screens folder (VLD_SCREENS_DIR, else <build>/screens/forum) for people to look at.
#include "ForumScreenTest.h"
#include "forum/VLDKnollCommentCreationViewController.h"
#include "forum/VLDKnollForumPostListViewController.h"
#include "forum/VLDKnollForumPostViewController.h"
#include "forum/VLDKnollForumProfileViewController.h"
#include "forum/VLDKnollForumSectionViewController.h"
#include "forum/VLDKnollPostCreationViewController.h"
#include "forum/VLDForumWidgets.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace vld::test;

namespace {

// Reads VLD_SCREENS_DIR whenever it is set and otherwise the build's default folder. mkpath runs
// on every call and succeeds when the folder already exists, so each save in draw finds its folder
// in place.
QString screensFolder()
{
    const QString folder = qEnvironmentVariableIsSet("VLD_SCREENS_DIR") ? qEnvironmentVariable("VLD_SCREENS_DIR")
                                                                         : QStringLiteral(VLD_DEFAULT_SCREENS_DIR);
    QDir().mkpath(folder);
    return folder;
}

class ForumScreens : public ForumScreenTest
{
protected:
    // One picture to take: name becomes the file stem, participant and isAdmin go to useIdentity,
    // and make builds a fresh screen on each call, so the light and dark passes never share a
    // screen.
    struct Shot
    {
        const char *name;
        Json participant;
        bool isAdmin;
        std::function<VLDForumScreen *()> make;
    };

    // The window is sized and themed first and the identity is set before make runs, so the screen
    // is built and presented under that identity. It is then grabbed, saved and dismissed.
    void draw(const Shot &shot, bool dark)
    {
        showWindow(QSize(390, 844), dark);
        useIdentity(shot.participant, shot.isAdmin);
        VLDForumScreen *screen = shot.make();
        present(screen);
        // Thumbnails of local files load at once; give the event loop a turn for layouts.
        settle();
        const QImage picture = window->grab().toImage();
        // grab() returns device pixels, so at a ratio of 2 the picture must measure 780 by 1688;
        // any other size means the screen did not fill the phone-sized window.
        ASSERT_EQ(picture.size(), QSize(390, 844) * picture.devicePixelRatio());
        // File names join shot and theme, for example "post-list-dark.png" inside screensFolder().
        ASSERT_TRUE(picture.save(QStringLiteral("%1/%2-%3.png").arg(screensFolder(), QLatin1String(shot.name),
                                                                      dark ? QStringLiteral("dark") : QStringLiteral("light"))));
        // The screen is dismissed and the loop settled so that the next shot starts with no screen
        // on top.
        screen->dismiss();
        settle();
    }
};

TEST_F(ForumScreens, EveryScreenLightAndDark)
{
    // Admin shots pass nullptr as participant and true for isAdmin. Every participant shot passes
    // false.
    const std::vector<Shot> shots = {
        {"section-list", sample::me(), false, [] {
             auto *screen = new VLDKnollForumSectionViewController(false);
             screen->setSections(sample::sections());
             return screen;
         }},
        {"section-list-admin", nullptr, true, [] {
             auto *screen = new VLDKnollForumSectionViewController(false);
             screen->setSections(sample::sections());
             return screen;
         }},
        {"section-list-not-set-up", participant("p-x", "", "", Json::array()), false,
         [] { return new VLDKnollForumSectionViewController(false); }},
        {"post-list", sample::me(), false, [] {
             auto *screen = new VLDKnollForumPostListViewController(sample::sections()[0]);
             screen->setPosts(sample::posts());
             return screen;
         }},
        {"post-list-empty", sample::me(), false, [] { return new VLDKnollForumPostListViewController(sample::sections()[2]); }},
        {"post", sample::me(), false, [] {
             auto *screen = new VLDKnollForumPostViewController(sample::posts()[2], false);
             screen->setComments(sample::comments());
             return screen;
         }},
        {"profile", participant("p-new", "Sam", "icons8-cat-face-50.png"), false,
         [] { return new VLDKnollForumProfileViewController; }},
        {"editor-section", nullptr, true, [] {
             auto *screen = new VLDKnollPostCreationViewController;
             screen->creationType = VLDKnollPostCreationViewController::kCreationTypeSection;
             screen->isEditing = true;
             screen->section = sample::sections()[0];
             return screen;
         }},
        {"editor-post", sample::me(), false, [] {
             auto *screen = new VLDKnollPostCreationViewController;
             screen->sectionId = "s-1";
             // The view is loaded first because the title, body and attachment widgets are filled
             // directly, without typing.
             screen->loadViewIfNeeded();
             screen->titleField()->setText("Coupons");
             screen->bodyView()->setPlainText("Do you collect coupons? I keep mine in an app but always forget them at the till.");
             // Picked images are local files, and their thumbnails load at once, so the settle in
             // draw is enough before the grab.
             screen->attachmentsView()->pickImages();
             return screen;
         }},
        {"comment-editor", sample::me(), false, [] {
             // The comment editor is opened on the first sample post, with the sixth sample
             // comment passed as its second argument.
             auto *screen = new VLDKnollCommentCreationViewController(sample::posts()[0], sample::comments()[5]);
             screen->textView()->setPlainText("Great tip, thank you!");
             return screen;
         }},
    };
    // The theme is the outer loop, so every light picture is written before any dark one.
    for (bool dark : {false, true}) {
        for (const Shot &shot : shots)
            draw(shot, dark);
    }
}

} // namespace
