/*
 * Drives the SDK against a local reference backend and reads back what that backend stored.
 * Network calls are made synchronous by running the event loop through waitForBackend until a
 * shared flag is set. The backend script runs as a child process to supply media bytes and a text
 * report. The report is a list of lines of space-separated name=value fields, which recordsOf,
 * field and journey filter and parse.
 */
#include "Backend.h"

#include "TestSupport.h"
#include "network/VLDNetworkManager.h"
#include "network/VLDSurveyNetworkManager.h"
#include "platform/VLDPlatform.h"
#include "sdk/VLDDeployment.h"
#include "sdk/VLDSDK.h"
#include "sdk/VLDSDKUserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QSet>

namespace vld::e2e {

bool waitForBackend(const std::function<bool()> &done)
{
    // The wait lasts at most 90000 ms, and a false return means `done` never held, which callers
    // treat as no reply.
    return vld::test::waitUntil(done, 90000);
}

QUrl parseUrl()
{
    const QString port = qEnvironmentVariable("VLD_BACKEND_PORT", QStringLiteral("1337"));
    return QUrl(QStringLiteral("http://127.0.0.1:%1/parse/").arg(port));
}

void useReferenceBackend(const QUrl &server)
{
    // A default-constructed deployment supplies the fallback keys when the environment variables
    // are unset. The survey transport always targets parseUrl(), even when `server` is a proxy,
    // and reuses the same keys.
    VLDDeployment deployment;
    deployment.serverOverride = server;
    deployment.surveyServer = parseUrl();
    deployment.parseAppId = qEnvironmentVariable("VLD_PARSE_APP_ID", deployment.parseAppId);
    deployment.restApiKey = qEnvironmentVariable("VLD_PARSE_REST_KEY", deployment.restApiKey);
    deployment.surveyParseAppId = deployment.parseAppId;
    deployment.surveyParseRestKey = deployment.restApiKey;
    VLDDeployment::setCurrent(deployment);
}

ReferenceHost::ReferenceHost(const QString &productKey, bool autoTracking, const QUrl &server)
{
    // Stored settings are cleared, the backend is chosen and the platform hooks are registered,
    // all before initialisation, so the SDK starts as on a new installation and must obtain a
    // fresh device id.
    QSettings().clear();
    useReferenceBackend(server);
    VLDPlatform::setLifecycle(&lifecycle);
    VLDPlatform::setBackgroundTasks(&m_tasks);
    VLDSDK::shared().initializeWithClientKey(QStringLiteral("vld-demo-client"), productKey, autoTracking);
    // devId stays empty when no device id appears within the wait.
    if (waitForBackend([] { return !VLDSDKUserDefaults::deviceId().isEmpty(); }))
        devId = VLDSDKUserDefaults::deviceId();
}

ReferenceHost::~ReferenceHost()
{
    // The registered pointers refer to members of this object, so they are cleared before those
    // members are destroyed.
    VLDPlatform::setLifecycle(nullptr);
    VLDPlatform::setBackgroundTasks(nullptr);
}

Json call(const QString &function, const Json &body, bool surveyServer)
{
    // The callbacks hold shared copies of reply and done, so a callback that runs after a
    // timed-out wait still writes to live storage.
    auto reply = std::make_shared<Json>();
    auto done = std::make_shared<bool>(false);
    const VLDCompletion completion = [reply, done](const Json &value) { *reply = value; *done = true; };
    // An error arrives wrapped as {"error": error}, so callers tell it from a normal value by that
    // one key.
    const VLDErrorBlock failed = [reply, done](const Json &error) { *reply = Json{{"error", error}}; *done = true; };
    if (surveyServer)
        VLDSurveyNetworkManager::shared().post(function, body, completion, failed);
    else
        VLDNetworkManager::shared().post(function, body, completion, failed);
    if (!waitForBackend([done] { return *done; }))
        return Json{{"error", "no reply from " + function.toStdString()}};
    return *reply;
}

QByteArray mediaFile(const QString &name)
{
    QProcess process;
    process.start(QStringLiteral(VLD_BACKEND_SCRIPT), {QStringLiteral("media"), name});
    // A timeout and a non-zero exit both give an empty array, the same as a file that is not
    // found.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

QStringList report(const QString &productKey)
{
    QProcess process;
    process.start(QStringLiteral(VLD_BACKEND_SCRIPT), {QStringLiteral("report"), productKey});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

QStringList recordsOf(const QStringList &lines, const QString &kind, const QString &devId)
{
    QStringList found;
    for (const QString &line : lines) {
        // Requiring a space after `kind` keeps "intercept" from matching "intercept-shown" lines,
        // and the device id must match exactly.
        if (line.startsWith(kind + u' ') && field(line, QStringLiteral("devId")) == devId)
            found.append(line);
    }
    return found;
}

QString field(const QString &line, const QString &name)
{
    // The pattern matches `name=` at the line start or after a space, then either a quoted string
    // with backslash escapes or a run of non-spaces. For `title="Gift wrapping, please"`, capture
    // 1 holds the quoted text with its quotes. The name is escaped so that it matches literally.
    const QRegularExpression pattern(QStringLiteral("(?:^| )%1=(\"(?:[^\"\\\\]|\\\\.)*\"|\\S+)").arg(QRegularExpression::escape(name)));
    const QString raw = pattern.match(line).captured(1);
    // An absent field captures an empty string, which is returned unchanged.
    if (!raw.startsWith(u'"'))
        return raw;
    // Texts are JSON strings.
    const QJsonDocument document = QJsonDocument::fromJson(QStringLiteral("[%1]").arg(raw).toUtf8());
    return document.array().at(0).toString();
}

QStringList journey(const QStringList &lines, const QString &devId)
{
    // Visit and background lines name their session, not the device, so the device's session ids
    // are gathered first.
    QSet<QString> sessions;
    for (const QString &line : recordsOf(lines, QStringLiteral("session"), devId))
        sessions.insert(field(line, QStringLiteral("id")));
    QStringList steps;
    for (const QString &line : lines) {
        const bool visit = line.startsWith(QStringLiteral("visit "));
        const bool background = line.startsWith(QStringLiteral("background "));
        if ((visit || background) && sessions.contains(field(line, QStringLiteral("session"))))
            steps.append(visit ? field(line, QStringLiteral("view")) : QStringLiteral("background"));
    }
    return steps;
}

} // namespace vld::e2e
