/*
 * Converts recorded 16-bit PCM to floats and encodes it as mono AAC into an M4A file through
 * FFmpeg, all on the caller's thread. VLDAudioFileWriter owns one VLDAacEncoder per file: open()
 * builds the muxer and encoder and writes the header, append() queues converted samples and
 * encodes every whole encoder frame, and finish() encodes the remainder, drains the encoder and
 * writes the trailer. Any failure records its reason and goes through cancel(), which frees the
 * encoder and deletes the partial file. mediaDurationSeconds reads any media file's length on its
 * own, with no writer involved.
 */
#include "VLDAudioFileWriter.h"

#include "VLDFfmpeg.h"

#include <QFile>
#include <QVector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

namespace {

// Target bit rate in bits per second for the AAC encoder.
constexpr int kBitRate = 48'000;

using vld::ffmpeg::errorText;

} // namespace

/** The FFmpeg side of one file: the ipod (M4A) muxer and the native AAC encoder. */
struct VLDAacEncoder
{
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVStream *stream = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    bool headerWritten = false;
    /** Samples waiting for a whole encoder frame. */
    QVector<float> pending;
    // Presentation time of the next frame in samples, because the codec time base is 1/sampleRate;
    // it advances by each frame's sample count.
    qint64 nextPts = 0;

    // Frees whatever a partly failed open() left behind; the file's I/O handle is closed before
    // the format context that holds it is freed.
    ~VLDAacEncoder()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Returns an empty string on success, otherwise a reason; partly built state is left for the
    // destructor to free.
    QString open(const QByteArray &fileName, int sampleRate)
    {
        int result = avformat_alloc_output_context2(&format, nullptr, "ipod", fileName.constData());
        if (result < 0)
            return errorText("no M4A muxer", result);
        const AVCodec *encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!encoder)
            return QStringLiteral("no AAC encoder");
        stream = avformat_new_stream(format, nullptr);
        codec = avcodec_alloc_context3(encoder);
        if (!stream || !codec)
            return QStringLiteral("out of memory");
        codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        codec->sample_rate = sampleRate;
        av_channel_layout_default(&codec->ch_layout, 1);
        codec->bit_rate = kBitRate;
        codec->time_base = AVRational {1, sampleRate};
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((result = avcodec_open2(codec, encoder, nullptr)) < 0)
            return errorText("cannot open the AAC encoder", result);
        if ((result = avcodec_parameters_from_context(stream->codecpar, codec)) < 0)
            return errorText("cannot describe the sound track", result);
        stream->time_base = codec->time_base;
        if ((result = avio_open(&format->pb, fileName.constData(), AVIO_FLAG_WRITE)) < 0)
            return errorText("cannot create the sound file", result);
        if ((result = avformat_write_header(format, nullptr)) < 0)
            return errorText("cannot write the sound file's header", result);
        headerWritten = true;
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (!frame || !packet)
            return QStringLiteral("out of memory");
        return {};
    }

    // Cuts pending samples into encoder-sized frames (1024 when the encoder reports no size).
    // Without flush a short remainder waits for more samples; with flush it goes out as a last
    // short frame. Example: 2500 pending and a frame size of 1024 give two frames and keep 452;
    // with flush a third frame of 452 follows.
    QString encodePending(bool flush)
    {
        const int frameSize = codec->frame_size > 0 ? codec->frame_size : 1024;
        qsizetype used = 0;
        while (pending.size() - used >= frameSize || (flush && pending.size() > used)) {
            const int count = int(qMin<qsizetype>(frameSize, pending.size() - used));
            av_frame_unref(frame);
            frame->format = codec->sample_fmt;
            frame->sample_rate = codec->sample_rate;
            frame->nb_samples = count;
            av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
            int result = av_frame_get_buffer(frame, 0);
            if (result < 0)
                return errorText("cannot allocate a sound frame", result);
            // Planar float mono has a single plane, so the samples go straight into data[0].
            std::copy_n(pending.constData() + used, count, reinterpret_cast<float *>(frame->data[0]));
            frame->pts = nextPts;
            nextPts += count;
            used += count;
            if (QString error = send(frame); !error.isEmpty())
                return error;
        }
        // Consumed samples are dropped once, after the loop; on an error return they stay in
        // pending.
        pending.remove(0, used);
        return {};
    }

    QString send(const AVFrame *input)
    {
        return vld::ffmpeg::encodeAndWrite({codec, stream, format, packet}, input, "cannot encode the sound", "cannot write the sound");
    }
};

VLDAudioFileWriter::VLDAudioFileWriter() = default;

VLDAudioFileWriter::~VLDAudioFileWriter()
{
    cancel();
}

bool VLDAudioFileWriter::fail(const QString &error)
{
    m_error = error;
    cancel();
    return false;
}

bool VLDAudioFileWriter::open(const QString &path, int sampleRate)
{
    cancel();
    m_path = path;
    m_samples = 0;
    m_error.clear();
    if (sampleRate <= 0)
        return fail(QStringLiteral("no sample rate"));
    QFile::remove(path);
    m_encoder = std::make_unique<VLDAacEncoder>();
    const QString error = m_encoder->open(QFile::encodeName(path), sampleRate);
    // On success this returns true; otherwise fail() records the reason, removes the file and
    // returns false.
    return error.isEmpty() || fail(error);
}

bool VLDAudioFileWriter::append(const QByteArray &pcm)
{
    if (!m_encoder)
        return false;
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    // Integer division drops an odd trailing byte, so only whole samples are taken.
    const qsizetype count = pcm.size() / qsizetype(sizeof(qint16));
    m_encoder->pending.reserve(m_encoder->pending.size() + count);
    for (qsizetype index = 0; index < count; ++index)
        m_encoder->pending.append(float(samples[index]) / 32768.0f);
    // Counts samples accepted, including those still waiting in pending.
    m_samples += count;
    const QString error = m_encoder->encodePending(false);
    return error.isEmpty() || fail(error);
}

bool VLDAudioFileWriter::finish()
{
    if (!m_encoder)
        return false;
    QString error = m_encoder->encodePending(true);
    if (error.isEmpty())
        error = m_encoder->send(nullptr);
    if (error.isEmpty()) {
        if (const int result = av_write_trailer(m_encoder->format); result < 0)
            error = errorText("cannot close the sound file", result);
    }
    if (!error.isEmpty())
        return fail(error);
    // Resetting here, rather than calling cancel(), keeps the finished file on disk.
    m_encoder.reset();
    return true;
}

void VLDAudioFileWriter::cancel()
{
    // With no encoder nothing is being written, so a finished file is left alone and repeated
    // calls do nothing.
    if (!m_encoder)
        return;
    m_encoder.reset();
    QFile::remove(m_path);
}

double VLDAudioFileWriter::mediaDurationSeconds(const QString &path)
{
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return 0;
    double seconds = 0;
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->duration > 0)
        seconds = double(format->duration) / AV_TIME_BASE;
    avformat_close_input(&format);
    return seconds;
}
