// A real web engine showing the demo's help pages: the addresses the SDK reports are the pages a
// person opened by following links, in order, each once.
#include "TestSupport.h"

#include "help/WebEngineSetup.h"
#include "sdk/VLDSDK.h"
#include "sdk/VLDSDKDataStore.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "tracking/VLDViewTrackingManager.h"

#include <QImage>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

using namespace vld::test;

namespace {

// Before the test's application object is made.
const bool kEnginePrepared = (help::prepareWebEngine(), true);

/** How long a page may take in the engine on a busy machine. */
constexpr int kPageMs = 60'000;

class WebViewTest : public SdkTest
{
protected:
    void SetUp() override
    {
        SdkTest::SetUp();
        storeIdentity();
        VLDSDKUserDefaults::setUUUID(QStringLiteral("11111111-2222-3333-4444-555555555555"));
        VLDSDKUserDefaults::createNewSessionDataIsNew(true);
        VLDViewTrackingManager::shared();
        // The facade exists in every host; it wires how reports (web pages among them) are sent.
        VLDSDK::shared();
        auto &store = VLDSDKDataStore::shared();
        store.setIsClientActive(true);
        store.setAutoTracking(true);
        window.setCentralWidget(view);
        window.resize(390, 844);
        window.show();
    }

    /** Clicks the link with id `id` on the page that shows, where the engine drew it. */
    void clickLink(const char *id)
    {
        QVariant centre;
        bool answered = false;
        // The first box of the link: a link that wraps onto a second line has its middle between them.
        view->page()->runJavaScript(QStringLiteral("(() => { const r = document.getElementById('%1').getClientRects()[0];"
                                                   " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                                        .arg(QLatin1String(id)),
                                    [&](const QVariant &result) {
                                        centre = result;
                                        answered = true;
                                    });
        ASSERT_TRUE(waitUntil([&] { return answered; }, kPageMs)) << id;
        const QVariantList xy = centre.toList();
        ASSERT_EQ(xy.size(), 2) << id;
        QWidget *surface = view->focusProxy();
        ASSERT_NE(surface, nullptr);
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(qRound(xy[0].toDouble()), qRound(xy[1].toDouble())));
    }

    QStringList reportedAddresses()
    {
        QStringList addresses;
        for (const auto &request : server.requestsFor(QStringLiteral("logEvent"))) {
            const Json event = request.json();
            EXPECT_EQ(event["type"], "url");
            addresses << QString::fromStdString(event["text"].get<std::string>());
        }
        return addresses;
    }

    QMainWindow window;
    QWebEngineView *view = new QWebEngineView;
};

TEST_F(WebViewTest, FollowingLinksReportsEachPageVisitedOnceInOrder)
{
    Q_UNUSED(kEnginePrepared);
    QSignalSpy loads(view, &QWebEngineView::loadFinished);
    view->load(QUrl(QStringLiteral("qrc:/help/index.html")));
    ASSERT_TRUE(waitUntil([&] { return loads.count() == 1; }, kPageMs));
    ASSERT_TRUE(loads.last().first().toBool()) << "the help page did not load";

    // Index, then a topic, the other topic from there, and back to the index by its link.
    const QStringList visited{QStringLiteral("qrc:/help/index.html"), QStringLiteral("qrc:/help/orders.html"),
                              QStringLiteral("qrc:/help/returns.html"), QStringLiteral("qrc:/help/index.html")};
    int pages = 1;
    for (const char *link : {"orders", "returns", "home"}) {
        clickLink(link);
        ASSERT_TRUE(waitUntil([&] { return loads.count() == pages + 1; }, kPageMs)) << "the link " << link << " was not followed";
        ++pages;
        ASSERT_EQ(view->url().toString(), visited[pages - 1]);
    }
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("logEvent")) >= 4; }, kPageMs));
    EXPECT_EQ(reportedAddresses(), visited);
    // Nothing more was on its way: a marker sent now arrives with nothing before it.
    EXPECT_EQ(functionsSentBy([] {}), QStringList());
}

TEST_F(WebViewTest, AScreenFirstSeenWhileItsPageLoadsIsPhotographedWithThePage)
{
    VLDSDKUserDefaults::setViewDictionary(Json::parse(R"({"HelpPage": 7})"));
    VLDSDKUserDefaults::setScreenArray(Json::array());
    view->setObjectName(QStringLiteral("HelpPage"));
    // Web views are masked unless the host unmasks them (the SDK cannot place a page's input
    // fields); help pages hold nothing a person typed.
    VLDSDK::setMasked(view, false);
    view->load(QUrl(QStringLiteral("qrc:/help/index.html")));
    // The screen is first seen while its page is still on its way.
    QTest::mouseClick(&window, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return server.count(QStringLiteral("logScreenShot")) == 1; }, kPageMs));
    const Json shot = server.requestsFor(QStringLiteral("logScreenShot")).first().json();
    EXPECT_EQ(shot["viewName"], "HelpPage");
    const QImage picture = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(shot["base64"].get<std::string>())));
    ASSERT_FALSE(picture.isNull());
    // The page's heading, dark text on white, is in its top part; a page photographed before it
    // loaded is white there.
    int dark = 0;
    for (int y = 0; y < qMin(150, picture.height()); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            dark += qGray(picture.pixel(x, y)) < 100 ? 1 : 0;
    }
    EXPECT_GT(dark, 300) << "the screenshot shows no page";
}

} // namespace
