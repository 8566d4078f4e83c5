#pragma once

#include "SurveyBaseTableViewCell.h"

#include "platform/VLDLocationService.h"

class QLabel;
class QPushButton;

/**
 * A "location" question: on request, the city, region and country the device is in. The answer
 * is one {"city", "state", "country"} with the names that are known; once given, it stays.
 * Where the device has no positioning at all, or its position or place cannot be found, the
 * respondent may type the town and country instead, unless the question's "locationRule" says
 * "allowTypedPlace": false.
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
    bool allowsTypedPlace() const;
    /** Asks for the town and country in an alert; what is typed becomes the answer. */
    void offerTypedPlace();
    void answerPlace(const VLDPlaceMark &place, const QString &text);
    void showAnswered(const QString &text);
};
