/*
 * Tests how the SDK photographs screens and sends them through the fake backend's logScreenShot
 * function. Each test starts from TrackingTest's window with home, catalogue and payment screens,
 * gives home a white background and a label, and seeds ids for the three screens together with a
 * screen array holding only catalogue's id 2. A tap or a show logs a screen. The tests then decode
 * the sent JPEG, read its EXIF user comment with exiftool and with the SDK's own reader, and count
 * dark pixels to see which areas were painted over. Later tests cover held pictures, sensitive
 * screens, screens left early and stale replies, checked against the stored screen array and
 * version.
 */
#include "TrackingFixture.h"

#include "sdk/VLDSDK.h"
#include "tracking/VLDScreenshot.h"

#include <QColor>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QVBoxLayout>

using namespace vld::test;

namespace {

// The UUID that TrackingTest::SetUp stores; every sent picture's user comment is expected to read
// "UUID: " followed by it.
const QString kUuid = QStringLiteral("11111111-2222-3333-4444-555555555555");

/** The user comment as an independent reader sees it. */
QString exiftoolUserComment(const QByteArray &jpeg)
{
    // The JPEG is written to a temporary file for exiftool, and -s3 prints only the value. On
    // failure, or after 20 seconds, an angle-bracketed marker is returned, which can never equal
    // an expected "UUID: " comment.
    QTemporaryFile file;
    if (!file.open())
        return QStringLiteral("<no temporary file>");
    file.write(jpeg);
    file.flush();
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-UserComment"), file.fileName()});
    if (!exiftool.waitForFinished(20000))
        return QStringLiteral("<exiftool did not run>");
    return QString::fromUtf8(exiftool.readAllStandardOutput()).trimmed();
}

/** Dark pixels (text) inside `area` (in points) of a picture of `window`, a margin kept clear of JPEG bleed. */
int darkPixelsIn(const QImage &picture, const QWidget *window, QRect area)
{
    // Only the widths set the point-to-pixel scale: a 390-point window in a 780-pixel picture
    // gives 2.0, so a 100x30 area at (10,20) becomes 200x60 at (20,40). That area then shrinks by
    // 3 pixels per side, and pixels with lightness under 100 are counted.
    const qreal scale = qreal(picture.width()) / window->width();
    const QRect pixels = QRectF(QPointF(area.topLeft()) * scale, QSizeF(area.size()) * scale).toRect().adjusted(3, 3, -3, -3);
    int dark = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            dark += picture.pixelColor(x, y).lightness() < 100 ? 1 : 0;
    }
    return dark;
}

