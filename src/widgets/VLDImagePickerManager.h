#pragma once

#include "sdk/VLDJson.h"

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

/** One picture the respondent picked, with what the picker could read about it. */
struct VLDPickedMedia
{
    QString mediaType = QStringLiteral("image");
    QImage image;
    Json EXIFData;       ///< the picture file's Exif tags by name; null when it has none
    QString profileName; ///< the name of its colour profile; empty when it has none
};

/**
 * Lets the respondent pick a picture from the files of the computer (the desktop's photo
 * library) and reads it at full size with its Exif tags and colour profile name. The file is
 * chosen with a file dialog over the key window; tests install their own chooser.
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
     * reading begins); `completion` always runs once, later, on the main thread: with the picture,
     * or with nothing when the respondent cancelled or the file is no picture.
     */
    static void showImagePickerViewWithDismissBlock(std::function<void()> dismissBlock, Completion completion);

    /** The picture in `path` with its Exif tags and profile name; nothing when it cannot be read. */
    static std::optional<VLDPickedMedia> mediaFromFile(const QString &path);
};
