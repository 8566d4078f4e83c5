/*
 * Picks a picture or video file and turns it into a VLDPickedMedia. The file comes from a chooser
 * installed through setChooser or, when none is installed, from a file dialog that lists every
 * readable image format plus common video extensions. showImagePickerViewWithDismissBlock runs the
 * chooser synchronously, then posts the reading to the main thread. There, mediaFromFile either
 * exports a video through VLDVideoExport or reads an image with its Photo-group Exif tags and the
 * description of its colour space. A video that cannot be exported raises an alert, and the
 * completion then receives nothing.
 */
#include "VLDImagePickerManager.h"

#include "VLDVideoExport.h"
#include "sdk/VLDSurveyUtilities.h"
#include "ui/VLDAlertController.h"
#include "ui/VLDOverlay.h"

#include <QColorSpace>
#include <QFileDialog>
#include <QImageReader>
#include <QStandardPaths>

#include <exiv2/exiv2.hpp>

namespace {

// The function-local static lives for the whole program and starts empty, and an empty chooser
// selects the dialog.
VLDImagePickerManager::Chooser &installedChooser()
{
    static VLDImagePickerManager::Chooser chooser;
    return chooser;
}

QString chooseWithDialog()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QStringList patterns;
    // The patterns come from the formats QImageReader can decode at run time, so the filter offers
    // the images mediaFromFile can read.
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    // Every media type the library offers: videos too.
    for (const char *video : {"mp4", "m4v", "mov", "mkv", "webm", "avi"})
        patterns.append(QStringLiteral("*.") + QLatin1String(video));
    const QString filter = QStringLiteral("%1 (%2)").arg(VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("text_upload")),
                                                         patterns.join(QLatin1Char(' ')));
    return QFileDialog::getOpenFileName(vld::ui::overlayWindow(), QString(), pictures, filter);
}

/** A tag's value as the photo library gives it: text, or a number when it holds one number. */
Json exifValue(const Exiv2::Exifdatum &datum)
{
    switch (datum.typeId()) {
    case Exiv2::asciiString:
    case Exiv2::comment:
    case Exiv2::undefined:
        return datum.toString();
    case Exiv2::unsignedRational:
    case Exiv2::signedRational:
        // A single rational becomes a floating-point number; several values stay as text.
        return datum.count() == 1 ? Json(double(datum.toFloat())) : Json(datum.toString());
    default:
        return datum.count() == 1 ? Json(qint64(datum.toLong())) : Json(datum.toString());
    }
}

/** The Exif tags (the photo's own, not the camera's or the file's) of the picture at `path`. */
Json exifTags(const QString &path)
{
    // This silences Exiv2's logging for the whole process; failures still arrive as exceptions,
    // caught below.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    try {
        auto picture = Exiv2::ImageFactory::open(path.toStdString());
        picture->readMetadata();
        Json tags = Json::object();
        for (const Exiv2::Exifdatum &datum : picture->exifData()) {
            // Only tags in Exiv2's Photo group are kept; other groups are skipped.
            if (datum.groupName() == "Photo")
                tags[datum.tagName()] = exifValue(datum);
        }
        // A picture with no Photo tags gives JSON null rather than an empty object.
        return tags.empty() ? Json() : tags;
    } catch (const std::exception &) {
        // A file Exiv2 cannot open or parse still yields its picture, only with null tags.
        return nullptr;
    }
}

} // namespace

void VLDImagePickerManager::setChooser(Chooser chooser)
{
    // Storing an empty function brings back the dialog, because the caller tests the chooser
    // before using it.
    installedChooser() = std::move(chooser);
}

void VLDImagePickerManager::showImagePickerViewWithDismissBlock(std::function<void()> dismissBlock, Completion completion)
{
    // A desktop's files need no library permission: the chooser opens at once.
    const QString path = installedChooser() ? installedChooser()() : chooseWithDialog();
    // On cancel the completion still runs, posted to the main thread like the success path, with
    // nothing.
    if (path.isEmpty()) {
        VLDSurveyUtilities::bringToMainThreadWithBlock([completion = std::move(completion)] { completion(std::nullopt); });
        return;
    }
    // The dismiss block runs synchronously, before any reading, and only when a file was chosen.
    if (dismissBlock)
        dismissBlock();
    // The path is copied into the block; reading or exporting happens inside it, after the chooser
    // has returned.
    VLDSurveyUtilities::bringToMainThreadWithBlock([path, completion = std::move(completion)] {
        std::optional<VLDPickedMedia> picked = mediaFromFile(path);
        // A video file that yields no media was refused by the exporter, so an alert explains why.
        // An unreadable picture gets no alert.
        if (!picked && VLDVideoExport::isVideoFile(path)) {
            auto *alert = new VLDAlertController(QString(), VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("msg_video_not_supported")));
            alert->addAction(VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("text_ok")), VLDAlertController::ActionStyle::Cancel);
            alert->present();
        }
        completion(picked);
    });
}

std::optional<VLDPickedMedia> VLDImagePickerManager::mediaFromFile(const QString &path)
{
    if (VLDVideoExport::isVideoFile(path)) {
        const std::optional<VLDVideoExport::Result> exported = VLDVideoExport::exportVideo(path);
        if (!exported)
            return std::nullopt;
        VLDPickedMedia picked;
        picked.mediaType = QStringLiteral("video");
        picked.image = exported->thumbnail;
        picked.videoSourceURL = exported->file;
        picked.videoBytes = exported->bytes;
        return picked;
    }
    QImageReader reader(path);
    // This applies the file's orientation tag, so the image comes out upright.
    reader.setAutoTransform(true);
    VLDPickedMedia picked;
    picked.image = reader.read();
    if (picked.image.isNull())
        return std::nullopt;
    // Exif is read from the file separately; a picture without tags still succeeds.
    picked.EXIFData = exifTags(path);
    picked.profileName = picked.image.colorSpace().isValid() ? picked.image.colorSpace().description() : QString();
    return picked;
}
