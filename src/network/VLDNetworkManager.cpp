#include "VLDNetworkManager.h"

#include "platform/VLDDeviceInfo.h"
#include "platform/VLDPlatform.h"
#include "sdk/VLDDeployment.h"
#include "sdk/VLDDeviceCredential.h"
#include "sdk/VLDLog.h"
#include "sdk/VLDSurveyUtilities.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

VLDReplyOutcome classifyCloudReply(const Json &decoded, VLDArrayResult arrays)
{
    if (!decoded.is_object() || decoded.empty())
        return {false, nullptr};
    if (!decoded.contains("result"))
        return {true, decoded};
    const Json &result = decoded["result"];
    if (result.is_object())
        return {false, result};
    if (result.is_string())
        return {false, Json{{"response", result}}};
    if (result.is_array() && arrays == VLDArrayResult::Response)
        return {false, Json{{"response", result}}};
    return {false, decoded};
}

bool isCredentialRefusal(const Json &error)
{
    // Parse's code for a missing or invalid session token.
    constexpr qint64 kInvalidSessionToken = 209;
    return error.is_object() && vld::json::integer(error, "code") == kInvalidSessionToken;
}

namespace vld::network {

QUrl appendPath(const QUrl &base, const QString &component)
{
    QUrl url = base;
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + component);
    return url;
}

QUrl functionUrl(const QUrl &base, const QString &function)
{
    return appendPath(base, QStringLiteral("functions/") + function);
}

bool hasNoResponse(QNetworkReply *reply)
{
    // Errors below 200 are the connection's and the proxy's (refused, closed, timed out): whatever
    // arrived before such a failure is not a reply. Errors from 200 up come with a server's answer.
    const int error = reply->error();
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        || !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

void applyTimeout(QNetworkRequest &request)
{
    request.setTransferTimeout(VLDDeployment::current().requestTimeoutMs);
}

} // namespace vld::network

VLDNetworkManager &VLDNetworkManager::shared()
{
    // Never destroyed: calls may still be in flight while the process ends.
    static auto *instance = new VLDNetworkManager;
    return *instance;
}

VLDNetworkManager::VLDNetworkManager() = default;

QNetworkAccessManager &VLDNetworkManager::accessManager()
{
    if (!m_access)
        m_access = new QNetworkAccessManager(this);
    return *m_access;
}

namespace {

/** Whether the host application is one of the maker's own, by its identifier's prefix. */
bool isMakersOwnApp(const VLDDeployment &deployment)
{
    const QString host = VLDPlatform::deviceInfo().applicationIdentifier();
    return !deployment.makerBundlePrefix.isEmpty() && host.startsWith(deployment.makerBundlePrefix);
}

} // namespace

QUrl VLDNetworkManager::baseURL() const
{
    const VLDDeployment &deployment = VLDDeployment::current();
    if (deployment.serverOverride.isValid() && !deployment.serverOverride.isEmpty())
        return deployment.serverOverride;
    QUrl url = isMakersOwnApp(deployment) ? deployment.developmentServer : deployment.productionServer;
    url.setPath(QStringLiteral("/parse/"));
    return url;
}

QString VLDNetworkManager::parseAppId() const
{
    return VLDDeployment::current().parseAppId;
}

QString VLDNetworkManager::restApiKey() const
{
    return VLDDeployment::current().restApiKey;
}

QString VLDNetworkManager::parseKey(const QString &keyName) const
{
    const VLDDeployment &deployment = VLDDeployment::current();
    const bool makersOwnApp = isMakersOwnApp(deployment);
    if (keyName == u"restKey")
        return makersOwnApp ? deployment.makerRestKey : deployment.hostRestKey;
    return makersOwnApp ? deployment.makerAppId : deployment.hostAppId;
}

QNetworkRequest VLDNetworkManager::functionRequest(const QString &function) const
{
    QNetworkRequest request(vld::network::functionUrl(baseURL(), function));
    request.setRawHeader("X-Parse-REST-API-Key", restApiKey().toUtf8());
    request.setRawHeader("X-Parse-Application-Id", parseAppId().toUtf8());
    request.setRawHeader("Content-Type", "application/json");
    // The registration proves the installation by its secret, in the body: a token there could
    // only be a stale one, which Parse would refuse before the registration runs.
    if (function != u"setSDKUser") {
        if (const QString token = VLDDeviceCredential::sessionToken(); !token.isEmpty())
            request.setRawHeader("X-Parse-Session-Token", token.toUtf8());
    }
    vld::network::applyTimeout(request);
    return request;
}

namespace {

/** The two callbacks of `post` as one: the Part's table, where a reply Parse did not write is no answer. */
VLDDeliveryBlock asCallbacks(VLDCompletion completion, VLDErrorBlock errorBlock)
{
    return [completion = std::move(completion), errorBlock = std::move(errorBlock)](VLDDelivery outcome, const Json &value) {
        // A success status whose body held no reply reaches the completion as "none".
        const bool isError = outcome != VLDDelivery::Delivered && !(outcome == VLDDelivery::Failed && value.is_null());
        if (isError) {
            if (errorBlock)
                errorBlock(value);
        } else if (completion) {
            completion(value);
        }
    };
}

} // namespace

