// The SDK's string table: every key the code looks up has a text, and the host's translations
// come first.
#include "sdk/VLDSDKUtilities.h"
#include "sdk/VLDSurveyUtilities.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

#include <set>

namespace {

// One key found in a source file, in both its spellings.
struct Lookup
{
    QString file;
    QString key;      ///< as the code spells it
    QString tableKey; ///< as the table holds it
};

/** The text of every C++ source and header of the SDK, by path. */
QList<QPair<QString, QString>> sdkSources()
{
    QList<QPair<QString, QString>> sources;
    // Walks VLD_SOURCE_DIR and every subdirectory; a file that fails to open is skipped rather
    // than failing the test.
    QDirIterator files(QStringLiteral(VLD_SOURCE_DIR), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            sources.append({file.fileName(), QString::fromUtf8(file.readAll())});
    }
    return sources;
}

/** Every lookup with a literal key in the SDK's sources. */
QList<Lookup> lookupsInSources()
{
    // localizedStringWithSuffix("text_next"), localizedStringFromHostTable(QStringLiteral("common_text_ok")),
    // and the UI toolkit's vld::ui::text("text_cancel"), which sends "common_" keys to the host's table.
    static const QRegularExpression call(QStringLiteral(
        R"re((localizedStringWithSuffix|localizedStringFromHostTable|ui::text)\(\s*)re"
        R"re((?:QStringLiteral\(|QLatin1String\(|QString::fromLatin1\(|QString::fromUtf8\(|u8?)?"([^"]*)")re"));
    // The pattern takes the first argument only when it is a string literal, bare, with a u or u8
    // prefix or inside one of the four wrappers; keys held in variables are left to the next test.
    QList<Lookup> lookups;
    for (const auto &[path, source] : sdkSources()) {
        for (const QRegularExpressionMatch &match : call.globalMatch(source)) {
            const QString function = match.captured(1);
            const QString key = match.captured(2);
            // The table a key goes to decides its stored name:
            // localizedStringWithSuffix("text_next") becomes "sdk_text_next",
            // ui::text("common_text_ok") stays as it is, and ui::text("text_cancel") becomes
            // "sdk_text_cancel".
            const bool hostTable = function == u"localizedStringFromHostTable"
                || (function == u"ui::text" && key.startsWith(u"common_"));
            lookups.append({path, key, hostTable ? key : QStringLiteral("sdk_") + key});
        }
    }
    return lookups;
}

/** A host translation installed the way a host installs its id-based translations. */
class HostTranslations final : public QTranslator
{
public:
    // Answers by id alone, ignoring context, disambiguation and count; an empty result means no
    // translation, so other ids fall through to the SDK's English text.
    QString translate(const char *, const char *id, const char *, int) const override
    {
        if (qstrcmp(id, "common_text_ok") == 0)
            return QStringLiteral("D'accord");
        // The SDK's key is given with its "sdk_" prefix, so a host overrides an SDK text under its
        // table name, not the name the code passes.
        if (qstrcmp(id, "sdk_text_cancel") == 0)
            return QStringLiteral("Annuler");
        return {};
    }
    // Nothing is loaded into it from a file, so isEmpty is overridden to report that it holds
    // texts.
    bool isEmpty() const override { return false; }
};

} // namespace

TEST(StringTable, EveryKeyTheCodeLooksUpHasAText)
{
    const QList<Lookup> lookups = lookupsInSources();
    // Keeps the test from passing with nothing checked when the source path is wrong.
    ASSERT_FALSE(lookups.isEmpty()) << "no lookups found under " << VLD_SOURCE_DIR;
    const VLDSDKBundle &bundle = VLDSDKUtilities::currentBundle();
    for (const Lookup &lookup : lookups) {
        // Checks the table spelling, so a missing "sdk_" entry fails even if the bare key exists.
        EXPECT_FALSE(bundle.localizedStringForKey(lookup.tableKey).isEmpty())
            << lookup.tableKey.toStdString() << " (looked up as \"" << lookup.key.toStdString() << "\" in "
            << lookup.file.toStdString() << ")";
    }
}

TEST(StringTable, EveryKeyKeptInACodeConstantHasAText)
{
    // Keys kept in constants and lists ("common_text_january", ...) are looked up later by name.
    static const QRegularExpression keyLiteral(QStringLiteral(R"re("((?:text|msg|common|ios)_[a-z0-9_]*[a-z0-9])")re"),
                                               QRegularExpression::CaseInsensitiveOption);
    const VLDSDKBundle &bundle = VLDSDKUtilities::currentBundle();
    // The pattern needs one of four prefixes and a last character that is a letter or digit, so
    // literals ending in "_" are not taken as keys; case is ignored.
    int found = 0;
    for (const auto &[path, source] : sdkSources()) {
        for (const QRegularExpressionMatch &match : keyLiteral.globalMatch(source)) {
            const QString key = match.captured(1);
            ++found;
            // A literal may name an SDK key or a host key, so either spelling satisfies it.
            EXPECT_TRUE(!bundle.localizedStringForKey(QStringLiteral("sdk_") + key).isEmpty()
                        || !bundle.localizedStringForKey(key).isEmpty())
                << key.toStdString() << " in " << path.toStdString();
        }
    }
    // Shows the pattern matched something at all.
    EXPECT_GT(found, 0);
}

TEST(StringTable, TextsAreNonEmptyAndNumberTheirPlaceholdersFromOne)
{
    static const QRegularExpression placeholder(QStringLiteral("%(\\d+)"));
    const VLDSDKBundle &bundle = VLDSDKUtilities::currentBundle();
    const QStringList keys = bundle.localizationKeys();
    // More than 100 keys shows the real table was loaded.
    ASSERT_GT(keys.size(), 100);
    for (const QString &key : keys) {
        const QString text = bundle.localizedStringForKey(key);
        EXPECT_FALSE(text.trimmed().isEmpty()) << key.toStdString();
        // Every key belongs to the SDK or to the host table, with one further prefix allowed.
        EXPECT_TRUE(key.startsWith(u"sdk_") || key.startsWith(u"common_") || key.startsWith(u"ios_msg_single_line"))
            << key.toStdString() << ": neither the SDK's nor a host-table key";
        // QString::arg fills the lowest number first: %1 %2 ... without gaps.
        std::set<int> numbers;
        for (const QRegularExpressionMatch &match : placeholder.globalMatch(text))
            numbers.insert(match.captured(1).toInt());
        // Worked case: placeholders %1 and %3 give the set {1, 3}; 1 matches, then 3 fails against
        // 2. The set also ignores repeats, so %1 used twice passes.
        int expected = 1;
        for (int number : numbers)
            EXPECT_EQ(number, expected++) << key.toStdString() << ": " << text.toStdString();
    }
    // arg(1) fills %1 and arg(3) the next lowest.
    EXPECT_EQ(VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("ios_msg_select_atleast_upto_answers")).arg(1).arg(3),
              QStringLiteral("Select at least 1 and up to 3 answers"));
}

TEST(StringTable, HostTranslationsComeFirstThenTheEnglishTextAndNeverTheKey)
{
    // With no host translator the English texts come back.
    EXPECT_EQ(VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("text_cancel")), QStringLiteral("Cancel"));
    EXPECT_EQ(VLDSurveyUtilities::localizedStringFromHostTable(QStringLiteral("common_text_ok")), QStringLiteral("OK"));

    HostTranslations translations;
    // Installed on the application as a host would do it; the lookups below expect its texts
    // before the SDK's own.
    QCoreApplication::installTranslator(&translations);
    EXPECT_EQ(VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("text_cancel")), QStringLiteral("Annuler"));
    EXPECT_EQ(VLDSurveyUtilities::localizedStringFromHostTable(QStringLiteral("common_text_ok")), QStringLiteral("D'accord"));
    // Ids the translator does not know still give English.
    EXPECT_EQ(VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("text_confirm")), QStringLiteral("Confirm"));
    EXPECT_EQ(VLDSurveyUtilities::localizedStringFromHostTable(QStringLiteral("common_text_settings")), QStringLiteral("Settings"));
    // Removed while the local translator still exists, so the lookups below see the plain table.
    QCoreApplication::removeTranslator(&translations);

    // SDK keys live under "sdk_", host keys under their bare names: neither is found the other way.
    EXPECT_EQ(VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("no_such_key")), QString());
    // A host key asked for through the SDK lookup gets "sdk_" in front and is not found: an empty
    // string comes back, never the key.
    EXPECT_EQ(VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("common_text_ok")), QString());
    EXPECT_EQ(VLDSurveyUtilities::localizedStringFromHostTable(QStringLiteral("text_cancel")), QString());
}

