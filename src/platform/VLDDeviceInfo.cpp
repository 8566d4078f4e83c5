#include "VLDDeviceInfo.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>
#include <QTimeZone>

#include <sys/utsname.h>

QString VLDDesktopDeviceInfo::preferredLanguage() const
{
    // The POSIX "C" locale names no language: then there is nothing to report.
    const QStringList languages = QLocale::system().uiLanguages();
    const QString first = languages.isEmpty() ? QString() : languages.first();
    return first == u"C" || first == u"POSIX" ? QString() : first;
}

QString VLDDesktopDeviceInfo::timeZoneId() const
{
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

QString VLDDesktopDeviceInfo::hardwareModel() const
{
    struct utsname names {};
    if (uname(&names) != 0)
        return {};
    return QString::fromUtf8(names.machine);
}

QString VLDDesktopDeviceInfo::applicationIdentifier() const
{
    // "example.com" + "Shop" -> "com.example.Shop", the usual form of an application identifier.
    QStringList parts = QCoreApplication::organizationDomain().split(u'.', Qt::SkipEmptyParts);
    std::reverse(parts.begin(), parts.end());
    const QString name = QCoreApplication::applicationName();
    if (!name.isEmpty())
        parts.append(name);
    return parts.join(u'.');
}
