// Device facts, identifiers, timestamps, backend dates, date formats, e-mail addresses and the
// main-thread helpers.
#include "TestSupport.h"

#include "platform/VLDDeviceInfo.h"
#include "sdk/VLDSDKUtilities.h"
#include "sdk/VLDSurveyUtilities.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTimeZone>

#include <sys/utsname.h>

using namespace vld::test;

namespace {

QDateTime utc(int year, int month, int day, int hour, int minute, int second = 0, int msec = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), QTimeZone::utc());
}

// Builds the object form of a date, a "__type" of "Date" next to its "iso" text, which is what
// dateFromISOObject reads.
Json parseDate(const char *iso)
{
    return Json{{"__type", "Date"}, {"iso", iso}};
}

} // namespace

// Registered a second and a third time with TZ set to zones with daylight saving (see CMakeLists).
TEST(Dates, ParseDatesAreUtcInAnyLocalTimeZone)
{
    // The check on summer time only applies when TZ is set, that is, in the extra runs.
    if (qEnvironmentVariableIsSet("TZ")) {
        // Proves that the run really is in a zone with summer time.
        EXPECT_NE(QDateTime(QDate(2020, 7, 1), QTime(12, 0)).offsetFromUtc(), QDateTime(QDate(2020, 1, 1), QTime(12, 0)).offsetFromUtc());
    }
    struct Case
    {
        const char *iso;
        QDateTime date;
    } cases[] = {
        {"2020-01-31T12:00:00.000Z", utc(2020, 1, 31, 12, 0)},
        {"2020-07-31T23:59:59.999Z", utc(2020, 7, 31, 23, 59, 59, 999)},
        // Inside the hour that local clocks skip in spring, in Europe and in North America.
        {"2020-03-29T02:30:00.000Z", utc(2020, 3, 29, 2, 30)},
        {"2020-03-08T02:30:00.000Z", utc(2020, 3, 8, 2, 30)},
    };
    // Each case must round-trip: the same instant in milliseconds, and the same text when written
    // back out in UTC with milliseconds.
    for (const Case &c : cases) {
        const QDateTime read = VLDSDKUtilities::dateFromISOObject(parseDate(c.iso));
        EXPECT_EQ(read.toMSecsSinceEpoch(), c.date.toMSecsSinceEpoch()) << c.iso;
        EXPECT_EQ(read.toUTC().toString(Qt::ISODateWithMs), QString::fromLatin1(c.iso)) << c.iso;
    }
}

TEST(Dates, AnythingButAParseDateInUtcReadsAsNone)
{
    // Refused texts: no milliseconds, a space instead of T, an offset instead of Z, February 30,
    // hour 25, empty text and plain words.
    for (const char *iso : {"2020-01-31T12:00:00Z", "2020-01-31 12:00:00.000Z", "2020-01-31T12:00:00.000+0100",
                            "2020-02-30T12:00:00.000Z", "2020-01-31T25:00:00.000Z", "", "yesterday"})
        EXPECT_FALSE(VLDSDKUtilities::dateFromISOObject(parseDate(iso)).isValid()) << iso;
    // Also refused: a bare string, a number, null, and a Date object with no iso field.
    for (const char *value : {R"("2020-01-31T12:00:00.000Z")", "1580472000", "null", R"({"__type": "Date"})"})
        EXPECT_FALSE(VLDSDKUtilities::dateFromISOObject(Json::parse(value)).isValid()) << value;
}

TEST(Dates, IsoTextsCarryTheirOwnOffset)
{
    struct Case
    {
        const char *text;
        QDateTime date; ///< invalid: the text is refused
    } cases[] = {
        {"2020-01-31T12:00:00.000Z", utc(2020, 1, 31, 12, 0)},
        {"2020-01-31T12:00:00.000+0100", utc(2020, 1, 31, 11, 0)},
        {"2020-01-31T12:00:00.000+01:00", utc(2020, 1, 31, 11, 0)},
        {"2020-01-31T12:00:00.000-0530", utc(2020, 1, 31, 17, 30)},
        {"2020-03-29T02:30:00.000+0000", utc(2020, 3, 29, 2, 30)},
        {"2020-01-31T12:00:00.000", {}},
        {"2020-01-31T12:00:00+0100", {}},
    };
    // Here the offset is applied: 12:00 at +0100 is 11:00 UTC, and 12:00 at -0530 is 17:30 UTC; a
    // text with no offset, or with no milliseconds, is refused.
    for (const Case &c : cases) {
        const QDateTime read = VLDSurveyUtilities::dateFromISOString(QString::fromLatin1(c.text));
        EXPECT_EQ(read.isValid(), c.date.isValid()) << c.text;
        if (c.date.isValid()) {
            EXPECT_EQ(read.toMSecsSinceEpoch(), c.date.toMSecsSinceEpoch()) << c.text;
        }
    }
}

