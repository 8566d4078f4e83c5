#pragma once

#include "sdk/VLDJson.h"

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

/** One picture or video the respondent picked, with what the picker could read about it. */
struct VLDPickedMedia
{
    QString mediaType = QStringLiteral("image"); ///< "image" or "video"
    QImage image;        ///< the picture, or the video's first picture
    Json EXIFData;       ///< the picture file's Exif tags by name; null when it has none
    QString profileName; ///< the name of its colour profile; empty when it has none
    QString videoSourceURL; ///< a video: the local MPEG-4 file that is uploaded
    qint64 videoBytes = 0;  ///< a video: that file's size
};

/**
 * Lets the respondent pick a picture or a video from the files of the computer (the desktop's
 * photo library). A picture is read at full size with its Exif tags and colour profile name; a
 * video is copied into "video_export.mp4" in the SDK's temporary folder, with its first picture as
 * the thumbnail. The file is chosen with a file dialog over the key window; tests install their
 * own chooser.
 */
class VLDImagePickerManager
{
public:
    /** Returns the chosen file, or an empty text when the respondent cancelled. */
    using Chooser = std::function<QString()>;
    using Completion = std::function<void(const std::optional<VLDPickedMedia> &picked)>;

    /** Replaces the file dialog; an empty chooser restores it. */
    static void setChooser(Chooser chooser);

    /**
     * Opens the chooser. When a file is chosen, `dismissBlock` runs first (the picker has gone,
     * reading begins); `completion` always runs once, later, on the main thread: with the medium,
     * or with nothing when the respondent cancelled or the file is neither picture nor usable video.
     * A video that cannot be uploaded (its streams fit no MPEG-4 file) is refused with an alert.
     */
    static void showImagePickerViewWithDismissBlock(std::function<void()> dismissBlock, Completion completion);

    /** The picture in `path` with its Exif tags and profile name, or the video; nothing when it cannot be read. */
    static std::optional<VLDPickedMedia> mediaFromFile(const QString &path);
};
