/*
 * Sends JSON to the survey server and hands decoded replies back on the main thread. Cloud
 * functions go under the Parse mount with `functionRequest`'s keys and session token. Plain routes
 * go to the server root with only `jsonRequest`. Both pass through the byte-level `send`, which
 * posts through the shared access manager and parses any reply into JSON. A missing server
 * address, or no response at all, ends in `reportNoConnection` instead. Separately, two probe GETs
 * are chained to turn the second probe's headers into clock and region facts.
 */
#include "VLDSurveyNetworkManager.h"

#include "platform/VLDClock.h"
#include "platform/VLDPlatform.h"
#include "sdk/VLDDeployment.h"
#include "sdk/VLDDeviceCredential.h"
#include "sdk/VLDLog.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "sdk/VLDSurveyUtilities.h"

#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimeZone>
#include <QtDebug>

// Empty means "the deployment's value".
QString surveyParseRESTApiKey;
QString surveyParseApplicationId;

namespace {

// A null error block drops the failure; otherwise the error object is delivered on the main
// thread, like every reply.
void reportNoConnection(const VLDErrorBlock &errorBlock)
{
    if (!errorBlock)
        return;
    VLDSurveyUtilities::bringToMainThreadWithBlock([errorBlock] { errorBlock(Json{{"error", kNoConnectionError}}); });
}

// JSON content type plus the network layer's timeout; the probe GETs take only the timeout.
QNetworkRequest jsonRequest()
{
    QNetworkRequest request;
    request.setRawHeader("Content-Type", "application/json");
    vld::network::applyTimeout(request);
    return request;
}

} // namespace

VLDSurveyNetworkManager &VLDSurveyNetworkManager::shared()
{
    // A function-local static is initialised once, and the instance is never deleted.
    static auto *instance = new VLDSurveyNetworkManager;
    return *instance;
}

namespace {

/** Whether the address already names the Parse mount ("…/parse" or "…/parse/"). */
bool isParseMount(const QUrl &url)
{
    QString path = url.path();
    // Trailing slashes are stripped first, so "/api/parse/" and "/api/parse//" both match, while
    // "/parsed" does not; the bare "parse" covers a path without a leading slash.
    while (path.endsWith(u'/'))
        path.chop(1);
    return path.endsWith(QLatin1String("/parse")) || path == QLatin1String("parse");
}

} // namespace

QUrl VLDSurveyNetworkManager::baseServerURL()
{
    // The server may be given as its root or, like the SDK's own server, as its Parse mount.
    QUrl url = VLDDeployment::current().surveyServer;
    if (!url.isEmpty() && isParseMount(url)) {
        QString path = url.path();
        while (path.endsWith(u'/'))
            path.chop(1);
        // Chopping the five letters of "parse" keeps the slash before it: "/api/parse" becomes
        // "/api/" and "/parse" becomes "/". Only the bare "parse" leaves an empty path, which
        // becomes "/".
        path.chop(int(qstrlen("parse")));
        url.setPath(path.isEmpty() ? QStringLiteral("/") : path);
    }
    return url;
}

QUrl VLDSurveyNetworkManager::baseParseServerURL()
{
    const QUrl url = baseServerURL();
    if (url.isEmpty())
        return {};
    // The mount is rebuilt from the root, so a server given as its root or as its mount yields the
    // same function base.
    return vld::network::appendPath(url, QStringLiteral("parse/"));
}

void VLDSurveyNetworkManager::send(const QUrl &url, QNetworkRequest request, const Json &body,
                                   std::function<void(VLDReplyOutcome)> deliver, VLDErrorBlock errorBlock)
{
    // A null body sends no bytes rather than the text "null".
    const QByteArray data = body.is_null() ? QByteArray() : vld::json::pretty(body);
    send(url, std::move(request), data, nullptr, std::move(deliver), std::move(errorBlock));
}

