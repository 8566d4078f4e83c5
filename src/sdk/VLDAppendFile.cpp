/*
 * Appends lines to a file through a raw descriptor opened in append mode and leaves the flush to
 * the device to a background thread. append() and replace() run on the caller's thread, syncLoop()
 * runs on m_syncer, and the two share m_fd, m_writtenCount, m_syncedCount and m_stop under
 * m_mutex. Each append raises m_writtenCount and wakes the syncer, which syncs a duplicate of the
 * descriptor and then raises m_syncedCount; flush() waits on that count.
 */
#include "VLDAppendFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

VLDAppendFile::VLDAppendFile(const QString &path)
    : m_path(path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The descriptor is opened before the syncer thread starts reading m_fd.
    open();
    m_syncer = std::thread([this] { syncLoop(); });
}

VLDAppendFile::~VLDAppendFile()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // The loop returns only once both counts match, so lines appended before destruction are
    // synced before the join ends.
    m_syncer.join();
    if (m_fd >= 0)
        ::close(m_fd);
}

void VLDAppendFile::open()
{
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    // Only the swap is locked, so the syncer never duplicates a descriptor while it is being
    // closed.
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

QList<QByteArray> VLDAppendFile::readLines() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray content = file.readAll();
    // Only whole lines count: a write cut off by a crash leaves a line without its end.
    const qsizetype lastEnd = content.lastIndexOf('\n');
    // With no line end at all, lastIndexOf gives -1 and the content becomes empty. For "a\nb\nc"
    // the content becomes "a\nb\n", splits into "a", "b" and "", and removeLast drops the empty
    // piece.
    content.truncate(lastEnd + 1);
    QList<QByteArray> lines = content.split('\n');
    lines.removeLast();
    return lines;
}

bool VLDAppendFile::append(const QByteArray &line)
{
    if (m_fd < 0)
        return false;
    const QByteArray whole = line + '\n';
    qsizetype done = 0;
    // write may take fewer bytes than asked, so the loop resumes where it stopped; an interrupted
    // call is retried.
    while (done < whole.size()) {
        const ssize_t written = ::write(m_fd, whole.constData() + done, size_t(whole.size() - done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += written;
    }
    ++m_appended;
    {
        std::lock_guard lock(m_mutex);
        ++m_writtenCount;
    }
    m_wake.notify_one();
    return true;
}

bool VLDAppendFile::replace(const QList<QByteArray> &lines)
{
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QByteArray &line : lines) {
        file.write(line);
        file.write("\n");
    }
    if (!file.commit())
        return false;
    // The commit put a new file at the path, so the old descriptor still points at the replaced
    // file and is reopened.
    open();
    m_appended = 0;
    return true;
}

void VLDAppendFile::flush()
{
    std::unique_lock lock(m_mutex);
    const quint64 wanted = m_writtenCount;
    m_wake.notify_one();
    m_synced.wait(lock, [this, wanted] { return m_syncedCount >= wanted || m_stop; });
}

void VLDAppendFile::syncLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_writtenCount > m_syncedCount; });
        if (m_writtenCount == m_syncedCount && m_stop)
            return;
        // Lines counted after this snapshot wait for another round, because the sync below may not
        // cover them.
        const quint64 covered = m_writtenCount;
        // A duplicate of the descriptor: the main thread may swap the file meanwhile.
        const int fd = m_fd >= 0 ? ::dup(m_fd) : -1;
        lock.unlock();
        if (fd >= 0) {
            ::fdatasync(fd);
            ::close(fd);
        }
        lock.lock();
        m_syncedCount = covered;
        m_synced.notify_all();
        if (m_stop && m_writtenCount == m_syncedCount)
            return;
    }
}
