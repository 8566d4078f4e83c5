#include "VLDMovieWriter.h"

#include "VLDFfmpeg.h"

#include <QFile>
#include <QPainter>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <cmath>
#include <utility>
#include <optional>

namespace {

/** A keyframe every two seconds keeps seeking quick without costing much on still screens. */
constexpr int kKeyframeIntervalSeconds = 2;
/** The encoder works on the writer's one worker thread only, so that the host keeps its cores. */
constexpr int kEncoderThreads = 1;

using vld::ffmpeg::errorText;

/** Round down to even, and at least 2: 4:2:0 chroma covers two by two pixels. */
int evenSide(int side)
{
    return qMax(2, side & ~1);
}

/** FFmpeg's informational lines (the encoder's statistics at every close) stay out of the host's log, unless the host chose a level itself. */
void quietenFfmpegOnce()
{
    static const bool quietened = [] {
        if (av_log_get_level() == AV_LOG_INFO)
            av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    Q_UNUSED(quietened);
}

} // namespace

/**
 * The FFmpeg side of a movie. Lives on the writer's worker thread. After any failure (and after
 * finish or abandon) everything is released and every pointer is null: later calls report that
 * the movie is not open and never reach freed state.
 */
class VLDMovieEncoder
{
public:
    ~VLDMovieEncoder() { abandon(); }

    QString open(const QString &path, const QSize &size, const VLDMovieWriter::Settings &settings);
    bool isOpen() const { return m_open; }
    QString encode(const QImage &picture, qint64 slot);
    QString finish();
    /** Closes everything without a trailer and removes the file, if one was created. */
    void abandon();

    void injectFault(VLDMovieWriter::Stage stage, int frame)
    {
        m_faultStage = stage;
        m_faultFrame = frame;
    }

private:
    QImage fitted(const QImage &picture) const;
    QString send(const AVFrame *frame);
    /** `result`, or a full disk when a fault is injected at `stage`. */
    int faultAt(VLDMovieWriter::Stage stage, int result) const;
    void release();

    QString m_path;
    QSize m_size;
    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_codec = nullptr;
    AVStream *m_stream = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_packet = nullptr;
    SwsContext *m_scaler = nullptr;
    /** The file exists on disk (it is removed when the movie is not finished). */
    bool m_created = false;
    /** Header written and every resource allocated: frames may be encoded. */
    bool m_open = false;
    int m_encodedFrames = 0;
    std::optional<VLDMovieWriter::Stage> m_faultStage;
    int m_faultFrame = 0;
};

int VLDMovieEncoder::faultAt(VLDMovieWriter::Stage stage, int result) const
{
    if (result < 0 || m_faultStage != stage)
        return result;
    if (stage == VLDMovieWriter::Stage::Frame && m_encodedFrames != m_faultFrame)
        return result;
    return AVERROR(ENOSPC);
}

QString VLDMovieEncoder::open(const QString &path, const QSize &size, const VLDMovieWriter::Settings &settings)
{
    abandon();
    m_path = path;
    m_size = size;
    m_encodedFrames = 0;
    const QByteArray fileName = QFile::encodeName(path);
    // The container is MPEG-4 whatever the file's name ends in.
    int result = avformat_alloc_output_context2(&m_format, nullptr, "mp4", fileName.constData());
    if (result < 0)
        return errorText("no MPEG-4 muxer", result);
    const AVCodec *encoder = avcodec_find_encoder_by_name("libx264");
    if (!encoder)
        encoder = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!encoder)
        return QStringLiteral("no H.264 encoder");
    m_stream = avformat_new_stream(m_format, nullptr);
    m_codec = avcodec_alloc_context3(encoder);
    if (!m_stream || !m_codec)
        return QStringLiteral("out of memory");

    m_codec->width = size.width();
    m_codec->height = size.height();
    m_codec->pix_fmt = AV_PIX_FMT_YUV420P;
    m_codec->time_base = AVRational {1, settings.framesPerSecond};
    m_codec->framerate = AVRational {settings.framesPerSecond, 1};
    m_codec->gop_size = settings.framesPerSecond * kKeyframeIntervalSeconds;
    m_codec->max_b_frames = 0;
    m_codec->bit_rate = settings.averageBitRate;
    // Without a ceiling and a buffer the average overshoots by some five per cent.
    m_codec->rc_max_rate = settings.averageBitRate;
    m_codec->rc_buffer_size = settings.averageBitRate;
    m_codec->thread_count = kEncoderThreads;
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Only x264 knows presets; another H.264 encoder keeps its defaults.
    av_opt_set(m_codec->priv_data, "preset", "ultrafast", 0);
    if ((result = avcodec_open2(m_codec, encoder, nullptr)) < 0)
        return errorText("cannot open the H.264 encoder", result);
    if ((result = avcodec_parameters_from_context(m_stream->codecpar, m_codec)) < 0)
        return errorText("cannot describe the video track", result);
    m_stream->time_base = m_codec->time_base;
    m_stream->avg_frame_rate = m_codec->framerate;

