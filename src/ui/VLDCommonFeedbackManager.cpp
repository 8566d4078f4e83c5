/*
 * Plays the survey screens' haptic taps through the platform haptics: a selection change for
 * selectionFeedback, and the soft, rigid and heavy impacts for lightImpackFeedback,
 * mediumImpackFeedback and heavyImpackFeedback.
 */
#include "VLDCommonFeedbackManager.h"

#include "platform/VLDHaptics.h"
#include "platform/VLDPlatform.h"

VLDCommonFeedbackManager &VLDCommonFeedbackManager::shared()
{
    // The single instance is created on the first call.
    static VLDCommonFeedbackManager instance;
    return instance;
}

void VLDCommonFeedbackManager::selectionFeedback()
{
    VLDPlatform::haptics().selectionChanged();
}

void VLDCommonFeedbackManager::lightImpackFeedback()
{
    VLDPlatform::haptics().impact(VLDHaptics::Impact::Soft);
}

void VLDCommonFeedbackManager::mediumImpackFeedback()
{
    VLDPlatform::haptics().impact(VLDHaptics::Impact::Rigid);
}

void VLDCommonFeedbackManager::heavyImpackFeedback()
{
    VLDPlatform::haptics().impact(VLDHaptics::Impact::Heavy);
}
