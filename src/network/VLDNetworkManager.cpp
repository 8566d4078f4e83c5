#include "VLDNetworkManager.h"

#include "VLDDeployment.h"
#include "platform/VLDDeviceInfo.h"
#include "platform/VLDPlatform.h"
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
    vld::network::applyTimeout(request);
    return request;
}

void VLDNetworkManager::post(const QString &function, const Json &body, VLDCompletion completion,
                             VLDErrorBlock errorBlock)
{
    const QByteArray data = body.is_null() ? QByteArray() : vld::json::pretty(body);
    track(accessManager().post(functionRequest(function), data), std::move(completion), std::move(errorBlock));
}

void VLDNetworkManager::post(const QString &function, const Json &body, VLDCompletion completion,
                             VLDErrorBlock errorBlock, VLDProgressBlock progressBlock)
{
    if (progressBlock)
        m_progress = std::move(progressBlock);
    post(function, body, std::move(completion), std::move(errorBlock));
}

void VLDNetworkManager::post(const QString &function, std::unique_ptr<QIODevice> body, VLDCompletion completion,
                             VLDErrorBlock errorBlock, VLDProgressBlock progressBlock)
{
    if (progressBlock)
        m_progress = std::move(progressBlock);
    QNetworkRequest request = functionRequest(function);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
    QNetworkReply *reply = accessManager().post(request, body.get());
    body.release()->setParent(reply);
    track(reply, std::move(completion), std::move(errorBlock));
}

void VLDNetworkManager::track(QNetworkReply *reply, VLDCompletion completion, VLDErrorBlock errorBlock)
{
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
        if (m_progress)
            m_progress(Json{{"sent", sent}, {"total", total}});
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, completion = std::move(completion), errorBlock = std::move(errorBlock)] {
                replyFinished(reply, completion, errorBlock);
            });
}

void VLDNetworkManager::replyFinished(QNetworkReply *reply, const VLDCompletion &completion,
                                      const VLDErrorBlock &errorBlock)
{
    reply->deleteLater();
    if (vld::network::hasNoResponse(reply)) {
        if (errorBlock)
            errorBlock(Json{{"error", kNoConnectionError}});
        return;
    }
    const VLDReplyOutcome outcome = classifyCloudReply(vld::json::parse(reply->readAll()), VLDArrayResult::WholeReply);
    VLDSurveyUtilities::bringToMainThreadWithBlock([outcome, completion, errorBlock] {
        if (outcome.isError) {
            if (errorBlock)
                errorBlock(outcome.value);
        } else if (completion) {
            completion(outcome.value);
        }
    });
}
