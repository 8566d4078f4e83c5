/*
 * Turns a picked video into an upload. exportVideo stream-copies the source into `target` through
 * the recording muxer. firstFrame then reopens that copy with FFmpeg, decodes its first video
 * frame and converts it to an RGB32 QImage for the thumbnail. A copy that gives no picture is
 * deleted and reported as nothing, so a returned Result always holds a non-null thumbnail.
 * openInput puts the demuxer in a unique_ptr whose deleter closes it, so every early return in
 * firstFrame releases it.
 */
#include "VLDVideoExport.h"

#include "recording/VLDTrackMuxer.h"
#include "sdk/VLDLocalTempFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace {

// Deleter for Input: avformat_close_input needs the pointer's address, so it is given the address
// of this by-value copy, and the unique_ptr being destroyed is left alone.
struct InputCloser
{
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

// Returns null when the file cannot be opened or its streams cannot be probed. In the second case
// the context is already owned by `input`, so returning drops it and closes it.
Input openInput(const QString &path)
{
    AVFormatContext *context = nullptr;
    // On failure avformat_open_input frees the context itself, which is why it is wrapped only
    // after success.
    if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return nullptr;
    Input input(context);
    if (avformat_find_stream_info(context, nullptr) < 0)
        return nullptr;
    return input;
}

} // namespace

bool VLDVideoExport::isVideoFile(const QString &path)
{
    // Judged by QMimeDatabase's type for the file, e.g. "video/mp4" passes, while "audio/mpeg" or
    // an unknown "application/octet-stream" does not.
    return QMimeDatabase().mimeTypeForFile(path).name().startsWith(QLatin1String("video/"));
}

QString VLDVideoExport::exportPath()
{
    // The SDK's own folder: a desktop's temporary directory is shared, and nothing cleans it for us.
    return QDir(VLDLocalTempFiles::directory()).filePath(QStringLiteral("video_export.mp4"));
}

std::optional<VLDVideoExport::Result> VLDVideoExport::exportVideo(const QString &source, const QString &target)
{
    // Stream copy only: a picker's video is uploaded as it was recorded, in the container MPEG-4.
    if (!vld::recording::muxTracks({source}, target, nullptr, {"mp4", true, true}))
        return std::nullopt;
    Result result;
    result.file = target;
    // Read from the exported copy, not the source, so a thumbnail also shows that the copy
    // decodes.
    result.thumbnail = firstFrame(target);
    result.bytes = QFileInfo(target).size();
    // A file that muxed but cannot be decoded is removed so that no unusable export stays at
    // `target`.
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
    // Negative when the file has no video stream, e.g. an audio-only file.
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return {};
    const AVCodecParameters *parameters = input->streams[index]->codecpar;
    const AVCodec *decoder = avcodec_find_decoder(parameters->codec_id);
    if (!decoder)
        return {};
    AVCodecContext *codec = avcodec_alloc_context3(decoder);
    QImage picture;
    // The context is freed once at the end, whichever of these steps failed.
    if (codec && avcodec_parameters_to_context(codec, parameters) >= 0 && avcodec_open2(codec, decoder, nullptr) >= 0) {
        AVPacket *packet = av_packet_alloc();
        AVFrame *frame = av_frame_alloc();
        bool decoded = false;
        // `decoded` turns true only when a frame comes out; a decoder may swallow several packets
        // before giving its first frame.
        const auto receive = [&] { decoded = avcodec_receive_frame(codec, frame) >= 0; };
        // Reads packets until a frame decodes or the file ends; packets of other streams are
        // skipped but still unreferenced.
        while (!decoded && av_read_frame(input.get(), packet) >= 0) {
            if (packet->stream_index == index && avcodec_send_packet(codec, packet) >= 0)
                receive();
            av_packet_unref(packet);
        }
        // Sending null puts the decoder into draining, which releases frames it held back, e.g. in
        // a file whose only picture was still buffered at the end.
        if (!decoded && avcodec_send_packet(codec, nullptr) >= 0)
            receive();
        if (decoded && frame->width > 0 && frame->height > 0) {
            // Same width and height in and out: only the pixel format is converted, to the layout
            // QImage::Format_RGB32 uses.
            SwsContext *scale = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                               frame->height, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (scale) {
                QImage image(frame->width, frame->height, QImage::Format_RGB32);
                uint8_t *planes[4] = {image.bits(), nullptr, nullptr, nullptr};
                // The QImage's own row stride is passed because its rows may be padded beyond
                // width × 4 bytes.
                int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
                sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes, strides);
                sws_freeContext(scale);
                // When no scaler can be made, `picture` stays null and exportVideo refuses the
                // file.
                picture = image;
            }
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    avcodec_free_context(&codec);
    return picture;
}
