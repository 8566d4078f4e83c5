#pragma once

#include "sdk/VLDJson.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QPair>
#include <QQueue>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

/** One request as the server saw it. */
struct RecordedRequest
{
    QByteArray method;
    QByteArray path;
    QList<QPair<QByteArray, QByteArray>> headers; ///< in arrival order, names as sent
    QByteArray body;

    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    /** The cloud function's name for "/parse/functions/NAME", otherwise empty. */
    QString function() const;
    Json json() const { return vld::json::parse(body); }
};

/** A scripted answer. */
struct FakeReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    bool dropConnection = false;

    static FakeReply result(const Json &value);
    static FakeReply parseError(int code, const QString &message);
    static FakeReply unauthorized();
    static FakeReply html();
    static FakeReply empty();
    static FakeReply dropped();
    static FakeReply raw(int status, const QByteArray &body);
};

/**
 * A Parse Server stand-in on 127.0.0.1 (an ephemeral port) speaking HTTP/1.1. Cloud functions
 * answer with scripted replies (per function, in order; the last one repeats), or {"result": {}}
 * when nothing is scripted. Every request is recorded.
 */
class FakeParseServer : public QObject
{
    Q_OBJECT
public:
    explicit FakeParseServer(QObject *parent = nullptr);

    /** "http://127.0.0.1:<port>/parse/" */
    QUrl parseUrl() const;
    QUrl url(const QString &path) const;

    /** Queues `reply` for `function`. */
    void script(const QString &function, const FakeReply &reply);
    /** Forgets the replies queued for `function`: it answers {"result": {}} again. */
    void clearScript(const QString &function) { m_scripts.remove(function); }
    /** Answers a plain GET of `path` with `reply` and the given extra headers. */
    void scriptGet(const QString &path, const FakeReply &reply, const QList<QPair<QByteArray, QByteArray>> &headers = {});

    /** From now on, calls of `function` are received but not answered until `release`. */
    void hold(const QString &function) { m_held.insert(function); }
    /** Answers the held calls of `function` (scripted replies as usual) and stops holding it. */
    void release(const QString &function);
    int heldCount() const { return int(m_waiting.size()); }

    const QList<RecordedRequest> &requests() const { return m_requests; }
    QList<RecordedRequest> requestsFor(const QString &function) const;
    int count(const QString &function) const { return int(requestsFor(function).size()); }
    /** The functions called, in order. */
    QStringList functions() const;
    void clearRequests() { m_requests.clear(); }

signals:
    void requestReceived(const RecordedRequest &request);

private:
    void serve(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const RecordedRequest &request);
    FakeReply replyFor(const RecordedRequest &request, QList<QPair<QByteArray, QByteArray>> &extraHeaders);

    QTcpServer m_server;
    QHash<QString, QQueue<FakeReply>> m_scripts;
    QHash<QString, QPair<FakeReply, QList<QPair<QByteArray, QByteArray>>>> m_gets;
    QList<RecordedRequest> m_requests;
    QSet<QString> m_held;
    QList<QPair<QPointer<QTcpSocket>, RecordedRequest>> m_waiting;
};
