/*
 * Keeps the host's backend reports in an append-only history file and sends them one at a time,
 * oldest first. load() replays that file once into m_reports, m_bytes and the dropped count, and
 * every public entry point calls it first. enqueue() writes an "add" line before the report joins
 * the queue, trims the queue when it is over its limits, then calls sendNext(). sendNext() sends
 * the dropped-count error report first when one is owed, otherwise the head report. Its reply
 * callback either schedules a retry or calls finishHead(), which writes a "done" line, runs the
 * handler and starts the next send. m_inFlight keeps at most one send outstanding, and
 * compactIfWorthIt() shrinks the file once it is mostly answered history.
 */
#include "VLDOutbox.h"

#include "network/VLDNetworkManager.h"
#include "platform/VLDBackgroundTasks.h"
#include "platform/VLDClock.h"
#include "platform/VLDNetworkReachability.h"
#include "platform/VLDPlatform.h"
#include "sdk/VLDAppendFile.h"
#include "sdk/VLDSDKDataStore.h"
#include "sdk/VLDSDKUtilities.h"

#include <QSettings>
#include <QUuid>

#include <limits>

namespace {

/** Beside the settings file, so that it belongs to the same store as everything else the SDK keeps. */
QString outboxPath()
{
    // The path is the QSettings file name with a suffix added, so a settings file at P gives
    // P.vld-outbox.
    return QSettings().fileName() + QStringLiteral(".vld-outbox");
}

QString newReportId()
{
    // Id128 gives the 32 hex digits without braces or dashes; the id is stored with the report, so
    // every try sends the same "reportId".
    return QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace

VLDOutbox &VLDOutbox::shared()
{
    // Never destroyed: replies may arrive until the process ends.
    static auto *instance = new VLDOutbox;
    return *instance;
}

VLDOutbox::VLDOutbox() = default;
VLDOutbox::~VLDOutbox() = default;

void VLDOutbox::setHandler(const QString &kind, Handler handler)
{
    // A handler registered again for the same kind replaces the earlier one; lookup happens when a
    // reply arrives, so reports loaded from disk still reach it.
    m_handlers.insert(kind, std::move(handler));
}

void VLDOutbox::load()
{
    if (m_loaded)
        return;
    // The flag is set before reading, so the file is read at most once per process.
    m_loaded = true;
    m_file = std::make_unique<VLDAppendFile>(outboxPath());
    // The file is a history: reports added, reports answered, the count of reports dropped.
    QList<Report> reports;
    // Lines are replayed in order: "add" restores a report, a later "done" with its seq removes
    // it, and the last "dropped" line wins. Example: add 3, add 4, done 3 leaves only seq 4
    // waiting.
    for (const QByteArray &text : m_file->readLines()) {
        const Json line = vld::json::parse(text);
        if (vld::json::has(line, "add")) {
            const Json &add = line["add"];
            Report report;
            report.seq = quint64(vld::json::integer(add, "seq"));
            report.id = vld::json::string(add, "id");
            if (report.id.isEmpty())
                report.id = newReportId(); // kept from a version without ids: stored with the rewrite below
            report.function = vld::json::string(add, "fn");
            report.kind = vld::json::string(add, "kind");
            report.fields = vld::json::member(add, "fields");
            report.withBase = vld::json::boolean(add, "base");
            // Size is the JSON text of the fields only, the same measure enqueue() uses, so
            // m_bytes stays consistent across restarts.
            report.bytes = qint64(report.fields.dump().size());
            // Seq numbering starts at 1, so a seq of 0 or an empty function cannot be sent or
            // matched by a "done" line and is skipped.
            if (report.seq == 0 || report.function.isEmpty())
                continue;
            reports.append(report);
            // New reports get numbers past every seq seen, so they never collide with a "done"
            // line still in the file.
            m_nextSeq = qMax(m_nextSeq, report.seq + 1);
        } else if (vld::json::has(line, "done")) {
            const quint64 seq = quint64(vld::json::integer(line, "done"));
            reports.removeIf([seq](const Report &report) { return report.seq == seq; });
        } else if (vld::json::has(line, "dropped")) {
            m_dropped = int(vld::json::integer(line, "dropped"));
            m_droppedId = vld::json::string(line, "id");
        }
    }
    m_reports = reports;
    // A nonzero count needs an id for its error report; one made here is stored by the rewrite
    // below.
    if (m_dropped > 0 && m_droppedId.isEmpty())
        m_droppedId = newReportId();
    m_bytes = 0;
    for (const Report &report : std::as_const(m_reports))
        m_bytes += report.bytes;
    m_linesSinceCompaction = std::numeric_limits<qsizetype>::max() / 2; // rewrite once at start-up
    compactIfWorthIt();
}

void VLDOutbox::writeLine(const Json &line)
{
    // m_linesSinceCompaction counts every line in the file since the last rewrite;
    // compactIfWorthIt() compares it against the queue size.
    m_file->append(QByteArray::fromStdString(line.dump()));
    ++m_linesSinceCompaction;
}

Json VLDOutbox::addLine(const Report &report)
{
    Json add{{"seq", report.seq}, {"id", vld::json::from(report.id)}, {"fn", vld::json::from(report.function)}, {"fields", report.fields},
             {"base", report.withBase}};
    // Kind is written only when set, so on reload an absent kind reads as empty and the handler
    // lookup falls back to the function.
    if (!report.kind.isEmpty())
        add["kind"] = vld::json::from(report.kind);
    return Json{{"add", add}};
}

void VLDOutbox::compactIfWorthIt()
{
    // The history is rewritten as the reports still waiting once it is mostly answered reports.
    if (m_linesSinceCompaction < 2 * qsizetype(m_reports.size()) + 64)
        return;
    // Rewrite threshold example: with 10 reports waiting, it runs after 2*10+64 = 84 lines. The
    // new file holds one "add" per waiting report plus the dropped count; "done" lines vanish with
    // their reports.
    QList<QByteArray> lines;
    for (const Report &report : std::as_const(m_reports))
        lines.append(QByteArray::fromStdString(addLine(report).dump()));
    if (m_dropped > 0)
        lines.append(QByteArray::fromStdString(Json{{"dropped", m_dropped}, {"id", vld::json::from(m_droppedId)}}.dump()));
    // The counter resets only when the replace succeeds, so a failed rewrite is attempted again at
    // the next check.
    if (m_file->replace(lines))
        m_linesSinceCompaction = lines.size();
}

void VLDOutbox::enqueue(const QString &function, const Json &fields, bool withBase, const QString &kind)
{
    load();
    if (VLDSDKDataStore::shared().isDisabled())
        return;
    // load() has already run, so the seq taken here continues after every report in the file.
    Report report{m_nextSeq++, newReportId(), function, kind, fields, withBase, qint64(fields.dump().size())};
    writeLine(addLine(report));
    m_reports.append(report);
    m_bytes += report.bytes;

    // Bounded: the oldest go first (never the one on its way), and are counted.
    const qsizetype oldest = m_inFlight ? 1 : 0;
    int dropped = 0;
    // Always leaves the in-flight head and at least one more report. Example: 1001 reports with
    // the head in flight removes index 1, leaving 1000. Each removal's "done" line keeps load()
    // from restoring it.
    while ((m_reports.size() > maxReports || m_bytes > maxBytes) && m_reports.size() > oldest + 1) {
        const Report gone = m_reports.takeAt(oldest);
        m_bytes -= gone.bytes;
        writeLine(Json{{"done", gone.seq}});
        ++dropped;
    }
    if (dropped > 0) {
        // A new count is a new report: one already on its way under the old id stays as it went.
        m_dropped += dropped;
        m_droppedId = newReportId();
        writeLine(Json{{"dropped", m_dropped}, {"id", vld::json::from(m_droppedId)}});
    }
    sendNext();
}

void VLDOutbox::sendNext()
{
    load();
    // What waits goes as soon as the network is back.
    connect(&VLDPlatform::reachability(), &VLDNetworkReachability::becameOnline, this, &VLDOutbox::sendNext, Qt::UniqueConnection);
    if (m_inFlight || VLDSDKDataStore::shared().isDisabled())
        return;
    // The base dictionary is empty until the device has an identity; both the dropped-count report
    // and withBase reports need it.
    const bool identified = !VLDSDKUtilities::baseDictionary().empty();
    if (m_dropped > 0 && identified) {
        // The count is captured so drops made while it is in flight survive. Example: 5 sent, 3
        // more dropped meanwhile, reply leaves 8 - 5 = 3 under a new id.
        const int dropped = m_dropped;
        Json report = VLDSDKUtilities::basePayloadWithKey(
            QStringLiteral("error"), vld::json::from(QStringLiteral("%1 reports were dropped: the outbox was full").arg(dropped)));
        report["ts"] = VLDSDKUtilities::timestamp();
        report["reportId"] = vld::json::from(m_droppedId);
        beginSend();
        VLDNetworkManager::shared().deliver(QStringLiteral("errorLog"), report, [this, dropped](VLDDelivery outcome, const Json &) {
            endSend();
            // On failure the count and id stay as they are, so the retry sends the same report.
            if (outcome == VLDDelivery::Failed) {
                scheduleRetry();
                return;
            }
            m_dropped = qMax(0, m_dropped - dropped);
            m_droppedId = m_dropped > 0 ? newReportId() : QString();
            writeLine(Json{{"dropped", m_dropped}, {"id", vld::json::from(m_droppedId)}});
            sendNext();
        });
        return;
    }
    if (m_reports.isEmpty())
        return;
    const Report &head = m_reports.first();
    if (head.withBase && !identified)
        return; // waits for the session start that gives the device its id
    // The base dictionary is merged at send time, so the body carries the identity current at each
    // try.
    Json body = head.withBase ? VLDSDKUtilities::basePayloadWithDictionary(head.fields) : head.fields;
    body["reportId"] = vld::json::from(head.id);
    // The seq is copied because the reply may arrive after the queue has changed and the head
    // reference is no longer valid.
    const quint64 seq = head.seq;
    beginSend();
    VLDNetworkManager::shared().deliver(head.function, body, [this, seq](VLDDelivery outcome, const Json &value) {
        endSend();
        if (m_reports.isEmpty() || m_reports.first().seq != seq) {
            sendNext(); // forgotten meanwhile
            return;
        }
        // Only Failed is retried; every other outcome, a refusal included, finishes the head so it
        // is never sent again.
        if (outcome == VLDDelivery::Failed) {
            scheduleRetry();
            return;
        }
        finishHead(value, outcome == VLDDelivery::Delivered);
    });
}

void VLDOutbox::beginSend()
{
    // The background task's expiry callback only ends the task; m_inFlight stays set until the
    // reply arrives.
    m_inFlight = true;
    // Quitting waits a moment for a report on its way, so that it is not sent twice.
    m_task = VLDPlatform::backgroundTasks().begin([this] { endTask(); });
}

void VLDOutbox::endSend()
{
    m_inFlight = false;
    endTask();
}

void VLDOutbox::endTask()
{
    // Both the expiry callback and endSend() reach here; the invalid marker makes sure each task
    // is ended once.
    if (m_task != VLDBackgroundTasks::invalidTask)
        VLDPlatform::backgroundTasks().end(m_task);
    m_task = VLDBackgroundTasks::invalidTask;
}

void VLDOutbox::finishHead(const Json &reply, bool delivered)
{
    const Report report = m_reports.takeFirst();
    m_bytes -= report.bytes;
    writeLine(Json{{"done", report.seq}});
    // Any answer resets the backoff, so the next failure starts again from the first delay.
    m_backoff.reset();
    // A kind with no handler yields an empty Handler, and then neither callback runs.
    const Handler handler = m_handlers.value(report.kind.isEmpty() ? report.function : report.kind);
    if (delivered && handler.delivered)
        handler.delivered(reply, report.fields);
    else if (!delivered && handler.rejected)
        handler.rejected(reply, report.fields);
    compactIfWorthIt();
    sendNext();
}

void VLDOutbox::scheduleRetry()
{
    // Only the latest scheduled retry calls sendNext(); discardAll() also advances the generation,
    // so retries it overtakes do nothing.
    const quint64 generation = ++m_retryGeneration;
    VLDPlatform::clock().singleShot(m_backoff.nextDelayMs(), this, [this, generation] {
        if (generation == m_retryGeneration)
            sendNext();
    });
}

int VLDOutbox::pendingCount()
{
    load();
    return int(m_reports.size());
}

int VLDOutbox::droppedCount()
{
    load();
    return m_dropped;
}

QList<Json> VLDOutbox::pendingFields(const QString &function)
{
    load();
    QList<Json> fields;
    for (const Report &report : std::as_const(m_reports)) {
        if (report.function == function)
            fields.append(report.fields);
    }
    return fields;
}

void VLDOutbox::discardFunctions(const QStringList &functions)
{
    load();
    const qsizetype first = m_inFlight ? 1 : 0;
    // Walking backwards keeps takeAt() from shifting indices still to be visited, and stopping at
    // first leaves an in-flight head in place.
    for (qsizetype i = m_reports.size() - 1; i >= first; --i) {
        if (!functions.contains(m_reports.at(i).function))
            continue;
        const Report gone = m_reports.takeAt(i);
        m_bytes -= gone.bytes;
        writeLine(Json{{"done", gone.seq}});
    }
    compactIfWorthIt();
}

void VLDOutbox::discardAll()
{
    load();
    m_reports.clear();
    m_bytes = 0;
    m_dropped = 0;
    m_droppedId.clear();
    m_backoff.reset();
    // m_inFlight is left as it is: a reply still on its way finds the queue empty and only calls
    // sendNext().
    ++m_retryGeneration;
    m_file->replace({});
    m_linesSinceCompaction = 0;
}
