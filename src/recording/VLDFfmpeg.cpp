/*
 * Shared FFmpeg helpers: one joins a caller's description with FFmpeg's text for an error code,
 * and the other pushes one frame into an encoder and writes each packet it returns to the muxer.
 */
#include "VLDFfmpeg.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

namespace vld::ffmpeg {

QString errorText(const char *what, int code)
{
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, reason, sizeof reason);
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(reason));
}

QString encodeAndWrite(const EncodedStream &target, const AVFrame *frame, const char *encoding, const char *writing)
{
    int result = avcodec_send_frame(target.codec, frame);
    if (result < 0)
        return errorText(encoding, result);
    // The loop ends when the encoder wants more input (EAGAIN) or is fully drained (EOF); both
    // count as success below.
    while ((result = avcodec_receive_packet(target.codec, target.packet)) >= 0) {
        // The duration must be set before rescaling, or a container reports a wrong frame rate.
        if (target.packetDuration > 0)
            target.packet->duration = target.packetDuration;
        // Packet times come out in the codec's time base and must be converted to the stream's
        // before muxing.
        av_packet_rescale_ts(target.packet, target.codec->time_base, target.stream->time_base);
        target.packet->stream_index = target.stream->index;
        if ((result = av_interleaved_write_frame(target.format, target.packet)) < 0)
            return errorText(writing, result);
    }
    if (result != AVERROR(EAGAIN) && result != AVERROR_EOF)
        return errorText(encoding, result);
    return {};
}

} // namespace vld::ffmpeg
