#pragma once

#include <QString>

#include <chrono>

/**
 * The SDK's own folder for files that live only until they are sent (recordings, exported
 * videos). It sits under the application's cache location, and nothing outside it is ever
 * deleted: a desktop's temporary directory is shared with every other program.
 *
 * A file being written or sent is held (`retain`): clearing the folder leaves it alone until
 * every hold is released. Holds live in memory, on the main thread, for this process only.
 */
class VLDLocalTempFiles
{
public:
    /** Leftovers older than this are removed when the application starts. */
    static constexpr std::chrono::hours kStaleAge {24};

    /** "<cache>/VLDFieldLens/tmp", created when missing. */
    static QString directory();
    /** Deletes everything inside `directory()` that is not held, leaving the folder itself. */
    static void clearAllLocalTempFiles();
    /** Deletes the entries of the folder last changed more than `age` ago, unless held. */
    static void removeStaleFiles(std::chrono::seconds age = kStaleAge);
    /**
     * A file-name stem made from a backend id: only letters, digits, "-" and "_" survive, and an
     * id that had to change gets a short digest, so different ids never share a name.
     */
    static QString safeFileName(const QString &id);

    /** Holds `path` (a file of the folder) against clearing; holds count. */
    static void retain(const QString &path);
    /** Drops one hold on `path`; the file itself stays. */
    static void release(const QString &path);
    static bool isRetained(const QString &path);
    /** Deletes `path` unless it is held; only ever inside the folder. */
    static void removeUnlessRetained(const QString &path);
    /** Whether `path` names something inside the folder (after resolving links and ".."). */
    static bool isInside(const QString &path);
};
