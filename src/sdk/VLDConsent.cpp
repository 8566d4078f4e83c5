/*
 * Keeps consent in the SDK's user defaults under two keys. One is a flag for whether consent is
 * required; the other is one dictionary of choices keyed by feature name. allows() combines the
 * two, so a feature is allowed whenever the flag is off.
 */
#include "VLDConsent.h"

#include "VLDSDKUserDefaults.h"

namespace {

constexpr char kRequiredKey[] = "vld_consent_required";
constexpr char kChoicesKey[] = "vld_consent";

} // namespace

bool VLDConsent::isRequired()
{
    return VLDSDKUserDefaults::boolForKey(QString::fromLatin1(kRequiredKey));
}

void VLDConsent::setRequired(bool required)
{
    VLDSDKUserDefaults::setObject(QString::fromLatin1(kRequiredKey), required);
}

bool VLDConsent::allows(VLDConsentFeature feature)
{
    // When consent is not required, the stored choices are not read at all.
    return !isRequired() || isGranted(feature);
}

bool VLDConsent::isGranted(VLDConsentFeature feature)
{
    const Json choices = VLDSDKUserDefaults::dictionaryForKey(QString::fromLatin1(kChoicesKey));
    return vld::json::boolean(choices, name(feature).toStdString());
}

void VLDConsent::setGranted(VLDConsentFeature feature, bool granted)
{
    // The whole dictionary is read and written back, so the choices for other features are kept.
    Json choices = VLDSDKUserDefaults::dictionaryForKey(QString::fromLatin1(kChoicesKey));
    choices[name(feature).toStdString()] = granted;
    VLDSDKUserDefaults::setObject(QString::fromLatin1(kChoicesKey), choices);
    qCInfo(lcConsent).noquote() << name(feature) << (granted ? "granted" : "withdrawn");
}

QString VLDConsent::name(VLDConsentFeature feature)
{
    switch (feature) {
    case VLDConsentFeature::Sessions:
        return QStringLiteral("sessions");
    case VLDConsentFeature::Screenshots:
        return QStringLiteral("screenshots");
    case VLDConsentFeature::Events:
        return QStringLiteral("events");
    case VLDConsentFeature::Tasks:
        return QStringLiteral("tasks");
    case VLDConsentFeature::Recordings:
        return QStringLiteral("recordings");
    }
    // Reached only for a value outside the listed features, and gives an empty name.
    return {};
}
