/*
 * Serves HTTP/1.1 on loopback for tests. Each socket gets a buffer, and a request is parsed once
 * its headers and Content-Length bytes are in. It is then recorded, signalled and answered, unless
 * its function is held. replyFor picks the reply: GETs come from a table keyed by path, and
 * function calls from that function's queue. Held requests wait in m_waiting with a guarded socket
 * until release answers them, and every answer ends the connection.
 */
#include "FakeParseServer.h"

#include <QTcpSocket>

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    // Names match without regard to case. With a repeated header the first one wins, and a missing
    // header gives an empty array.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    return std::any_of(headers.begin(), headers.end(),
                       [&name](const auto &pair) { return pair.first.compare(name, Qt::CaseInsensitive) == 0; });
}

QString RecordedRequest::function() const
{
    static const QByteArray prefix = "/parse/functions/";
    // Everything after the prefix is the name, query string included: "/parse/functions/ping?x=1"
    // gives "ping?x=1".
    return path.startsWith(prefix) ? QString::fromUtf8(path.mid(prefix.size())) : QString();
}

FakeReply FakeReply::result(const Json &value)
{
    return FakeReply{200, vld::json::compact(Json{{"result", value}})};
}

FakeReply FakeReply::parseError(int code, const QString &message)
{
    return FakeReply{400, vld::json::compact(Json{{"code", code}, {"error", message.toStdString()}})};
}

FakeReply FakeReply::unauthorized()
{
    return FakeReply{403, R"({"error":"unauthorized"})"};
}

FakeReply FakeReply::html()
{
    return FakeReply{502, "<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html"};
}

FakeReply FakeReply::empty()
{
    return FakeReply{200, QByteArray()};
}

FakeReply FakeReply::dropped()
{
    FakeReply reply;
    // answer checks this flag before it looks at status or body, so both stay at their defaults.
    reply.dropConnection = true;
    return reply;
}

FakeReply FakeReply::raw(int status, const QByteArray &body)
{
    return FakeReply{status, body};
}

FakeParseServer::FakeParseServer(QObject *parent)
    : QObject(parent)
{
    // One signal can cover several connections, so the loop takes every pending socket.
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            serve(socket);
    });
    m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl FakeParseServer::parseUrl() const
{
    return url(QStringLiteral("/parse/"));
}

QUrl FakeParseServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

void FakeParseServer::script(const QString &function, const FakeReply &reply)
{
    m_scripts[function].enqueue(reply);
}

void FakeParseServer::scriptGet(const QString &path, const FakeReply &reply, const QList<QPair<QByteArray, QByteArray>> &headers)
{
    // Unlike script, a later call for the same path replaces the earlier reply instead of queueing
    // behind it.
    m_gets.insert(path, {reply, headers});
}

QList<RecordedRequest> FakeParseServer::requestsFor(const QString &function) const
{
    QList<RecordedRequest> found;
    for (const RecordedRequest &request : m_requests) {
        if (request.function() == function)
            found.append(request);
    }
    return found;
}

QStringList FakeParseServer::functions() const
{
    QStringList names;
    // Requests outside /parse/functions/ add an empty name, so the list keeps one entry per
    // recorded request.
    for (const RecordedRequest &request : m_requests)
        names.append(request.function());
    return names;
}

FakeReply FakeParseServer::replyFor(const RecordedRequest &request, QList<QPair<QByteArray, QByteArray>> &extraHeaders)
{
    if (request.method == "GET") {
        const auto found = m_gets.constFind(QString::fromUtf8(request.path));
        if (found == m_gets.constEnd())
            return FakeReply::raw(404, "not found");
        extraHeaders = found->second;
        return found->first;
    }
    auto queue = m_scripts.find(request.function());
    if (queue == m_scripts.end() || queue->isEmpty())
        return FakeReply::result(Json::object());
    // The last reply never leaves the queue: with A then B scripted, calls get A, B, B, B.
    return queue->size() > 1 ? queue->dequeue() : queue->head();
}

void FakeParseServer::serve(QTcpSocket *socket)
{
    // Shared by the lambda, so bytes from several readyRead signals gather in one place for the
    // connection.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        // Until the blank line that ends the headers has arrived, wait for more bytes.
        const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        RecordedRequest request;
        const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                contentLength = value.toLongLong();
        }
        // For example, headers ending at 120 with Content-Length 30 need 120 + 4 + 30 = 154 bytes
        // buffered.
        if (buffer->size() < headerEnd + 4 + contentLength)
            return;
        request.body = buffer->mid(headerEnd + 4, contentLength);
        buffer->clear();
        m_requests.append(request);
        // The request is recorded and signalled before the hold check, so held calls already show
        // in requests() and count().
        emit requestReceived(request);
        if (m_held.contains(request.function())) {
            // The QPointer lets release tell whether the socket closed and deleted itself in the
            // meantime.
            m_waiting.append({QPointer<QTcpSocket>(socket), request});
            return;
        }
        answer(socket, request);
    });
}

void FakeParseServer::release(const QString &function)
{
    m_held.remove(function);
    // Rebuilds m_waiting from a copy, keeping the other functions' entries in their order.
    const auto waiting = m_waiting;
    m_waiting.clear();
    for (const auto &[socket, request] : waiting) {
        if (request.function() != function) {
            m_waiting.append({socket, request});
            continue;
        }
        // A client that went away while held gets no reply, but its request stays recorded.
        if (socket)
            answer(socket, request);
    }
}

void FakeParseServer::answer(QTcpSocket *socket, const RecordedRequest &request)
{
    QList<QPair<QByteArray, QByteArray>> extraHeaders;
    const FakeReply reply = replyFor(request, extraHeaders);
    if (reply.dropConnection) {
        // Cut off mid-reply: a client must not mistake the fragment for an answer, and
        // cannot quietly resend the request either.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n{\"res");
        // Flushed first because abort discards whatever is still in the write buffer.
        socket->flush();
        socket->abort();
        return;
    }
    QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
    response += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto &[name, value] : extraHeaders)
        response += name + ": " + value + "\r\n";
    response += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    response += "Connection: close\r\n\r\n";
    response += reply.body;
    socket->write(response);
    // Unlike abort, this closes only after the written reply has gone out.
    socket->disconnectFromHost();
}
