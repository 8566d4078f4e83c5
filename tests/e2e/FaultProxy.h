#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

namespace vld::e2e {

/**
 * A small HTTP proxy on loopback between the SDK and the reference backend that misbehaves on
 * demand, the way networks and load balancers do: it refuses every connection, answers a proxy's
 * 502 page instead of the backend, or passes the call on and cuts the backend's reply off halfway.
 * A fault applies to the cloud functions named in `faulty` (all of them when empty).
 */
class FaultProxy : public QObject
{
    Q_OBJECT
public:
    enum class Mode { Pass, Unreachable, BadGateway, CutReply };

    explicit FaultProxy(const QUrl &backend, QObject *parent = nullptr);

    /** "http://127.0.0.1:<port>/parse/" */
    QUrl parseUrl() const;
    void setMode(Mode mode, const QSet<QString> &faulty = {});
    Mode mode() const { return m_mode; }
    /** The calls of each function that met a fault since the last `setMode` (none are seen while the port is closed). */
    const QHash<QString, int> &faultsMet() const { return m_faultsMet; }

private:
    void serve(QTcpSocket *client);
    bool isFaulty(const QByteArray &requestHead) const;
    static QString functionOf(const QByteArray &requestHead);

    QUrl m_backend;
    QTcpServer m_server;
    quint16 m_port = 0;
    Mode m_mode = Mode::Pass;
    QSet<QString> m_faulty;
    QHash<QString, int> m_faultsMet;
};

} // namespace vld::e2e
