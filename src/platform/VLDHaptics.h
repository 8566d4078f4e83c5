#pragma once

/**
 * Haptic taps. Devices with a vibration motor play them; the desktop implementation plays
 * nothing. A test installs its own through VLDPlatform::setHaptics to see what was asked for.
 */
class VLDHaptics
{
public:
    enum class Impact { Light, Soft, Medium, Rigid, Heavy };

    virtual ~VLDHaptics() = default;
    /** The tick of a selection that changed. */
    virtual void selectionChanged() = 0;
    virtual void impact(Impact style) = 0;
};

class VLDDesktopHaptics final : public VLDHaptics
{
public:
    void selectionChanged() override {}
    void impact(Impact) override {}
};
