#include "VLDJsonFileBody.h"

#include <algorithm>
#include <cstring>

namespace {
/** Base64 characters produced per read: large enough for few file reads, small enough to cost nothing. */
constexpr qint64 kChunkCharacters = 64 * 1024;
} // namespace

std::unique_ptr<VLDJsonFileBody> VLDJsonFileBody::create(const Json &json, const std::string &key, const QString &path)
{
    std::unique_ptr<VLDJsonFileBody> body(new VLDJsonFileBody);
    body->m_file.setFileName(path);
    if (!json.is_object() || !body->m_file.open(QIODevice::ReadOnly))
        return nullptr;
    body->m_fileSize = body->m_file.size();
    Json fields = json;
    fields.erase(key);
    const QByteArray object = vld::json::compact(fields);
    if (body->m_fileSize == 0) {
        body->m_head = object;
    } else {
        // The member goes last: the object's text without its closing brace, then the member.
        body->m_head = object.left(object.size() - 1);
        if (!fields.empty())
            body->m_head += ',';
        body->m_head += vld::json::compact(Json(key)) + ":\"";
        body->m_tail = QByteArrayLiteral("\"}");
        body->m_base64Size = (body->m_fileSize + 2) / 3 * 4;
    }
    // Unbuffered: readData works from pos(), which then is where the device really stands.
    body->QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    return body;
}

qint64 VLDJsonFileBody::size() const
{
    return m_head.size() + m_base64Size + m_tail.size();
}

qint64 VLDJsonFileBody::readData(char *data, qint64 maxSize)
{
    // Callers (readAll among them) take a short read for the end: fill all that was asked for.
    qint64 total = 0;
    while (total < maxSize) {
        const qint64 count = readAt(pos() + total, data + total, maxSize - total);
        if (count < 0)
            return total > 0 ? total : -1;
        if (count == 0)
            break;
        total += count;
    }
    return total;
}

qint64 VLDJsonFileBody::readAt(qint64 position, char *data, qint64 maxSize)
{
    if (position >= size() || maxSize <= 0)
        return 0;
    const qint64 headSize = m_head.size();
    if (position < headSize) {
        const qint64 count = std::min(maxSize, headSize - position);
        std::memcpy(data, m_head.constData() + position, size_t(count));
        return count;
    }
    if (position < headSize + m_base64Size)
        return readBase64(position - headSize, data, std::min(maxSize, kChunkCharacters));
    const qint64 offset = position - headSize - m_base64Size;
    const qint64 count = std::min(maxSize, qint64(m_tail.size()) - offset);
    std::memcpy(data, m_tail.constData() + offset, size_t(count));
    return count;
}

qint64 VLDJsonFileBody::readBase64(qint64 offset, char *data, qint64 maxSize)
{
    // Four characters stand for three bytes: encode the whole groups that cover the range.
    const qint64 end = std::min(m_base64Size, offset + maxSize);
    const qint64 firstGroup = offset / 4;
    const qint64 lastGroup = (end + 3) / 4;
    const qint64 byteStart = firstGroup * 3;
    const qint64 byteCount = std::min(m_fileSize, lastGroup * 3) - byteStart;
    if (!m_file.seek(byteStart))
        return -1;
    const QByteArray bytes = m_file.read(byteCount);
    if (bytes.size() != byteCount)
        return -1;
    const QByteArray text = bytes.toBase64();
    const qint64 skip = offset - firstGroup * 4;
    const qint64 count = end - offset;
    std::memcpy(data, text.constData() + skip, size_t(count));
    return count;
}
