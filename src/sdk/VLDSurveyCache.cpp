/*
 * Process-wide cache of QVariant values keyed by string. The QCache is created on first use with
 * room for maxEntries entries, and it takes ownership of each heap copy stored in it.
 */
#include "VLDSurveyCache.h"

VLDSurveyCache &VLDSurveyCache::sharedCache()
{
    static VLDSurveyCache instance;
    return instance;
}

QCache<QString, QVariant> &VLDSurveyCache::cache()
{
    if (!m_cache)
        m_cache = std::make_unique<QCache<QString, QVariant>>(maxEntries);
    return *m_cache;
}

void VLDSurveyCache::setObjectToCache(const QVariant &object, const QString &key)
{
    cache().insert(key, new QVariant(object));
}

QVariant VLDSurveyCache::cachedObjectForKey(const QString &key)
{
    const QVariant *found = cache().object(key);
    return found ? *found : QVariant();
}
