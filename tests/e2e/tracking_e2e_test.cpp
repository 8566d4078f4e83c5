// Screens that are new to the reference backend, each left before the backend named it: every
// one of them must still end with exactly one screenshot.
#include "Backend.h"
#include "TestSupport.h"

#include "sdk/VLDSDKDataStore.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "tracking/VLDViewTrackingManager.h"

#include <QMainWindow>
#include <QPointer>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

using namespace vld::test;
using namespace vld::e2e;

namespace {

/**
 * A slow network in front of the backend: while held, what the SDK sends waits in the proxy;
 * once released, everything flows both ways.
 */
class HoldingProxy : public QObject
{
public:
    // Listens on the local host on a port the system picks; port() reports it, so the SDK can be
    // pointed at the proxy while the proxy reaches the backend on `backendPort`.
    explicit HoldingProxy(quint16 backendPort)
        : m_backendPort(backendPort)
    {
        m_server.listen(QHostAddress::LocalHost);
        // One newConnection signal can stand for several waiting clients, so the loop takes and
        // pipes each of them.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection())
                pipe(client);
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    // Only bytes read after this call are kept back; anything already forwarded has reached the
    // backend.
    void hold() { m_held = true; }
    // The flag is cleared before the flush so that later readyRead signals forward at once. The
    // loop then sends what each client wrote while held. Entries whose sockets were deleted read
    // as null through QPointer and are skipped.
    void release()
    {
        m_held = false;
        for (const Connection &connection : std::as_const(m_connections)) {
            if (connection.client && connection.backend)
                forward(connection.client, connection.backend);
        }
    }

private:
    struct Connection
    {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> backend;
    };

    // Each SDK connection gets its own socket to the backend. That socket is parented to the
    // client socket, so deleting the client after it disconnects deletes the backend socket too.
    void pipe(QTcpSocket *client)
    {
        auto *backend = new QTcpSocket(client);
        backend->connectToHost(QHostAddress::LocalHost, m_backendPort);
        m_connections.append(Connection{client, backend});
        // While held, the bytes stay in the client socket's read buffer until release() flushes
        // them.
        connect(client, &QTcpSocket::readyRead, this, [this, client, backend] {
            if (!m_held)
                forward(client, backend);
        });
        // Data the client sent before the backend connection was up is passed on as soon as that
        // connection is up.
        connect(backend, &QTcpSocket::connected, this, [this, client, backend] {
            if (!m_held)
                forward(client, backend);
        });
        // Replies are never held back: only the direction from the SDK to the backend stalls.
        connect(backend, &QTcpSocket::readyRead, client, [client, backend] { client->write(backend->readAll()); });
        // A backend that hangs up closes the client. The client, once disconnected, is deleted
        // later and takes its backend socket with it.
        connect(backend, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    }

    // Writes nothing while the backend socket is still connecting; the bytes stay buffered until
    // the connected handler forwards them.
    static void forward(QTcpSocket *client, QTcpSocket *backend)
    {
        if (backend->state() == QAbstractSocket::ConnectedState)
            backend->write(client->readAll());
    }

    QTcpServer m_server;
    quint16 m_backendPort;
    bool m_held = false;
    // One entry per accepted connection, kept so that release() can flush every one of them.
    QList<Connection> m_connections;
};

} // namespace

TEST(TrackingEndToEnd, ScreensLeftBeforeTheBackendNamedThemEachEndWithOneScreenshot)
{
    // The proxy forwards to the backend's own port, and the SDK is then given the same URL with
    // the proxy's port in its place.
    HoldingProxy proxy(quint16(parseUrl().port()));
    QUrl throughProxy = parseUrl();
    throughProxy.setPort(proxy.port());

    // Stock pages named by their object names, new to the backend on every run.
    const QString run = QUuid::createUuid().toString(QUuid::Id128).left(10);
    // `run` is the first ten hex digits of a fresh UUID, so the five screen names are new to the
    // backend on every run.
    QStringList names;
    QMainWindow window;
    auto *pages = new QStackedWidget;
    for (int i = 0; i < 5; ++i) {
        auto *page = new QWidget;
        names.append(QStringLiteral("Screen-%1-%2").arg(run).arg(i));
        page->setObjectName(names.last());
        // Each page gets its own background: i = 0 gives 203040, and i = 1 gives 0x406080, printed
        // as six zero-padded hex digits.
        page->setStyleSheet(QStringLiteral("background: #%1").arg(0x203040 * (i + 1) % 0xFFFFFF, 6, 16, QLatin1Char('0')));
        pages->addWidget(page);
    }
    window.setCentralWidget(pages);
    window.resize(390, 844);
    window.show();

    ReferenceHost host(QStringLiteral("vld-test-product"), true, throughProxy);
    // The SDK must be active and have logged a session before page changes are tracked.
    ASSERT_TRUE(waitForBackend([] { return VLDSDKDataStore::shared().isClientActive() && !VLDSDKUserDefaults::sessionLog().empty(); }))
        << "is the reference backend running? ./dev test starts it; by hand: ./dev backend start && ./dev backend seed";
    const QString devId = host.devId;
    auto &tracking = VLDViewTrackingManager::shared();
    // Whether the backend told the device it holds the screen's screenshot.
    const auto backendHoldsScreenshotOf = [](const QString &name) {
        // The device stores a value per view name, and a list of screens the backend says it
        // holds. A name counts as held only when its value appears in that list.
        const Json views = VLDSDKUserDefaults::viewDictionary();
        const Json screens = VLDSDKUserDefaults::screenArray();
        const std::string key = name.toStdString();
        return views.contains(key) && std::find(screens.begin(), screens.end(), views[key]) != screens.end();
    };
    // The first page is seen while the network flows, so its name and screenshot go through
    // normally.
    ASSERT_TRUE(waitForBackend([&] { return backendHoldsScreenshotOf(names.first()); }));

    // The network stalls: each page is seen, photographed and left before its name comes back.
    proxy.hold();
    // Page 0 was already handled; pages 1 to 4 are shown while every request is stuck in the
    // proxy.
    for (int i = 1; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        // Each page that is left before its name comes back adds one held screenshot. After page i
        // is shown, exactly i are held.
        ASSERT_TRUE(waitForBackend([&] { return tracking.heldScreenshotCount() == i; })) << "page " << i;
    }
    // The hold works: the last page's name has not come back from the backend.
    EXPECT_FALSE(VLDSDKUserDefaults::viewDictionary().contains(names.last().toStdString()));
    proxy.release();
    // After release, every name comes back and each held screenshot must end up on the backend.
    ASSERT_TRUE(waitForBackend([&] { return std::all_of(names.begin(), names.end(), backendHoldsScreenshotOf); }))
        << vld::json::compact(VLDSDKUserDefaults::screenArray()).constData();
    // Nothing may stay held once the names are known.
    EXPECT_EQ(tracking.heldScreenshotCount(), 0);

    const QStringList lines = report(QStringLiteral("vld-test-product"));
    ASSERT_FALSE(lines.isEmpty()) << "the backend's report could not be read";
    QStringList photographed;
    for (const QString &line : recordsOf(lines, QStringLiteral("screenshot"), devId))
        photographed.append(field(line, QStringLiteral("view")));
    // Sorting makes the comparison independent of upload order. `names` is already in order,
    // because only its last digit differs (0 to 4). A duplicate or missing screenshot makes the
    // two lists differ.
    photographed.sort();
    EXPECT_EQ(photographed, names);
}