TEST(StringTable, TheVersionIsTheSdksOwn)
{
    // The host's version is set so that a bundle reading it would fail the checks below.
    QCoreApplication::setApplicationVersion(QStringLiteral("9.9.9"));
    EXPECT_EQ(VLDSDKUtilities::currentBundle().shortVersionString(), QStringLiteral(VLD_SDK_VERSION));
    EXPECT_NE(VLDSDKUtilities::currentBundle().shortVersionString(), QCoreApplication::applicationVersion());
}

TEST(StringTable, EveryLanguageHasEveryKeyWithTheSamePlaceholders)
{
    static const QRegularExpression placeholder(QStringLiteral("%\\d+"));
    const VLDSDKBundle &bundle = VLDSDKUtilities::currentBundle();
    const QStringList languages = bundle.localizations();
    // German must be present so the loop covers more than English.
    ASSERT_TRUE(languages.contains(QStringLiteral("de"))) << languages.join(u',').toStdString();
    for (const QString &language : languages) {
        for (const QString &key : bundle.localizationKeys()) {
            const QString text = bundle.localizedStringForKey(key, language);
            EXPECT_FALSE(text.trimmed().isEmpty()) << language.toStdString() << ": no text for " << key.toStdString();
            QStringList wanted, found;
            // English is the reference each language's placeholders are compared with.
            for (const QRegularExpressionMatch &match : placeholder.globalMatch(bundle.localizedStringForKey(key, QStringLiteral("en"))))
                wanted << match.captured();
            for (const QRegularExpressionMatch &match : placeholder.globalMatch(text))
                found << match.captured();
            // Sorting lets a translation reorder its placeholders while keeping the same ones,
            // each as often.
            wanted.sort();
            found.sort();
            EXPECT_EQ(found, wanted) << language.toStdString() << ": " << key.toStdString();
        }
    }
}

TEST(StringTable, TextsFollowTheDefaultLocaleAndFallBackToEnglish)
{
    // Saved so later tests see the default locale they started with.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("text_cancel")), QStringLiteral("Abbrechen"));
    EXPECT_EQ(VLDSurveyUtilities::localizedStringFromHostTable(QStringLiteral("common_text_march")), QStringLiteral("März"));
    // A locale the table has no texts for is expected to give English.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    EXPECT_EQ(VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("text_cancel")), QStringLiteral("Cancel"));
    QLocale::setDefault(before);
}
