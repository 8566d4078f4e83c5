#pragma once

#include <QString>

/** What the SDK reports about the device and the host application. Empty means "not known". */
class VLDDeviceInfo
{
public:
    virtual ~VLDDeviceInfo() = default;
    /** First of the user's preferred UI languages, as a language tag ("en-GB"). */
    virtual QString preferredLanguage() const = 0;
    /** IANA identifier of the system time zone ("Europe/Berlin"). */
    virtual QString timeZoneId() const = 0;
    /** Name of the cellular provider; desktops have none. */
    virtual QString carrierName() const = 0;
    /** Hardware model identifier: the machine field of uname ("x86_64"). */
    virtual QString hardwareModel() const = 0;
    /** The host application's identifier (reverse domain and application name). */
    virtual QString applicationIdentifier() const = 0;
    /** A vendor-scoped device identifier; desktops have none. */
    virtual QString vendorIdentifier() const = 0;
};

class VLDDesktopDeviceInfo final : public VLDDeviceInfo
{
public:
    QString preferredLanguage() const override;
    QString timeZoneId() const override;
    QString carrierName() const override { return {}; }
    QString hardwareModel() const override;
    QString applicationIdentifier() const override;
    QString vendorIdentifier() const override { return {}; }
};
