#pragma once

#include "network/VLDBackoff.h"
#include "sdk/VLDJson.h"

#include <QObject>
#include <QString>

#include <functional>

/**
 * An intercept's result with its screen recording, sent until the backend stores or refuses it.
 * The movie stays held in the SDK's folder meanwhile; a try that gets no answer from the backend
 * waits as the outbox's reports do and goes again under the same report id, so that a result
 * whose reply was lost is stored once. The movie's file goes once the backend has answered, or
 * when recordings may no longer be sent (consent withdrawn, the device disabled).
 */
class VLDInterceptUpload : public QObject
{
    Q_OBJECT
public:
    /** What the first try shows the participant: its progress (0..1), or that it failed. */
    struct FirstTry
    {
        std::function<void(double fraction)> progress;
        std::function<void()> failed;
    };

    /** Takes over one hold on `movie` (a file of the SDK's folder) and sends `record` with it. */
    static VLDInterceptUpload *start(const Json &record, const QString &movie, FirstTry firstTry = {});

    Json record() const { return m_record; }
    /** Where the movie waits: moved aside from the recorder's name, which the next recording reuses. */
    QString movie() const { return m_movie; }

private:
    VLDInterceptUpload(const Json &record, const QString &movie, FirstTry firstTry);
    void send();
    void finish();
    bool maySend() const;

    Json m_record;
    QString m_movie;
    FirstTry m_firstTry;
    VLDBackoff m_backoff;
};
