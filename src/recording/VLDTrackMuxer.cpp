#include "VLDTrackMuxer.h"

#include "VLDFfmpeg.h"

#include <QFile>

#include <memory>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

namespace {

using vld::ffmpeg::errorText;

/** One input file, its packet waiting to be written, and where its tracks go in the output. */
struct Source
{
    AVFormatContext *format = nullptr;
    AVPacket *pending = nullptr;
    bool finished = false;
    /** Output stream index per input stream; -1 for a stream that is not copied. */
    std::vector<int> mapping;

    ~Source()
    {
        av_packet_free(&pending);
        avformat_close_input(&format);
    }
    /** Reads the next packet of a copied stream; false at the end. */
    bool readNext()
    {
        while (av_read_frame(format, pending) >= 0) {
            if (mapping.at(size_t(pending->stream_index)) >= 0)
                return true;
            av_packet_unref(pending);
        }
        finished = true;
        return false;
    }
    double pendingSeconds() const
    {
        const int64_t time = pending->dts != AV_NOPTS_VALUE ? pending->dts : pending->pts;
        return double(time) * av_q2d(format->streams[pending->stream_index]->time_base);
    }
};

/** Whether MPEG-4 holds `codec` as it is. */
bool fitsMpeg4(const AVCodecParameters *codec)
{
    switch (codec->codec_id) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_AV1:
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_ALAC:
    case AV_CODEC_ID_OPUS:
        return true;
    default:
        return false;
    }
}

/** Whether a stream of an input is one a mux copies: sound or picture, not a cover picture. */
bool isCopied(const AVStream *stream)
{
    const AVMediaType type = stream->codecpar->codec_type;
    return (type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO) && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

struct Output
{
    AVFormatContext *format = nullptr;
    bool headerWritten = false;
    ~Output()
    {
        if (format && format->pb)
            avio_closep(&format->pb);
        avformat_free_context(format);
    }
};

/**
 * Opens `input` and adds to `target` an output track for each track of it the mux copies. Answers
 * an error text, empty when all went well; `hasPicture` is set when a picture track was added.
 */
QString addSource(const QString &input, Output &target, const vld::recording::MuxRule &rule,
                  std::vector<std::unique_ptr<Source>> &sources, bool &hasPicture)
{
    auto source = std::make_unique<Source>();
    int result = avformat_open_input(&source->format, QFile::encodeName(input).constData(), nullptr, nullptr);
    if (result < 0)
        return errorText("cannot open a track file", result);
    if ((result = avformat_find_stream_info(source->format, nullptr)) < 0)
        return errorText("cannot read a track file", result);
    for (unsigned index = 0; index < source->format->nb_streams; ++index) {
        const AVStream *from = source->format->streams[index];
        if (!isCopied(from)) {
            source->mapping.push_back(-1);
            continue;
        }
        if (rule.mpeg4CodecsOnly && !fitsMpeg4(from->codecpar))
            return QStringLiteral("a track MPEG-4 cannot hold");
        AVStream *stream = avformat_new_stream(target.format, nullptr);
        if (!stream || avcodec_parameters_copy(stream->codecpar, from->codecpar) < 0)
            return QStringLiteral("cannot add a track");
        // The tag of the input's container may mean something else in the output's.
        stream->codecpar->codec_tag = 0;
        stream->time_base = from->time_base;
        source->mapping.push_back(stream->index);
        hasPicture = hasPicture || from->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    }
    source->pending = av_packet_alloc();
    if (!source->pending)
        return QStringLiteral("out of memory");
    sources.push_back(std::move(source));
    return {};
}

/** Writes the sources' packets into `target`, the earliest first, until every source is read. */
QString interleave(std::vector<std::unique_ptr<Source>> &sources, Output &target)
{
    for (auto &source : sources)
        source->readNext();
    while (true) {
        Source *earliest = nullptr;
        for (auto &source : sources) {
            if (!source->finished && (!earliest || source->pendingSeconds() < earliest->pendingSeconds()))
                earliest = source.get();
        }
        if (!earliest)
            return {};
        AVPacket *packet = earliest->pending;
        const AVStream *from = earliest->format->streams[packet->stream_index];
        packet->stream_index = earliest->mapping.at(size_t(packet->stream_index));
        av_packet_rescale_ts(packet, from->time_base, target.format->streams[packet->stream_index]->time_base);
        packet->pos = -1;
        if (const int result = av_interleaved_write_frame(target.format, packet); result < 0)
            return errorText("cannot write a track", result);
        earliest->readNext();
    }
}

QString mux(const QStringList &inputs, const QString &output, const vld::recording::MuxRule &rule)
{
    std::vector<std::unique_ptr<Source>> sources;
    Output target;
    const QByteArray outputName = QFile::encodeName(output);
    int result = avformat_alloc_output_context2(&target.format, nullptr, rule.container, outputName.constData());
    if (result < 0)
        return errorText("no muxer for the output", result);
    bool hasPicture = false;
    for (const QString &input : inputs) {
        if (QString error = addSource(input, target, rule, sources, hasPicture); !error.isEmpty())
            return error;
    }
    if (rule.needsPicture && !hasPicture)
        return QStringLiteral("no picture track");
    if ((result = avio_open(&target.format->pb, outputName.constData(), AVIO_FLAG_WRITE)) < 0)
        return errorText("cannot create the output", result);
    if ((result = avformat_write_header(target.format, nullptr)) < 0)
        return errorText("cannot write the output's header", result);
    target.headerWritten = true;
    if (QString error = interleave(sources, target); !error.isEmpty())
        return error;
    if ((result = av_write_trailer(target.format)) < 0)
        return errorText("cannot close the output", result);
    return {};
}

} // namespace

bool vld::recording::muxTracks(const QStringList &inputs, const QString &output, QString *error, const MuxRule &rule)
{
    QFile::remove(output);
    const QString failure = inputs.isEmpty() ? QStringLiteral("no tracks") : mux(inputs, output, rule);
    if (failure.isEmpty())
        return true;
    QFile::remove(output);
    if (error)
        *error = failure;
    return false;
}