    result = avio_open(&m_format->pb, fileName.constData(), AVIO_FLAG_WRITE);
    m_created = m_format->pb != nullptr;
    if ((result = faultAt(VLDMovieWriter::Stage::Open, result)) < 0)
        return errorText("cannot create the movie file", result);
    AVDictionary *muxOptions = nullptr;
    // The index goes to the front, so that the movie plays while it is still downloading.
    av_dict_set(&muxOptions, "movflags", "+faststart", 0);
    result = faultAt(VLDMovieWriter::Stage::Header, avformat_write_header(m_format, &muxOptions));
    av_dict_free(&muxOptions);
    if (result < 0)
        return errorText("cannot write the movie header", result);

    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_frame || !m_packet)
        return QStringLiteral("out of memory");
    m_frame->format = m_codec->pix_fmt;
    m_frame->width = size.width();
    m_frame->height = size.height();
    if ((result = av_frame_get_buffer(m_frame, 0)) < 0)
        return errorText("cannot allocate a frame", result);
    m_open = true;
    return {};
}
QImage VLDMovieEncoder::fitted(const QImage &picture) const
{
    QImage source = picture;
    if (source.format() != QImage::Format_RGB32 && source.format() != QImage::Format_ARGB32_Premultiplied)
        source = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A size within a pixel of the track's aspect is only stretched (an odd side rounded to even).
    const QSize scaled = source.size().scaled(m_size, Qt::KeepAspectRatio);
    if (std::abs(scaled.width() - m_size.width()) <= 1 && std::abs(scaled.height() - m_size.height()) <= 1)
        return source;
    // The window's shape changed since the movie started: keep its aspect, with black bars.
    QImage canvas(m_size, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QRect target(QPoint(0, 0), scaled);
    target.moveCenter(canvas.rect().center());
    source.setDevicePixelRatio(1.0);
    painter.drawImage(target, source);
    return canvas;
}

QString VLDMovieEncoder::encode(const QImage &picture, qint64 slot)
{
    if (!isOpen())
        return QStringLiteral("the movie is not open");
    const QImage source = fitted(picture);
    // RGB32 and premultiplied ARGB32 share one byte layout; the frames are opaque.
    m_scaler = sws_getCachedContext(m_scaler, source.width(), source.height(), AV_PIX_FMT_RGB32,
                                    m_size.width(), m_size.height(), AV_PIX_FMT_YUV420P, SWS_AREA,
                                    nullptr, nullptr, nullptr);
    if (!m_scaler)
        return QStringLiteral("cannot convert a %1x%2 picture").arg(source.width()).arg(source.height());
    int result = av_frame_make_writable(m_frame);
    if (result < 0)
        return errorText("cannot reuse the frame", result);
    const uint8_t *planes[1] = {source.constBits()};
    const int strides[1] = {int(source.bytesPerLine())};
    sws_scale(m_scaler, planes, strides, 0, source.height(), m_frame->data, m_frame->linesize);
    m_frame->pts = slot;
    QString error = send(m_frame);
    if (error.isEmpty() && faultAt(VLDMovieWriter::Stage::Frame, 0) < 0)
        error = errorText("cannot write to the movie file", AVERROR(ENOSPC));
    ++m_encodedFrames;
    return error;
}

QString VLDMovieEncoder::send(const AVFrame *frame)
{
    return vld::ffmpeg::encodeAndWrite({m_codec, m_stream, m_format, m_packet, 1}, frame, "cannot encode a frame",
                                       "cannot write to the movie file");
}

QString VLDMovieEncoder::finish()
{
    if (!isOpen())
        return QStringLiteral("the movie is not open");
    QString error = send(nullptr);
    if (error.isEmpty()) {
        // The trailer also frees the muxer's state, written or not.
        const int result = faultAt(VLDMovieWriter::Stage::Finish, av_write_trailer(m_format));
        if (result < 0)
            error = errorText("cannot finish the movie file", result);
    }
    if (!error.isEmpty()) {
        abandon();
        return error;
    }
    // Written whole: the file stays.
    m_created = false;
    release();
    return {};
}

void VLDMovieEncoder::abandon()
{
    const bool created = m_created;
    release();
    if (created)
        QFile::remove(m_path);
}

void VLDMovieEncoder::release()
{
    m_open = false;
    m_created = false;
    if (m_format && m_format->pb)
        avio_closep(&m_format->pb);
    avformat_free_context(m_format);
    m_format = nullptr;
    m_stream = nullptr;
    avcodec_free_context(&m_codec);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    sws_freeContext(m_scaler);
    m_scaler = nullptr;
}

VLDMovieWriter::VLDMovieWriter(const QString &path, const Settings &settings, QObject *parent)
    : QObject(parent),
      m_path(path),
      m_videoSize(settings.size.isEmpty() ? QSize() : QSize(evenSide(settings.size.width()), evenSide(settings.size.height()))),
      m_settings(settings),
      m_workerContext(new QObject),
      m_encoder(std::make_unique<VLDMovieEncoder>())
{
    quietenFfmpegOnce();
    m_thread.setObjectName(QStringLiteral("VLDMovieWriter"));
    m_workerContext->moveToThread(&m_thread);
}

VLDMovieWriter::~VLDMovieWriter()
{
    if (m_status == Status::Writing && !m_finishing)
        cancelWriting();
    // Quitting as the last job lets every job queued before it run: nothing is left half-written.
    onWorker([] { QThread::currentThread()->quit(); });
    m_thread.wait();
    delete m_workerContext;
    // Finished on the worker, but its completion died with the writer: nobody will take the file.
    if (m_status == Status::Writing && m_finishing)
        QFile::remove(m_path);
}

qint64 VLDMovieWriter::frameSlot(qint64 msecs, int framesPerSecond)
{
    return std::llround(double(msecs) * framesPerSecond / 1000.0);
}

void VLDMovieWriter::onWorker(std::function<void()> job)
{
    QMetaObject::invokeMethod(m_workerContext, std::move(job), Qt::QueuedConnection);
}

void VLDMovieWriter::injectFault(Stage stage, int frame)
{
    if (m_status == Status::Unknown)
        m_encoder->injectFault(stage, frame);
}

bool VLDMovieWriter::startWriting()
{
    if (m_status != Status::Unknown || m_videoSize.isEmpty() || m_settings.framesPerSecond <= 0)
        return false;
    m_status = Status::Writing;
    m_thread.start();
    onWorker([this] {
        if (const QString error = m_encoder->open(m_path, m_videoSize, m_settings); !error.isEmpty())
            failOnWorker(error);
    });
    return true;
}

void VLDMovieWriter::failOnWorker(const QString &error)
{
    m_encoder->abandon();
    // Frames queued behind a failure fail too ("not open"): the first reason is the one to tell.
    if (std::exchange(m_failureSent, true))
        return;
    QMetaObject::invokeMethod(this, [this, error] { reportFailure(error); }, Qt::QueuedConnection);
}

bool VLDMovieWriter::isReadyForMoreMediaData() const
{
    return m_status == Status::Writing && !m_finishing && m_pendingFrames.load() < kMaxPendingFrames;
}

bool VLDMovieWriter::appendFrame(const QImage &frame, qint64 msecs)
{
    if (!isReadyForMoreMediaData() || frame.isNull() || msecs < 0)
        return false;
    const qint64 slot = frameSlot(msecs, m_settings.framesPerSecond);
    if (slot <= m_lastSlot)
        return false;
    m_lastSlot = slot;
    ++m_appendedFrames;
    ++m_pendingFrames;
    onWorker([this, frame, slot] {
        // After a failure the encoder is closed: the frame is only counted off.
        const QString error = m_failureSent ? QString() : m_encoder->encode(frame, slot);
        --m_pendingFrames;
        if (!error.isEmpty())
            failOnWorker(error);
    });
    return true;
}

bool VLDMovieWriter::finishWriting(std::function<void(bool ok)> completion)
{
    if (m_status != Status::Writing || m_finishing)
        return false;
    m_finishing = true;
    onWorker([this, completion = std::move(completion)] {
        // A failure already on its way is the reason; the encoder is closed and there is nothing to finish.
        const QString error = m_failureSent ? QString() : m_encoder->finish();
        if (!error.isEmpty())
            m_failureSent = true;
        QMetaObject::invokeMethod(this, [this, error, completion] {
            if (m_status == Status::Writing) {
                if (error.isEmpty()) {
                    m_status = Status::Completed;
                } else {
                    m_status = Status::Failed;
                    m_error = error;
                }
            }
            // Last: the receiver may delete the writer.
            if (completion)
                completion(m_status == Status::Completed);
        }, Qt::QueuedConnection);
    });
    return true;
}

void VLDMovieWriter::cancelWriting()
{
    if (m_status != Status::Writing || m_finishing)
        return;
    m_status = Status::Cancelled;
    onWorker([this] { m_encoder->abandon(); });
}

void VLDMovieWriter::reportFailure(const QString &message)
{
    if (m_status != Status::Writing)
        return;
    m_status = Status::Failed;
    m_error = message;
    // While finishing, the completion reports it (it follows this call).
    if (!m_finishing)
        emit failed(message); // last: a receiver may delete the writer
}
