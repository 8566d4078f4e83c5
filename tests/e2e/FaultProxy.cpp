/*
 * A loopback TCP proxy forwards HTTP requests to the backend, or, depending on the mode, refuses
 * them, answers 502 or truncates the reply for chosen cloud functions. Each client socket gets its
 * own buffer, and messageLength decides when a whole request or reply is present. The request path
 * names the function, and isFaulty decides whether the current mode applies to it. Forwarded
 * requests each open a new upstream socket owned by the client socket. faultsMet counts faulted
 * requests per function and is reset by setMode.
 */
#include "FaultProxy.h"

#include <QPointer>
#include <QTcpSocket>

#include <memory>

namespace vld::e2e {

namespace {

/**
 * The length of the first HTTP message in `buffer`, or -1 while it is incomplete. Its body is
 * `Content-Length` bytes long, or chunked up to the closing empty chunk.
 */
qsizetype messageLength(const QByteArray &buffer)
{
    // Until the blank line ending the head arrives, the length cannot be known.
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return -1;
    qsizetype bodyLength = 0;
    for (const QByteArray &line : buffer.left(headEnd).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            bodyLength = value.toLongLong();
        if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0 && value.compare("chunked", Qt::CaseInsensitive) == 0) {
            // The closing chunk "\r\n0\r\n\r\n" is seven bytes, so adding 7 places the end just
            // past its final CRLF.
            const qsizetype end = buffer.indexOf("\r\n0\r\n\r\n", headEnd);
            return end < 0 ? -1 : end + 7;
        }
    }
    // For example, a head ending at index 100 with Content-Length 20 gives 100 + 4 + 20 = 124; a
    // missing header counts as an empty body.
    return headEnd + 4 + bodyLength;
}

} // namespace

FaultProxy::FaultProxy(const QUrl &backend, QObject *parent)
    : QObject(parent)
    , m_backend(backend)
{
    // One signal may stand for several connections, so every pending one is drained.
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *client = m_server.nextPendingConnection())
            serve(client);
    });
    // Port 0 lets the system pick a free port, which is kept so the proxy can listen again on it
    // after Unreachable closes it.
    if (m_server.listen(QHostAddress::LocalHost, 0))
        m_port = m_server.serverPort();
    else
        qWarning("fault proxy: cannot listen: %s", qPrintable(m_server.errorString()));
}

QUrl FaultProxy::parseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/parse/").arg(m_port));
}

void FaultProxy::setMode(Mode mode, const QSet<QString> &faulty)
{
    m_mode = mode;
    m_faulty = faulty;
    m_faultsMet.clear();
    // Unreachable means refused: nothing listens on the port.
    if (mode == Mode::Unreachable && faulty.isEmpty())
        m_server.close();
    else if (!m_server.isListening() && !m_server.listen(QHostAddress::LocalHost, m_port))
        qWarning("fault proxy: cannot listen again on %d: %s", int(m_port), qPrintable(m_server.errorString()));
}

QString FaultProxy::functionOf(const QByteArray &requestHead)
{
    // In a request line such as "POST /parse/functions/name HTTP/1.1", the second token is the
    // path, and value(1) gives empty when it is absent.
    const QByteArray path = requestHead.left(requestHead.indexOf('\r')).split(' ').value(1);
    const QByteArray prefix = "/parse/functions/";
    return path.startsWith(prefix) ? QString::fromUtf8(path.mid(prefix.size())) : QString();
}

bool FaultProxy::isFaulty(const QByteArray &requestHead) const
{
    // Pass never faults, whatever set was given.
    if (m_mode == Mode::Pass)
        return false;
    return m_faulty.isEmpty() || m_faulty.contains(functionOf(requestHead));
}

void FaultProxy::serve(QTcpSocket *client)
{
    // One request at a time per connection: each is read whole, then answered or passed on.
    auto buffer = std::make_shared<QByteArray>();
    // Deleting the client also deletes its upstream sockets, which are its children.
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    connect(client, &QTcpSocket::readyRead, this, [this, client, buffer] {
        buffer->append(client->readAll());
        const qsizetype length = messageLength(*buffer);
        if (length < 0 || buffer->size() < length)
            return;
        const QByteArray request = buffer->left(length);
        buffer->remove(0, length);
        // Each faulted request is counted before its fault is applied, so refusals, 502 answers
        // and cut replies are all counted.
        if (isFaulty(request))
            ++m_faultsMet[functionOf(request)];

        if (isFaulty(request) && m_mode == Mode::Unreachable) {
            client->abort();
            return;
        }
        if (isFaulty(request) && m_mode == Mode::BadGateway) {
            const QByteArray page = "<html><head><title>502 Bad Gateway</title></head><body><h1>502 Bad Gateway</h1></body></html>";
            client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(page.size())
                          + "\r\nConnection: close\r\n\r\n" + page);
            // The response carries Connection: close and the proxy disconnects, so the client
            // cannot reuse the connection.
            client->disconnectFromHost();
            return;
        }
        const bool cut = isFaulty(request) && m_mode == Mode::CutReply;
        auto *upstream = new QTcpSocket(client);
        auto reply = std::make_shared<QByteArray>();
        // The guarded pointer becomes null if the client goes away first, and the reply is then
        // dropped.
        QPointer<QTcpSocket> downstream(client);
        connect(upstream, &QTcpSocket::connected, upstream, [upstream, request] { upstream->write(request); });
        connect(upstream, &QTcpSocket::readyRead, upstream, [upstream, downstream, reply, cut] {
            reply->append(upstream->readAll());
            const qsizetype whole = messageLength(*reply);
            if (whole < 0 || reply->size() < whole || !downstream)
                return;
            if (cut) {
                // The head and half the body, then the connection breaks.
                const qsizetype headEnd = reply->indexOf("\r\n\r\n") + 4;
                // For example, a head ending at 200 (headEnd 204) with whole 304 sends 204 + 50 =
                // 254 bytes.
                downstream->write(reply->left(headEnd + (whole - headEnd) / 2));
                downstream->flush();
                downstream->abort();
            } else {
                downstream->write(reply->left(whole));
            }
            upstream->disconnectFromHost();
        });
        // An upstream failure aborts the client, so it sees a broken connection instead of
        // waiting.
        connect(upstream, &QTcpSocket::errorOccurred, upstream, [downstream] {
            if (downstream)
                downstream->abort();
        });
        upstream->connectToHost(m_backend.host(), quint16(m_backend.port()));
    });
}

} // namespace vld::e2e
