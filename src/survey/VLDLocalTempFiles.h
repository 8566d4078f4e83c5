#pragma once

#include <QString>

/**
 * The SDK's own folder for files that live only until they are sent (recordings, exported
 * videos). It sits under the application's cache location, and nothing outside it is ever
 * deleted: a desktop's temporary directory is shared with every other program.
 */
class VLDLocalTempFiles
{
public:
    /** "<cache>/VLDFieldLens/tmp", created when missing. */
    static QString directory();
    /** Deletes everything inside `directory()`, leaving the folder itself. */
    static void clearAllLocalTempFiles();
    /**
     * A file-name stem made from a backend id: only letters, digits, "-" and "_" survive, and an
     * id that had to change gets a short digest, so different ids never share a name.
     */
    static QString safeFileName(const QString &id);
};
