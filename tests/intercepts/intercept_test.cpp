/*
 * Drives the intercept flow end to end in a shown main window. A test puts an intercept on screen,
 * either through the shared intercept manager or through a scripted tasks reply. It then finds and
 * clicks visible buttons by their text, fills visible line edits, and checks what the fake server
 * received. Every helper searches the window's children and counts only visible widgets, so a
 * dismissed card or alert stops matching at once. Recording uploads are exercised with a file
 * written into the SDK's temp directory and a fake clock advanced past the backoff ceiling to make
 * the second try due.
 */
#include "TestSupport.h"

#include "network/VLDBackoff.h"
#include "recording/VLDScreenRecordManager.h"
#include "sdk/VLDLocalTempFiles.h"
#include "sdk/VLDSDK.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "tasks/VLDInterceptManager.h"
#include "tasks/VLDInterceptUpload.h"
#include "ui/VLDAlertController.h"
#include "ui/VLDPopupManager.h"

#include <QFile>
#include <QAbstractButton>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QTest>

using namespace vld::test;

namespace {

// A contact intercept that asks for both phone and email, so its entry shows two fields: phone
// first, then email, which is the order enter() fills them in.
const Json kContactIntercept = Json::parse(R"({"objectId": "int-1", "title": "Help us improve", "desc": "Would you talk to us?",
    "type": "contact", "options": {"phone": true, "email": true}})");

} // namespace

class Intercepts : public SdkTest
{
protected:
    void SetUp() override
    {
        SdkTest::SetUp();
        storeIdentity();
        // A phone-sized window, so saved screens show the card at the size a participant sees.
        window.resize(390, 844);
        window.setCentralWidget(new QWidget);
        window.show();
        drainEvents();
    }

    void show(const Json &intercept)
    {
        // The completion callback is empty because tests observe the outcome through the fake
        // server and the widgets. Draining events lets the card be built and laid out before the
        // test looks for it.
        VLDInterceptManager::shared().showIntercept(intercept, [] {});
        drainEvents();
    }

    /** The visible button with this text, in a card or an alert. */
    QAbstractButton *button(const QString &text) const
    {
        // Searches every button under the window, so buttons in alerts and cards parented to it
        // are found. The first visible match wins, and hidden buttons left from an earlier step
        // are passed over.
        for (QAbstractButton *candidate : window.findChildren<QAbstractButton *>()) {
            if (candidate->isVisible() && candidate->text() == text)
                return candidate;
        }
        return nullptr;
    }

    bool click(const QString &text)
    {
        // Waits up to 2000 ms because cards and alerts arrive through queued events, and returns
        // false rather than clicking a null pointer. The button is looked up again for the click
        // because the wait's lambda keeps no result.
        if (!waitUntil([&] { return button(text) != nullptr; }, 2000))
            return false;
        QTest::mouseClick(button(text), Qt::LeftButton);
        drainEvents();
        return true;
    }

    QList<QLineEdit *> visibleFields() const
    {
        QList<QLineEdit *> fields;
        for (QLineEdit *field : window.findChildren<QLineEdit *>()) {
            if (field->isVisible())
                fields << field;
        }
        return fields;
    }

    /** Whether a shown label reads `text` (break opportunities of zero width are not read). */
    bool visibleText(const QString &text) const
    {
        for (QLabel *label : window.findChildren<QLabel *>()) {
            // The text is copied before remove(), which edits in place, so the label itself stays
            // untouched. A U+200B inside an email address would otherwise split the match.
            if (label->isVisible() && QString(label->text()).remove(QChar(0x200B)).contains(text))
                return true;
        }
        return false;
    }

    /** The contact entry: fills the fields in order and confirms. */
    bool enter(const QStringList &values)
    {
        // Waits until there are exactly as many visible fields as values, for example two for the
        // phone-and-email intercept. If the counts still differ after 2000 ms, it returns false
        // and fills nothing.
        if (!waitUntil([&] { return visibleFields().size() == values.size(); }, 2000))
            return false;
        const QList<QLineEdit *> fields = visibleFields();
        // Fields are filled by position in findChildren order, which these tests treat as phone
        // then email.
        for (qsizetype i = 0; i < values.size(); ++i)
            fields[i]->setText(values[i]);
        return click(QStringLiteral("Confirm"));
    }

