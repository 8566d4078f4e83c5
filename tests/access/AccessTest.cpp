/*
 * Support for the accessibility tests. It provides a location service that always denies and finds
 * nothing, JSON builders for one survey section holding every question type, and the AccessTest
 * fixture. SetUp installs the fixture's test doubles into the platform and capture hooks, and
 * TearDown takes them out again. Helpers open that section in the paged runner or in scroll mode,
 * offer a small in-app pack, and read back what the fake server received. Each server reply is
 * scripted before the SDK call that requests it.
 */
#include "AccessTest.h"
#include "FakeSurveyServer.h"

#include "platform/VLDCaptureDevices.h"
#include "platform/VLDPlatform.h"
#include "runner/BottomConfirmView.h"
#include "runner/ScrollSurveyTableViewController.h"
#include "runner/SurveyNavigationView.h"
#include "runner/SurveyPackViewController.h"
#include "runner/VLDSurveyNavigationController.h"
#include "sdk/VLDSDK.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "widgets/SurveyBaseTableViewCell.h"
#include "widgets/VLDImagePickerManager.h"

#include <QImage>
#include <QTimer>
#include <QUrl>

namespace vld::test {

void NoPositioning::requestWhenInUseAuthorization(AuthorizationHandler changed)
{
    // Each answer is deferred with a zero-delay timer, so the handler runs from the event loop
    // after the request has returned, as a real asynchronous service would.
    QTimer::singleShot(0, [changed] { changed(Authorization::Denied); });
}

void NoPositioning::requestLocation(PositionHandler done)
{
    QTimer::singleShot(0, [done] { done(std::nullopt); });
}

void NoPositioning::reverseGeocode(const VLDCoordinate &, PlaceHandler done)
{
    QTimer::singleShot(0, [done] { done(std::nullopt); });
}

Json stringList(std::initializer_list<const char *> values)
{
    Json list = Json::array();
    for (const char *value : values)
        list.push_back(value);
    return list;
}

namespace {

// Each grid row is a separate required question sharing the three labels, with single selection.
Json gridRow(const char *id, const char *rowText)
{
    return question(id, {{"questionType", "grid"}, {"required", true}, {"text", "How satisfied are you with each part?"},
                         {"rowText", rowText},
                         {"gridRule", {{"labels", stringList({"Unhappy", "Neutral", "Happy"})}, {"allowMultipleSelection", false},
                                       {"scale", 3}}}});
}

} // namespace

Json everyTypeSection(const QString &pictureUrl)
{
    const Json likertLabels = stringList({"Strongly disagree", "Disagree", "Neutral", "Agree", "Strongly agree"});
    // One reply carries the section, its questions and "FINISH", so answering it completes the
    // pack.
    Json reply = sectionReply("sAll", "Everything", {
        choiceQuestion("qSingle", "Are you happy with the shop?", true, {{"choices", stringList({"Yes", "No", "Not sure"})}}),
        choiceQuestion("qMulti", "Which features have you used?", true,
                       {{"choices", stringList({"Wish list", "Price alerts", "Coupons"})},
                        {"multipleChoiceRule", {{"allowMultipleSelection", true}}}}),
        choiceQuestion("qWheel", "Which device do you shop on most?", true,
                       {{"choices", stringList({"Phone", "Tablet", "Desktop"})}, {"multipleChoiceRule", {{"wheelType", true}}}}),
        question("qPictures", {{"questionType", "ABtesting"}, {"text", "Which design do you prefer?"}, {"required", true},
                               {"ABTestingAssets", stringList({"pA", "pB"})}}),
        question("qLikert", {{"questionType", "likert"}, {"text", "Finding products is easy."}, {"required", true},
                             {"rangeRule", {{"scale", 5}, {"labels", likertLabels}}}}),
        question("qRange", {{"questionType", "range"}, {"text", "How likely are you to recommend us?"}, {"required", true},
                            {"rangeRule", {{"isZeroScale", true}, {"scale", 11}, {"labels", stringList({"Unlikely", "Likely"})}}}}),
        question("qStar", {{"questionType", "star"}, {"text", "Rate our delivery."}, {"required", true}, {"rangeRule", {{"scale", 5}}}}),
        question("qSmiley", {{"questionType", "smiley"}, {"text", "How do you feel about checkout?"}, {"required", true},
                             {"rangeRule", {{"scale", 5}}}}),
        question("qRank", {{"questionType", "rankOrder"}, {"text", "Rank these."}, {"required", true},
                           {"choices", stringList({"Price", "Speed", "Choice"})}}),
        question("qPictureRank", {{"questionType", "imageRankOrder"}, {"text", "Rank the designs."}, {"required", true},
                                  {"ABTestingAssets", stringList({"pA", "pB"})}}),
        question("qOpen", {{"questionType", "openEnd"}, {"text", "What would make checkout easier?"}, {"required", true}}),
        question("qForm", {{"questionType", "openEnd"}, {"text", "Where should we send your voucher?"}, {"required", true},
                           {"openEndRule", {{"isShortForm", true}, {"shortFormCount", 2}}}}),
        question("qSum", {{"questionType", "fillBlank"}, {"text", "Split 100 points."}, {"required", true},
                          {"fillBlankRule", {{"prefixes", stringList({"Price", "Speed"})}, {"suffixes", stringList({"points", "points"})},
                                             {"answerType", "number"}, {"totalNumber", 100}}}}),
        question("qAge", {{"questionType", "age"}, {"text", "When were you born?"}, {"required", true}}),
        question("qPlace", {{"questionType", "location"}, {"text", "Where are you right now?"}, {"required", true}}),
        question("qUpload", {{"questionType", "imageUpload"}, {"text", "Show us your setup."}, {"required", true}}),
        question("qVoice", {{"questionType", "voice"}, {"text", "Tell us about your last order."}, {"required", true},
                            {"recordingRule", {{"length", 30}}}}),
        question("qInfo", {{"questionType", "info"}, {"text", "That was the last question."}}),
    }, "FINISH");
    // The grid item: its rows are questions of the section, laid out together after the rankings.
    reply["questions"].push_back(gridRow("gSearch", "Search"));
    reply["questions"].push_back(gridRow("gCheckout", "Checkout"));
    // Position 10 puts the grid item right after qPictureRank, the same place gSearch and
    // gCheckout take in everyTypeAnswerIds.
    Json &layout = reply["section"]["sectionLayout"];
    layout.insert(layout.begin() + 10, Json{{"grids", stringList({"gSearch", "gCheckout"})}});
    // Each picture asset's caption takes the id's second character, so "pA" becomes "Design A".
    // Both assets show the same `pictureUrl`.
    for (const char *id : {"pA", "pB"})
        reply["ABTestingAsset"].push_back({{"objectId", id}, {"className", "SurveyAssets"},
                                           {"caption", std::string("Design ") + id[1]}, {"image", {{"url", pictureUrl.toStdString()}}}});
    return reply;
}

// qInfo is not listed, because the info item is not among the answers expected. The vector is
// static, so the returned reference stays valid for the whole run.
const std::vector<const char *> &everyTypeAnswerIds()
{
    static const std::vector<const char *> ids = {"qSingle", "qMulti", "qWheel", "qPictures", "qLikert", "qRange", "qStar",
                                                  "qSmiley", "qRank", "qPictureRank", "gSearch", "gCheckout", "qOpen", "qForm",
                                                  "qSum", "qAge", "qPlace", "qUpload", "qVoice"};
    return ids;
}

// SdkTest's own setup runs first. The identity and user id are stored before the fake server is
// used.
void AccessTest::SetUp()
{
    SdkTest::SetUp();
    storeIdentity();
    VLDSDKUserDefaults::setObject(QLatin1String(kVLDUserIdKey), "user-1");
    useAsSurveyServer(server);
    VLDPlatform::setHaptics(&haptics);
    VLDPlatform::setLocationService(&positioning);
    // With the microphone marked unavailable, the voice question is answered by typing.
    microphone.available = false;
    VLDCaptureDevices::setMicrophone(&microphone);
    VLDCaptureDevices::setCamera(&camera);
    VLDCaptureDevices::setSpeechRecognizer(&recognizer);
    // A small solid picture is written into the test's temporary folder. The chooser returns that
    // path, so an image upload gets a real file without a dialog.
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(QColor(0x57, 0x5A, 0xCF));
    picture = folder.filePath(QStringLiteral("desk.png"));
    image.save(picture);
    VLDImagePickerManager::setChooser([this] { return picture; });
    VLDSDKUserDefaults::setLocalSurveys(Json::array({kPack}));
    // A 390 × 844 window, phone-sized. The test waits until it is shown so that the SDK has a
    // visible host to present over.
    window = std::make_unique<HostWindow>(QSize(390, 844), false);
    window->show();
    window->activateWindow();
    waitUntil([&] { return window->isVisible(); });
}

void AccessTest::TearDown()
{
    // The window goes first and events are drained, so widgets still using the doubles are gone
    // before the hooks are cleared.
    window.reset();
    drainEvents();
    VLDImagePickerManager::setChooser({});
    VLDCaptureDevices::setMicrophone(nullptr);
    VLDCaptureDevices::setCamera(nullptr);
    VLDCaptureDevices::setSpeechRecognizer(nullptr);
    VLDPlatform::setLocationService(nullptr);
    VLDPlatform::setHaptics(nullptr);
    SdkTest::TearDown();
}

SurveyPackViewController *AccessTest::runner() const
{
    // Null until the SDK has presented a runner, so bar and shownCell, which dereference it, may
    // only be used after openRunner.
    return window->findChild<SurveyPackViewController *>();
}

SurveyNavigationView *AccessTest::bar() const
{
    return runner()->navigationView();
}

SurveyBaseTableViewCell *AccessTest::shownCell() const
{
    // The page the runner is showing now, so row<> casts whatever question is in view.
    return runner()->cellAtPage(runner()->visibleCollectionViewCellIndex);
}

void AccessTest::openRunner()
{
    // A local file URL, so the picture questions load the image from disk. The upload and
    // completion calls get canned replies.
    server.script(QStringLiteral("getFullSurveySections"), FakeReply::result(everyTypeSection(QUrl::fromLocalFile(picture).toString())));
    server.script(QStringLiteral("makeUserUploadImage"), FakeReply::result({{"objectId", "up1"}, {"mediaType", "image"}}));
    server.script(QStringLiteral("surveySectionCompletion"), FakeReply::result(kDone));
    VLDSDK::shared().getSurveyQuestionsWithSurveyPack(kPack);
    // Waits up to 8000 ms for the first page and a visible Next button.
    ASSERT_TRUE(waitUntil([&] { return runner() && runner()->cellAtPage(0) && bar()->isNextShown() && bar()->nextButton()->isVisible(); },
                          8000));
}

ScrollSurveyTableViewController *AccessTest::openScrollMode()
{
    server.script(QStringLiteral("getFullSurveySections"), FakeReply::result(everyTypeSection(QUrl::fromLocalFile(picture).toString())));
    // The controller is given to the navigation controller that presents it. EXPECT is used rather
    // than ASSERT because this function returns a value.
    auto *survey = new ScrollSurveyTableViewController;
    survey->packId = vld::json::string(kPack, "objectId");
    survey->packType = vld::json::string(kPack, "packType");
    EXPECT_TRUE((new VLDSurveyNavigationController(survey))->present(window.get(), false));
    EXPECT_TRUE(waitUntil([&] { return survey->headerCell() != nullptr; }));
    return survey;
}

void AccessTest::offerSheet()
{
    // Parsed once; the three items are an intro, a required choice and an optional open question.
    static const Json sections = Json::parse(R"({"sections": [{
        "section": {"objectId": "sA", "title": "sA", "desc": "",
                    "sectionLayout": [{"question": "qHello"}, {"question": "qFound"}, {"question": "qWhy"}]},
        "questions": [
          {"objectId": "qHello", "className": "SurveyQuestions", "questionType": "intro", "text": "Do you have a minute?"},
          {"objectId": "qFound", "className": "SurveyQuestions", "questionType": "multipleChoice", "required": true,
           "text": "Did you find what you were looking for?", "choices": ["Yes", "Partly", "No"]},
          {"objectId": "qWhy", "className": "SurveyQuestions", "questionType": "openEnd", "text": "What was missing?"}]}]})");
    server.script(QStringLiteral("getInAppSurveySections"), FakeReply::result(sections));
    // isRequired false makes the sheet skippable.
    VLDSDK::shared().getSurveyQuestionsWithSurveyPack(
        {{"objectId", "packQuick"}, {"packType", "inapp"}, {"title", "Quick question"}, {"isRequired", false}});
}

Json AccessTest::sentAnswers()
{
    const QString function = QStringLiteral("surveySectionCompletion");
    EXPECT_TRUE(waitUntil([&] { return server.count(function) > 0; }, 8000));
    // An empty Json when no completion arrived within 8000 ms; otherwise the "answers" of the
    // latest completion request.
    return server.count(function) ? server.requestsFor(function).last().json()["answers"] : Json();
}

QString AccessTest::describe(const QWidget *widget)
{
    if (!widget)
        return QStringLiteral("nothing");
    // E.g. "QPushButton 'next' (Next)": class, object name, then accessible name.
    return QStringLiteral("%1 '%2' (%3)").arg(QLatin1String(widget->metaObject()->className()), widget->objectName(),
                                              widget->accessibleName());
}

} // namespace vld::test
