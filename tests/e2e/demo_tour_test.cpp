// The demo's scripted tour, run as a user would run it without a display, checked against what
// the backend received.
#include "Backend.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>

using namespace vld::e2e;

namespace {

/** The codec of the first video stream of a stored movie, as ffprobe reads it; empty when it reads none. */
QString codecOf(const QString &storedFile)
{
    QTemporaryFile movie;
    if (!movie.open())
        return {};
    movie.write(mediaFile(storedFile));
    movie.flush();
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                                            QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name"), QStringLiteral("-of"),
                                            QStringLiteral("default=noprint_wrappers=1:nokey=1"), movie.fileName()});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return {};
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

} // namespace

#ifdef VLD_DEMO_BINARY
TEST(DemoTour, TheBackendHoldsEveryStepOfTheTour)
{
    // The tour takes the screen-recording intercept at launch and the surveys in the next session.
    QProcess seed;
    seed.start(QStringLiteral(VLD_BACKEND_SCRIPT), {QStringLiteral("seed"), QStringLiteral("--tasks"), QStringLiteral("recording,surveys")});
    ASSERT_TRUE(seed.waitForFinished(120000) && seed.exitCode() == 0) << seed.readAllStandardError().toStdString();
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("VLD_SERVER_URL"), parseUrl().toString());
    environment.insert(QStringLiteral("VLD_SURVEY_SERVER_URL"), parseUrl().toString());
    environment.insert(QStringLiteral("VLD_SURVEY_PARSE_APP_ID"), qEnvironmentVariable("VLD_PARSE_APP_ID", QStringLiteral("Rb7Tq2KxLm9VcW4nPz3H")));
    environment.insert(QStringLiteral("VLD_SURVEY_PARSE_REST_KEY"), qEnvironmentVariable("VLD_PARSE_REST_KEY", QStringLiteral("Gd5Jh8QsYt1XfM6kNa2E")));
    // A microphone the tour speaks its recorded answer into: a private sound server, ended with the test.
    const QString sound = home.filePath(QStringLiteral("sound"));
    QProcess microphone;
    microphone.start(QStringLiteral(VLD_MICROPHONE_SCRIPT), {QStringLiteral("start"), sound});
    ASSERT_TRUE(microphone.waitForFinished(60000) && microphone.exitCode() == 0) << microphone.readAllStandardError().toStdString();
    const auto stopMicrophone = qScopeGuard([&sound] { QProcess::execute(QStringLiteral(VLD_MICROPHONE_SCRIPT), {QStringLiteral("stop"), sound}); });
    for (const QString &line : QString::fromUtf8(microphone.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        environment.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    ASSERT_TRUE(environment.contains(QStringLiteral("VLD_DEMO_MICROPHONE")));
    QProcess demo;
    demo.setProcessEnvironment(environment);
    demo.setProcessChannelMode(QProcess::MergedChannels);
    const QString screenshots = home.filePath(QStringLiteral("screens"));
    demo.start(QStringLiteral(VLD_DEMO_BINARY), {QStringLiteral("--tour"), QStringLiteral("--screenshots"), screenshots});
    ASSERT_TRUE(demo.waitForFinished(480000));
    const QString output = QString::fromUtf8(demo.readAll());
    ASSERT_EQ(demo.exitStatus(), QProcess::NormalExit) << output.toStdString();
    const QString devId = QRegularExpression(QStringLiteral("VLD demo device: (\\w+)")).match(output).captured(1);
    ASSERT_FALSE(devId.isEmpty()) << output.toStdString();
    // A picture of every step a person would see.
    const QStringList pictures = QDir(screenshots).entryList({QStringLiteral("*.png")});
    for (const char *step : {"00-intercept-invitation", "00-intercept-tasks", "00-intercept-recording", "00-intercept-contact",
                             "00-intercept-sent", "00-survey-pack-opening", "00a-survey-pack-interrupted", "02a-survey-agree", "05-payment",
                             "11-help", "11a-help-orders", "11b-help-returns", "15-review", "15b-review-sent", "16-forum",
                             "16b-forum-profile", "16d-forum-posted", "16g-forum-commented", "16h-forum-liked", "17-forum-closed", "18a-survey-pack-continue-offer", "18b-survey-pack-resumed",
                             "18c-survey-pack-done"})
        EXPECT_TRUE(pictures.contains(QLatin1String(step) + QStringLiteral(".png"))) << step;

    const QStringList lines = report(QStringLiteral("vld-demo-product"));
    ASSERT_FALSE(lines.isEmpty()) << "the backend's report could not be read";
    // Two sessions: the first holds the intercept's segment, the one the shop starts afterwards,
    // in which the survey pack covers the home screen, and after a trip to the background the
    // segment where the catalogue's survey may show; the long break at the end ends it. The
    // second opens on the return, where the survey pack is continued.
    EXPECT_EQ(recordsOf(lines, QStringLiteral("session"), devId).size(), 2);
    const QStringList expected{
        QStringLiteral("HomeScreen"), QStringLiteral("CatalogueScreen"), QStringLiteral("ProductDetailsScreen"), QStringLiteral("CheckoutDialog"),
        QStringLiteral("PaymentScreen"), QStringLiteral("HomeScreen"), QStringLiteral("OrdersScreen"), QStringLiteral("ProfileScreen"),
        QStringLiteral("SettingsDetailScreen"), QStringLiteral("Help centre"), QStringLiteral("background"), QStringLiteral("HomeScreen"),
        QStringLiteral("ProfileScreen"), QStringLiteral("background")};
    const QStringList walked = journey(lines, devId);
    EXPECT_EQ(walked.value(0), QStringLiteral("HomeScreen"));
    const auto walkedFrom = std::search(walked.cbegin(), walked.cend(), expected.cbegin(), expected.cend());
    EXPECT_NE(walkedFrom, walked.cend()) << walked.join(u' ').toStdString();

    // One screenshot per view, whichever device sent it first.
    QHash<QString, QString> screenshotFiles;
    for (const QString &line : lines) {
        if (!line.startsWith(QStringLiteral("screenshot ")))
            continue;
        const QString view = field(line, QStringLiteral("view"));
        EXPECT_FALSE(screenshotFiles.contains(view)) << "two screenshots of " << view.toStdString();
        screenshotFiles.insert(view, field(line, QStringLiteral("file")));
    }
    for (const QString &view : expected) {
        if (view != u"background") {
            EXPECT_TRUE(screenshotFiles.contains(view)) << "no screenshot of " << view.toStdString();
        }
    }
    const QImage payment = QImage::fromData(mediaFile(screenshotFiles.value(QStringLiteral("PaymentScreen"))));
    ASSERT_FALSE(payment.isNull()) << "the sensitive screen's screenshot could not be read";
    const QColor corner = payment.pixelColor(4, 4);
    EXPECT_LT(std::abs(corner.red() - 0x8E) + std::abs(corner.green() - 0x8E) + std::abs(corner.blue() - 0x93), 40)
        << "the sensitive screen shows the grey placeholder";

    // Events: the one the shop logs, and the help centre's pages as its web view showed them.
    QStringList named;
    QStringList addresses;
    for (const QString &event : recordsOf(lines, QStringLiteral("event"), devId)) {
        if (field(event, QStringLiteral("type")) == u"url")
            addresses << field(event, QStringLiteral("text"));
        else
            named << field(event, QStringLiteral("name"));
    }
    EXPECT_EQ(named, QStringList{QStringLiteral("add_to_basket")});
#ifdef VLD_DEMO_WEB_HELP
    EXPECT_EQ(addresses, (QStringList{QStringLiteral("qrc:/help/index.html"), QStringLiteral("qrc:/help/orders.html"),
                                      QStringLiteral("qrc:/help/returns.html")}));
#else
    EXPECT_EQ(addresses, QStringList());
#endif
    const QStringList attributes = recordsOf(lines, QStringLiteral("attribute"), devId);
    ASSERT_EQ(attributes.size(), 1);
    EXPECT_EQ(field(attributes.first(), QStringLiteral("value")), QStringLiteral("gold"));

    // The intercept at launch: shown, then its result with the screen recording (an H.264 movie)
    // and the e-mail address given after it.
    const QStringList interceptsShown = recordsOf(lines, QStringLiteral("intercept-shown"), devId);
    ASSERT_EQ(interceptsShown.size(), 1);
    const QStringList interceptResults = recordsOf(lines, QStringLiteral("intercept-result"), devId);
    ASSERT_EQ(interceptResults.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_EQ(field(interceptResults.first(), QStringLiteral("type")), QStringLiteral("recording"));
    EXPECT_EQ(field(interceptResults.first(), QStringLiteral("email")), QStringLiteral("alex@example.com"));
    EXPECT_EQ(codecOf(field(interceptResults.first(), QStringLiteral("file"))), QStringLiteral("h264"));

    // The full survey pack: every section visited, the place found, a picture and a video stored.
    const QStringList answers = recordsOf(lines, QStringLiteral("answer"), devId);
    QSet<QString> sections;
    QString place;
    for (const QString &answer : answers) {
        if (field(answer, QStringLiteral("channel")) == u"full")
            sections.insert(field(answer, QStringLiteral("section")));
        if (answer.contains(QStringLiteral("\"city\"")))
            place = answer.mid(answer.indexOf(QStringLiteral(" value=")) + 7);
    }
    EXPECT_GE(sections.size(), 3) << answers.join(u'\n').toStdString();
    EXPECT_EQ(place, QStringLiteral("[{\"city\":\"Ghent\",\"state\":\"Flemish Region\",\"country\":\"Belgium\"}]"));
    const QStringList uploads = recordsOf(lines, QStringLiteral("upload"), devId);
    QStringList kinds;
    for (const QString &upload : uploads) {
        kinds << field(upload, QStringLiteral("mediaType"));
        EXPECT_FALSE(mediaFile(field(upload, QStringLiteral("file"))).isEmpty()) << upload.toStdString();
        if (field(upload, QStringLiteral("mediaType")) == u"video") {
            EXPECT_EQ(codecOf(field(upload, QStringLiteral("file"))), QStringLiteral("h264"));
        }
    }
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("image"), QStringLiteral("video")}));
    // The pack was left in its second section and continued in the next session: the first
    // section's answers are stored once, and the second section holds both the stars given before
    // the break and the features chosen after it.
    // The value is the line's last field and may hold spaces.
    const auto valueOf = [](const QString &answer) { return answer.mid(answer.indexOf(QStringLiteral(" value=")) + 7); };
    QString packId;
    QString secondSection;
    for (const QString &answer : answers) {
        if (valueOf(answer) == u"[\"Wish list\",\"Price alerts\"]") {
            packId = field(answer, QStringLiteral("pack"));
            secondSection = field(answer, QStringLiteral("section"));
        }
    }
    ASSERT_FALSE(secondSection.isEmpty()) << answers.join(u'\n').toStdString();
    const auto valuesIn = [&](const QString &section) {
        QStringList values;
        for (const QString &answer : answers) {
            if (field(answer, QStringLiteral("pack")) == packId && field(answer, QStringLiteral("section")) == section)
                values << valueOf(answer);
        }
        return values;
    };
    EXPECT_TRUE(valuesIn(secondSection).contains(QStringLiteral("[4]"))) << valuesIn(secondSection).join(u' ').toStdString();
    EXPECT_EQ(std::count_if(answers.cbegin(), answers.cend(), [&](const QString &answer) {
        return field(answer, QStringLiteral("pack")) == packId && valueOf(answer) == u"[\"Daily\"]";
    }), 1) << answers.join(u'\n').toStdString();

    // The recorded answer, spoken into the microphone and transcribed: the recogniser mishears
    // synthetic speech now and then, so a few of the sentence's words will do.
    const QStringList recordings = recordsOf(lines, QStringLiteral("recording"), devId);
    ASSERT_EQ(recordings.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_EQ(field(recordings.first(), QStringLiteral("type")), QStringLiteral("voice"));
    const QString transcription = field(recordings.first(), QStringLiteral("transcription")).toLower();
    const QStringList said{QStringLiteral("shop"), QStringLiteral("very"), QStringLiteral("good"), QStringLiteral("order"),
                           QStringLiteral("late")};
    const QStringList heard = transcription.split(QRegularExpression(QStringLiteral("\\W+")), Qt::SkipEmptyParts);
    EXPECT_GE(std::count_if(said.cbegin(), said.cend(), [&](const QString &word) { return heard.contains(word); }), 2)
        << transcription.toStdString();
    EXPECT_TRUE(std::any_of(answers.cbegin(), answers.cend(), [&](const QString &answer) {
        return answer.contains(QStringLiteral("(Transcription) ")) && answer.contains(field(recordings.first(), QStringLiteral("id")));
    })) << answers.join(u'\n').toStdString();

    // The survey targeted at the catalogue, answered on its sheet.
    EXPECT_TRUE(std::any_of(answers.cbegin(), answers.cend(), [](const QString &answer) {
        return field(answer, QStringLiteral("channel")) == u"inapp" && field(answer, QStringLiteral("value")) == u"[\"Agree\"]";
    })) << answers.join(u'\n').toStdString();

    // The review prompt: five stars.
    const QStringList reviews = recordsOf(lines, QStringLiteral("review"), devId);
    ASSERT_EQ(reviews.size(), 1);
    EXPECT_EQ(field(reviews.first(), QStringLiteral("rating")), QStringLiteral("5"));

    // The forum: a post, a comment on it and a like, by the demo's participant.
    const QStringList posts = recordsOf(lines, QStringLiteral("forum-post"), devId);
    ASSERT_EQ(posts.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_EQ(field(posts.first(), QStringLiteral("title")), QStringLiteral("Gift wrapping, please"));
    const QString postId = field(posts.first(), QStringLiteral("id"));
    const QStringList comments = recordsOf(lines, QStringLiteral("forum-comment"), devId);
    ASSERT_EQ(comments.size(), 1);
    EXPECT_EQ(field(comments.first(), QStringLiteral("post")), postId);
    EXPECT_EQ(recordsOf(lines, QStringLiteral("forum-like"), devId), QStringList{QStringLiteral("forum-like devId=%1 post=%2").arg(devId, postId)});
}
#endif
