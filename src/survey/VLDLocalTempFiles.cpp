/*
 * Keeps the SDK's temporary files in one folder under the cache location. directory() builds the
 * path and creates the folder on each call, clearAllLocalTempFiles() empties it, and
 * safeFileName() turns a backend id into a file-name stem for use inside it.
 */
#include "VLDLocalTempFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
constexpr char kFolder[] = "VLDFieldLens/tmp";
constexpr qsizetype kMaxStemLength = 64;
constexpr qsizetype kDigestLength = 12;
} // namespace

QString VLDLocalTempFiles::directory()
{
    const QString path = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QLatin1String(kFolder));
    QDir().mkpath(path);
    return path;
}

void VLDLocalTempFiles::clearAllLocalTempFiles()
{
    const QDir folder(directory());
    // Links are removed as links: what they point to lies outside the folder.
    const QFileInfoList entries = folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

QString VLDLocalTempFiles::safeFileName(const QString &id)
{
    QString stem;
    stem.reserve(id.size());
    for (const QChar c : id) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
        stem.append(plain ? c : u'_');
    }
    // An id is kept as is only when it is nonempty, already plain and at most 64 characters, so
    // "ab-1" returns "ab-1". "a/b" becomes "a_b-" plus the first 12 hex digits of its SHA-256, and
    // an empty id becomes just "-" plus its digest.
    if (stem == id && !stem.isEmpty() && stem.size() <= kMaxStemLength)
        return stem;
    const QByteArray digest = QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex().left(kDigestLength);
    return stem.left(kMaxStemLength) + u'-' + QString::fromLatin1(digest);
}