TEST(Dates, TheDeviceReportsTheZoneItRunsIn)
{
    // The reported zone must equal TZ when TZ is set, and must be an id that QTimeZone accepts.
    const QString zone = VLDDesktopDeviceInfo().timeZoneId();
    if (qEnvironmentVariableIsSet("TZ")) {
        EXPECT_EQ(zone, qEnvironmentVariable("TZ"));
    }
    EXPECT_TRUE(QTimeZone(zone.toUtf8()).isValid()) << zone.toStdString();
}

// Fixes the default locale to English (United States) so that the expected strings do not depend
// on the machine; TearDown puts the system locale back.
class LocalisedDates : public SdkTest
{
protected:
    void SetUp() override
    {
        SdkTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::system());
        SdkTest::TearDown();
    }
};

TEST_F(LocalisedDates, ShortFormsNameNearbyDaysWhenAskedAndNoDateMeansNow)
{
    // The fixture's clock gives a fixed now, so the time part shared by the relative cases is
    // worked out once.
    const QDateTime now = clock.now();
    const QLocale locale;
    const QString time = locale.toString(now.toLocalTime().time(), QLocale::ShortFormat);
    struct Case
    {
        QDateTime date;
        QString relative;
    } cases[] = {
        {now, QStringLiteral("Today, ") + time},
        {QDateTime(), QStringLiteral("Today, ") + time},
        {now.addDays(-1), QStringLiteral("Yesterday, ") + time},
        {now.addDays(1), QStringLiteral("Tomorrow, ") + time},
        {now.addDays(-5), locale.toString(now.addDays(-5).toLocalTime(), QLocale::ShortFormat)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VLDSurveyUtilities::shortLocalizedTimeStringFromDate(c.date, true), c.relative) << c.relative.toStdString();

    const QString plain = VLDSurveyUtilities::shortLocalizedTimeStringFromDate(QDateTime(), false);
    EXPECT_EQ(plain, locale.toString(now.toLocalTime(), QLocale::ShortFormat));
    // The United States short format ends the date with a two-digit year, so "/23" must appear for
    // the fixture clock's year.
    EXPECT_TRUE(plain.contains(QStringLiteral("/23"))) << plain.toStdString(); // 11/14/23 in the United States
}

TEST_F(LocalisedDates, ShortFormsNeverShowSeconds)
{
    // Matches a time written with seconds, such as 9:41:07; the C, German and United States
    // locales are each tried on today and on five days back.
    static const QRegularExpression withSeconds(QStringLiteral("\\d:\\d\\d:\\d\\d"));
    for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::English, QLocale::UnitedStates)}) {
        QLocale::setDefault(locale);
        for (const QDateTime &date : {clock.now(), clock.now().addDays(-5)}) {
            const QString shown = VLDSurveyUtilities::shortLocalizedTimeStringFromDate(date, true);
            EXPECT_FALSE(shown.contains(withSeconds)) << locale.name().toStdString() << ": " << shown.toStdString();
        }
    }
}

TEST_F(LocalisedDates, LongFormsSpellTheMonthAndNoDateMeansNow)
{
    const QString now = VLDSurveyUtilities::longLocalizedTimeStringFromDate(QDateTime());
    EXPECT_EQ(now, QLocale().toString(clock.now().toLocalTime(), QLocale::LongFormat));
    EXPECT_TRUE(now.contains(QStringLiteral("November"))) << now.toStdString();
    EXPECT_TRUE(now.contains(QStringLiteral("2023"))) << now.toStdString();
    EXPECT_TRUE(VLDSurveyUtilities::longLocalizedTimeStringFromDate(utc(2020, 1, 31, 12, 0)).contains(QStringLiteral("2020")));
}

class Facts : public SdkTest
{
};

