#pragma once

#include "SurveyBaseTableViewCell.h"

#include "platform/VLDLocationService.h"

class QLabel;
class QPushButton;

/**
 * A "location" question: on request, the city, region and country the device is in. The answer
 * is one {"city", "state", "country"} with the names that are known; once given, it stays.
 */
class LocationTableViewCell : public SurveyBaseTableViewCell
{
    Q_OBJECT
public:
    using SurveyBaseTableViewCell::SurveyBaseTableViewCell;

    void setCell() override;
    void onTapLocationButton();
    /** The lines the label shows for a stored answer. */
    static QString displayTextForAnswer(const Json &place);
    /** The lines the label shows for a place found just now. */
    static QString displayTextForPlaceMark(const VLDPlaceMark &place);

    QLabel *locationLabel = nullptr;
    QPushButton *locationButton = nullptr;
    /** The service asked while a request is under way; nullptr otherwise. */
    VLDLocationService *locationManager = nullptr;

private:
    void buildControls();
    void showSettingsAlert(const char *messageKey);
    void didChangeAuthorization(VLDLocationService::Authorization status);
    void didUpdateLocation(const std::optional<VLDCoordinate> &position);
    void didFindPlace(const std::optional<VLDPlaceMark> &place);
    void showNotAvailable();
    void showAnswered(const QString &text);
};
