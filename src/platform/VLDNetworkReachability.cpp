/*
 * Turns each reachability change to Online into becameOnline; without a reachability backend
 * nothing is connected and the signal never comes.
 */
#include "VLDNetworkReachability.h"

#include <QNetworkInformation>

VLDDesktopNetworkReachability::VLDDesktopNetworkReachability(QObject *parent)
    : VLDNetworkReachability(parent)
{
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation *information = QNetworkInformation::instance();
    connect(information, &QNetworkInformation::reachabilityChanged, this, [this](QNetworkInformation::Reachability reachability) {
        if (reachability == QNetworkInformation::Reachability::Online)
            emit becameOnline();
    });
}
