#pragma once

#include <QObject>

/**
 * Tells when the device's network comes back, so that what waits to be sent goes at once
 * instead of at its next retry. The desktop implementation follows QNetworkInformation where
 * the system offers a backend for it, and stays silent where it does not.
 */
class VLDNetworkReachability : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    /** The network became reachable again after it was not. */
    void becameOnline();
};

class VLDDesktopNetworkReachability final : public VLDNetworkReachability
{
    Q_OBJECT
public:
    explicit VLDDesktopNetworkReachability(QObject *parent = nullptr);
};
