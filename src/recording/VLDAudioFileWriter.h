#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

struct VLDAacEncoder;

/**
 * Writes 16-bit little-endian signed mono PCM as an AAC track in an MPEG-4 audio file (.m4a).
 * Encoding is cheap at speech rates, so it runs on the caller's thread as samples arrive.
 */
class VLDAudioFileWriter
{
public:
    VLDAudioFileWriter();
    /** A file that was not finished is removed. */
    ~VLDAudioFileWriter();

    /** Creates `path` (replacing a file there) for samples at `sampleRate`; false with a reason in errorString(). */
    bool open(const QString &path, int sampleRate);
    /** Encodes whole samples of `pcm`; false once writing failed. */
    bool append(const QByteArray &pcm);
    /** Flushes the encoder and closes the file; false (and the file removed) when it could not be written. */
    bool finish();
    /** Closes and removes the file. */
    void cancel();

    bool isOpen() const { return bool(m_encoder); }
    qint64 samplesWritten() const { return m_samples; }
    QString path() const { return m_path; }
    QString errorString() const { return m_error; }

    /** The playing time of the media file at `path` in seconds; 0 when it cannot be read. */
    static double mediaDurationSeconds(const QString &path);

private:
    bool fail(const QString &error);

    std::unique_ptr<VLDAacEncoder> m_encoder;
    QString m_path;
    QString m_error;
    qint64 m_samples = 0;
};
