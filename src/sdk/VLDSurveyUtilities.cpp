/*
 * Holds helpers that schedule work on the main event loop, parse ISO timestamps into UTC, format
 * times for the current locale, check the shape of an e-mail address, look up localised texts and
 * point local development addresses at the configured backend. Every text lookup goes through one
 * chain: a host-installed id-based translator first, then the SDK bundle's string table. The SDK's
 * own keys get an "sdk_" prefix before that lookup. Development addresses take their target from
 * the current deployment and from the environment stored in the SDK user defaults.
 */
#include "VLDSurveyUtilities.h"

#include "VLDSDKUserDefaults.h"
#include "VLDSDKUtilities.h"
#include "platform/VLDClock.h"
#include "platform/VLDPlatform.h"
#include "sdk/VLDDeployment.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMetaObject>
#include <QRegularExpression>
#include <QTimeZone>
#include <QTimer>

#include <cmath>

void VLDSurveyUtilities::bringToMainThreadWithBlock(std::function<void()> block)
{
    if (!block)
        return;
    // The call is queued on the application object, so the block runs in that object's thread once
    // control returns to its event loop. It never runs inside this call, even when the caller is
    // already on that thread.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(block), Qt::QueuedConnection);
}

void VLDSurveyUtilities::delayFor(double seconds, std::function<void()> block)
{
    if (!block)
        return;
    // Negative, NaN and infinite delays become 0, and fractions are dropped. For example, 2.7
    // becomes 2, which gives a 2000 ms timer below.
    const double whole = std::isfinite(seconds) && seconds > 0 ? std::trunc(seconds) : 0.0;
    auto *app = QCoreApplication::instance();
    // The single-shot timer is started from inside the queued block, so the timer and the block
    // belong to the application object's thread whatever thread called delayFor.
    QMetaObject::invokeMethod(app, [whole, app, block = std::move(block)]() mutable {
        QTimer::singleShot(std::chrono::milliseconds(qint64(whole * 1000)), app, std::move(block));
    }, Qt::QueuedConnection);
}

QDateTime VLDSurveyUtilities::dateFromISOString(const QString &text)
{
    // The pattern needs exactly three fractional digits and an explicit zone. Text without
    // milliseconds, or with a different number of them, gives an invalid QDateTime.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})T(\\d{2}:\\d{2}:\\d{2}\\.\\d{3})(Z|[+-]\\d{2}:?\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    // Date and time go straight into UTC: read as local time first, a time inside a local
    // daylight-saving gap would move by an hour.
    const QDate day = QDate::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(match.captured(2), QStringLiteral("HH:mm:ss.zzz"));
    // The regex only checks digit counts, so impossible values such as hour 25 or month 13 are
    // caught here.
    if (!day.isValid() || !time.isValid())
        return {};
    const QString offset = match.captured(3);
    int offsetSeconds = 0;
    if (offset != u"Z") {
        const QString digits = QString(offset).remove(u':');
        // With the colon removed, the sign sits at index 0, the hours at 1–2 and the minutes at
        // 3–4. For example, "+05:30" becomes "+0530", which gives 5*3600 + 30*60 = 19800 seconds.
        offsetSeconds = (digits.mid(1, 2).toInt() * 3600 + digits.mid(3, 2).toInt() * 60) * (digits[0] == u'-' ? -1 : 1);
    }
    // Subtracting the offset turns the wall-clock time into UTC. For example, 10:00:00.000+05:30
    // becomes 04:30:00.000 UTC.
    return QDateTime(day, time, QTimeZone::utc()).addSecs(-offsetSeconds);
}

namespace {

QDateTime localDateOrNow(const QDateTime &date)
{
    // An invalid input stands for the current moment from the platform clock. Either way, the
    // result is converted to the local time zone.
    return (date.isValid() ? date : VLDPlatform::clock().now()).toLocalTime();
}

} // namespace

namespace {

/** A locale's short format without seconds, which some locales (C, for one) put in. */
QString withoutSeconds(QString format)
{
    // The pattern removes ":ss", ":s", ".ss" or ".s" wherever they appear. For example, "HH:mm:ss"
    // becomes "HH:mm".
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    return format.remove(seconds);
}

} // namespace

