/*
 * Answers a location question through a chain of asynchronous steps on the platform location
 * service. A tap checks that positioning is on and not denied, then asks for permission, then a
 * position, then the place at that position. Each callback reaches the cell through a QPointer, so
 * a step is skipped if the cell has been destroyed in the meantime. locationManager holds the
 * service only while that chain runs, and a failing step clears it and ends in a typed-place alert
 * or a toast. A found or typed place becomes a one-object answer, shown in the label with the
 * button disabled, and placeLines turns a stored answer or a place mark into the label's lines.
 */
#include "LocationTableViewCell.h"

#include "VLDPaletteColour.h"
#include "platform/VLDPlatform.h"
#include "sdk/VLDSurveyUtilities.h"
#include "ui/NotificationManager.h"
#include "ui/VLDAlertController.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDStackView.h"
#include "ui/VLDStyle.h"
#include "ui/VLDSurveyColor.h"
#include "ui/VLDSurveyUIUtilities.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {
constexpr int kLabelPoints = 17;
constexpr int kLabelSideInset = 40 - 16; // the controls' column is inset 16 already
constexpr int kLabelToButton = 24;
constexpr int kButtonHeight = 48;
constexpr double kNotAvailableToastSeconds = 2;

QString hostText(const char *key)
{
    return VLDSurveyUtilities::localizedStringFromHostTable(QLatin1String(key));
}

/** City, then region when it differs, then country: one line each, each ended by a break. */
QString placeLines(const QString &city, const QString &state, const QString &country, bool countryWhenNoState)
{
    QString text;
    if (!city.isEmpty())
        text += city + QLatin1Char('\n');
    if (!state.isEmpty() && state != city)
        text += state + QLatin1Char('\n');
    // Either way the country is added only when there is no region. So "Lyon", "", "France" gives
    // "Lyon\nFrance\n", while "Singapore" for all three gives just "Singapore\n": the region is
    // skipped as equal to the city, and the country is skipped because the region is set.
    const bool countryFits = countryWhenNoState ? state.isEmpty() : (text.isEmpty() || state.isEmpty());
    if (!country.isEmpty() && countryFits)
        text += country + QLatin1Char('\n');
    return text;
}
} // namespace

void LocationTableViewCell::setCell()
{
    setQuestionHeader();
    if (!data)
        return;
    // Controls are built on the first call only; later calls just refresh the answer shown.
    if (!locationLabel)
        buildControls();
    // currentAnswers becomes an empty array when nothing is stored.
    currentAnswers = hasStoredAnswer() ? data->answer : Json::array();
    if (!hasStoredAnswer())
        return;
    const QString text = displayTextForAnswer(data->answer.front());
    // A stored answer whose names are all empty still counts as answered: the label shows the
    // "unknown" text and the button is disabled.
    showAnswered(text.isEmpty() ? hostText("common_text_location_unknown") : text);
}

void LocationTableViewCell::buildControls()
{
    VLDStackView *area = controlsArea(0);
    locationLabel = vld::ui::label(hostText("common_text_location_unknown"), kLabelPoints, QFont::Normal, VLDSurveyColor::base2GrayColor());
    locationLabel->setAlignment(Qt::AlignCenter);
    auto *labelRow = new QWidget;
    auto *labelLayout = new QHBoxLayout(labelRow);
    labelLayout->setContentsMargins(kLabelSideInset, 0, kLabelSideInset, 0);
    labelLayout->addWidget(locationLabel);
    area->addArrangedSubview(labelRow);
    area->setCustomSpacing(kLabelToButton, labelRow);

    locationButton = new QPushButton(hostText("common_text_get_location"));
    locationButton->setFixedHeight(kButtonHeight);
    vld::ui::style::makeSecondaryButton(locationButton);
    connect(locationButton, &QPushButton::clicked, this, &LocationTableViewCell::onTapLocationButton);
    area->addArrangedSubview(locationButton);
}

