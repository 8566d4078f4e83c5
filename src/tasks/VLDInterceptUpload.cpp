/*
 * Sends one intercept result together with its movie until the backend answers. start creates the
 * object and sends at once. The constructor gives the record a "reportId" if it lacks one and
 * renames the movie after it, so the recorder's next file cannot replace it. Each try builds a
 * body from the record and the movie; only the first try reports progress and failure to the
 * caller's FirstTry callbacks. A failed delivery waits the backoff delay and calls send again.
 * finish releases the movie and deletes the object.
 */
#include "VLDInterceptUpload.h"

#include "network/VLDNetworkManager.h"
#include "platform/VLDClock.h"
#include "platform/VLDPlatform.h"
#include "recording/VLDJsonFileBody.h"
#include "sdk/VLDConsent.h"
#include "sdk/VLDLocalTempFiles.h"
#include "sdk/VLDSDK.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace {

/** `movie` under a name of its own in the same folder, still held; `movie` itself when it cannot move. */
QString moveAside(const QString &movie, const QString &id)
{
    const QFileInfo info(movie);
    // For example "/d/rec.mp4" with id "abc" becomes "/d/intercept-abc.mp4".
    const QString aside = info.dir().filePath(QStringLiteral("intercept-%1.%2").arg(id, info.suffix()));
    // If the rename fails, the original path and its hold are kept.
    if (!QFile::rename(movie, aside))
        return movie;
    // The new name is held before the old one is released, so the moved file is never without a
    // hold.
    VLDLocalTempFiles::retain(aside);
    VLDLocalTempFiles::release(movie);
    return aside;
}

} // namespace

VLDInterceptUpload *VLDInterceptUpload::start(const Json &record, const QString &movie, FirstTry firstTry)
{
    auto *upload = new VLDInterceptUpload(record, movie, std::move(firstTry));
    upload->send();
    return upload;
}

VLDInterceptUpload::VLDInterceptUpload(const Json &record, const QString &movie, FirstTry firstTry)
    : m_record(record), m_movie(movie), m_firstTry(std::move(firstTry))
{
    // Id128 gives the id as hex digits without braces. It is set once here, so every retry sends
    // the same reportId.
    if (!m_record.contains("reportId"))
        m_record["reportId"] = vld::json::from(QUuid::createUuid().toString(QUuid::Id128));
    m_movie = moveAside(movie, vld::json::string(m_record, "reportId"));
}

bool VLDInterceptUpload::maySend() const
{
    return !VLDSDK::shared().isDisabled() && VLDConsent::allows(VLDConsentFeature::Recordings);
}

void VLDInterceptUpload::send()
{
    // When sending is not allowed, or no body can be built, the upload ends without further tries
    // and its file is removed.
    std::unique_ptr<VLDJsonFileBody> body = maySend() ? VLDJsonFileBody::create(m_record, "base64", m_movie) : nullptr;
    if (!body) {
        finish();
        return;
    }
    // No recorded failure means this is the first try, the only one the participant sees.
    const bool first = m_backoff.failures() == 0;
    VLDProgressBlock progress;
    if (first && m_firstTry.progress) {
        progress = [report = m_firstTry.progress](const Json &sent) {
            const double total = vld::json::number(sent, "total");
            // A zero or missing total is skipped, so there is no division by zero.
            if (total > 0)
                report(vld::json::number(sent, "sent") / total);
        };
    }
    VLDNetworkManager::shared().deliver(QStringLiteral("setInterceptResult"), std::move(body),
        [this, first](VLDDelivery outcome, const Json &) {
            // Any outcome other than Failed ends the upload.
            if (outcome != VLDDelivery::Failed) {
                finish();
                return;
            }
            if (first && m_firstTry.failed)
                m_firstTry.failed();
            // Each failure waits the backoff's next delay. The object is the timer's context, so
            // the retry does not run once it is deleted.
            VLDPlatform::clock().singleShot(m_backoff.nextDelayMs(), this, [this] { send(); });
        },
        std::move(progress));
}

void VLDInterceptUpload::finish()
{
    VLDLocalTempFiles::release(m_movie);
    VLDLocalTempFiles::removeUnlessRetained(m_movie);
    deleteLater();
}
