#pragma once

#include "TestSupport.h"
#include "platform/VLDAppLifecycle.h"
#include "sdk/VLDJson.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

/** The reference backend as the end-to-end tests see it: its address and its report. */
namespace vld::e2e {

/**
 * Runs the event loop until `done` holds, for up to 90 s: what depends on the backend arrives late
 * on a loaded machine, and the wait ends as soon as it holds.
 */
bool waitForBackend(const std::function<bool()> &done);
/** "http://127.0.0.1:<VLD_BACKEND_PORT or 1337>/parse/" */
QUrl parseUrl();
/** The bytes of a media file the backend stores (a report's `file=` name); empty when not found. */
QByteArray mediaFile(const QString &name);
/**
 * Points the SDK's transport and its survey transport at the reference backend, with the keys
 * the backend requires (VLD_PARSE_APP_ID / VLD_PARSE_REST_KEY, or their defaults). The SDK's
 * transport goes to `server`: the backend, or a proxy in front of it.
 */
void useReferenceBackend(const QUrl &server = parseUrl());
/**
 * Calls a cloud function through the SDK's own transport and waits for its reply: the
 * completion's value, or {"error": …} from the error callback (or when no reply came in time).
 */
Json call(const QString &function, const Json &body, bool surveyServer = false);
/**
 * A host application on a new installation, started against the reference backend: settings
 * cleared, both transports pointed at the backend (the SDK's through `server`), the SDK
 * initialised for `productKey` with or without automatic tracking, and the device id the backend
 * handed out (empty when it did not answer). Its windows are shown before it starts.
 */
class ReferenceHost
{
public:
    explicit ReferenceHost(const QString &productKey, bool autoTracking = false, const QUrl &server = parseUrl());
    ~ReferenceHost();
    QString devId;
    /** The application's trips to the background and back, as the test makes them. */
    VLDAppLifecycle lifecycle;

private:
    vld::test::TestBackgroundTasks m_tasks;
};

/** The report's lines for a product; empty when the backend could not be asked. */
QStringList report(const QString &productKey);
/** The lines of `lines` that start with `kind` and mention `devId`. */
QStringList recordsOf(const QStringList &lines, const QString &kind, const QString &devId);
/** One field of a report line (`name=value` or `name="text"`), unquoted. */
QString field(const QString &line, const QString &name);
/** The visits and background markers of the device's sessions, in order: view names and "background". */
QStringList journey(const QStringList &lines, const QString &devId);

} // namespace vld::e2e