QString VLDSurveyUtilities::shortLocalizedTimeStringFromDate(const QDateTime &date, bool relative)
{
    const QDateTime local = localDateOrNow(date);
    const QLocale locale;
    // The value is the number of calendar days from today's local date to the given local date.
    // Only -1, 0 and 1 switch to the relative wording, so two days ahead falls back to the full
    // short date and time.
    const qint64 days = localDateOrNow({}).date().daysTo(local.date());
    if (relative && days >= -1 && days <= 1) {
        const QString day = days < 0  ? localizedStringWithSuffix(QStringLiteral("text_yesterday"))
                            : days > 0 ? localizedStringWithSuffix(QStringLiteral("text_tomorrow"))
                                       : localizedStringWithSuffix(QStringLiteral("text_today"));
        // The "text_day_at_time" text takes the day word as %1 and the short time without seconds
        // as %2.
        return localizedStringWithSuffix(QStringLiteral("text_day_at_time"))
            .arg(day, locale.toString(local.time(), withoutSeconds(locale.timeFormat(QLocale::ShortFormat))));
    }
    return locale.toString(local, withoutSeconds(locale.dateTimeFormat(QLocale::ShortFormat)));
}

QString VLDSurveyUtilities::longLocalizedTimeStringFromDate(const QDateTime &date)
{
    return QLocale().toString(localDateOrNow(date), QLocale::LongFormat);
}

bool VLDSurveyUtilities::IsValidEmail(const QString &text)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("^.+@([A-Za-z0-9-]+\\.)+[A-Za-z]{2}[A-Za-z]*$")));
    return pattern.match(text).hasMatch();
}

QString VLDSurveyUtilities::stringAfterRemoveWhiteSpace(const QString &text)
{
    // Only leading and trailing whitespace is removed; whitespace inside the text stays.
    return text.trimmed();
}

namespace {

/** The host's translation of an id-based key, or a null string when no installed translator has one. */
QString hostTranslation(const QString &key)
{
    const QByteArray id = key.toUtf8();
    // qtTrId hands back the id itself when no installed translator has it. That is why a result
    // equal to the key counts as missing, even when a translator maps the key to identical text.
    const QString translated = qtTrId(id.constData());
    return translated == key ? QString() : translated;
}

QString localizedString(const QString &key)
{
    QString text = hostTranslation(key);
    if (text.isNull())
        text = VLDSDKUtilities::currentBundle().localizedStringForKey(key);
    // When neither the host nor the bundle has the key, the result is an empty string and a
    // warning is logged. The key itself is never returned as text.
    if (text.isNull()) {
        qWarning("VLDFieldLens: no text for the key %s", qUtf8Printable(key));
        return {};
    }
    return text;
}

} // namespace

QString VLDSurveyUtilities::localizedStringWithSuffix(const QString &key)
{
    return localizedString(QStringLiteral("sdk_") + key);
}

QString VLDSurveyUtilities::localizedStringFromHostTable(const QString &key)
{
    return localizedString(key);
}

QString VLDSurveyUtilities::devServerURLStr()
{
    const VLDDeployment &deployment = VLDDeployment::current();
    const QString environment = VLDSDKUserDefaults::stringForKey(VLDSDKUserDefaults::Keys::devEnvironment);
    // Any stored value other than "playground", including none at all, selects the development
    // server.
    const QUrl server = environment == u"playground" ? deployment.playgroundServer : deployment.developmentServer;
    return server.toString(QUrl::StripTrailingSlash);
}

QString VLDSurveyUtilities::developmentAddress(const QString &address, bool onlyPort1337)
{
    const QUrl url(address);
    const bool local = url.host() == u"localhost" || url.host() == u"127.0.0.1";
    const int port = url.port();
    // QUrl::port() gives -1 when the address names no port, so an address without a port never
    // moves. With onlyPort1337 set, only 1337 qualifies.
    const bool devPort = onlyPort1337 ? port == 1337 : (port == 1330 || port == 1337 || port == 4444);
    if (!url.isValid() || !local || !devPort)
        return address;
    const QUrl server(devServerURLStr());
    QUrl moved = url;
    moved.setScheme(server.scheme());
    moved.setHost(server.host());
    moved.setPort(server.port());
    return moved.toString();
}

