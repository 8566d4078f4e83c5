#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

class QWidget;

/** Screenshots as the backend takes them: a hard-compressed JPEG that names the installation. */
namespace vld::screenshot {

/** JPEG quality, out of 100: screenshots only need to show the layout. */
inline constexpr int kJpegQuality = 20;

/**
 * A window as the user sees it, in pieces: the window's pixels and those of each dialog open over
 * it, each at the screen's pixel ratio, with the dialog's place in the window.
 */
struct WindowPicture
{
    struct Layer
    {
        QPoint offset;
        QImage pixels;
    };
    QImage window;
    QList<Layer> dialogs;
};

/**
 * The main thread's part of a screenshot: copies the pixels Qt already painted for the window and
 * its dialogs (after any paint that is due), or, where the window keeps no such pixels (native
 * OpenGL or Quick content), draws them, and paints over what must not be shown (see
 * VLDMasking.h). Empty when the masked areas cannot be known. Main thread only.
 */
WindowPicture takeWindowPicture(QWidget *window);
/** The pieces laid into one picture. Safe on any thread. */
QImage compose(const WindowPicture &picture);

/** Draws the window's whole widget tree, and the dialogs open over it, at its device pixel ratio, masked. Main thread only. */
QImage drawWindow(QWidget *window);
/**
 * The same at `pixelRatio` pixels per point: a picture wanted at a smaller size costs the main
 * thread less when it is drawn small than when it is drawn at the screen's ratio and scaled. A null
 * image when the masked areas cannot be known.
 */
QImage drawWindow(QWidget *window, qreal pixelRatio);
/** The stand-in for a sensitive screen: plain system grey with "SENSITIVE VIEW" centred in black. */
QImage sensitivePlaceholder(const QSize &size, qreal devicePixelRatio);
/** JPEG bytes with the EXIF user comment "UUID: <uuid>". Safe on any thread; empty on failure. */
QByteArray encodeJpeg(const QImage &image, const QString &uuid);
/** The EXIF user comment of a JPEG, or an empty string. */
QString userComment(const QByteArray &jpeg);

} // namespace vld::screenshot
