#pragma once

#include "sdk/VLDJson.h"

#include <QFile>
#include <QIODevice>

#include <memory>

/**
 * A JSON object as a request body, one of whose members holds a file's bytes in standard Base64
 * (no line breaks). The file is read and encoded piece by piece as the body is read, so a body
 * of any size costs a few kilobytes of memory instead of the file several times over. The body
 * can be read from any position (the transport may rewind it to send it again) and its size is
 * known in advance.
 */
class VLDJsonFileBody final : public QIODevice
{
    Q_OBJECT
public:
    /**
     * `json` (an object) with `key` added last, holding the Base64 of the file at `path`; an
     * empty file adds no member. Null when the file cannot be read. Open for reading.
     */
    static std::unique_ptr<VLDJsonFileBody> create(const Json &json, const std::string &key, const QString &path);

    bool isSequential() const override { return false; }
    qint64 size() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    VLDJsonFileBody() = default;
    /** Copies what stands at `position`, up to the end of its part of the body; -1 on a read error. */
    qint64 readAt(qint64 position, char *data, qint64 maxSize);
    /** Copies Base64 text from `offset` into it; returns the characters copied, or -1. */
    qint64 readBase64(qint64 offset, char *data, qint64 maxSize);

    QByteArray m_head;
    QByteArray m_tail;
    QFile m_file;
    qint64 m_fileSize = 0;
    qint64 m_base64Size = 0;
};
