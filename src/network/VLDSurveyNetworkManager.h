#pragma once

#include "VLDNetworkManager.h"

#include <QObject>

/** The survey server's REST key and application id; writable by hosts, empty means the deployment's values. */
extern QString surveyParseRESTApiKey;
extern QString surveyParseApplicationId;

/**
 * The transport of the shared survey and forum code, which authenticates a participant with a
 * session token. Its server is the deployment's survey server; when none is set (the SDK's
 * default) calls never leave the device. A call that gets no reply (no server, no connection)
 * reports {"error": "No connetion"} to its error callback, so that no caller waits for ever.
 */
class VLDSurveyNetworkManager : public QObject
{
    Q_OBJECT
public:
    static VLDSurveyNetworkManager &shared();

    QString sessionToken() const { return m_sessionToken; }
    void setSessionToken(const QString &token) { m_sessionToken = token; }

    /** Cloud-function call on the survey server; an array result arrives as {"response": array}. */
    void post(const QString &function, const Json &body, VLDCompletion completion, VLDErrorBlock errorBlock);
    /** As above with a JSON body read while it is sent (see VLDNetworkManager::post). */
    void post(const QString &function, std::unique_ptr<QIODevice> body, VLDCompletion completion, VLDErrorBlock errorBlock);
    /** POST to a plain route of the survey server; replies are read the other way round. */
    void routeCall(const QString &route, const Json &body, VLDCompletion completion, VLDErrorBlock errorBlock);

    /** GETs the first (or second) probe address; completion receives the response headers. */
    void getCallForVPNCheck(bool first, VLDCompletion completion, VLDErrorBlock errorBlock);
    /** Clock and region facts: {"timeDiff", "systemTimeZone", "systemCountryName"}. */
    void collectFraudDataWithCompletionHandler(VLDCompletion completion);
    /** The probe's dictionary from the second probe's headers. */
    static Json getPyalodFromHeaders(const Json &headers, bool onProxy);

    /** The survey server address, or an empty URL when unset. */
    static QUrl baseServerURL();
    /** baseServerURL with "/parse/" appended, or empty. */
    static QUrl baseParseServerURL();

private:
    VLDSurveyNetworkManager() = default;
    void send(const QUrl &url, QNetworkRequest request, const Json &body,
              std::function<void(VLDReplyOutcome)> deliver, VLDErrorBlock errorBlock);
    /** Sends `body` (taken over), or `data` when there is no device. */
    void send(const QUrl &url, QNetworkRequest request, const QByteArray &data, std::unique_ptr<QIODevice> body,
              std::function<void(VLDReplyOutcome)> deliver, VLDErrorBlock errorBlock);
    QNetworkRequest functionRequest() const;
    void deliverFunctionReply(const QString &function, const VLDCompletion &completion, const VLDErrorBlock &errorBlock,
                              const QByteArray &data, std::unique_ptr<QIODevice> body);

    QString m_sessionToken;
};
