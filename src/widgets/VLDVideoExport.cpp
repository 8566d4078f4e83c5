#include "VLDVideoExport.h"

#include "survey/VLDLocalTempFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMimeDatabase>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace {

struct InputCloser
{
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

Input openInput(const QString &path)
{
    AVFormatContext *context = nullptr;
    if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return nullptr;
    Input input(context);
    if (avformat_find_stream_info(context, nullptr) < 0)
        return nullptr;
    return input;
}

/** Whether an MPEG-4 file can carry the stream as it is. */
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

/** Copies the video and audio streams of `input` into an MPEG-4 file at `target`. */
bool remux(AVFormatContext *input, const QString &target)
{
    AVFormatContext *output = nullptr;
    const QByteArray name = QFile::encodeName(target);
    if (avformat_alloc_output_context2(&output, nullptr, "mp4", name.constData()) < 0 || !output)
        return false;
    const auto cleanup = [&output] {
        if (output->pb)
            avio_closep(&output->pb);
        avformat_free_context(output);
    };
    QList<int> mapping(int(input->nb_streams), -1);
    bool hasVideo = false;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters *codec = input->streams[i]->codecpar;
        if (codec->codec_type != AVMEDIA_TYPE_VIDEO && codec->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        if (input->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC)
            continue;
        if (!fitsMpeg4(codec)) {
            cleanup();
            return false;
        }
        AVStream *stream = avformat_new_stream(output, nullptr);
        if (!stream || avcodec_parameters_copy(stream->codecpar, codec) < 0) {
            cleanup();
            return false;
        }
        stream->codecpar->codec_tag = 0;
        stream->time_base = input->streams[i]->time_base;
        mapping[int(i)] = stream->index;
        hasVideo = hasVideo || codec->codec_type == AVMEDIA_TYPE_VIDEO;
    }
    if (!hasVideo || avio_open(&output->pb, name.constData(), AVIO_FLAG_WRITE) < 0
        || avformat_write_header(output, nullptr) < 0) {
        cleanup();
        return false;
    }
    AVPacket *packet = av_packet_alloc();
    bool ok = true;
    while (av_read_frame(input, packet) >= 0) {
        const int to = packet->stream_index < mapping.size() ? mapping[packet->stream_index] : -1;
        if (to >= 0) {
            av_packet_rescale_ts(packet, input->streams[packet->stream_index]->time_base, output->streams[to]->time_base);
            packet->stream_index = to;
            packet->pos = -1;
            if (av_interleaved_write_frame(output, packet) < 0) {
                ok = false;
                break;
            }
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    ok = av_write_trailer(output) >= 0 && ok;
    cleanup();
    return ok;
}

} // namespace

bool VLDVideoExport::isVideoFile(const QString &path)
{
    return QMimeDatabase().mimeTypeForFile(path).name().startsWith(QLatin1String("video/"));
}

QString VLDVideoExport::exportPath()
{
    // The SDK's own folder: a desktop's temporary directory is shared, and nothing cleans it for us.
    return QDir(VLDLocalTempFiles::directory()).filePath(QStringLiteral("video_export.mp4"));
}

std::optional<VLDVideoExport::Result> VLDVideoExport::exportVideo(const QString &source, const QString &target)
{
    Input input = openInput(source);
    if (!input)
        return std::nullopt;
    QFile::remove(target);
    if (!remux(input.get(), target)) {
        QFile::remove(target);
        return std::nullopt;
    }
    Result result;
    result.file = target;
    result.thumbnail = firstFrame(target);
    result.bytes = QFileInfo(target).size();
    if (result.thumbnail.isNull()) {
        QFile::remove(target);
        return std::nullopt;
    }
    return result;
}

QImage VLDVideoExport::firstFrame(const QString &path)
{
    Input input = openInput(path);
    if (!input)
        return {};
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return {};
    const AVCodecParameters *parameters = input->streams[index]->codecpar;
    const AVCodec *decoder = avcodec_find_decoder(parameters->codec_id);
    if (!decoder)
        return {};
    AVCodecContext *codec = avcodec_alloc_context3(decoder);
    QImage picture;
    if (codec && avcodec_parameters_to_context(codec, parameters) >= 0 && avcodec_open2(codec, decoder, nullptr) >= 0) {
        AVPacket *packet = av_packet_alloc();
        AVFrame *frame = av_frame_alloc();
        bool decoded = false;
        const auto receive = [&] { decoded = avcodec_receive_frame(codec, frame) >= 0; };
        while (!decoded && av_read_frame(input.get(), packet) >= 0) {
            if (packet->stream_index == index && avcodec_send_packet(codec, packet) >= 0)
                receive();
            av_packet_unref(packet);
        }
        if (!decoded && avcodec_send_packet(codec, nullptr) >= 0)
            receive();
        if (decoded && frame->width > 0 && frame->height > 0) {
            SwsContext *scale = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                               frame->height, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (scale) {
                QImage image(frame->width, frame->height, QImage::Format_RGB32);
                uint8_t *planes[4] = {image.bits(), nullptr, nullptr, nullptr};
                int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
                sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes, strides);
                sws_freeContext(scale);
                picture = image;
            }
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    avcodec_free_context(&codec);
    return picture;
}
