/*
 * Provides appearance and theme helpers plus small UI actions shared by survey screens. Appearance
 * comes from comparing window and text lightness in the current screen's palette. Themed colours
 * read the stored theme dictionary on each call and parse its hex text, falling back to a given
 * default. Toasts are children of the overlay window, one at a time, removed by a single-shot
 * timer that also runs the caller's completion.
 */
#include "VLDSurveyUIUtilities.h"

#include "VLDAlertController.h"
#include "VLDFullScreenImageView.h"
#include "VLDOverlay.h"
#include "VLDStyle.h"
#include "VLDText.h"
#include "sdk/VLDJson.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "tracking/VLDScreenModel.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Length of both fade-in and fade-out, in milliseconds.
constexpr int kToastFadeMsecs = 200;
constexpr int kToastPoints = 15;
constexpr qreal kToastWidthShare = 0.8;
constexpr int kToastMaxWidth = 420;
constexpr qreal kToastBottomShare = 0.12;
constexpr double kCopiedToastSeconds = 1.0;

QColor hex(const char *text) { return QColor(QLatin1String(text)); }

/** A short message in a rounded box near the bottom of its window; it never takes clicks. */
class Toast final : public QWidget
{
public:
    Toast(QWidget *window, const QString &message)
        : QWidget(window), m_label(new QLabel(message, this))
    {
        setObjectName(QStringLiteral("vld_toast"));
        // Clicks pass through to whatever lies below the toast.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const bool dark = VLDSurveyUIUtilities::isDark(window);
        // The box takes the opposite appearance to its window: light with black text on a dark
        // window, dark with white text otherwise.
        m_fill = dark ? QColor(235, 235, 240, 240) : QColor(28, 28, 30, 225);
        m_label->setWordWrap(true);
        m_label->setAlignment(Qt::AlignCenter);
        // Plain text, so a message is never read as rich text.
        m_label->setTextFormat(Qt::PlainText);
        vld::ui::setPointSize(m_label, kToastPoints, QFont::Medium);
        QPalette palette = m_label->palette();
        palette.setColor(QPalette::WindowText, dark ? Qt::black : Qt::white);
        m_label->setPalette(palette);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(18, 12, 18, 12);
        layout->addWidget(m_label);
        // Following the window's resizes keeps the toast centred and near its bottom.
        window->installEventFilter(this);
        place();
    }

    void place()
    {
        QWidget *window = parentWidget();
        // For a 600-pixel window 80 percent is 480, capped at 420; without the 18-pixel side
        // margins the text may use 384, so a 100-pixel message gets 102 and a box 138 wide.
        const int available = qMin(int(window->width() * kToastWidthShare), kToastMaxWidth);
        const QMargins margins = layout()->contentsMargins();
        const int textWidth = qMin(m_label->fontMetrics().horizontalAdvance(m_label->text()) + 2, available - margins.left() - margins.right());
        const int width = textWidth + margins.left() + margins.right();
        // The height follows the wrapped text at that width.
        const int height = layout()->totalHeightForWidth(width);
        // In an 800-pixel window the box's bottom edge sits 12 percent up, at 704.
        const int bottom = window->height() - int(window->height() * kToastBottomShare);
        setGeometry((window->width() - width) / 2, bottom - height, width, height);
    }

protected:
    void paintEvent(QPaintEvent *) override { vld::ui::style::paintCard(this, m_fill); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            place();
        return QWidget::eventFilter(watched, event);
    }

private:
    QLabel *m_label;
    QColor m_fill;
};

int hexDigit(QChar character)
{
    // Returns the value of one hex digit, or -1 for any other character.
    const char16_t code = character.unicode();
    if (code >= u'0' && code <= u'9')
        return code - u'0';
    if (code >= u'a' && code <= u'f')
        return code - u'a' + 10;
    if (code >= u'A' && code <= u'F')
        return code - u'A' + 10;
    return -1;
}

} // namespace

