#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QStringList>

class QLabel;

/**
 * The SDK's pictures, drawn as vectors, looked up by their names: system symbol names
 * ("checkmark.circle", "heart.fill") and the SDK's image names ("ic_back", "ic_menu_close_white").
 * Symbols take the tint they are asked for; images whose name carries a colour keep it.
 */
class VLDImages
{
public:
    /** The picture, or a null icon for an unknown name. An invalid tint means the base text colour. */
    static QIcon named(const QString &name, const QColor &tint = QColor());
    /** The picture drawn at `size` device-independent pixels; a null pixmap for an unknown name. */
    static QPixmap pixmap(const QString &name, const QSize &size, const QColor &tint = QColor(), qreal devicePixelRatio = 1.0);
    /**
     * Shows the picture on `label` at `size`, drawn for the pixel ratio of the label's screen, and
     * draws it again whenever that ratio changes: the window moved to a screen of another scale, or
     * the screen's scale was changed. A later call replaces the picture.
     */
    static void showOn(QLabel *label, const QString &name, const QSize &size, const QColor &tint = QColor());
    static bool contains(const QString &name);
    static QStringList names();
};
