// The location question against a scripted location service: the place names it shows and
// answers, the alerts when positions are off or refused, and a place that cannot be found.
#include "WidgetTestSupport.h"
#include "platform/VLDLocationService.h"
#include "platform/VLDPlatform.h"
#include "ui/NotificationManager.h"
#include "ui/VLDAlertController.h"
#include "ui/VLDOverlay.h"
#include "widgets/LocationTableViewCell.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace vld::test;
using Authorization = VLDLocationService::Authorization;

namespace {

/** Answers with what the test set, one event-loop turn later, and counts what was asked. */
class TestLocationService final : public VLDLocationService
{
public:
    // The fields script what the service reports, and the counters record how often the cell asked
    // for a position or for the settings.
    bool enabled = true;
    Authorization status = Authorization::NotDetermined;
    // This is what a permission request resolves to. The request also stores it in status, so
    // later checks see the granted or refused state.
    Authorization answer = Authorization::AuthorizedWhenInUse;
    // Setting this to nullopt scripts a failed position request.
    std::optional<VLDCoordinate> position = VLDCoordinate{52.52, 13.40};
    // Left empty, this scripts reverse geocoding that finds no place.
    std::optional<VLDPlaceMark> place;
    bool settings = false;
    int settingsOpened = 0;
    int positionRequests = 0;

    bool locationServicesEnabled() const override { return enabled; }
    Authorization authorizationStatus() const override { return status; }
    void requestWhenInUseAuthorization(AuthorizationHandler changed) override
    {
        // Answering through a zero-length timer puts the reply one event-loop turn after the call.
        // That gives the cell time to show its spinner before the answer comes in.
        QTimer::singleShot(0, [this, changed] {
            status = answer;
            changed(answer);
        });
    }
    void requestLocation(PositionHandler done) override
    {
        ++positionRequests;
        // Every request is counted before the deferred answer is sent. Tests that end in a refusal
        // expect the count to stay 0.
        QTimer::singleShot(0, [this, done] { done(position); });
    }
    void reverseGeocode(const VLDCoordinate &, PlaceHandler done) override
    {
        QTimer::singleShot(0, [this, done] { done(place); });
    }
    bool canOpenSettings() const override { return settings; }
    void openSettings() override { ++settingsOpened; }
};

// The locationRule is added only when typing is forbidden; by default the question carries no rule
// at all.
Json locationQuestion(bool typingAllowed = true)
{
    Json question{{"objectId", "q5"}, {"questionType", "location"}, {"text", "Where are you right now?"}};
    if (!typingAllowed)
        question["locationRule"] = Json{{"allowTypedPlace", false}};
    return question;
}

} // namespace

class LocationTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        // The scripted service is registered before any cell is shown.
        VLDPlatform::setLocationService(&service);
        // Counts each refresh request that a cell sends to the table.
        delegate->refreshTableView = [this] { ++refreshes; };
    }
    void TearDown() override
    {
        // The registration is cleared before the base teardown, so the platform keeps no pointer
        // to this fixture's service after the fixture is destroyed.
        VLDPlatform::setLocationService(nullptr);
        WidgetTest::TearDown();
    }
    // The spinner counts as showing while a view tagged kSpinnerTag exists anywhere under the test
    // window.
    bool spinnerShowing() const { return vld::ui::viewWithTag(window.get(), NotificationManager::kSpinnerTag) != nullptr; }
    // Returns a null Json when nothing has been reported yet, so comparisons never read the back
    // of an empty list.
    Json last() const { return reported.empty() ? Json() : reported.back(); }

    TestLocationService service;
    int refreshes = 0;
};

TEST_F(LocationTest, AFoundPlaceIsShownAndAnsweredOnce)
{
    struct Case
    {
        VLDPlaceMark place;
        const char *shown;
        Json answer;
    };
    // A state that repeats the city is dropped from both the label and the answer, as in the
    // Berlin row. An empty state is left out the same way, as in the Vaduz row. A place with only
    // a country shows just that country.
    const Case cases[] = {
        {{"Berlin", "Berlin", "Germany"}, "Berlin", {{"city", "Berlin"}, {"state", "Berlin"}, {"country", "Germany"}}},
        {{"Munich", "Bavaria", "Germany"}, "Munich\nBavaria", {{"city", "Munich"}, {"state", "Bavaria"}, {"country", "Germany"}}},
        {{"Vaduz", "", "Liechtenstein"}, "Vaduz\nLiechtenstein", {{"city", "Vaduz"}, {"country", "Liechtenstein"}}},
        {{"", "", "Monaco"}, "Monaco", {{"country", "Monaco"}}},
    };
    for (const Case &test : cases) {
        // Reports from the previous case are cleared, so each case checks only its own answer.
        reported.clear();
        service.place = test.place;
        auto *cell = show<LocationTableViewCell>(locationQuestion());
        EXPECT_EQ(cell->locationLabel->text(), QStringLiteral("Location unknown"));
        EXPECT_EQ(cell->locationButton->text(), QStringLiteral("Get location"));
        QTest::mouseClick(cell->locationButton, Qt::LeftButton);
        // The service answers a turn later, so the spinner is already showing once the click
        // returns.
        EXPECT_TRUE(spinnerShowing());
        ASSERT_TRUE(waitUntil([&] { return !reported.empty(); })) << test.shown;
        EXPECT_EQ(last(), Json::array({test.answer}));
        EXPECT_EQ(cell->locationLabel->text(), QString::fromUtf8(test.shown));
        EXPECT_FALSE(cell->locationButton->isEnabled()) << "an answered location stays";
        EXPECT_TRUE(waitUntil([&] { return !spinnerShowing(); }));
    }
    // Four cases refresh the table four times, once each.
    EXPECT_EQ(refreshes, 4);
}

