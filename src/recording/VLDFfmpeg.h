#pragma once

#include <QString>

#include <cstdint>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

/** What the recorder, the sound writer and the track muxer share of FFmpeg. */
namespace vld::ffmpeg {

/** "`what`: FFmpeg's reason for `code`". */
QString errorText(const char *what, int code);

/** One encoder's output stream in a file being written, and the packet it encodes into. */
struct EncodedStream
{
    AVCodecContext *codec = nullptr;
    AVStream *stream = nullptr;
    AVFormatContext *format = nullptr;
    AVPacket *packet = nullptr;
    /** The duration of each packet in the codec's time base; 0 leaves the encoder's. */
    int64_t packetDuration = 0;
};

/**
 * Sends `frame` to the encoder (nullptr drains it) and writes every packet it gives. Answers an
 * error text, `encoding` or `writing` with FFmpeg's reason; empty when all went well.
 */
QString encodeAndWrite(const EncodedStream &target, const AVFrame *frame, const char *encoding, const char *writing);

} // namespace vld::ffmpeg
