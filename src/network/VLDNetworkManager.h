#pragma once

#include "sdk/VLDJson.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

/** Receives a call's decoded value: a dictionary, or null when the reply carried nothing usable. */
using VLDCompletion = std::function<void(const Json &result)>;
/** Receives the failure: a dictionary whose "error" member says why. */
using VLDErrorBlock = std::function<void(const Json &error)>;
/** Receives upload progress: {"sent": bytes so far, "total": bytes expected}. */
using VLDProgressBlock = std::function<void(const Json &progress)>;

/** The transport's own words when no reply came. */
inline constexpr char kNoConnectionError[] = "No connetion";
/** The transport's words for a reply that did not come from the backend (a proxy's page, an empty body). */
inline constexpr char kUnreadableReplyError[] = "Unreadable reply";

/** How a cloud-function reply is handed to the caller. */
struct VLDReplyOutcome
{
    bool isError = false;
    Json value; ///< null means "none"
};

/** What an array result becomes: the whole reply, or {"response": array}. */
enum class VLDArrayResult { WholeReply, Response };

/** Sorts a decoded cloud-function reply into completion or error, the one rule both transports share. */
VLDReplyOutcome classifyCloudReply(const Json &decoded, VLDArrayResult arrays);
/** Whether an error reply is Parse's refusal of the session token a call carried. */
bool isCredentialRefusal(const Json &error);

/** What became of a record sent for delivery. */
enum class VLDDelivery
{
    Delivered, ///< the backend answered with a result: the record is stored there
    Rejected,  ///< the backend answered with an error of its own (a Parse error under 500): sending it again will not help
    Failed,    ///< no answer, or not the backend's (a proxy's error page, an empty or cut-off body, a server error): try later
};
/** Receives the outcome and the value the completion or error callback of `post` would have received. */
using VLDDeliveryBlock = std::function<void(VLDDelivery outcome, const Json &value)>;

/**
 * Carries every call of the SDK to its backend: an HTTP POST of a pretty-printed JSON body to
 * "<server>/parse/functions/<name>" with the application id and REST key, and on every call but
 * the registration ("setSDKUser") the installation's session token. Exactly one callback
 * runs per call, on the main thread, after the calling function has returned.
 */
class VLDNetworkManager : public QObject
{
    Q_OBJECT
public:
    static VLDNetworkManager &shared();

    /** Calls `function` with `body` (null: no body). Absent callbacks are not called. */
    void post(const QString &function, const Json &body, VLDCompletion completion, VLDErrorBlock errorBlock);
    /** As above, with upload progress reported to `progressBlock` for this call only. */
    void post(const QString &function, const Json &body, VLDCompletion completion, VLDErrorBlock errorBlock,
              VLDProgressBlock progressBlock);
    /**
     * Sends a record that must not be lost: `done` learns whether the backend stored it. Only a
     * reply in Parse's shape counts as an answer; anything else is a failure to try again later.
     */
    void deliver(const QString &function, const Json &body, VLDDeliveryBlock done);
    /**
     * As above with a JSON body read from `body` while it is sent, so that a large body is never
     * held in memory whole; upload progress goes to `progressBlock`. `body` must be open,
     * random-access and of known size; the transport keeps it until the call has ended.
     */
    void deliver(const QString &function, std::unique_ptr<QIODevice> body, VLDDeliveryBlock done, VLDProgressBlock progressBlock);

    /** The server address for SDK calls, ending in "/parse/". */
    QUrl baseURL() const;
    QString parseAppId() const;
    QString restApiKey() const;
    /** For "restKey" a REST key, otherwise an application id: the maker's pair for its own apps. */
    QString parseKey(const QString &keyName) const;

    QNetworkAccessManager &accessManager();

Q_SIGNALS:
    /**
     * The backend refused this installation's session token (expired, revoked, or from a backend
     * that no longer knows the device): the token is forgotten and the call counts as failed, to be
     * sent again once the installation has registered anew.
     */
    void credentialRefused();
    /** A call was answered by the backend (`reached`, whether with a result or a refusal) or not at all. */
    void backendReached(bool reached);

private:
    VLDNetworkManager();
    QNetworkRequest functionRequest(const QString &function) const;
    /** Reports progress (to this call's callback only) and the outcome of a call. */
    void track(QNetworkReply *reply, VLDProgressBlock progress, VLDDeliveryBlock done);

    QNetworkAccessManager *m_access = nullptr;
};

namespace vld::network {
/** `base` with `component` appended under its path. */
QUrl appendPath(const QUrl &base, const QString &component);
/** `base` with "functions/<name>" appended under its path. */
QUrl functionUrl(const QUrl &base, const QString &function);
/** True when no complete HTTP response arrived (no connection, a dropped connection, a time-out). */
bool hasNoResponse(QNetworkReply *reply);
/** Applies the deployment's time limit to a request. */
void applyTimeout(QNetworkRequest &request);
} // namespace vld::network