    /** What the participant sees, for a person to look at: <build>/screens/intercepts/<name>.png. */
    void saveScreen(const QString &name)
    {
        // A card fades in; the fade ends by dropping its effect.
        waitUntil([this] { return window.findChildren<QGraphicsOpacityEffect *>().isEmpty(); });
        QDir().mkpath(QStringLiteral(VLD_SCREENS_DIR));
        // VLD_SCREENS_DIR is joined to the file name by literal concatenation, and arg() fills in
        // the name, giving for example invitation.png.
        window.grab().save(QStringLiteral(VLD_SCREENS_DIR "/%1.png").arg(name));
    }

    QMainWindow window;
};

TEST_F(Intercepts, OnlyTheFirstInterceptOfTheTasksReplyIsShownAndMarked)
{
    // The reply carries two intercepts and one in-app pack. Only the first intercept may appear,
    // and the pack must not be stored locally.
    server.script(QStringLiteral("getMyTasks"), FakeReply::result(Json::parse(R"({
        "availableIntercepts": [{"objectId": "first", "title": "First", "type": "contact"}, {"objectId": "second", "title": "Second"}],
        "availableSurveys": [{"objectId": "pack", "packType": "inapp"}]})")));
    VLDSDK::shared().checkAvailableSurvey();
    ASSERT_TRUE(waitUntil([this] { return visibleText(QStringLiteral("First")); }));
    EXPECT_FALSE(visibleText(QStringLiteral("Second")));
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("setInterceptShown")) == 1; }));
    // The shown-mark must carry the displayed intercept's objectId, not the second intercept's.
    EXPECT_EQ(server.requestsFor(QStringLiteral("setInterceptShown")).first().json()["interceptId"], "first");
    EXPECT_EQ(VLDSDKUserDefaults::localSurveys(), Json::array()) << "surveys of the same reply are not kept";
    EXPECT_TRUE(button(QStringLiteral("Not interested")) && button(QStringLiteral("I'm in")));
    saveScreen(QStringLiteral("invitation"));
}

TEST_F(Intercepts, DecliningReportsNothing)
{
    show(kContactIntercept);
    // functionsSentBy collects the cloud functions sent while the click runs. An empty list means
    // declining sends no request at all.
    EXPECT_EQ(functionsSentBy([this] { ASSERT_TRUE(click(QStringLiteral("Not interested"))); }), QStringList());
    EXPECT_TRUE(visibleFields().isEmpty());
}

TEST_F(Intercepts, AContactInterceptWithoutFieldsSendsTheResultAtOnce)
{
    show(Json::parse(R"({"objectId": "int-2", "title": "Join us", "type": "contact", "options": {"phone": false, "email": false}})"));
    ASSERT_TRUE(click(QStringLiteral("I'm in")));
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("setInterceptResult")) == 1; }));
    // The whole body is compared: the identity keys from the test setup, plus interceptId and
    // type, and no contactInfo key.
    EXPECT_EQ(server.requestsFor(QStringLiteral("setInterceptResult")).first().json(),
              Json::parse(R"({"aKey": "product-key", "os": "ios", "devId": "dev-1", "cKey": "client-key",
                              "interceptId": "int-2", "type": "contact"})"));
}

