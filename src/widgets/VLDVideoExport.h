#pragma once

#include <QImage>
#include <QString>

#include <optional>

/**
 * A video the respondent picked, made ready for upload: its streams copied into an MPEG-4 file
 * (no re-encoding, so nothing is lost and it takes no time) and its first picture as a
 * thumbnail. Videos whose streams an MPEG-4 file cannot hold (VP8, VP9, Theora...) are refused.
 */
class VLDVideoExport
{
public:
    struct Result
    {
        QString file;     ///< the exported MPEG-4 file
        QImage thumbnail; ///< the first picture of the video
        qint64 bytes = 0; ///< the exported file's size
    };

    /** Whether the file at `path` is a video, by its contents' type. */
    static bool isVideoFile(const QString &path);
    /** "video_export.mp4" in the SDK's own temporary folder (VLDLocalTempFiles): one export at a time, each replacing the last. */
    static QString exportPath();
    /** Copies the video into `target` as MPEG-4 and reads its first picture; nothing when it cannot. */
    static std::optional<Result> exportVideo(const QString &source, const QString &target = exportPath());
    /** The first picture of a video file, or a null image. */
    static QImage firstFrame(const QString &path);
};