void VLDSurveyNetworkManager::send(const QUrl &url, QNetworkRequest request, const QByteArray &data,
                                   std::unique_ptr<QIODevice> body, std::function<void(VLDReplyOutcome)> deliver,
                                   VLDErrorBlock errorBlock)
{
    // An unset server reaches here as an empty URL, so such calls end as "no connection" without
    // touching the network.
    if (!url.isValid() || url.isEmpty()) {
        reportNoConnection(errorBlock);
        return;
    }
    request.setUrl(url);
    QNetworkReply *reply = nullptr;
    if (body) {
        request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
        reply = VLDNetworkManager::shared().accessManager().post(request, body.get());
        // Ownership passes to the reply: the device lives as long as the reply reads from it and
        // is deleted with it.
        body.release()->setParent(reply);
    } else {
        reply = VLDNetworkManager::shared().accessManager().post(request, data);
    }
    connect(reply, &QNetworkReply::finished, this, [reply, deliver = std::move(deliver), errorBlock = std::move(errorBlock)] {
        // Deferred deletion lets the reply be read for the rest of this handler.
        reply->deleteLater();
        // Only a missing response is an error here; any HTTP answer, error statuses included, is
        // parsed and passed on with isError false, leaving classification to `deliver`.
        if (vld::network::hasNoResponse(reply)) {
            reportNoConnection(errorBlock);
            return;
        }
        const Json decoded = vld::json::parse(reply->readAll());
        VLDSurveyUtilities::bringToMainThreadWithBlock([deliver, decoded] { deliver(VLDReplyOutcome{false, decoded}); });
    });
}

QNetworkRequest VLDSurveyNetworkManager::functionRequest() const
{
    QNetworkRequest request = jsonRequest();
    const VLDDeployment &deployment = VLDDeployment::current();
    // An empty host-set value falls back to the deployment's value.
    const QString restKey = surveyParseRESTApiKey.isEmpty() ? deployment.surveyParseRestKey : surveyParseRESTApiKey;
    const QString appId = surveyParseApplicationId.isEmpty() ? deployment.surveyParseAppId : surveyParseApplicationId;
    request.setRawHeader("X-Parse-REST-API-Key", restKey.toUtf8());
    request.setRawHeader("X-Parse-Application-Id", appId.toUtf8());
    // Token precedence: the session token key, then the plain session token, then the device
    // credential; when all are empty, the header is left out.
    QString token = VLDSDKUserDefaults::stringForKey(VLDSDKUserDefaults::Keys::sessionToken);
    if (token.isEmpty())
        token = VLDSDKUserDefaults::stringForKey(VLDSDKUserDefaults::Keys::plainSessionToken);
    // Without a signed-in person of the host's, the participant is this installation.
    if (token.isEmpty())
        token = VLDDeviceCredential::sessionToken();
    if (!token.isEmpty())
        request.setRawHeader("X-Parse-Session-Token", token.toUtf8());
    return request;
}

void VLDSurveyNetworkManager::deliverFunctionReply(const QString &function, const VLDCompletion &completion,
                                                   const VLDErrorBlock &errorBlock, const QByteArray &data,
                                                   std::unique_ptr<QIODevice> body)
{
    const QUrl base = baseParseServerURL();
    // Without a server, the empty URL makes `send` report no connection.
    const QUrl url = base.isEmpty() ? QUrl() : vld::network::functionUrl(base, function);
    send(url, functionRequest(), data, std::move(body), [completion, errorBlock](const VLDReplyOutcome &reply) {
        // The classifier's flag alone picks which callback runs; either may be null.
        const VLDReplyOutcome outcome = classifyCloudReply(reply.value, VLDArrayResult::Response);
        if (outcome.isError) {
            if (errorBlock)
                errorBlock(outcome.value);
        } else if (completion) {
            completion(outcome.value);
        }
    }, errorBlock);
}

void VLDSurveyNetworkManager::post(const QString &function, const Json &body, VLDCompletion completion,
                                   VLDErrorBlock errorBlock)
{
    const QByteArray data = body.is_null() ? QByteArray() : vld::json::pretty(body);
    deliverFunctionReply(function, completion, errorBlock, data, nullptr);
}

void VLDSurveyNetworkManager::post(const QString &function, std::unique_ptr<QIODevice> body, VLDCompletion completion,
                                   VLDErrorBlock errorBlock)
{
    deliverFunctionReply(function, completion, errorBlock, {}, std::move(body));
}

