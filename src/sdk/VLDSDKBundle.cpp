#include "VLDSDKBundle.h"

#include <QFile>
#include <QtDebug>

namespace {

constexpr char kStringTable[] = ":/vld/strings/en.json";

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
    QFile table(QString::fromLatin1(kStringTable));
    if (table.open(QIODevice::ReadOnly))
        m_strings = vld::json::parse(table.readAll());
    if (!m_strings.is_object()) {
        qWarning("VLDFieldLens: the string table %s is missing or unreadable", kStringTable);
        m_strings = Json::object();
    }
}

QString VLDSDKBundle::shortVersionString() const
{
    return QStringLiteral(VLD_SDK_VERSION);
}

QString VLDSDKBundle::localizedStringForKey(const QString &key) const
{
    const Json &text = vld::json::member(m_strings, vld::json::key(key));
    return text.is_string() ? vld::json::toString(text) : QString();
}

QStringList VLDSDKBundle::localizationKeys() const
{
    QStringList keys;
    for (auto it = m_strings.begin(); it != m_strings.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    return keys;
}
