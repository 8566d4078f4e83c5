#pragma once

#include "CaptureTestSupport.h"
#include "RunnerTestSupport.h"
#include "TestSupport.h"
#include "UiTestSupport.h"

#include "platform/VLDLocationService.h"

#include <QTemporaryDir>

#include <initializer_list>
#include <memory>

class ScrollSurveyTableViewController;
class SurveyBaseTableViewCell;
class SurveyNavigationView;
class SurveyPackViewController;

namespace vld::test {

/** A computer without positioning: a place is typed into the alert the location question offers. */
class NoPositioning final : public VLDLocationService
{
public:
    bool locationServicesEnabled() const override { return false; }
    Authorization authorizationStatus() const override { return Authorization::NotDetermined; }
    void requestWhenInUseAuthorization(AuthorizationHandler changed) override;
    void requestLocation(PositionHandler done) override;
    void reverseGeocode(const VLDCoordinate &, PlaceHandler done) override;
    bool canOpenSettings() const override { return false; }
    void openSettings() override {}
};

Json stringList(std::initializer_list<const char *> values);

/**
 * A section holding every question type (the grid as one item of two rows, the recording as a
 * voice question), its picture choices showing `pictureUrl`. It finishes the pack.
 */
Json everyTypeSection(const QString &pictureUrl);
/** The ids of the answers a fully answered `everyTypeSection` sends. */
const std::vector<const char *> &everyTypeAnswerIds();

/**
 * A phone-sized host window and an identity, with haptics, positioning, microphone, camera,
 * speech and the picture chooser replaced by test doubles (no microphone: recordings offer
 * typing instead), and the survey server pointed at the fake one.
 */
class AccessTest : public SdkTest
{
public:
    using SdkTest::server;

    void SetUp() override;
    void TearDown() override;

    SurveyPackViewController *runner() const;
    SurveyNavigationView *bar() const;
    SurveyBaseTableViewCell *shownCell() const;
    template <typename Row> Row *row() const { return dynamic_cast<Row *>(shownCell()); }

    /** Opens `everyTypeSection` in the paged runner, as the facade does, and waits for its opening page. */
    void openRunner();
    /** Opens `everyTypeSection` in scroll mode over the window and waits for its list. */
    ScrollSurveyTableViewController *openScrollMode();
    /**
     * Offers a skippable in-app pack, as the facade does: its sheet opens on an intro, then asks
     * one choice and one open question.
     */
    void offerSheet();
    /** The answers the last "surveySectionCompletion" carried. */
    Json sentAnswers();

    /** A one-line description of `widget` for failure messages. */
    static QString describe(const QWidget *widget);

    std::unique_ptr<HostWindow> window;
    TestHaptics haptics;
    NoPositioning positioning;
    FakeMicrophone microphone;
    FakeCamera camera;
    FakeSpeechRecognizer recognizer;
    QTemporaryDir folder;
    QString picture;
};

} // namespace vld::test