TEST_F(LocationTest, WithoutAPositionOrAPlaceTheRespondentMayTypeIt)
{
    struct Case
    {
        const char *name;
        bool enabled;
        std::optional<VLDCoordinate> position;
    };
    // Three different failures must lead to the same alert offering typed entry: positioning
    // turned off, no position found, and no place name for the position.
    const Case cases[] = {
        {"a computer without positioning", false, VLDCoordinate{1, 2}},
        {"no position found", true, std::nullopt},
        {"no place names", true, VLDCoordinate{1, 2}},
    };
    for (const Case &test : cases) {
        reported.clear();
        service.enabled = test.enabled;
        service.position = test.position;
        service.place = std::nullopt;
        auto *cell = show<LocationTableViewCell>(locationQuestion());
        QTest::mouseClick(cell->locationButton, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return window->findChild<VLDAlertController *>() != nullptr; })) << test.name;
        auto *alert = window->findChild<VLDAlertController *>();
        // The alert has two text fields, filled here as city and then country.
        ASSERT_EQ(alert->textFields().size(), 2) << test.name;
        EXPECT_TRUE(waitUntil([&] { return !spinnerShowing(); })) << test.name;
        // The padded city must be stored and shown trimmed, as "Ghent".
        alert->textFields()[0]->setText(QStringLiteral("  Ghent "));
        alert->textFields()[1]->setText(QStringLiteral("Belgium"));
        // The last action button confirms the typed place.
        alert->actionButtons().last()->click();
        ASSERT_TRUE(waitUntil([&] { return !reported.empty(); })) << test.name;
        EXPECT_EQ(last(), Json::array({Json{{"city", "Ghent"}, {"country", "Belgium"}}}));
        EXPECT_EQ(cell->locationLabel->text(), QStringLiteral("Ghent\nBelgium"));
        EXPECT_FALSE(cell->locationButton->isEnabled());
        // Alerts left open would be found by the next case's findChild, so they are dismissed.
        VLDAlertController::dismissAllAlertController();
        settle();
    }
}

TEST_F(LocationTest, APlaceThatCannotBeFoundLeavesTheQuestionOpen)
{
    struct Case
    {
        const char *name;
        std::optional<VLDCoordinate> position;
        std::optional<VLDPlaceMark> place;
    };
    // In the first case a place is scripted but never reached, because no position is found. The
    // empty place mark counts as not found, just like no place at all.
    const Case cases[] = {
        {"no position", std::nullopt, VLDPlaceMark{"Berlin", "", ""}},
        {"no place names", VLDCoordinate{1, 2}, std::nullopt},
        {"empty place mark", VLDCoordinate{1, 2}, VLDPlaceMark{}},
    };
    for (const Case &test : cases) {
        service.position = test.position;
        service.place = test.place;
        // With typing forbidden, failure shows a toast rather than an alert with text fields.
        auto *cell = show<LocationTableViewCell>(locationQuestion(false));
        QTest::mouseClick(cell->locationButton, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return window->findChild<QWidget *>(QStringLiteral("vld_toast")) != nullptr; })) << test.name;
        const QLabel *toast = window->findChild<QWidget *>(QStringLiteral("vld_toast"))->findChild<QLabel *>();
        EXPECT_EQ(toast->text(), QStringLiteral("Your location could not be found on this device."));
        EXPECT_TRUE(waitUntil([&] { return !spinnerShowing(); })) << test.name;
        EXPECT_TRUE(cell->locationButton->isEnabled()) << "the respondent may try again";
        EXPECT_EQ(cell->locationLabel->text(), QStringLiteral("Location unknown"));
        settle();
    }
    // None of the three failures may report an answer.
    EXPECT_TRUE(reported.empty());
}

TEST_F(LocationTest, RefusingPermissionHidesTheSpinnerAndAsksForNoPosition)
{
    // AuthorizedAlways counts as a refusal here, just as Denied and Restricted do: none of them
    // may lead to a position request.
    for (const Authorization refused : {Authorization::Denied, Authorization::AuthorizedAlways, Authorization::Restricted}) {
        // The previous request stored its answer in status, so status is reset to NotDetermined to
        // make each case ask again.
        service.status = Authorization::NotDetermined;
        service.answer = refused;
        auto *cell = show<LocationTableViewCell>(locationQuestion());
        QTest::mouseClick(cell->locationButton, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !spinnerShowing(); }));
    }
    // Remaining deferred callbacks are flushed before the counters are checked.
    drainEvents();
    EXPECT_EQ(service.positionRequests, 0);
    EXPECT_TRUE(reported.empty());
}