void VLDNetworkManager::post(const QString &function, const Json &body, VLDCompletion completion,
                             VLDErrorBlock errorBlock)
{
    post(function, body, std::move(completion), std::move(errorBlock), nullptr);
}

void VLDNetworkManager::post(const QString &function, const Json &body, VLDCompletion completion,
                             VLDErrorBlock errorBlock, VLDProgressBlock progressBlock)
{
    const QByteArray data = body.is_null() ? QByteArray() : vld::json::pretty(body);
    track(accessManager().post(functionRequest(function), data), std::move(progressBlock),
          asCallbacks(std::move(completion), std::move(errorBlock)));
}

namespace {

/** A Failed outcome always carries an error, also when the reply had no body to read it from. */
VLDDeliveryBlock withErrorOnFailure(VLDDeliveryBlock done)
{
    return [done = std::move(done)](VLDDelivery outcome, const Json &value) {
        if (!done)
            return;
        if (outcome == VLDDelivery::Failed && value.is_null())
            done(outcome, Json{{"error", kUnreadableReplyError}});
        else
            done(outcome, value);
    };
}

} // namespace

void VLDNetworkManager::deliver(const QString &function, const Json &body, VLDDeliveryBlock done)
{
    const QByteArray data = body.is_null() ? QByteArray() : vld::json::pretty(body);
    track(accessManager().post(functionRequest(function), data), nullptr, withErrorOnFailure(std::move(done)));
}

void VLDNetworkManager::deliver(const QString &function, std::unique_ptr<QIODevice> body, VLDDeliveryBlock done,
                                VLDProgressBlock progressBlock)
{
    QNetworkRequest request = functionRequest(function);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
    QNetworkReply *reply = accessManager().post(request, body.get());
    // The transport reads the body until the call has ended.
    body.release()->setParent(reply);
    track(reply, std::move(progressBlock), withErrorOnFailure(std::move(done)));
}

namespace {

/**
 * Sorts one finished reply. A Failed outcome with a null value is a success status whose body
 * held no reply (the transport's table hands that to the completion as "none").
 */
std::pair<VLDDelivery, Json> sortReply(QNetworkReply *reply)
{
    if (vld::network::hasNoResponse(reply))
        return {VLDDelivery::Failed, Json{{"error", kNoConnectionError}}};
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const Json decoded = vld::json::parse(reply->readAll());
    const bool parseShaped = decoded.is_object() && !decoded.empty();
    if (!parseShaped) {
        if (status >= 200 && status < 300)
            return {VLDDelivery::Failed, nullptr};
        return {VLDDelivery::Failed, Json{{"error", QStringLiteral("%1 (HTTP %2)").arg(QLatin1String(kUnreadableReplyError)).arg(status).toStdString()}}};
    }
    const VLDReplyOutcome outcome = classifyCloudReply(decoded, VLDArrayResult::WholeReply);
    if (!outcome.isError)
        return {VLDDelivery::Delivered, outcome.value};
    // Not a refusal of what was sent: it goes again with the credential the next registration gives.
    if (isCredentialRefusal(outcome.value))
        return {VLDDelivery::Failed, outcome.value};
    // Parse's own words; a server error of the backend may pass, a refusal stays a refusal.
    return {status >= 500 ? VLDDelivery::Failed : VLDDelivery::Rejected, outcome.value};
}

} // namespace

void VLDNetworkManager::track(QNetworkReply *reply, VLDProgressBlock progress, VLDDeliveryBlock done)
{
    if (progress) {
        connect(reply, &QNetworkReply::uploadProgress, this, [progress = std::move(progress)](qint64 sent, qint64 total) {
            progress(Json{{"sent", sent}, {"total", total}});
        });
    }
    connect(reply, &QNetworkReply::finished, this, [this, reply, done = std::move(done)] {
        reply->deleteLater();
        auto [outcome, value] = sortReply(reply);
        Q_EMIT backendReached(outcome != VLDDelivery::Failed);
        if (outcome != VLDDelivery::Delivered)
            qCInfo(lcNetwork).noquote() << reply->url().path().section(u'/', -1)
                                        << (outcome == VLDDelivery::Failed ? "failed, to be tried again:" : "refused:")
                                        << vld::json::string(value, "error");
        // Only the token in force (or its absence) is refused: a reply to a call sent with an older
        // one says nothing of the current one.
        const QByteArray sentToken = reply->request().rawHeader("X-Parse-Session-Token");
        if (isCredentialRefusal(value) && sentToken == VLDDeviceCredential::sessionToken().toUtf8()) {
            VLDDeviceCredential::clearSessionToken();
            Q_EMIT credentialRefused();
        }
        if (vld::network::hasNoResponse(reply)) {
            done(outcome, value);
            return;
        }
        // Copied by name: a structured binding cannot be captured by every compiler the SDK builds with.
        VLDSurveyUtilities::bringToMainThreadWithBlock([done, outcome = outcome, value = value] { done(outcome, value); });
    });
}