void LocationTableViewCell::onTapLocationButton()
{
    VLDLocationService &service = VLDPlatform::locationService();
    // Whether positioning is on is checked before the app's permission, so each case gets its own
    // settings message.
    if (!service.locationServicesEnabled()) {
        // A computer without positioning has no settings that would turn it on: typing is the way.
        if (!service.canOpenSettings() && allowsTypedPlace())
            offerTypedPlace();
        else
            showSettingsAlert("common_msg_setting_location_service_privacy");
        return;
    }
    if (service.authorizationStatus() == VLDLocationService::Authorization::Denied) {
        showSettingsAlert("common_msg_setting_location_service_app");
        return;
    }
    // The spinner is hidden on every way out of the chain: a refusal, the position reply (even
    // when the cell is gone), or a destroyed cell when the permission answer arrives.
    NotificationManager::showLoadingSpinner();
    // Later steps use this pointer and check it to tell whether the request is still running; the
    // steps that end the chain set it back to nullptr.
    locationManager = &service;
    const QPointer<LocationTableViewCell> self(this);
    service.requestWhenInUseAuthorization([self](VLDLocationService::Authorization status) {
        if (self)
            self->didChangeAuthorization(status);
        else
            NotificationManager::hideLoadingSpinner();
    });
}

void LocationTableViewCell::showSettingsAlert(const char *messageKey)
{
    auto *alert = new VLDAlertController(hostText("common_text_enable_location_services"), hostText(messageKey));
    alert->addAction(hostText("common_text_cancel"), VLDAlertController::ActionStyle::Cancel);
    VLDLocationService &service = VLDPlatform::locationService();
    // A Settings action is added only where the service can open settings; otherwise the alert has
    // Cancel alone.
    if (service.canOpenSettings()) {
        alert->addAction(hostText("common_text_settings"), VLDAlertController::ActionStyle::Default,
                         [&service](const QStringList &) { service.openSettings(); });
    }
    alert->present();
}

void LocationTableViewCell::didChangeAuthorization(VLDLocationService::Authorization status)
{
    if (status != VLDLocationService::Authorization::AuthorizedWhenInUse || !locationManager) {
        // Refused, or not the kind of permission asked for: the question stays unanswered.
        NotificationManager::hideLoadingSpinner();
        locationManager = nullptr;
        return;
    }
    const QPointer<LocationTableViewCell> self(this);
    // The spinner is hidden as soon as the position request answers, whether or not the cell still
    // exists, so reverse geocoding runs without it.
    locationManager->requestLocation([self](std::optional<VLDCoordinate> position) {
        NotificationManager::hideLoadingSpinner();
        if (self)
            self->didUpdateLocation(position);
    });
}

void LocationTableViewCell::didUpdateLocation(const std::optional<VLDCoordinate> &position)
{
    // A missing position, or a chain that has already ended, falls back to typing or the toast.
    if (!position || !locationManager) {
        showNotAvailable();
        return;
    }
    const QPointer<LocationTableViewCell> self(this);
    locationManager->reverseGeocode(*position, [self](std::optional<VLDPlaceMark> place) {
        if (self)
            self->didFindPlace(place);
    });
}

void LocationTableViewCell::didFindPlace(const std::optional<VLDPlaceMark> &place)
{
    // The chain ends here whatever the outcome, so the next tap starts afresh.
    locationManager = nullptr;
    // A place whose names give no line at all is treated as not found.
    const QString text = place ? displayTextForPlaceMark(*place) : QString();
    if (text.isEmpty()) {
        showNotAvailable();
        return;
    }
    answerPlace(*place, text);
}

