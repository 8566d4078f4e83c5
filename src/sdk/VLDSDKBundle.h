#pragma once

#include "VLDJson.h"

#include <QString>
#include <QStringList>

/**
 * What ships inside the SDK itself, apart from code: its version and its English string table
 * (a Qt resource). Texts that take values hold Qt's numbered placeholders, filled with
 * `QString::arg`: "Select at least %1 and up to %2 answers".
 */
class VLDSDKBundle
{
public:
    static const VLDSDKBundle &shared();

    /** The SDK's own version (not the host application's), e.g. "1.0.0". */
    QString shortVersionString() const;
    /** The English text for `key` as the table spells it ("sdk_text_cancel"); a null string when absent. */
    QString localizedStringForKey(const QString &key) const;
    /** Every key of the table, in table order. */
    QStringList localizationKeys() const;

private:
    VLDSDKBundle();
    Json m_strings;
};
