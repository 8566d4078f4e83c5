#pragma once

#include <QDebug>

/**
 * The platform's own request for an application review. The platform decides by itself whether
 * its dialog actually shows, so a request reports nothing back. A host whose store has such a
 * dialog installs its own implementation through VLDPlatform::setStoreReview.
 */
class VLDStoreReview
{
public:
    virtual ~VLDStoreReview() = default;
    virtual void requestReview() = 0;
};

/** Desktop systems have no store review dialog: a request is only written to the log. */
class VLDDesktopStoreReview final : public VLDStoreReview
{
public:
    void requestReview() override { qInfo("VLDFieldLens: store review requested; no store review service is installed"); }
};
