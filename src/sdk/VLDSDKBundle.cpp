/*
 * Loads every JSON string table in the SDK's Qt resource folder once and answers text lookups from
 * them. shared() builds the single instance on first use, and its constructor reads each table
 * under its file name without ".json". Lookups go through table(), which returns an empty object
 * for an unknown language, so a missing language behaves like a table without the key. The
 * locale-based lookup then falls back to the English table.
 */
#include "VLDSDKBundle.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QtDebug>

namespace {

constexpr char kStringTables[] = ":/vld/strings";
constexpr char kEnglish[] = "en";

// A file that is missing or does not parse to a JSON object gives a warning and an empty object,
// so later lookups find no keys instead of failing.
Json readTable(const QString &path)
{
    QFile file(path);
    Json strings;
    if (file.open(QIODevice::ReadOnly))
        strings = vld::json::parse(file.readAll());
    if (!strings.is_object()) {
        qWarning("VLDFieldLens: the string table %s is missing or unreadable", qUtf8Printable(path));
        return Json::object();
    }
    return strings;
}

} // namespace

// The table lives in a static library: naming its resource keeps the linker from dropping it.
// (Outside any namespace, where the resource's registration function is declared.)
static void loadStringResource()
{
    Q_INIT_RESOURCE(vld_strings);
}

const VLDSDKBundle &VLDSDKBundle::shared()
{
    static const VLDSDKBundle bundle;
    return bundle;
}

VLDSDKBundle::VLDSDKBundle()
{
    loadStringResource();
    const QDir folder(QString::fromLatin1(kStringTables));
    for (const QString &name : folder.entryList({QStringLiteral("*.json")}, QDir::Files))
        m_tables[name.chopped(5)] = readTable(folder.filePath(name));
    // If the folder listing held no "en.json", it is read by its path directly; either way an "en"
    // entry exists afterwards, empty with a warning if unreadable.
    if (!m_tables.count(QLatin1String(kEnglish)))
        m_tables[QLatin1String(kEnglish)] = readTable(folder.filePath(QStringLiteral("en.json")));
}

const Json &VLDSDKBundle::table(const QString &language) const
{
    // A static empty object lets an unknown language return a reference that stays valid.
    static const Json none = Json::object();
    const auto found = m_tables.find(language);
    return found == m_tables.end() ? none : found->second;
}

QString VLDSDKBundle::shortVersionString() const
{
    return QStringLiteral(VLD_SDK_VERSION);
}

QString VLDSDKBundle::localizedStringForKey(const QString &key, const QString &language) const
{
    const Json &text = vld::json::member(table(language), vld::json::key(key));
    // A value that is not a string gives a null QString, just as a missing key does, so the
    // caller's English fallback treats both alike.
    return text.is_string() ? vld::json::toString(text) : QString();
}

QString VLDSDKBundle::localizedStringForKey(const QString &key) const
{
    const QString language = QLocale::languageToCode(QLocale().language());
    QString text = localizedStringForKey(key, language);
    if (text.isNull() && language != QLatin1String(kEnglish))
        text = localizedStringForKey(key, QLatin1String(kEnglish));
    return text;
}

QStringList VLDSDKBundle::localizationKeys() const
{
    QStringList keys;
    const Json &english = table(QLatin1String(kEnglish));
    for (auto it = english.begin(); it != english.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    return keys;
}

QStringList VLDSDKBundle::localizations() const
{
    // English comes first even when its table is only the empty placeholder; the others follow in
    // the std::map's QString key order.
    QStringList languages{QLatin1String(kEnglish)};
    for (const auto &[language, strings] : m_tables) {
        if (language != QLatin1String(kEnglish))
            languages.append(language);
    }
    return languages;
}
