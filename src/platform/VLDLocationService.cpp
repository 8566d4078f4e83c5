#include "VLDLocationService.h"

#include <QCoreApplication>
#include <QGeoPositionInfoSource>
#include <QMetaObject>

namespace {
/** How long a position may take before the request gives up. */
constexpr int kPositionTimeoutMsecs = 15000;

void later(std::function<void()> block)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(block), Qt::QueuedConnection);
}
} // namespace

VLDDesktopLocationService::VLDDesktopLocationService() = default;
VLDDesktopLocationService::~VLDDesktopLocationService() = default;

QGeoPositionInfoSource *VLDDesktopLocationService::source()
{
    if (!m_source)
        m_source.reset(QGeoPositionInfoSource::createDefaultSource(nullptr));
    return m_source.get();
}

bool VLDDesktopLocationService::locationServicesEnabled() const
{
    return !QGeoPositionInfoSource::availableSources().isEmpty();
}

VLDLocationService::Authorization VLDDesktopLocationService::authorizationStatus() const
{
    return locationServicesEnabled() ? Authorization::AuthorizedWhenInUse : Authorization::NotDetermined;
}

void VLDDesktopLocationService::requestWhenInUseAuthorization(AuthorizationHandler changed)
{
    const Authorization status = authorizationStatus();
    later([changed = std::move(changed), status] { changed(status); });
}

void VLDDesktopLocationService::requestLocation(PositionHandler done)
{
    QGeoPositionInfoSource *positions = source();
    if (!positions) {
        later([done = std::move(done)] { done(std::nullopt); });
        return;
    }
    // One answer per request: whichever of the position and the error comes first.
    auto pending = std::make_shared<PositionHandler>(std::move(done));
    auto connections = std::make_shared<QList<QMetaObject::Connection>>();
    const auto finish = [pending, connections](std::optional<VLDCoordinate> position) {
        for (const QMetaObject::Connection &connection : std::as_const(*connections))
            QObject::disconnect(connection);
        if (*pending) {
            const PositionHandler handler = std::move(*pending);
            *pending = nullptr;
            handler(position);
        }
    };
    connections->append(QObject::connect(positions, &QGeoPositionInfoSource::positionUpdated, positions,
                                         [finish](const QGeoPositionInfo &info) {
                                             const QGeoCoordinate at = info.coordinate();
                                             finish(at.isValid() ? std::optional(VLDCoordinate{at.latitude(), at.longitude()})
                                                                 : std::nullopt);
                                         }));
    connections->append(QObject::connect(positions, &QGeoPositionInfoSource::errorOccurred, positions,
                                         [finish](QGeoPositionInfoSource::Error) { finish(std::nullopt); }));
    positions->requestUpdate(kPositionTimeoutMsecs);
}

void VLDDesktopLocationService::reverseGeocode(const VLDCoordinate &, PlaceHandler done)
{
    later([done = std::move(done)] { done(std::nullopt); });
}
