#pragma once

#include <QCache>
#include <QString>
#include <QVariant>

#include <memory>

/** In-memory cache of loaded images and thumbnails, shared by the survey widgets. */
class VLDSurveyCache
{
public:
    /** Entries kept before the least recently used ones go. */
    static constexpr int maxEntries = 200;

    static VLDSurveyCache &sharedCache();

    void setObjectToCache(const QVariant &object, const QString &key);
    /** The cached object, or an invalid QVariant. */
    QVariant cachedObjectForKey(const QString &key);

private:
    QCache<QString, QVariant> &cache();

    std::unique_ptr<QCache<QString, QVariant>> m_cache;
};
