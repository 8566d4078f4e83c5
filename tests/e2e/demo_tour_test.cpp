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
#include <QSet>
#include <QTemporaryDir>

using namespace vld::e2e;

#ifdef VLD_DEMO_BINARY
TEST(DemoTour, TheBackendHoldsEveryStepOfTheTour)
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("VLD_SERVER_URL"), parseUrl().toString());
    environment.insert(QStringLiteral("VLD_SURVEY_SERVER_URL"), parseUrl().toString());
    environment.insert(QStringLiteral("VLD_SURVEY_PARSE_APP_ID"), qEnvironmentVariable("VLD_PARSE_APP_ID", QStringLiteral("Rb7Tq2KxLm9VcW4nPz3H")));
    environment.insert(QStringLiteral("VLD_SURVEY_PARSE_REST_KEY"), qEnvironmentVariable("VLD_PARSE_REST_KEY", QStringLiteral("Gd5Jh8QsYt1XfM6kNa2E")));
    QProcess demo;
    demo.setProcessEnvironment(environment);
    demo.setProcessChannelMode(QProcess::MergedChannels);
    const QString screenshots = home.filePath(QStringLiteral("screens"));
    demo.start(QStringLiteral(VLD_DEMO_BINARY), {QStringLiteral("--tour"), QStringLiteral("--screenshots"), screenshots});
    ASSERT_TRUE(demo.waitForFinished(180000));
    const QString output = QString::fromUtf8(demo.readAll());
    ASSERT_EQ(demo.exitStatus(), QProcess::NormalExit) << output.toStdString();
    const QString devId = QRegularExpression(QStringLiteral("VLD demo device: (\\w+)")).match(output).captured(1);
    ASSERT_FALSE(devId.isEmpty()) << output.toStdString();
    EXPECT_EQ(QDir(screenshots).entryList({QStringLiteral("*.png")}).size(), 22);

    const QStringList lines = report(QStringLiteral("vld-demo-product"));
    ASSERT_FALSE(lines.isEmpty()) << "the backend's report could not be read";
    EXPECT_EQ(recordsOf(lines, QStringLiteral("session"), devId).size(), 1);
    // The survey pack at launch covers the home screen; a trip to the background after it starts
    // a new segment of the session, in which the catalogue's survey may show.
    const QStringList expected{
        QStringLiteral("HomeScreen"), QStringLiteral("background"),
        QStringLiteral("HomeScreen"), QStringLiteral("CatalogueScreen"), QStringLiteral("ProductDetailsScreen"), QStringLiteral("CheckoutDialog"),
        QStringLiteral("PaymentScreen"), QStringLiteral("HomeScreen"), QStringLiteral("OrdersScreen"), QStringLiteral("ProfileScreen"),
        QStringLiteral("SettingsDetailScreen"), QStringLiteral("Help centre"), QStringLiteral("background"), QStringLiteral("HomeScreen"),
        QStringLiteral("background")};
    EXPECT_EQ(journey(lines, devId), expected);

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
        if (view != u"background")
            EXPECT_TRUE(screenshotFiles.contains(view)) << "no screenshot of " << view.toStdString();
    }
    const QImage payment = QImage::fromData(mediaFile(screenshotFiles.value(QStringLiteral("PaymentScreen"))));
    ASSERT_FALSE(payment.isNull()) << "the sensitive screen's screenshot could not be read";
    const QColor corner = payment.pixelColor(4, 4);
    EXPECT_LT(std::abs(corner.red() - 0x8E) + std::abs(corner.green() - 0x8E) + std::abs(corner.blue() - 0x93), 40)
        << "the sensitive screen shows the grey placeholder";

    const QStringList events = recordsOf(lines, QStringLiteral("event"), devId);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(field(events.first(), QStringLiteral("name")), QStringLiteral("add_to_basket"));
    const QStringList attributes = recordsOf(lines, QStringLiteral("attribute"), devId);
    ASSERT_EQ(attributes.size(), 1);
    EXPECT_EQ(field(attributes.first(), QStringLiteral("value")), QStringLiteral("gold"));

    // The full survey pack offered at launch was walked through on the paged runner (its one
    // required answer; everything else skipped), then the survey the backend targets at the
    // catalogue was answered on its sheet.
    const QStringList answers = recordsOf(lines, QStringLiteral("answer"), devId);
    ASSERT_EQ(answers.size(), 3) << answers.join(u'\n').toStdString();
    EXPECT_EQ(field(answers[0], QStringLiteral("channel")), QStringLiteral("full"));
    EXPECT_EQ(field(answers[0], QStringLiteral("value")), QStringLiteral("[\"Monthly\"]"));
    EXPECT_EQ(field(answers[1], QStringLiteral("channel")), QStringLiteral("inapp"));
    EXPECT_EQ(field(answers[1], QStringLiteral("value")), QStringLiteral("[\"Agree\"]"));
}
#endif
