#pragma once

#include "network/VLDBackoff.h"
#include "sdk/VLDJson.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class VLDAppendFile;

/**
 * The reports of the host that must reach the backend: events, web addresses, attributes, the
 * user id, error reports, custom screen names, the default survey screen, intercept responses
 * and the erasure request. A report is on disk before `enqueue` returns and stays there until
 * the backend has answered it: reports go out one at a time in the order they were made, a
 * failed send is tried again with a growing wait (and at once when the network returns), and a
 * process killed meanwhile sends them at its next launch.
 *
 * The outbox is bounded: past `maxReports` reports or `maxBytes` of report text the oldest are
 * dropped, and an "errorLog" report saying how many went ahead of the next report sent.
 * A report the backend refuses (a Parse error) is not sent again: it would be refused again.
 * Nothing is kept or sent while the backend has disabled this device.
 *
 * Each report gets an id of its own when it is kept ("reportId" in the body, the same on every
 * try, in this process or a later one), so that a report whose reply was lost on the way and
 * that is sent again is stored once by the backend.
 */
class VLDOutbox : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxReports = 1000;
    static constexpr qint64 maxBytes = 512 * 1024;

    /** What the sender of a function does with the backend's answer. */
    struct Handler
    {
        /** The backend took the report: its decoded reply and the report's own fields. */
        std::function<void(const Json &reply, const Json &fields)> delivered;
        /** The backend refused the report: its error reply and the report's own fields. */
        std::function<void(const Json &error, const Json &fields)> rejected;
    };

    static VLDOutbox &shared();
    ~VLDOutbox() override;

    /**
     * Registers what happens when reports of `kind` are answered, in this process or a later one.
     * A report's kind is the function it calls unless it was given one of its own.
     */
    void setHandler(const QString &kind, Handler handler);
    /**
     * Keeps a report and sends it when its turn comes. With `withBase`, the base dictionary (the
     * device's identity) is added when it is sent, so that the report waits for a device id.
     */
    void enqueue(const QString &function, const Json &fields, bool withBase = true, const QString &kind = QString());
public slots:
    /** Sends the next report now if it waits (the identity arrived, the network came back). */
    void sendNext();

public:
    int pendingCount();
    /** Reports dropped to keep the outbox bounded and not yet reported. */
    int droppedCount();
    /** Forgets every report (the store was erased). */
    void discardAll();
    /** The fields of the reports of `function` that wait (the one on its way included), oldest first. */
    QList<Json> pendingFields(const QString &function);
    /** Forgets the reports of these functions that wait (not one on its way): their data may no longer go. */
    void discardFunctions(const QStringList &functions);

private:
    struct Report
    {
        quint64 seq = 0;
        QString id;
        QString function;
        QString kind;
        Json fields;
        bool withBase = true;
        qint64 bytes = 0;
    };

    VLDOutbox();
    void load();
    void writeLine(const Json &line);
    void beginSend();
    void endSend();
    void endTask();
    void finishHead(const Json &reply, bool delivered);
    void scheduleRetry();
    void compactIfWorthIt();
    static Json addLine(const Report &report);

    std::unique_ptr<VLDAppendFile> m_file;
    bool m_loaded = false;
    QList<Report> m_reports;
    qint64 m_bytes = 0;
    int m_dropped = 0;
    /** The report id of the count of dropped reports, renewed when the count changes. */
    QString m_droppedId;
    quint64 m_nextSeq = 1;
    qsizetype m_linesSinceCompaction = 0;
    bool m_inFlight = false;
    int m_task = 0;
    VLDBackoff m_backoff;
    quint64 m_retryGeneration = 0;
    QHash<QString, Handler> m_handlers;
};
