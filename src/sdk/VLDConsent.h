#pragma once

#include "VLDExport.h"
#include "VLDLog.h"

#include <QString>

/** What a person may agree to separately. */
enum class VLDConsentFeature
{
    Sessions,    ///< sessions and the screens visited (without it nothing starts)
    Screenshots, ///< one picture per screen
    Events,      ///< custom events, user attributes and the host's user id
    Tasks,       ///< research tasks: intercepts, in-app sheets and survey packs
    Recordings,  ///< screen recordings and recorded (video or voice) answers
};

/**
 * The person's choices, when the host requires consent: without a choice stored, a feature is not
 * allowed. When the host does not require consent, everything is allowed, as before consent
 * existed. Both the requirement and the choices are stored and survive restarts.
 */
class VLD_EXPORT VLDConsent
{
public:
    /** Whether the host requires consent before anything is captured. */
    static bool isRequired();
    /** Requires consent (true) before anything is captured, or not; stored. */
    static void setRequired(bool required);
    /** Whether `feature` may capture, store and send anything now. */
    static bool allows(VLDConsentFeature feature);
    /** The stored choice for `feature` (false when none is stored). */
    static bool isGranted(VLDConsentFeature feature);
    /** Stores the choice for `feature`. */
    static void setGranted(VLDConsentFeature feature, bool granted);
    /** The feature's name in the store and in log lines. */
    static QString name(VLDConsentFeature feature);
};
