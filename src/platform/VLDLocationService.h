#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QGeoPositionInfoSource;

/** Where the device is, in degrees. */
struct VLDCoordinate
{
    double latitude = 0;
    double longitude = 0;
};

/** The named places around a position; an unknown name is empty. */
struct VLDPlaceMark
{
    QString locality;
    QString administrativeArea;
    QString country;
};

/**
 * The device's position and the names of the place it is in. A request answers once, later (never
 * before it returns), on the main thread; a position or place that cannot be found is answered
 * with nothing. A host with a location or geocoding service of its own installs it through
 * VLDPlatform::setLocationService.
 */
class VLDLocationService
{
public:
    enum class Authorization { NotDetermined, Restricted, Denied, AuthorizedAlways, AuthorizedWhenInUse };
    using AuthorizationHandler = std::function<void(Authorization status)>;
    using PositionHandler = std::function<void(std::optional<VLDCoordinate> position)>;
    using PlaceHandler = std::function<void(std::optional<VLDPlaceMark> place)>;

    virtual ~VLDLocationService() = default;

    /** Whether the system offers positions at all. */
    virtual bool locationServicesEnabled() const = 0;
    /** What this application may do with them now. */
    virtual Authorization authorizationStatus() const = 0;
    /** Asks to use positions while the application is in use; `changed` receives the answer. */
    virtual void requestWhenInUseAuthorization(AuthorizationHandler changed) = 0;
    /** The current position, once. */
    virtual void requestLocation(PositionHandler done) = 0;
    /** The place names of `position`. */
    virtual void reverseGeocode(const VLDCoordinate &position, PlaceHandler done) = 0;
    /** Whether openSettings() leads anywhere; a desktop has no settings page for this. */
    virtual bool canOpenSettings() const = 0;
    /** Opens the system's page where the respondent changes what this application may do. */
    virtual void openSettings() = 0;
};

/**
 * Place names from the GeoNames city list the computer carries (the geonames library: every
 * city of at least 15 000 inhabitants, with its region and country), offline. A position takes
 * the names of the nearest city within `kMaximumDistanceKm`; further out (at sea, in the
 * wilderness) it has no place names. The list is read once, on first use.
 */
class VLDOfflineGeocoder
{
public:
    static constexpr double kMaximumDistanceKm = 150;

    /** The place names of `position`, found now (this may read the city list first). */
    static std::optional<VLDPlaceMark> placeMarkAt(const VLDCoordinate &position);
    /** The same, worked out away from the main thread and answered later on it. */
    static void reverseGeocode(const VLDCoordinate &position, VLDLocationService::PlaceHandler done);
};

/**
 * The computer's positioning plugins (Qt Positioning: a location daemon, a GPS receiver). A
 * desktop application needs no permission of its own, so it counts as authorised whenever a
 * plugin is present. Place names come from the offline city list (`VLDOfflineGeocoder`).
 */
class VLDDesktopLocationService final : public VLDLocationService
{
public:
    VLDDesktopLocationService();
    ~VLDDesktopLocationService() override;

    bool locationServicesEnabled() const override;
    Authorization authorizationStatus() const override;
    void requestWhenInUseAuthorization(AuthorizationHandler changed) override;
    void requestLocation(PositionHandler done) override;
    void reverseGeocode(const VLDCoordinate &position, PlaceHandler done) override;
    bool canOpenSettings() const override { return false; }
    void openSettings() override {}

private:
    QGeoPositionInfoSource *source();

    std::unique_ptr<QGeoPositionInfoSource> m_source;
};
