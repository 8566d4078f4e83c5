#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

/**
 * A file that grows by whole lines. Each line is written to the file before `append` returns,
 * so a process killed right after still leaves it behind; the flush to the storage device
 * (fdatasync) runs on a thread of its own and covers every line written since the last one, so
 * an append costs its caller one write whatever the file's length.
 */
class VLDAppendFile
{
public:
    explicit VLDAppendFile(const QString &path);
    ~VLDAppendFile();
    VLDAppendFile(const VLDAppendFile &) = delete;
    VLDAppendFile &operator=(const VLDAppendFile &) = delete;

    QString path() const { return m_path; }
    /** The file's lines, without their line ends; a last line left unfinished by a crash is left out. */
    QList<QByteArray> readLines() const;
    /** Appends one line (which must not hold a line end). */
    bool append(const QByteArray &line);
    /** Replaces the whole content at once: the new content is complete on disk before it takes the old one's place. */
    bool replace(const QList<QByteArray> &lines);
    /** Waits until every line appended so far has reached the storage device. */
    void flush();
    /** Lines appended since the content was last replaced or read in. */
    qsizetype appendedLines() const { return m_appended; }

private:
    void open();
    void syncLoop();

    QString m_path;
    int m_fd = -1;
    qsizetype m_appended = 0;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_synced;
    quint64 m_writtenCount = 0;
    quint64 m_syncedCount = 0;
    bool m_stop = false;
    std::thread m_syncer;
};
