/*
 * Records microphone samples into the file writer for one take at a time. The take is capped at a
 * sample count derived from the requested seconds, and free space is checked before the start and
 * again once per second of sound. record() first clears any earlier take, opens the writer, and
 * connects the microphone before starting it. stop(), discard() and stopByItself() each end a
 * take: they disconnect the microphone from this object, then finish or cancel the writer.
 * m_closedTakeWritten keeps the result of the last finished take, so a later stop() still answers
 * for a take that ended by itself.
 */
#include "VLDVoiceRecorder.h"

#include "platform/VLDMicrophone.h"
#include "sdk/VLDLog.h"

#include <QDebug>
#include <QFileInfo>
#include <QStorageInfo>

#include <cmath>

qint64 vld::recording::freeBytesAt(const QString &path, bool logCapacity)
{
    // QFileInfo::absolutePath() gives the path's folder, so the volume is found even before the
    // file itself exists.
    QStorageInfo volume(QFileInfo(path).absolutePath());
    if (!volume.isValid() || !volume.isReady()) {
        // The code is 1 for a volume that is valid but not ready, and 0 for one that is not valid.
        qWarning().noquote() << QStringLiteral("Error Obtaining System Memory Info: Domain = %1, Code = %2")
                                    .arg(QStringLiteral("QStorageInfo"), QString::number(volume.isValid() ? 1 : 0));
        return 0;
    }
    if (logCapacity)
        qCInfo(lcDevice).noquote() << QStringLiteral("Memory Capacity of %1 MiB with %2 MiB Free memory available.")
                                 .arg(volume.bytesTotal() >> 20).arg(volume.bytesAvailable() >> 20);
    return volume.bytesAvailable();
}

VLDVoiceRecorder::VLDVoiceRecorder(VLDMicrophone &microphone, QObject *parent)
    : QObject(parent)
    , freeSpace([](const QString &path) { return vld::recording::freeBytesAt(path); })
    , m_microphone(microphone)
{
}

VLDVoiceRecorder::~VLDVoiceRecorder()
{
    discard();
}

bool VLDVoiceRecorder::record(const QString &path, double seconds)
{
    // Any running take is cancelled first, so a refusal below leaves nothing running and no
    // earlier result standing.
    discard();
    if (seconds <= 0 || freeSpace(path) < kMinimumFreeBytes || !m_writer.open(path, kSampleRate))
        return false;
    // For example, 2.5 seconds at 22050 samples a second gives a limit of 55125 samples.
    m_sampleLimit = qint64(std::llround(seconds * kSampleRate));
    m_samplesAtLastSpaceCheck = 0;
    m_averagePower = kSilenceDecibels;
    // The connections are made before the microphone starts, so its first block is not lost.
    connect(&m_microphone, &VLDMicrophone::samples, this, &VLDVoiceRecorder::onSamples);
    connect(&m_microphone, &VLDMicrophone::failed, this, [this](const QString &reason) {
        // The file is cancelled before listeners hear of the failure, so they find it already
        // gone.
        discard();
        emit failed(reason);
    });
    if (!m_microphone.start(kSampleRate)) {
        // This disconnects the microphone and cancels the writer that was just opened.
        discard();
        return false;
    }
    return true;
}

bool VLDVoiceRecorder::stop()
{
    // Disconnecting comes first, so no block can arrive after this, even when the writer is
    // already closed.
    m_microphone.disconnect(this);
    if (!m_writer.isOpen())
        return m_closedTakeWritten;
    m_microphone.stop();
    // A take without a single sample is no recording.
    if (m_writer.samplesWritten() == 0) {
        m_writer.cancel();
        return false;
    }
    // The result is kept, so a stop() after stopByItself() answers the same.
    m_closedTakeWritten = m_writer.finish();
    return m_closedTakeWritten;
}

void VLDVoiceRecorder::discard()
{
    // Cleared so that a stop() after a discard answers false.
    m_closedTakeWritten = false;
    m_microphone.disconnect(this);
    if (!m_writer.isOpen())
        return;
    m_microphone.stop();
    m_writer.cancel();
}

void VLDVoiceRecorder::onSamples(const QByteArray &pcm)
{
    if (!m_writer.isOpen())
        return;
    const qint64 room = m_sampleLimit - m_writer.samplesWritten();
    // Samples are 16-bit, two bytes each, and room is counted in samples. For example, with room
    // for 100 samples, a 4096-byte block keeps 200 bytes; an odd trailing byte is never kept.
    const QByteArray kept = pcm.left(qsizetype(qMin<qint64>(room, pcm.size() / 2)) * 2);
    const auto *samples = reinterpret_cast<const qint16 *>(kept.constData());
    const qsizetype count = kept.size() / 2;
    if (count > 0) {
        double power = 0;
        for (qsizetype index = 0; index < count; ++index)
            power += double(samples[index]) * samples[index];
        // Dividing by 32768 puts full scale at 1.0.
        const double rms = std::sqrt(power / double(count)) / 32768.0;
        // For example, an rms of 0.1 gives -20 dB. A silent block (rms 0) skips log10(0) and
        // reports kSilenceDecibels; lower levels are clamped to it.
        m_averagePower = rms > 0 ? qMax(kSilenceDecibels, 20.0 * std::log10(rms)) : kSilenceDecibels;
        if (!m_writer.append(kept)) {
            const QString reason = m_writer.errorString();
            discard();
            emit failed(reason);
            return;
        }
        emit recorded(kept);
    }
    // The check comes after the append, so the take ends at exactly m_sampleLimit samples.
    if (m_writer.samplesWritten() >= m_sampleLimit) {
        stopByItself(StopReason::LengthLimit);
        return;
    }
    // Once a second of sound: the volume's free space is a system call.
    if (m_writer.samplesWritten() - m_samplesAtLastSpaceCheck >= kSampleRate) {
        // The position is recorded before checking, so the next check comes another kSampleRate
        // samples later.
        m_samplesAtLastSpaceCheck = m_writer.samplesWritten();
        if (freeSpace(m_writer.path()) < kMinimumFreeBytes)
            stopByItself(StopReason::LowSpace);
    }
}

void VLDVoiceRecorder::stopByItself(StopReason reason)
{
    // The file is closed before the signal, and ok carries whether it is playable.
    const bool ok = stop();
    emit stoppedByItself(reason, ok);
}