TEST_F(LocationTest, PositionsTurnedOffOrDeniedExplainWhereToAllowThem)
{
    struct Case
    {
        bool enabled;
        Authorization status;
        bool canOpenSettings;
        const char *message;
    };
    const Case cases[] = {
        {false, Authorization::NotDetermined, true, "Location services are turned off. You can turn them on in your privacy settings."},
        {true, Authorization::Denied, true, "Location access for this app is turned off. You can allow it in your settings."},
        {true, Authorization::Denied, false, "Location access for this app is turned off. You can allow it in your settings."},
    };
    for (const Case &test : cases) {
        service.enabled = test.enabled;
        service.status = test.status;
        service.settings = test.canOpenSettings;
        service.settingsOpened = 0;
        auto *cell = show<LocationTableViewCell>(locationQuestion());
        QTest::mouseClick(cell->locationButton, Qt::LeftButton);
        // The alert is looked up without waiting, so it must appear while the click is still being
        // handled.
        auto *alert = window->findChild<VLDAlertController *>();
        ASSERT_NE(alert, nullptr);
        EXPECT_FALSE(spinnerShowing());
        const QList<QLabel *> texts = alert->findChildren<QLabel *>();
        EXPECT_TRUE(std::any_of(texts.cbegin(), texts.cend(), [&](const QLabel *label) { return label->text() == QLatin1String(test.message); }))
            << test.message;
        QStringList titles;
        for (const QAbstractButton *button : alert->actionButtons())
            titles.append(button->text());
        // When the settings cannot be opened, only Cancel is offered.
        if (!test.canOpenSettings) {
            EXPECT_EQ(titles, QStringList{QStringLiteral("Cancel")}) << "no button leads nowhere";
        } else {
            ASSERT_EQ(titles, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Settings")}));
            // Settings is the second button, and it must open the settings exactly once.
            alert->actionButtons().at(1)->click();
            EXPECT_EQ(service.settingsOpened, 1);
        }
        VLDAlertController::dismissAllAlertController();
        settle();
    }
    // Neither case may go on to ask for a position.
    EXPECT_EQ(service.positionRequests, 0);
}

TEST_F(LocationTest, AStoredPlaceIsShownAndCannotBeAskedAgain)
{
    struct Case
    {
        Json stored;
        const char *shown;
    };
    // A stored answer uses the same display rules as a found one. An empty object shows "Location
    // unknown", yet the button stays disabled.
    const Case cases[] = {
        {{{"city", "Munich"}, {"state", "Bavaria"}, {"country", "Germany"}}, "Munich\nBavaria"},
        {{{"city", "Berlin"}, {"state", "Berlin"}, {"country", "Germany"}}, "Berlin"},
        {{{"city", "Vaduz"}, {"country", "Liechtenstein"}}, "Vaduz\nLiechtenstein"},
        {Json::object(), "Location unknown"},
    };
    for (const Case &test : cases) {
        auto *cell = show<LocationTableViewCell>(locationQuestion(), Json::array({test.stored}));
        EXPECT_EQ(cell->locationLabel->text(), QString::fromUtf8(test.shown));
        EXPECT_FALSE(cell->locationButton->isEnabled());
    }
    EXPECT_TRUE(reported.empty());
}

TEST(DesktopLocationService, NamesTheNearestCityOffline)
{
    struct Case
    {
        VLDCoordinate position;
        std::optional<VLDPlaceMark> place;
    };
    const Case cases[] = {
        {{52.52, 13.40}, VLDPlaceMark{"Berlin", "Berlin", "Germany"}},
        {{48.137, 11.575}, VLDPlaceMark{"Munich", "Bavaria", "Germany"}},
        {{40.0, -40.0}, std::nullopt}, // the middle of the Atlantic
    };
    // This is the real desktop service, not the scripted one. Its answers are checked against
    // known cities, with no position expected in mid-ocean.
    VLDDesktopLocationService desktop;
    for (const Case &test : cases) {
        bool answered = false;
        std::optional<VLDPlaceMark> found;
        desktop.reverseGeocode(test.position, [&](std::optional<VLDPlaceMark> place) {
            answered = true;
            found = place;
        });
        // The callback must not run inside reverseGeocode itself; the answer is waited for
        // afterwards, for up to 20 seconds.
        EXPECT_FALSE(answered) << "the answer comes later, never before the call returns";
        ASSERT_TRUE(waitUntil([&] { return answered; }, 20000));
        ASSERT_EQ(found.has_value(), test.place.has_value()) << test.position.latitude;
        if (found) {
            EXPECT_EQ(found->locality, test.place->locality);
            EXPECT_EQ(found->administrativeArea, test.place->administrativeArea);
            EXPECT_EQ(found->country, test.place->country);
        }
    }
    // The desktop service offers no settings page to open.
    EXPECT_FALSE(desktop.canOpenSettings());
}
