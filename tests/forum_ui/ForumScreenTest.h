#pragma once

#include "ForumTestSupport.h"
#include "UiTestSupport.h"
#include "forum/VLDForumScreen.h"

#include <QAbstractButton>
#include <QHash>
#include <QSet>
#include <QToolButton>
#include <QLabel>
#include <QStackedWidget>

#include <functional>
#include <vector>

class VLDAlertController;

namespace vld::test {

/**
 * A forum test: a 390 x 844 host window, the survey server pointed at a fake, the identity of a
 * participant with a complete forum profile, and a request handler in place of the forum's
 * backend. The handler records every request. Loads ("getForum…") are answered with what
 * `loadReplies` holds for them and otherwise stay unanswered, so that a test hands the screens
 * their records itself; saves are answered at once with the record a forum backend returns,
 * likes and deletions with an acknowledgement, unless `failing` names the request.
 */
class ForumScreenTest : public UiTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Presents `screen` over the host window and lets it settle. */
    template <typename Screen>
    Screen *present(Screen *screen)
    {
        screen->present(window.get());
        settle();
        return screen;
    }
    /** The screen on top of the forum's navigation stack (or presented last), or nullptr. */
    VLDForumScreen *topScreen() const;
    template <typename Screen>
    Screen *top() const { return qobject_cast<Screen *>(topScreen()); }

    /** The alert or sheet that is up. */
    VLDAlertController *alert() const;
    /** Clicks the alert's button with this text. */
    void tapAlertButton(const QString &text);
    static void click(QAbstractButton *button);
    /** Every visible label text under `root`. */
    static QStringList texts(const QWidget *root);
    static QAbstractButton *button(const QWidget *root, const char *objectName);

    /** The identity: `participant` may be null (no participant). */
    static void useIdentity(const Json &participant, bool isAdmin = false);

    /** The record a forum backend answers a save with. */
    static Json savedRecord(const QString &name, const Json &body);

    FakeParseServer server;
    /** Saves, likes and deletions, in order. */
    QList<QPair<QString, Json>> requests;
    /** Loads, in order. */
    QList<QPair<QString, Json>> loads;
    QHash<QString, Json> loadReplies;
    QSet<QString> failing;
};

/** Sample records as the backend delivers them. */
namespace sample {
Json me();          ///< the identity's participant "p-me", nickname "Robin", with a profile
Json other();       ///< another participant "p-ann"
Json sections();    ///< three sections, the second private
Json posts();       ///< four posts of the first section
Json comments();    ///< comments and replies on post "post-1"

/** A forum screen to show, made with the samples above. */
struct Screen
{
    const char *name;
    std::function<VLDForumScreen *()> make;
};
/** Every kind of forum screen: sections, posts, a post with comments, profile and both editors. */
std::vector<Screen> everyScreen();
} // namespace sample

} // namespace vld::test
