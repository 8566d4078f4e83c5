#pragma once

#include "VLDJson.h"

#include <QString>
#include <QStringList>

#include <map>

/**
 * What ships inside the SDK itself, apart from code: its version and its string tables (Qt
 * resources): English, which has every key, and further languages. Texts that take values hold
 * Qt's numbered placeholders, filled with `QString::arg`: "Select at least %1 and up to %2 answers".
 */
class VLDSDKBundle
{
public:
    static const VLDSDKBundle &shared();

    /** The SDK's own version (not the host application's), e.g. "1.0.0". */
    QString shortVersionString() const;
    /**
     * The text for `key` as the table spells it ("sdk_text_cancel") in the language of the
     * default `QLocale`, or in English where that language has no table or no such key; a null
     * string when English has none either.
     */
    QString localizedStringForKey(const QString &key) const;
    /** The text for `key` in `language` (e.g. "de"), without falling back to English. */
    QString localizedStringForKey(const QString &key, const QString &language) const;
    /** Every key of the English table, in table order. */
    QStringList localizationKeys() const;
    /** The languages that have a table of their own, English first. */
    QStringList localizations() const;

private:
    VLDSDKBundle();
    const Json &table(const QString &language) const;

    std::map<QString, Json> m_tables;
};