// Every RGB channel must fall within the tolerance, 24 by default, which allows for JPEG
// compression.
bool isClose(QColor a, QColor b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class Screenshots : public TrackingTest
{
protected:
    void SetUp() override
    {
        TrackingTest::SetUp();
        // Some tests read the user comment through exiftool, so the whole suite is skipped when it
        // is not on the path.
        if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
            GTEST_SKIP() << "exiftool is not installed (./dev setup installs it)";
        // Later tests add their widgets through home->layout(), which is this layout.
        auto *layout = new QVBoxLayout(home);
        layout->addWidget(new QLabel(QStringLiteral("Welcome to the shop")));
        home->setStyleSheet(QStringLiteral("background: white"));
        // Catalogue's id 2 is already in the screen array, so only home and payment still lack
        // pictures at the start.
        VLDSDKUserDefaults::setViewDictionary(Json::parse(R"({"HomeScreen": 1, "CatalogueScreen": 2, "PaymentScreen": 3})"));
        VLDSDKUserDefaults::setScreenArray(Json::parse("[2]"));
    }

    QByteArray sentJpeg(int index = 0)
    {
        // Decodes the base64 field of the index-th logScreenShot request back into JPEG bytes.
        const Json body = server.requestsFor(QStringLiteral("logScreenShot")).at(index).json();
        return QByteArray::fromBase64(QByteArray::fromStdString(body["base64"].get<std::string>()));
    }
};

TEST_F(Screenshots, OnePerViewTheBackendLacksWithTheInstallationId)
{
    // The reply reports ids 1 and 2 at version 8, which the SDK is expected to store, so
    // revisiting catalogue and home later sends nothing.
    server.script(QStringLiteral("logScreenShot"), FakeReply::result(Json::parse(R"({"screenArr": [1, 2], "screenVer": 8})")));
    tap();
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("logScreenShot")) == 1; }));
    const Json body = server.requestsFor(QStringLiteral("logScreenShot")).first().json();
    EXPECT_EQ(body["viewName"], "HomeScreen");
    EXPECT_EQ(body["devId"], "dev-1");
    // surveyChecks is filled through the fixture's connection to surveyCheckRequested.
    EXPECT_EQ(surveyChecks, QStringList{QStringLiteral("HomeScreen")}) << "the survey check comes with the screenshot";

    const QByteArray jpeg = sentJpeg();
    EXPECT_EQ(exiftoolUserComment(jpeg), QStringLiteral("UUID: ") + kUuid);
    EXPECT_EQ(vld::screenshot::userComment(jpeg), QStringLiteral("UUID: ") + kUuid);
    const QImage picture = QImage::fromData(jpeg, "JPEG");
    EXPECT_EQ(picture.size(), window.grab().size());
    // A point 20 pixels above the bottom centre should be near white, the home screen's
    // background.
    EXPECT_TRUE(isClose(picture.pixelColor(picture.width() / 2, picture.height() - 20), Qt::white));

    // The reply is stored after the request is counted, so the test waits for the version before
    // checking the array.
    ASSERT_TRUE(waitUntil([] { return VLDSDKUserDefaults::screenVersion() == 8; }));
    EXPECT_EQ(VLDSDKUserDefaults::screenArray(), Json::parse("[1, 2]"));
    show(catalogue);
    show(home);
    drainEvents();
    EXPECT_EQ(server.count(QStringLiteral("logScreenShot")), 1) << "the backend now holds both";
}

TEST_F(Screenshots, InputsPasswordsAndMaskedWidgetsArePaintedOverInTheSentPictureAndInRecordingFrames)
{
    QFont large;
    large.setPointSize(20);
    // A 20-point font makes the text big enough that an unmasked widget shows more than 20 dark
    // pixels inside the 3-pixel margin.
    home->setFont(large);
    struct Row
    {
        const char *what;
        QWidget *widget;
        bool masked;
    };
    auto *password = new QLineEdit(QStringLiteral("hunter2hunter2"));
    password->setEchoMode(QLineEdit::Password);
    // Each row pairs a widget with whether its area must be free of dark pixels. Line edits,
    // passwords and text edits are masked by default, a host can mask a label, and an edit
    // unmasked by the host or a plain label must still show text.
    VLDSDK::setMasked(password, false); // a password field stays masked whatever it is told
    auto *unmasked = new QLineEdit(QStringLiteral("Search shoes"));
    VLDSDK::setMasked(unmasked, false);
    auto *maskedLabel = new QLabel(QStringLiteral("Card 4111 1111"));
    VLDSDK::setMasked(maskedLabel, true);
    const Row rows[] = {
        {"line edit", new QLineEdit(QStringLiteral("ann@example.com")), true},
        {"password", password, true},
        {"text edit", new QTextEdit(QStringLiteral("Meet me at eight")), true},
        {"label masked by the host", maskedLabel, true},
        {"line edit unmasked by the host", unmasked, false},
        {"plain label", new QLabel(QStringLiteral("Welcome back")), false},
    };
    for (const Row &row : rows)
        home->layout()->addWidget(row.widget);
    drainEvents();

    tap();
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("logScreenShot")) == 1; }));
    const QImage sent = QImage::fromData(sentJpeg(), "JPEG");
    // A recording frame drawn at scale 1.0 is checked by the same rules as the sent JPEG.
    const QImage frame = vld::screenshot::drawWindow(&window, 1.0);
    ASSERT_FALSE(sent.isNull());
    for (const Row &row : rows) {
        const QRect area(row.widget->mapTo(&window, QPoint(0, 0)), row.widget->size());
        // The two pictures may differ in size; darkPixelsIn rescales the widget's area to each
        // picture's width.
        for (const auto &[picture, name] : {std::pair{sent, "screenshot"}, std::pair{frame, "recording frame"}}) {
            if (row.masked)
                EXPECT_EQ(darkPixelsIn(picture, &window, area), 0) << row.what << " in the " << name;
            else
                EXPECT_GT(darkPixelsIn(picture, &window, area), 20) << row.what << " in the " << name;
        }
    }
}