void VLDSurveyNetworkManager::routeCall(const QString &route, const Json &body, VLDCompletion completion,
                                        VLDErrorBlock errorBlock)
{
    // An empty root stays empty so that `send` reports no connection; only a real address is
    // logged.
    QUrl url = baseServerURL();
    if (!url.isEmpty()) {
        url = vld::network::appendPath(url, route);
        qCInfo(lcNetwork).noquote() << url.toString();
    }
    send(url, jsonRequest(), body, [completion, errorBlock](const VLDReplyOutcome &reply) {
        const Json &decoded = reply.value;
        // A plain route answers with its object directly; "result" is unwrapped as for functions.
        if (decoded.is_object() && decoded.contains("result")) {
            const VLDReplyOutcome outcome = classifyCloudReply(decoded, VLDArrayResult::Response);
            if (completion)
                completion(outcome.value);
        } else if (decoded.is_object() && !decoded.empty()) {
            if (completion)
                completion(decoded);
        } else if (errorBlock) {
            errorBlock(decoded.is_discarded() ? Json() : decoded);
        }
    }, errorBlock);
}

void VLDSurveyNetworkManager::getCallForVPNCheck(bool first, VLDCompletion completion, VLDErrorBlock errorBlock)
{
    const VLDDeployment &deployment = VLDDeployment::current();
    QNetworkRequest request(first ? deployment.firstProbe : deployment.secondProbe);
    vld::network::applyTimeout(request);
    QNetworkReply *reply = VLDNetworkManager::shared().accessManager().get(request);
    connect(reply, &QNetworkReply::finished, this, [reply, completion = std::move(completion), errorBlock = std::move(errorBlock)] {
        reply->deleteLater();
        // A missing status reads as 0, so no response and any non-200 status alike call the error
        // block with null.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200) {
            if (errorBlock)
                errorBlock(nullptr);
            return;
        }
        Json headers = Json::object();
        // A header name that repeats keeps its last value.
        for (const auto &[name, value] : reply->rawHeaderPairs())
            headers[name.toStdString()] = value.toStdString();
        if (completion)
            completion(headers);
    });
}

void VLDSurveyNetworkManager::collectFraudDataWithCompletionHandler(VLDCompletion completion)
{
    // The second probe runs whether or not the first succeeds. Completion is called only when both
    // succeed; after a first-probe failure, the facts are only logged.
    getCallForVPNCheck(true, [this, completion](const Json &) {
        getCallForVPNCheck(false, [completion](const Json &headers) {
            if (completion)
                completion(getPyalodFromHeaders(headers, false));
        }, nullptr);
    }, [this](const Json &) {
        getCallForVPNCheck(false, [](const Json &headers) {
            qCInfo(lcNetwork).noquote() << "clock and region probe:" << vld::json::compact(getPyalodFromHeaders(headers, false));
        }, nullptr);
    });
}

Json VLDSurveyNetworkManager::getPyalodFromHeaders(const Json &headers, bool /*onProxy*/)
{
    // Header names are case-insensitive.
    const auto header = [&headers](const char *name) -> double {
        // Linear case-insensitive search; a missing header counts as 0.
        for (auto it = headers.begin(); it != headers.end(); ++it) {
            if (QString::fromStdString(it.key()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return vld::json::toString(it.value()).toDouble();
        }
        return 0.0;
    };
    const double deviceTime = double(VLDPlatform::clock().now().toMSecsSinceEpoch()) / 1000.0;
    // Seconds by which server time leads the device. With Age 2, current-server-time
    // 1,000,000,000,000 ms and a device time of 999,999,995 s, the result is 2 + 1,000,000,000 −
    // 999,999,995 = 7. With neither header present, it is minus the device time.
    const double timeDiff = header("Age") + header("current-server-time") / 1000.0 - deviceTime;
    const QLocale::Territory territory = QLocale::system().territory();
    // A system locale without a territory reports "Unknown".
    const QString country = territory == QLocale::AnyTerritory ? QStringLiteral("Unknown") : QLocale::territoryToString(territory);
    return Json{{"timeDiff", timeDiff},
                {"systemTimeZone", QString::fromUtf8(QTimeZone::systemTimeZoneId()).toStdString()},
                {"systemCountryName", country.toStdString()}};
}