TEST_F(Intercepts, ContactEntriesAreCheckedAndConfirmedBeforeTheyAreSent)
{
    // Each case pairs a phone and an email with whether the entry passes. Five digits is rejected,
    // as are a one-letter top-level domain and a missing one. Surrounding spaces are trimmed
    // before checking and sending.
    struct Case
    {
        const char *phone;
        const char *email;
        bool accepted;
    } cases[] = {
        {"12345", "ann@example.com", false},
        {"123456", "ann@example.c", false},
        {"123456", "ann@example", false},
        {" 123456 ", " ann@example.co ", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.phone << " / " << c.email);
        // Requests from the previous case are cleared, so counts of setInterceptResult start at
        // zero for each case.
        server.clearRequests();
        show(kContactIntercept);
        ASSERT_TRUE(click(QStringLiteral("I'm in")));
        ASSERT_TRUE(enter({QString::fromLatin1(c.phone), QString::fromLatin1(c.email)}));
        if (!c.accepted) {
            // The entry opens again; nothing goes out.
            ASSERT_TRUE(waitUntil([this] { return visibleFields().size() == 2; }, 2000));
            EXPECT_EQ(server.count(QStringLiteral("setInterceptResult")), 0);
            ASSERT_TRUE(click(QStringLiteral("Cancel")));
            continue;
        }
        // Accepted values move to a confirmation view without fields that shows the trimmed
        // values. Only its own Confirm sends the result.
        ASSERT_TRUE(waitUntil([this] { return visibleFields().isEmpty() && visibleText(QStringLiteral("ann@example.co")); }));
        EXPECT_TRUE(visibleText(QStringLiteral("123456")));
        saveScreen(QStringLiteral("confirmation"));
        ASSERT_TRUE(click(QStringLiteral("Confirm")));
        ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("setInterceptResult")) == 1; }));
        // The sent values are the trimmed ones, matching what the confirmation showed.
        EXPECT_EQ(server.requestsFor(QStringLiteral("setInterceptResult")).first().json()["contactInfo"],
                  Json::parse(R"({"email": "ann@example.co", "phone": "123456"})"));
    }
}

TEST_F(Intercepts, EditingReturnsToTheEntryWithTheAcceptedValues)
{
    show(kContactIntercept);
    ASSERT_TRUE(click(QStringLiteral("I'm in")));
    ASSERT_TRUE(enter({QStringLiteral("5550100"), QStringLiteral("bo@example.org")}));
    ASSERT_TRUE(waitUntil([this] { return visibleFields().isEmpty(); }));
    // Edit on the confirmation reopens the entry prefilled with the values just accepted, and
    // nothing has been sent yet.
    ASSERT_TRUE(click(QStringLiteral("Edit")));
    ASSERT_TRUE(waitUntil([this] { return visibleFields().size() == 2; }, 2000));
    EXPECT_EQ(visibleFields()[0]->text(), QStringLiteral("5550100"));
    EXPECT_EQ(visibleFields()[1]->text(), QStringLiteral("bo@example.org"));
    EXPECT_EQ(server.count(QStringLiteral("setInterceptResult")), 0);
}

TEST_F(Intercepts, ARecordingInterceptSendsTheMovieWhenItEnds)
{
    show(Json::parse(R"({"objectId": "int-3", "title": "Show us", "type": "recording", "options": {"tasks": ["Find a pan", "Buy it"]}})"));
    ASSERT_TRUE(click(QStringLiteral("I'm in")));
    ASSERT_TRUE(waitUntil([this] { return visibleText(QStringLiteral("Find a pan")); }));
    ASSERT_TRUE(click(QStringLiteral("Start recording")));
    auto &recorder = VLDScreenRecordManager::shared();
    ASSERT_TRUE(recorder.isRecording());
    // No maxLength option is given, so the recorder takes the manager's default length.
    EXPECT_EQ(recorder.maxLength(), VLDInterceptManager::kDefaultMaxLength);
    ASSERT_TRUE(waitUntil([&recorder] { return recorder.recordingStatusView() != nullptr; }, 5000)) << "the first frame shows the bubble";
    // Stopping by hand ends the recording. The upload then encodes the movie and sends it, which
    // this test allows up to 20 seconds for.
    recorder.onStopRecording();
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("setInterceptResult")) == 1; }, 20000));
    const Json result = server.requestsFor(QStringLiteral("setInterceptResult")).first().json();
    EXPECT_EQ(result["type"], "recording");
    EXPECT_FALSE(result.contains("contactInfo"));
    const QByteArray movie = QByteArray::fromBase64(QByteArray::fromStdString(result["base64"].get<std::string>()));
    // Bytes 4 to 7 of an MPEG-4 file hold the ftyp box type, so this checks that the base64
    // payload decodes to a movie.
    EXPECT_EQ(movie.mid(4, 4), "ftyp") << "an MPEG-4 movie";
    EXPECT_TRUE(waitUntil([] { return !QFile::exists(VLDScreenRecordManager::fileURL().toLocalFile()); }))
        << "the movie's file goes once it has been sent";
}