TEST_F(Screenshots, AWindowWhoseInputsCannotBePlacedIsNotPhotographedUntilTheHostMasksThem)
{
    // The masking cannot locate a line edit embedded in a graphics scene on the window. The test
    // therefore expects no screenshot and a null recording frame until the host masks the whole
    // view.
    auto *scene = new QGraphicsScene(home);
    scene->addWidget(new QLineEdit(QStringLiteral("ann@example.com")));
    auto *view = new QGraphicsView(scene);
    home->layout()->addWidget(view);
    drainEvents();
    tap();
    // The screen is still logged and checked for surveys; only its picture stays on the device.
    ASSERT_TRUE(waitUntil([this] { return !surveyChecks.isEmpty(); }));
    drainEvents();
    EXPECT_EQ(server.count(QStringLiteral("logScreenShot")), 0);
    EXPECT_TRUE(vld::screenshot::drawWindow(&window, 1.0).isNull()) << "no recording frame either";

    // With the view masked, leaving home and returning logs it again, and its area in the sent
    // picture must have no dark pixels.
    VLDSDK::setMasked(view, true);
    show(catalogue);
    show(home);
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("logScreenShot")) == 1; }));
    const QImage sent = QImage::fromData(sentJpeg(), "JPEG");
    EXPECT_EQ(darkPixelsIn(sent, &window, QRect(view->mapTo(&window, QPoint(0, 0)), view->size())), 0);
}

TEST_F(Screenshots, ASensitiveScreenShowsOnlyTheGreyPlaceholder)
{
    // Payment is shown while the client is inactive and is marked sensitive before the session is
    // accepted. Its picture is expected to be a grey placeholder with text across the middle,
    // still carrying the UUID comment.
    VLDSDKDataStore::shared().setIsClientActive(false);
    show(payment);
    VLDSDK::shared().setAsSensitiveScreen();
    VLDSDKDataStore::shared().setIsClientActive(true);
    VLDViewTrackingManager::shared().sessionAccepted();
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("logScreenShot")) == 1; }));
    EXPECT_EQ(server.requestsFor(QStringLiteral("logScreenShot")).first().json()["viewName"], "PaymentScreen");
    const QByteArray jpeg = sentJpeg();
    EXPECT_EQ(exiftoolUserComment(jpeg), QStringLiteral("UUID: ") + kUuid);
    const QImage picture = QImage::fromData(jpeg, "JPEG");
    ASSERT_FALSE(picture.isNull());
    const QColor grey(0x8E, 0x8E, 0x93);
    // The corners are sampled 5 pixels in, away from JPEG edge artefacts.
    EXPECT_TRUE(isClose(picture.pixelColor(5, 5), grey));
    EXPECT_TRUE(isClose(picture.pixelColor(picture.width() - 5, picture.height() - 5), grey));
    // The text: dark pixels on the middle line, none near the edges.
    int dark = 0;
    const int middle = picture.height() / 2;
    // Pixels darker than lightness 60 along the middle row are counted; more than 10 means text
    // was drawn there.
    for (int x = 0; x < picture.width(); ++x)
        dark += picture.pixelColor(x, middle).lightness() < 60 ? 1 : 0;
    EXPECT_GT(dark, 10);
    EXPECT_TRUE(vld::screenshot::userComment(jpeg).endsWith(kUuid));
}

TEST_F(Screenshots, AScreenThatLeftBeforeTheCaptureIsNotCapturedButGetsItsSurveyCheck)
{
    tap();
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("logScreenShot")) == 1; }));
    surveyChecks.clear();
    const QStringList sent = functionsSentBy([] {
        // Passing false reports a screen no longer on top, so no logScreenShot is expected, but a
        // survey check for PaymentScreen still is.
        VLDViewTrackingManager::shared().updateViewSessionData(QStringLiteral("PaymentScreen"), false); // not on top
        drainEvents();
    });
    EXPECT_FALSE(sent.contains(QStringLiteral("logScreenShot"))) << sent.join(u' ').toStdString();
    EXPECT_TRUE(surveyChecks.contains(QStringLiteral("PaymentScreen"))) << "a survey for that screen is still looked for";
}

