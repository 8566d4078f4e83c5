#pragma once

/**
 * Haptic taps of the survey screens, played through the platform's haptics. Each impact
 * strength keeps its own style: light plays the soft impact, medium the rigid one and heavy
 * the heavy one, whichever was asked for first.
 */
class VLDCommonFeedbackManager
{
public:
    static VLDCommonFeedbackManager &shared();

    void selectionFeedback();
    void lightImpackFeedback();
    void mediumImpackFeedback();
    void heavyImpackFeedback();

private:
    VLDCommonFeedbackManager() = default;
};