bool VLDSurveyUIUtilities::isDark(const QWidget *widget)
{
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    // Dark when the window colour is darker than its text, as with white text on black; a null
    // widget falls back to the application palette.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

bool VLDSurveyUIUtilities::isDarkMode()
{
    // The current screen's palette wins; without a screen the key window is asked.
    if (QWidget *screen = VLDScreenModel::getUIViewController())
        return isDark(screen);
    return isDark(VLDScreenModel::keyWindow());
}

QColor VLDSurveyUIUtilities::colorFromHexString(const QString &text)
{
    // Normally one leading character ("#") and the digits; a bare "RRGGBB" is read whole, not
    // as "#GGBB" with its first digit lost.
    constexpr qsizetype kBareDigits = 6;
    const bool bare = text.size() == kBareDigits
        && std::all_of(text.begin(), text.end(), [](QChar c) { return hexDigit(c) >= 0; });
    quint32 value = 0;
    // With "#80FF0000" all eight digits are read, and the masks below keep only the low 24 bits,
    // red FF, green 00 and blue 00, so the colour comes out opaque.
    for (qsizetype index = bare ? 0 : 1; index < text.size(); ++index) {
        const int digit = hexDigit(text.at(index));
        if (digit < 0)
            break;
        // Longer texts keep their low bits, as an unsigned 32-bit scan would.
        value = (value << 4) | quint32(digit);
    }
    return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

QColor VLDSurveyUIUtilities::themedColor(const char *name, const QColor &fallback)
{
    const Json theme = VLDSDKUserDefaults::dictionaryForKey(QLatin1String(VLDSDKUserDefaults::Keys::colorTheme));
    const QString value = vld::json::string(theme, name);
    // A missing or empty entry gives the fallback; the dictionary is read anew on every call.
    return value.isEmpty() ? fallback : colorFromHexString(value);
}

QColor VLDSurveyUIUtilities::baseTextColor()
{
    return themedColor("baseTextColor", isDarkMode() ? Qt::white : Qt::black);
}

QColor VLDSurveyUIUtilities::invertTextColor()
{
    return themedColor("invertTextColor", Qt::white);
}

QColor VLDSurveyUIUtilities::buttonFillColor()
{
    return themedColor("buttonFillColor", isDarkMode() ? hex("#0A6FE0") : hex("#0066CC"));
}

QColor VLDSurveyUIUtilities::baseBackgroundColor()
{
    // Shares the theme key "baseBackgroundColor" with the survey palette, but its defaults here
    // are the grouped greys rather than black and white.
    return themedColor("baseBackgroundColor", isDarkMode() ? hex("#1C1C1E") : hex("#F2F2F7"));
}

QColor VLDSurveyUIUtilities::systemBackgroundColor()
{
    // Not themable; only the appearance decides.
    return isDarkMode() ? Qt::black : Qt::white;
}

void VLDSurveyUIUtilities::showToastMessage(const QString &message, double seconds, std::function<void()> completion)
{
    // Seconds become whole milliseconds, 1.5 giving 1500, and negative values clamp to 0.
    const int showMsecs = qMax(0, int(seconds * 1000));
    QWidget *window = vld::ui::overlayWindow();
    QPointer<QWidget> toast;
    if (window) {
        // One message at a time: a newer toast takes the place of an older one.
        for (QWidget *older : window->findChildren<QWidget *>(QStringLiteral("vld_toast"), Qt::FindDirectChildrenOnly))
            older->deleteLater();
        // The constructor names it "vld_toast", which is what the search above matches.
        toast = new Toast(window, message);
        toast->show();
        toast->raise();
        vld::ui::fadeIn(toast, kToastFadeMsecs);
    }
    // The completion runs even without a window: callers go on from it.
    QTimer::singleShot(showMsecs, qApp, [toast, completion = std::move(completion)] {
        // The QPointer is null once the toast has been deleted, for example by a newer toast, so
        // only a live one is faded out.
        if (toast)
            vld::ui::fadeOutAndDelete(toast, kToastFadeMsecs);
        if (completion)
            completion();
    });
}

void VLDSurveyUIUtilities::showURLOpeningOptionExternal(const QUrl &url, bool offerExternalBrowser)
{
    // The address is the sheet's title, and each action's closure holds its own copy of the URL.
    auto *sheet = new VLDAlertController(url.toString(), {}, VLDAlertController::Style::ActionSheet);
    sheet->addAction(vld::ui::text("text_copy_url"), VLDAlertController::ActionStyle::Default, [url](const QStringList &) {
        QGuiApplication::clipboard()->setText(url.toString());
        // Confirms the copy with a one-second toast.
        showToastMessage(vld::ui::text("text_copied_to_clipboard"), kCopiedToastSeconds);
    });
    // The SDK carries no web engine, so the application's own browser for "http…" addresses is the
    // system's browser, as it is for every other address.
    sheet->addAction(vld::ui::text("text_open"), VLDAlertController::ActionStyle::Default, [url](const QStringList &) {
        QDesktopServices::openUrl(url);
    });
    if (offerExternalBrowser) {
        sheet->addAction(vld::ui::text("text_open_external_browser"), VLDAlertController::ActionStyle::Default,
                         [url](const QStringList &) { QDesktopServices::openUrl(url); });
    }
    sheet->addAction(vld::ui::text("text_cancel"), VLDAlertController::ActionStyle::Cancel);
    sheet->present();
}

void VLDSurveyUIUtilities::showFullScreenImageURL(const QUrl &url)
{
    // Without an overlay window nothing is shown; the view is parented to the window, which then
    // owns it.
    if (QWidget *window = vld::ui::overlayWindow())
        new VLDFullScreenImageView(window, url);
}
