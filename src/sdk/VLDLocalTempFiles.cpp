/*
 * Manages the SDK's temporary folder under the cache location, together with an in-memory count of
 * holds on the files in it. removeEntries walks the folder's top-level entries and deletes each
 * one that neither contains a held path nor passes the caller's keep test. Full clearing and the
 * stale sweep both work this way. A startup hook queues the stale sweep on the event loop.
 */
#include "VLDLocalTempFiles.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QTimer>

namespace {
constexpr char kFolder[] = "VLDFieldLens/tmp";
// An id that stays unchanged and is at most 64 characters long is used as it is. Any other id is
// cut to 64 characters and gets a hyphen plus 12 hex digits of its SHA-256.
constexpr qsizetype kMaxStemLength = 64;
constexpr qsizetype kDigestLength = 12;

QString folderPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QLatin1String(kFolder));
}

/** Holds by absolute, cleaned path. */
QHash<QString, int> &holds()
{
    static QHash<QString, int> held;
    return held;
}

QString key(const QString &path)
{
    // Cleaned of "." and "..", but links are not resolved.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

/** Deletes one entry of the folder; links are removed as links (what they point to lies outside). */
void removeEntry(const QFileInfo &entry)
{
    // A link to a folder is removed as a file, so its target is left untouched.
    if (entry.isDir() && !entry.isSymLink())
        QDir(entry.absoluteFilePath()).removeRecursively();
    else
        QFile::remove(entry.absoluteFilePath());
}

/** Whether a held file lies at or below `entry`. */
bool holdsSomethingIn(const QFileInfo &entry)
{
    const QString path = key(entry.absoluteFilePath());
    for (auto it = holds().cbegin(); it != holds().cend(); ++it) {
        // The trailing slash keeps folder "a" from matching a held "ab/x".
        if (it.key() == path || it.key().startsWith(path + QLatin1Char('/')))
            return true;
    }
    return false;
}

template <typename Keep>
void removeEntries(Keep keep)
{
    const QDir folder(folderPath());
    if (!folder.exists())
        return;
    // Hidden and system entries are included so that dot-files are swept as well. A top-level
    // folder goes as a whole.
    const QFileInfoList entries = folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (!holdsSomethingIn(entry) && !keep(entry))
            removeEntry(entry);
    }
}

/** Leftovers of earlier runs go once the application's event loop runs (its name is set by then). */
void scheduleStaleSweep()
{
    // A zero delay runs the sweep on the first pass of the event loop, after QCoreApplication's
    // construction has finished.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { VLDLocalTempFiles::removeStaleFiles(); });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(scheduleStaleSweep)

QString VLDLocalTempFiles::directory()
{
    const QString path = folderPath();
    QDir().mkpath(path);
    return path;
}

void VLDLocalTempFiles::clearAllLocalTempFiles()
{
    removeEntries([](const QFileInfo &) { return false; });
}

void VLDLocalTempFiles::removeStaleFiles(std::chrono::seconds age)
{
    const QDateTime cutOff = QDateTime::currentDateTimeUtc().addSecs(-age.count());
    // Only the entry's own modification time counts. With the 24-hour default, an entry changed 23
    // hours ago stays and one changed 25 hours ago goes.
    removeEntries([&cutOff](const QFileInfo &entry) { return entry.lastModified().toUTC() > cutOff; });
}

QString VLDLocalTempFiles::safeFileName(const QString &id)
{
    QString stem;
    stem.reserve(id.size());
    for (const QChar c : id) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
        stem.append(plain ? c : u'_');
    }
    // "abc_1" comes back unchanged. "a/b" becomes "a_b-" plus a digest, so it cannot share a name
    // with a real "a_b". An empty id becomes "-" plus a digest.
    if (stem == id && !stem.isEmpty() && stem.size() <= kMaxStemLength)
        return stem;
    const QByteArray digest = QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex().left(kDigestLength);
    return stem.left(kMaxStemLength) + u'-' + QString::fromLatin1(digest);
}

void VLDLocalTempFiles::retain(const QString &path)
{
    // Each call adds one, so two retains need two releases.
    if (!path.isEmpty())
        ++holds()[key(path)];
}

void VLDLocalTempFiles::release(const QString &path)
{
    if (path.isEmpty())
        return;
    const auto it = holds().find(key(path));
    // Releasing an unheld path does nothing. An entry is erased at zero so that holdsSomethingIn
    // stops seeing it.
    if (it != holds().end() && --it.value() <= 0)
        holds().erase(it);
}

bool VLDLocalTempFiles::isRetained(const QString &path)
{
    return !path.isEmpty() && holds().contains(key(path));
}

bool VLDLocalTempFiles::isInside(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString folder = QDir(folderPath()).canonicalPath();
    // A path that does not exist, or a folder that does not exist, canonicalises to empty, so the
    // answer is false.
    const QString file = QFileInfo(path).canonicalFilePath();
    return !folder.isEmpty() && file.startsWith(folder + QLatin1Char('/'));
}

void VLDLocalTempFiles::removeUnlessRetained(const QString &path)
{
    // A held file stays, and so does a file outside the folder.
    if (!isRetained(path) && isInside(path))
        QFile::remove(path);
}