void LocationTableViewCell::answerPlace(const VLDPlaceMark &place, const QString &text)
{
    // Only non-empty names become keys. For example, a place with a locality and a country but no
    // region gives {"city", "country"}.
    Json answer = Json::object();
    if (!place.locality.isEmpty())
        answer["city"] = vld::json::from(place.locality);
    if (!place.administrativeArea.isEmpty())
        answer["state"] = vld::json::from(place.administrativeArea);
    if (!place.country.isEmpty())
        answer["country"] = vld::json::from(place.country);
    // The label and button change before the table is asked to refresh. The answer is reported
    // last, as an array holding this one object.
    showAnswered(text);
    const std::shared_ptr<SurveyAnswerDelegate> receiver = delegate.lock();
    if (receiver && receiver->refreshTableView)
        receiver->refreshTableView();
    currentAnswers = Json::array({answer});
    reportAnswer(currentAnswers);
}

bool LocationTableViewCell::allowsTypedPlace() const
{
    if (!data)
        return true;
    const Json &allowed = vld::json::member(vld::json::member(data->question, "locationRule"), "allowTypedPlace");
    // Typing is allowed unless locationRule.allowTypedPlace is the boolean false. A missing rule,
    // a missing member or any non-boolean value allows it, as does a cell without data.
    return !(allowed.is_boolean() && !allowed.get<bool>());
}

void LocationTableViewCell::offerTypedPlace()
{
    const auto text = [](const char *key) { return VLDSurveyUtilities::localizedStringWithSuffix(QLatin1String(key)); };
    auto *alert = new VLDAlertController(hostText("common_text_get_location"), text("msg_location_type_instead"));
    alert->addTextField({text("text_city"), VLDAlertController::KeyboardType::Default, {}});
    alert->addTextField({text("text_country"), VLDAlertController::KeyboardType::Default, {}});
    alert->addAction(text("text_cancel"), VLDAlertController::ActionStyle::Cancel);
    const QPointer<LocationTableViewCell> self(this);
    // The QPointer guard lets Confirm do nothing if the cell no longer exists when it is pressed.
    alert->addAction(text("text_confirm"), VLDAlertController::ActionStyle::Default, [self](const QStringList &typed) {
        if (!self)
            return;
        VLDPlaceMark place;
        place.locality = VLDSurveyUtilities::stringAfterRemoveWhiteSpace(typed.value(0));
        place.country = VLDSurveyUtilities::stringAfterRemoveWhiteSpace(typed.value(1));
        // A typed place has no region, so its lines are the city and then the country. With both
        // fields blank there is no text, and no answer is given.
        const QString shown = displayTextForPlaceMark(place);
        if (!shown.isEmpty())
            self->answerPlace(place, shown);
    });
    alert->present();
}

void LocationTableViewCell::showNotAvailable()
{
    locationManager = nullptr;
    if (allowsTypedPlace()) {
        offerTypedPlace();
        return;
    }
    // Without typing allowed, the only response is a toast shown for kNotAvailableToastSeconds (2
    // s), and the question stays unanswered.
    VLDSurveyUIUtilities::showToastMessage(VLDSurveyUtilities::localizedStringWithSuffix(QStringLiteral("msg_location_not_available")),
                                           kNotAvailableToastSeconds);
}

void LocationTableViewCell::showAnswered(const QString &text)
{
    // trimmed() drops the break that placeLines puts after its last line, so the label ends
    // without a blank line.
    locationLabel->setText(text.trimmed());
    vld::widgets::setColour(locationLabel, QPalette::WindowText, VLDSurveyColor::baseTextColor());
    // Disabling the button keeps a given answer from being replaced by another lookup.
    locationButton->setEnabled(false);
}

QString LocationTableViewCell::displayTextForAnswer(const Json &place)
{
    // Stored answers use the JSON keys city, state and country, the same keys answerPlace writes.
    return placeLines(vld::json::string(place, "city"), vld::json::string(place, "state"), vld::json::string(place, "country"), true);
}

QString LocationTableViewCell::displayTextForPlaceMark(const VLDPlaceMark &place)
{
    return placeLines(place.locality, place.administrativeArea, place.country, false);
}