TEST_F(Screenshots, ScreensLeftBeforeTheirIdsCameBackAreSentOnceTheIdsArrive)
{
    // With no ids and setViewName failing, home and catalogue are each kept on the device, two
    // held pictures in all, and nothing is sent.
    VLDSDKUserDefaults::setViewDictionary(Json::object());
    VLDSDKUserDefaults::setScreenArray(Json::array());
    server.script(QStringLiteral("setViewName"), FakeReply::parseError(141, QStringLiteral("busy")));
    tap();
    show(catalogue);
    ASSERT_TRUE(waitUntil([] { return VLDViewTrackingManager::shared().heldScreenshotCount() == 2; }));
    EXPECT_EQ(server.count(QStringLiteral("logScreenShot")), 0);

    // The backend answers at last, on the way to the next screen.
    server.script(QStringLiteral("setViewName"),
                  FakeReply::result(Json::parse(R"({"viewDic": {"HomeScreen": 1, "CatalogueScreen": 2, "PaymentScreen": 3}, "viewVer": 2, "screenArr": []})")));
    server.script(QStringLiteral("logScreenShot"), FakeReply::result(Json::parse(R"({"screenArr": [], "screenVer": 1})")));
    // Once setViewName returns ids for all three, moving to payment is expected to send the two
    // held pictures plus payment's own. Sorting the names makes the check independent of send
    // order.
    show(payment);
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("logScreenShot")) == 3; }));
    drainEvents();
    QStringList sent;
    for (const auto &request : server.requestsFor(QStringLiteral("logScreenShot")))
        sent.append(QString::fromStdString(request.json()["viewName"].get<std::string>()));
    sent.sort();
    EXPECT_EQ(sent, (QStringList{QStringLiteral("CatalogueScreen"), QStringLiteral("HomeScreen"), QStringLiteral("PaymentScreen")}));
    EXPECT_EQ(VLDViewTrackingManager::shared().heldScreenshotCount(), 0);
    // The first sent picture, a held one, still has the window's full grabbed size.
    EXPECT_EQ(QImage::fromData(sentJpeg(0), "JPEG").size(), window.grab().size());
}

TEST_F(Screenshots, AScreenListOlderThanTheKeptOneNeverReplacesIt)
{
    VLDSDKUserDefaults::setViewDictionary(Json::parse(R"({"HomeScreen": 1, "CatalogueScreen": 2})"));
    VLDSDKUserDefaults::setScreenVersion(7);
    // With the name reply held back, payment's picture stays on the device, one held picture.
    server.hold(QStringLiteral("setViewName"));
    show(payment);
    ASSERT_TRUE(waitUntil([] { return VLDViewTrackingManager::shared().heldScreenshotCount() == 1; }));
    server.script(QStringLiteral("logScreenShot"), FakeReply::result(Json::parse(R"({"screenArr": [1, 2], "screenVer": 8})")));
    show(home);
    ASSERT_TRUE(waitUntil([] { return VLDSDKUserDefaults::screenVersion() == 8; }));

    // The name's reply was made before the home screen's picture was kept, and arrives after it.
    server.script(QStringLiteral("setViewName"),
                  FakeReply::result(Json::parse(R"({"viewDic": {"HomeScreen": 1, "CatalogueScreen": 2, "PaymentScreen": 3}, "viewVer": 3, "screenArr": [2], "screenVer": 7})")));
    server.hold(QStringLiteral("logScreenShot"));
    // Releasing the name reply lets payment's held picture go out as the second logScreenShot
    // request.
    server.release(QStringLiteral("setViewName"));
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("logScreenShot")) == 2; }));
    // The reply's view version 3 is taken. Its screen array [2] at version 7 is older than the
    // stored version 8, so [1, 2] and 8 remain.
    EXPECT_EQ(VLDSDKUserDefaults::viewVersion(), 3);
    EXPECT_EQ(VLDSDKUserDefaults::screenArray(), Json::parse("[1, 2]"));
    EXPECT_EQ(VLDSDKUserDefaults::screenVersion(), 8);
    show(catalogue);
    show(home);
    drainEvents();
    EXPECT_EQ(server.count(QStringLiteral("logScreenShot")), 2) << "the home screen's picture is not sent again";
}
