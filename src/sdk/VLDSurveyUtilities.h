#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>

/** Shared helpers of the survey and forum code that need no widgets. */
class VLDSurveyUtilities
{
public:
    /** Queues `block` on the main thread's event loop, even when called there: it runs later. */
    static void bringToMainThreadWithBlock(std::function<void()> block);
    /** Runs `block` on the main thread after `seconds`, of which only whole seconds count. */
    static void delayFor(double seconds, std::function<void()> block);

    /** "yyyy-MM-dd'T'HH:mm:ss.SSSZ" with its own offset ("Z", "+0100" or "+01:00"), in UTC; invalid when the text does not match. */
    static QDateTime dateFromISOString(const QString &text);
    /**
     * `date` in the local time zone, short date and short time of the current locale; with
     * `relative`, "Today", "Yesterday" or "Tomorrow" stand for the date when they apply. An
     * invalid date means now.
     */
    static QString shortLocalizedTimeStringFromDate(const QDateTime &date, bool relative);
    /** `date` in the local time zone, long date and long time of the current locale; an invalid date means now. */
    static QString longLocalizedTimeStringFromDate(const QDateTime &date);
    static bool IsValidEmail(const QString &text);
    static QString stringAfterRemoveWhiteSpace(const QString &text);

    // Localised texts. Texts that take values hold %1, %2...: fill them with QString::arg.
    /**
     * The SDK's text for `key`, looked up as "sdk_" + key: a translation the host installed
     * (an id-based QTranslator) first, else the SDK's English text, else an empty text (never
     * the key itself).
     */
    static QString localizedStringWithSuffix(const QString &key);
    /**
     * A text of the host's own table ("common_..." keys and a few rule texts), looked up by the
     * bare key in the host's installed translators, falling back to the SDK's English text, else
     * an empty text.
     */
    static QString localizedStringFromHostTable(const QString &key);

    // File addresses.
    /** An address on a local development server (ports 1330, 1337, 4444) moved to the development backend. */
    static QString developmentAddress(const QString &address, bool onlyPort1337 = false);
    /** The development backend, or the playground when the stored "dev_environment" says so. */
    static QString devServerURLStr();
};