TEST_F(Facts, TimestampsAreWholeSecondsRoundedToTheNearest)
{
    struct Case
    {
        qint64 msecs;
        qint64 seconds;
    } cases[] = {{1'700'000'000'000, 1'700'000'000}, {1'700'000'000'499, 1'700'000'000}, {1'700'000'000'500, 1'700'000'001}};
    for (const Case &c : cases) {
        clock.set(QDateTime::fromMSecsSinceEpoch(c.msecs, QTimeZone::utc()));
        EXPECT_EQ(VLDSDKUtilities::timeIntervalSince1970(), double(c.seconds)) << c.msecs;
        EXPECT_EQ(VLDSDKUtilities::timestamp(), c.seconds) << c.msecs;
    }
}

TEST(RandomStrings, DrawEveryCharacterOfTheAlphabetAndNothingElse)
{
    const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    QSet<QChar> seen;
    // 300 draws of 12 characters give 3600 characters spread over an alphabet of 62.
    for (int draw = 0; draw < 300; ++draw) {
        const QString id = VLDSDKUtilities::randomStringWithLength(12);
        ASSERT_EQ(id.size(), 12);
        for (QChar character : id) {
            ASSERT_TRUE(alphabet.contains(character)) << id.toStdString();
            seen.insert(character);
        }
    }
    EXPECT_EQ(seen.size(), alphabet.size()); // 3600 draws miss a character with a chance below 1e-15
    // A length of zero or below gives an empty string.
    EXPECT_TRUE(VLDSDKUtilities::randomStringWithLength(0).isEmpty());
    EXPECT_TRUE(VLDSDKUtilities::randomStringWithLength(-3).isEmpty());
}

TEST(Texts, EmailAddressesNeedADottedDomainEndingInTwoLettersOrMore)
{
    struct Case
    {
        const char *address;
        bool valid;
    } cases[] = {
        {"ann@example.co", true},
        {"first.last+tag@mail.example.org", true},
        {"ann@my-host.de", true},
        {"ann@example.c", false},  // last label of one letter
        {"ann@localhost", false},  // no dot after the at sign
        {"@example.com", false},
        {"ann@example.c0m", false},
        {"ann@example..com", false},
        {"ann@example.com ", false},
        {"ann\n@example.com", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VLDSurveyUtilities::IsValidEmail(QString::fromLatin1(c.address)), c.valid) << c.address;
}

TEST(Texts, WhiteSpaceAndLineBreaksGoFromBothEndsOnly)
{
    // Only the ends are trimmed, so the double space inside "Ann  Lee" stays; a string made only
    // of line breaks becomes empty.
    EXPECT_EQ(VLDSurveyUtilities::stringAfterRemoveWhiteSpace(QStringLiteral(" \t\n Ann  Lee \r\n")), QStringLiteral("Ann  Lee"));
    EXPECT_EQ(VLDSurveyUtilities::stringAfterRemoveWhiteSpace(QStringLiteral("\n\n")), QString());
}

TEST(Device, TheDesktopReportsItsMachineAndTheHostApplication)
{
    const VLDDesktopDeviceInfo device;
    struct utsname names {};
    ASSERT_EQ(uname(&names), 0);
    // The hardware model is the machine field that uname reports, and the identifier is a fixed
    // prefix joined to the application name.
    EXPECT_EQ(device.hardwareModel(), QString::fromUtf8(names.machine));
    EXPECT_EQ(device.applicationIdentifier(), QStringLiteral("com.example.") + QCoreApplication::applicationName());
    EXPECT_TRUE(device.carrierName().isEmpty());
}

TEST(MainQueue, BlocksAlwaysRunLaterOnTheMainThread)
{
    QThread *ranOn = nullptr;
    // The block must not have run yet when the call returns, even on the main thread; it runs only
    // once the event loop turns.
    VLDSurveyUtilities::bringToMainThreadWithBlock([&ranOn] { ranOn = QThread::currentThread(); });
    EXPECT_EQ(ranOn, nullptr) << "queued even when called on the main thread";
    ASSERT_TRUE(waitUntil([&ranOn] { return ranOn != nullptr; }));
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());

    ranOn = nullptr;
    // Called from a worker thread, the block must still end up running on the application's main
    // thread.
    std::unique_ptr<QThread> worker(QThread::create([&ranOn] {
        VLDSurveyUtilities::bringToMainThreadWithBlock([&ranOn] { ranOn = QThread::currentThread(); });
    }));
    worker->start();
    ASSERT_TRUE(waitUntil([&ranOn] { return ranOn != nullptr; }));
    // Waiting lets the worker finish before the unique_ptr deletes it, since a QThread must not be
    // destroyed while it is still running.
    worker->wait();
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

TEST(MainQueue, DelaysCountOnlyWholeSeconds)
{
    // 0.9 seconds counts as none: the block runs on the next turns of the event loop.
    bool ran = false;
    VLDSurveyUtilities::delayFor(0.9, [&ran] { ran = true; });
    EXPECT_FALSE(ran);
    // The 500 ms limit is well short of a second, so a delay of 0.9 must not have been rounded up
    // to one.
    EXPECT_TRUE(waitUntil([&ran] { return ran; }, 500));
}
