#pragma once

#include <QColor>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

/**
 * The halves of the survey utilities that need a screen: appearance, the themed colours of
 * the survey screens, toasts, the link sheet and the full-screen image. Everything here runs
 * on the main thread and draws over the key window.
 */
class VLDSurveyUIUtilities
{
public:
    /** True when the visible screen of the key window (else the application) has a dark palette. */
    static bool isDarkMode();
    /** True when `widget`'s palette is dark: its window colour is darker than its text colour. */
    static bool isDark(const QWidget *widget);

    /**
     * "#RRGGBB": the first character is skipped and the rest read as a hexadecimal number up to
     * the first non-hex character (nothing readable is 0); red, green and blue are its bits
     * 16-23, 8-15 and 0-7. So "#ff8000" is orange; a bare six-digit "ff8000" is orange too.
     */
    static QColor colorFromHexString(const QString &text);

    /** The theme's colour for `name` when it holds a non-empty string, otherwise `fallback`. */
    static QColor themedColor(const char *name, const QColor &fallback);

    // Themed colours of the survey screens, looked up by these names in the stored theme.
    static QColor baseTextColor();
    static QColor invertTextColor();
    /** The primary button's fill; its default carries white text at 4.5:1 or better. */
    static QColor buttonFillColor();
    static QColor baseBackgroundColor();
    /** Plain background of a screen; not themable. */
    static QColor systemBackgroundColor();

    /** Shows `message` near the bottom of the key window for `seconds`, then calls `completion` (always, once). */
    static void showToastMessage(const QString &message, double seconds, std::function<void()> completion = {});
    /**
     * A sheet of choices for a tapped link: copy it, open it (in the application's browser for
     * "http…" addresses, otherwise through the system), open it in the system's browser (only
     * when `offerExternalBrowser`), or cancel.
     */
    static void showURLOpeningOptionExternal(const QUrl &url, bool offerExternalBrowser);
    /** Shows the image at `url` over the whole key window until the user closes it. */
    static void showFullScreenImageURL(const QUrl &url);
};
