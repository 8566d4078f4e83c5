#pragma once

#include "VLDAudioFileWriter.h"

#include <QObject>

#include <functional>

class VLDMicrophone;

/**
 * Records the microphone into an AAC .m4a file, up to a length limit, and stops by itself when
 * the volume the file is on runs low. While it records it measures the input's level the way a
 * meter does (average power in dB, 0 at full scale) and passes the samples on for transcription.
 */
class VLDVoiceRecorder : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSampleRate = 22050;
    /** Recording stops when less than this is free where the file is written. */
    static constexpr qint64 kMinimumFreeBytes = 52'428'800;
    /** Quietest level reported, for silence. */
    static constexpr double kSilenceDecibels = -160;

    enum class StopReason { Requested, LengthLimit, LowSpace };

    explicit VLDVoiceRecorder(VLDMicrophone &microphone, QObject *parent = nullptr);
    ~VLDVoiceRecorder() override;

    /** Starts writing `path` for at most `seconds`; false (nothing running) when the input or the file will not open. */
    bool record(const QString &path, double seconds);
    /** Stops and closes the file; true when a playable file was written (also when it had stopped by itself). */
    bool stop();
    /** Stops and removes the file. */
    void discard();

    bool isRecording() const { return m_writer.isOpen(); }
    double recordedSeconds() const { return double(m_writer.samplesWritten()) / kSampleRate; }
    double averagePower() const { return m_averagePower; }
    QString errorString() const { return m_writer.errorString(); }

    /** Free bytes on the volume of a path; the system's answer unless replaced. */
    std::function<qint64(const QString &path)> freeSpace;

signals:
    /** Samples just recorded. */
    void recorded(const QByteArray &pcm);
    /** Recording ended by itself; the file is closed (`ok`: it is playable). */
    void stoppedByItself(VLDVoiceRecorder::StopReason reason, bool ok);
    /** The input or the encoder failed; the file is gone. */
    void failed(const QString &reason);

private:
    void onSamples(const QByteArray &pcm);
    void stopByItself(StopReason reason);

    VLDMicrophone &m_microphone;
    VLDAudioFileWriter m_writer;
    qint64 m_sampleLimit = 0;
    qint64 m_samplesAtLastSpaceCheck = 0;
    double m_averagePower = kSilenceDecibels;
    /** The take that stopped last was written whole; until the next record() or discard(). */
    bool m_closedTakeWritten = false;
};

namespace vld::recording {
/**
 * Free bytes on the volume holding `path` (or its folder); 0 (and a diagnostic line) when it
 * cannot be read. `logCapacity` also logs the volume's size and free space.
 */
qint64 freeBytesAt(const QString &path, bool logCapacity = false);
}
