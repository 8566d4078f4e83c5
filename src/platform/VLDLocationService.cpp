/*
 * Positions come from Qt Positioning's default source, built on the first request and kept; place
 * names come from the geonames city list, copied once into memory and searched for the nearest
 * city. Every answer goes through `later`, which posts it to the application object's queue so
 * that it runs on the main thread after the request has returned. Reverse geocoding runs on the
 * global thread pool and posts its answer back the same way. Authorisation follows only from
 * whether any positioning plugin is installed.
 */
#include "VLDLocationService.h"

#include <QCoreApplication>
#include <QGeoCoordinate>
#include <QGeoPositionInfoSource>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

// GLib's headers name a member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <geonames/geonames.h>
#pragma pop_macro("signals")

#include <mutex>
#include <vector>

namespace {
/** How long a position may take before the request gives up. */
constexpr int kPositionTimeoutMsecs = 15000;

// Needs the application object to exist; the queued call runs on its thread at the next pass of
// its event loop.
void later(std::function<void()> block)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(block), Qt::QueuedConnection);
}
} // namespace

VLDDesktopLocationService::VLDDesktopLocationService() = default;
VLDDesktopLocationService::~VLDDesktopLocationService() = default;

QGeoPositionInfoSource *VLDDesktopLocationService::source()
{
    // The source has no parent and belongs to m_source; when no plugin can make one it stays null
    // and the next request tries again.
    if (!m_source)
        m_source.reset(QGeoPositionInfoSource::createDefaultSource(nullptr));
    return m_source.get();
}

bool VLDDesktopLocationService::locationServicesEnabled() const
{
    // True as soon as any plugin is installed, whether or not it can deliver a position.
    return !QGeoPositionInfoSource::availableSources().isEmpty();
}

VLDLocationService::Authorization VLDDesktopLocationService::authorizationStatus() const
{
    // A desktop never answers Restricted or Denied.
    return locationServicesEnabled() ? Authorization::AuthorizedWhenInUse : Authorization::NotDetermined;
}

void VLDDesktopLocationService::requestWhenInUseAuthorization(AuthorizationHandler changed)
{
    const Authorization status = authorizationStatus();
    // The status is taken now and handed on later, so a change in between is not seen.
    later([changed = std::move(changed), status] { changed(status); });
}

void VLDDesktopLocationService::requestLocation(PositionHandler done)
{
    QGeoPositionInfoSource *positions = source();
    if (!positions) {
        // Even without a source the answer is queued, so `done` never runs inside this call.
        later([done = std::move(done)] { done(std::nullopt); });
        return;
    }
    // One answer per request: whichever of the position and the error comes first.
    auto pending = std::make_shared<PositionHandler>(std::move(done));
    // Both connections are kept so that whichever signal comes first can cut both; overlapping
    // requests share the one source, so one update answers every request connected at the time.
    auto connections = std::make_shared<QList<QMetaObject::Connection>>();
    const auto finish = [pending, connections](std::optional<VLDCoordinate> position) {
        for (const QMetaObject::Connection &connection : std::as_const(*connections))
            QObject::disconnect(connection);
        // The handler is moved out and cleared before it runs, so a second signal, or a re-entrant
        // call from the handler, finds nothing left to answer.
        if (*pending) {
            const PositionHandler handler = std::move(*pending);
            *pending = nullptr;
            handler(position);
        }
    };
    connections->append(QObject::connect(positions, &QGeoPositionInfoSource::positionUpdated, positions,
                                         [finish](const QGeoPositionInfo &info) {
                                             const QGeoCoordinate at = info.coordinate();
                                             // An update with an invalid coordinate counts as no
                                             // position.
                                             finish(at.isValid() ? std::optional(VLDCoordinate{at.latitude(), at.longitude()})
                                                                 : std::nullopt);
                                         }));
    connections->append(QObject::connect(positions, &QGeoPositionInfoSource::errorOccurred, positions,
                                         [finish](QGeoPositionInfoSource::Error) { finish(std::nullopt); }));
    // When no position comes within 15 s, Qt Positioning reports a timeout through errorOccurred,
    // which answers nothing.
    positions->requestUpdate(kPositionTimeoutMsecs);
}

namespace {

struct City
{
    double latitude;
    double longitude;
    QString name;
    QString state;
    QString country;
};

const std::vector<City> &cities()
{
    static std::vector<City> all;
    static std::once_flag read;
    // call_once makes the first read safe while geocoding runs on pool threads; a negative count
    // reserves nothing and reads nothing, and a null city is skipped.
    std::call_once(read, [] {
        const gint count = geonames_get_n_cities();
        all.reserve(std::size_t(qMax(0, count)));
        for (gint index = 0; index < count; ++index) {
            GeonamesCity *city = geonames_get_city(index);
            if (!city)
                continue;
            all.push_back(City{geonames_city_get_latitude(city), geonames_city_get_longitude(city),
                               QString::fromUtf8(geonames_city_get_name(city)), QString::fromUtf8(geonames_city_get_state(city)),
                               QString::fromUtf8(geonames_city_get_country(city))});
            // Each city is freed once its names have been copied into QStrings.
            geonames_city_free(city);
        }
    });
    return all;
}

} // namespace

std::optional<VLDPlaceMark> VLDOfflineGeocoder::placeMarkAt(const VLDCoordinate &position)
{
    const QGeoCoordinate here(position.latitude, position.longitude);
    // A latitude beyond ±90° or a longitude beyond ±180° has no place.
    if (!here.isValid())
        return std::nullopt;
    const City *nearest = nullptr;
    double nearestMetres = 0;
    for (const City &city : cities()) {
        // A cheap bound first: a degree of latitude is about 111 km everywhere.
        if (std::abs(city.latitude - position.latitude) * 111.0 > kMaximumDistanceKm)
            continue;
        // Only latitude gets the cheap bound, because a degree of longitude shrinks towards the
        // poles: at 52.5° a city at 54.0° differs by 1.5° × 111 = 166.5 km and is skipped before
        // this distance is computed.
        const double metres = here.distanceTo(QGeoCoordinate(city.latitude, city.longitude));
        // Strict comparison keeps the first city found when two lie at the same distance.
        if (!nearest || metres < nearestMetres) {
            nearest = &city;
            nearestMetres = metres;
        }
    }
    // The latitude bound lets cities through that lie further away in longitude, so the limit is
    // checked again in metres: 150 km is 150 000 m.
    if (!nearest || nearestMetres > kMaximumDistanceKm * 1000)
        return std::nullopt;
    return VLDPlaceMark{nearest->name, nearest->state, nearest->country};
}

void VLDOfflineGeocoder::reverseGeocode(const VLDCoordinate &position, VLDLocationService::PlaceHandler done)
{
    // The lambda is mutable so that `done` can be moved on; position and handler are held by value
    // on the pool thread.
    QThreadPool::globalInstance()->start([position, done = std::move(done)]() mutable {
        std::optional<VLDPlaceMark> place = placeMarkAt(position);
        later([done = std::move(done), place = std::move(place)] { done(place); });
    });
}

void VLDDesktopLocationService::reverseGeocode(const VLDCoordinate &position, PlaceHandler done)
{
    VLDOfflineGeocoder::reverseGeocode(position, std::move(done));
}