TEST_F(Intercepts, AMovieThatGotNoAnswerIsKeptAndSentAgainUntilTheBackendStoresOrRefusesIt)
{
    const struct {
        const char *name;
        FakeReply answer;
    } cases[] = {
        {"stored", FakeReply::result(Json{{"resultId", "r1"}})},
        {"refused", FakeReply::parseError(141, QStringLiteral("not a movie"))},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        server.clearRequests();
        server.clearScript(QStringLiteral("setInterceptResult"));
        // Each case uses its own file, named after the case, inside the SDK's temp directory.
        const QString movie = QDir(VLDLocalTempFiles::directory()).filePath(QStringLiteral("take-%1.mp4").arg(QLatin1String(row.name)));
        QFile file(movie);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Twelve bytes: a box size followed by the ftyp type. The explicit length keeps the
        // leading zero bytes that a C-string constructor would stop at.
        file.write(QByteArray("\0\0\0\x18" "ftypisom", 12));
        file.close();
        // Retained so that clearing the temp directory leaves the file alone until the upload is
        // done with it.
        VLDLocalTempFiles::retain(movie);
        // Replies are queued in order: the first try gets an HTML page and the second gets the
        // case's answer.
        server.script(QStringLiteral("setInterceptResult"), FakeReply::html()); // a proxy's error page: no answer of the backend
        server.script(QStringLiteral("setInterceptResult"), row.answer);
        int failedFirstTries = 0;
        const QPointer<VLDInterceptUpload> upload =
            VLDInterceptUpload::start(Json{{"interceptId", "int-3"}, {"type", "recording"}}, movie, {nullptr, [&] { ++failedFirstTries; }});
        ASSERT_TRUE(upload);
        // start() moves the movie to a name of its own, so the kept path has to be read from the
        // upload.
        const QString kept = upload->movie();
        EXPECT_FALSE(QFile::exists(movie)) << "the recorder's name is free for the next recording";

        ASSERT_TRUE(waitUntil([&] { return failedFirstTries == 1; }));
        EXPECT_EQ(server.count(QStringLiteral("setInterceptResult")), 1);
        EXPECT_TRUE(QFile::exists(kept)) << "kept while no answer came";
        EXPECT_TRUE(VLDLocalTempFiles::isRetained(kept)) << "and held against clearing";
        // After one failure, advancing the fake clock one second past the backoff ceiling makes
        // the retry due.
        clock.advance(double(VLDBackoff::ceilingMs(1)) / 1000 + 1);
        ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("setInterceptResult")) == 2; }));
        ASSERT_TRUE(waitUntil([&] { return !QFile::exists(kept); })) << "gone once the backend answered";
        EXPECT_FALSE(VLDLocalTempFiles::isRetained(movie));

        const QList<Json> tries = {server.requestsFor(QStringLiteral("setInterceptResult")).first().json(),
                                   server.requestsFor(QStringLiteral("setInterceptResult")).last().json()};
        EXPECT_FALSE(vld::json::string(tries[0], "reportId").isEmpty());
        // Both tries carry the same non-empty reportId and the same movie, so a retry after a lost
        // answer is stored only once.
        EXPECT_EQ(tries[0]["reportId"], tries[1]["reportId"]) << "the backend stores it once";
        EXPECT_EQ(tries[0]["base64"], tries[1]["base64"]);
        // An hour later no third try has gone out: a stored result and a refusal both end the
        // retries.
        clock.advance(3600);
        drainEvents();
        EXPECT_EQ(server.count(QStringLiteral("setInterceptResult")), 2) << "an answer ends the tries";
    }
}
