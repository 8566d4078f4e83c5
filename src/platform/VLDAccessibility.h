#pragma once

/**
 * The user's accessibility settings that change how the SDK draws. Desktops offer none of
 * them to Qt, so the desktop implementation answers with the platform defaults; a host (or a
 * test) that knows better installs its own through VLDPlatform::setAccessibility.
 */
class VLDAccessibility
{
public:
    virtual ~VLDAccessibility() = default;
    /** True when translucent and blurred surfaces should be drawn opaque or dimmed instead. */
    virtual bool reduceTransparency() const = 0;
};

class VLDDesktopAccessibility final : public VLDAccessibility
{
public:
    bool reduceTransparency() const override { return false; }
};
