// A host drives the SDK against the reference backend; the backend's report must show exactly
// what happened.
#include "Backend.h"
#include "TestSupport.h"

#include "network/VLDNetworkManager.h"
#include "network/VLDSurveyNetworkManager.h"
#include "recording/VLDJsonFileBody.h"
#include "recording/VLDMovieWriter.h"
#include "sdk/VLDSDK.h"
#include "sdk/VLDSDKDataStore.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "sdk/VLDSDKUtilities.h"
#include "survey/VLDSurveyCalls.h"
#include "widgets/VLDRecordingSurveyViewController.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace vld::test;
using namespace vld::e2e;
using Keys = VLDSDKUserDefaults::Keys;

// Each screen needs its own class name. The visits in the report carry these names, as the journey
// check below expects.
class WelcomeScreen : public QWidget { Q_OBJECT };
class BasketScreen : public QWidget { Q_OBJECT };

TEST(EndToEnd, ASessionWithScreensEventsAndAttributesArrivesAsItHappened)
{
    QMainWindow window;
    auto *navigation = new QStackedWidget;
    auto *welcome = new WelcomeScreen;
    auto *basket = new BasketScreen;
    navigation->addWidget(welcome);
    navigation->addWidget(basket);
    window.setCentralWidget(navigation);
    window.resize(390, 844);
    window.show();

    ReferenceHost host(QStringLiteral("vld-test-product"), true);
    // The first visit logged is WelcomeScreen, the stacked widget's current page at start, so the
    // session log already holds one entry.
    ASSERT_TRUE(waitForBackend([] { return VLDSDKDataStore::shared().isClientActive() && !VLDSDKUserDefaults::sessionLog().empty(); }))
        << "is the reference backend running? ./dev test starts it; by hand: ./dev backend start && ./dev backend seed";
    const QString devId = host.devId;

    // Switching to the basket and clicking it logs a second visit, so the log reaches two entries.
    navigation->setCurrentWidget(basket);
    QTest::mouseClick(basket, Qt::LeftButton);
    ASSERT_TRUE(waitForBackend([] { return VLDSDKUserDefaults::sessionLog().size() == 2; }));
    VLDSDK::shared().logEvent(QStringLiteral("e2e_purchase"));
    VLDSDK::shared().setUserAttribute(QStringLiteral("tier"), QStringLiteral("silver"));
    // Both the event and the attribute must be held locally before the app goes to the background,
    // so that they travel with this session's record.
    ASSERT_TRUE(waitForBackend([] {
        return VLDSDKUserDefaults::eventCounters().contains("e2e_purchase")
            && VLDSDKUserDefaults::dictionaryForKey(Keys::userAttributes).contains("tier");
    }));

    // A short trip to the background and back, then away again: the record goes out each time.
    emit host.lifecycle.didEnterBackground();
    // The sessionLogs key vanishing is taken as the sign that the record was sent.
    ASSERT_TRUE(waitForBackend([] { return !VLDSDKUserDefaults::hasObjectForKey(Keys::sessionLogs); }));
    emit host.lifecycle.willEnterForeground();
    // Back in the foreground, a new segment starts with the screen still shown, BasketScreen, as
    // its single entry.
    ASSERT_TRUE(waitForBackend([] { return VLDSDKUserDefaults::sessionLog().size() == 1; }));
    emit host.lifecycle.didEnterBackground();
    ASSERT_TRUE(waitForBackend([] { return !VLDSDKUserDefaults::hasObjectForKey(Keys::sessionLogs); }));

    const QStringList lines = report(QStringLiteral("vld-test-product"));
    ASSERT_FALSE(lines.isEmpty()) << "the backend's report could not be read";
    EXPECT_EQ(recordsOf(lines, QStringLiteral("device"), devId).size(), 1);
    const QStringList sessions = recordsOf(lines, QStringLiteral("session"), devId);
    ASSERT_EQ(sessions.size(), 1) << sessions.join(u'\n').toStdString();
    // Two segments, one per foreground stretch, yet both belong to a single session record.
    EXPECT_EQ(field(sessions.first(), QStringLiteral("segments")), QStringLiteral("2"));
    // On return, BasketScreen is logged again, since it is the current page. Each trip to the
    // background adds a "background" step.
    EXPECT_EQ(journey(lines, devId), (QStringList{QStringLiteral("WelcomeScreen"), QStringLiteral("BasketScreen"), QStringLiteral("background"),
                                                  QStringLiteral("BasketScreen"), QStringLiteral("background")}));
    const QStringList events = recordsOf(lines, QStringLiteral("event"), devId);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(field(events.first(), QStringLiteral("name")), QStringLiteral("e2e_purchase"));
    const QStringList attributes = recordsOf(lines, QStringLiteral("attribute"), devId);
    ASSERT_EQ(attributes.size(), 1);
    EXPECT_EQ(field(attributes.first(), QStringLiteral("name")), QStringLiteral("tier"));
    EXPECT_EQ(field(attributes.first(), QStringLiteral("value")), QStringLiteral("silver"));
}

namespace {

/** The question of this type in a section reply, or null. */
Json questionOfType(const Json &sectionReply, const char *type)
{
    // The first question whose questionType matches is returned, in the order the reply lists
    // them.
    for (const Json &question : vld::json::array(sectionReply, "questions")) {
        if (vld::json::string(question, "questionType") == QLatin1String(type))
            return question;
    }
    // A null Json lets callers check is_object() instead of handling a missing question
    // separately.
    return nullptr;
}

/** As call(), with a body read while it is sent. */
Json streamedCall(const QString &function, std::unique_ptr<VLDJsonFileBody> body, bool surveyServer)
{
    // A null body, for example when create() fails, gives an error reply instead of a post that
    // cannot be made.
    if (!body)
        return Json{{"error", "no body"}};
    Json reply;
    bool done = false;
    // Both callbacks capture reply and done by reference. This holds because the function does not
    // return until done is set or the wait gives up.
    const VLDCompletion completion = [&](const Json &value) { reply = value; done = true; };
    const VLDErrorBlock failed = [&](const Json &error) { reply = Json{{"error", error}}; done = true; };
    // Survey calls go through the survey server's manager, while the others go through the SDK's
    // own transport.
    if (surveyServer) {
        VLDSurveyNetworkManager::shared().post(function, std::move(body), completion, failed);
    } else {
        // deliver() reports an outcome instead of two callbacks. Delivered goes to completion, and
        // every other outcome goes to failed with the same value.
        VLDNetworkManager::shared().deliver(function, std::move(body), [&](VLDDelivery outcome, const Json &value) {
            (outcome == VLDDelivery::Delivered ? completion : failed)(value);
        }, nullptr);
    }
    // If no callback runs within waitForBackend's limit, an error naming the function is returned.
    if (!waitForBackend([&] { return done; }))
        return Json{{"error", "no reply from " + function.toStdString()}};
    return reply;
}

/** Submits an empty section and returns the reply, which holds `next`. */
Json nextSection(const QString &packId, const Json &reply, const QString &next)
{
    // No answers are set, so the section is sent empty. The reply then holds the section named by
    // next.
    VLDSectionCompletion section;
    section.packId = packId;
    section.sectionId = vld::json::string(vld::json::member(reply, "section"), "objectId");
    section.nextSectionId = next;
    return call(QStringLiteral("surveySectionCompletion"), VLDSurveyCalls::sectionCompletionBody(section));
}

} // namespace

TEST(EndToEnd, APictureUploadAndARecordedAnswerArriveForTheRespondentsDevice)
{
    ReferenceHost host(QStringLiteral("vld-test-product"));
    const QString devId = host.devId;
    ASSERT_FALSE(devId.isEmpty()) << "is the reference backend running?";

    // The full pack's third section asks for pictures, its fourth for a voice answer.
    const Json tasksReply = call(QStringLiteral("getMyTasks"), VLDSDKUtilities::basePayloadWithDictionary(Json::object()));
    QString packId;
    for (const Json &entry : vld::json::array(tasksReply, "availableSurveys")) {
        if (vld::json::string(entry, "packType") == u"survey")
            packId = vld::json::string(entry, "objectId");
    }
    ASSERT_FALSE(packId.isEmpty()) << vld::json::compact(tasksReply).toStdString();
    // The first section's multiple-choice question maps each answer to a following section. Its
    // "Monthly" entry gives the id of the section that asks for pictures.
    const Json first = call(QStringLiteral("getFullSurveySections"), VLDSurveyCalls::fullSurveySectionsBody(packId));
    const Json frequency = questionOfType(first, "multipleChoice");
    const QString third = vld::json::string(vld::json::member(frequency, "sectionSequence"), "Monthly");
    const Json pictures = nextSection(packId, first, third);
    const Json photo = questionOfType(pictures, "imageUpload");
    ASSERT_TRUE(photo.is_object()) << vld::json::compact(pictures).toStdString();
    // From the picture section, the pack moves on to that section's own nextSectionId, which holds
    // the voice question.
    const Json voices = nextSection(packId, pictures, vld::json::string(vld::json::member(pictures, "section"), "nextSectionId"));
    const Json voice = questionOfType(voices, "voice");
    ASSERT_TRUE(voice.is_object()) << vld::json::compact(voices).toStdString();

    // The image is 40 by 30 pixels, matching the size sent with the upload below.
    QImage image(QSize(40, 30), QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QBuffer jpeg;
    jpeg.open(QIODevice::WriteOnly);
    // Quality 30 keeps the JPEG small. The image's content does not matter to the checks.
    image.save(&jpeg, "JPEG", 30);
    VLDImageUpload upload;
    upload.media = jpeg.data();
    upload.questionId = vld::json::string(photo, "objectId");
    upload.size = Json::array({40, 30});
    upload.mediaType = QStringLiteral("image");
    Json uploaded;
    // The call's return value shows only that the request was started. Its reply, or an error
    // wrapped in an object, arrives in the callbacks.
    ASSERT_TRUE(VLDSurveyCalls::makeUserUploadImage(upload, [&](const Json &r) { uploaded = r; }, [&](const Json &e) { uploaded = Json{{"error", e}}; }));
    ASSERT_TRUE(waitForBackend([&] { return !uploaded.is_null(); }));
    ASSERT_FALSE(vld::json::string(uploaded, "objectId").isEmpty()) << vld::json::compact(uploaded).toStdString();

    // A voice take as the recording screen sends it: a short WAV file.
    QByteArray wav("RIFF\x24\x00\x00\x00WAVEfmt ", 16);
    wav += QByteArray::fromHex("10000000010001002256000044ac00000200100064617461") + QByteArray(4, '\0');
    // Read from its file while it is sent, as the screen sends it.
    QTemporaryDir folder;
    const QString take = folder.filePath(QStringLiteral("take.wav"));
    {
        QFile file(take);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(wav);
    }
    // VLDJsonFileBody::create pairs the JSON built by the recording screen with the file at take,
    // passing "base64". The last argument, true, sends it through the survey server.
    const Json recorded = streamedCall(QStringLiteral("makeRecordingObject"),
                                       VLDJsonFileBody::create(VLDRecordingSurveyViewController::makeRecordingObjectBody(
                                                                   QStringLiteral("voice"), {}, 1.0, VLDSDKUserDefaults::respondentId(),
                                                                   vld::json::string(voice, "objectId"), QStringLiteral("hello")),
                                                               "base64", take),
                                       true);
    ASSERT_FALSE(vld::json::string(recorded, "objectId").isEmpty()) << vld::json::compact(recorded).toStdString();

    // A screen recording for the seeded recording intercept, sent the same way on the SDK's own transport.
    QString interceptId;
    for (const Json &intercept : vld::json::array(tasksReply, "availableIntercepts")) {
        if (vld::json::string(intercept, "type") == u"recording")
            interceptId = vld::json::string(intercept, "objectId");
    }
    ASSERT_FALSE(interceptId.isEmpty()) << vld::json::compact(tasksReply).toStdString();
    // The movie file goes into the same temporary folder, which is removed when the test ends.
    const QString movie = folder.filePath(QStringLiteral("screen_video.mov"));
    {
        VLDMovieWriter writer(movie, {QSize(64, 64), 10, 200'000});
        ASSERT_TRUE(writer.startWriting());
        QImage frame(QSize(64, 64), QImage::Format_RGB32);
        frame.fill(Qt::darkGreen);
        for (int i = 0; i < 5; ++i) {
            // Each frame waits until the writer can take more. Frame times run 0, 100, 200, 300
            // and 400.
            ASSERT_TRUE(waitForBackend([&] { return writer.isReadyForMoreMediaData(); }));
            writer.appendFrame(frame, i * 100);
        }
        // The optional tells "not finished yet" apart from a finish that failed.
        std::optional<bool> finished;
        writer.finishWriting([&](bool ok) { finished = ok; });
        ASSERT_TRUE(waitForBackend([&] { return finished.has_value(); }));
        ASSERT_TRUE(*finished);
    }
    // The base dictionary is extended with the intercept id and the result type. The movie is then
    // streamed alongside it over the SDK transport, chosen by false.
    Json result = VLDSDKUtilities::baseDictionary();
    result["interceptId"] = interceptId.toStdString();
    result["type"] = "recording";
    const Json stored = streamedCall(QStringLiteral("setInterceptResult"), VLDJsonFileBody::create(result, "base64", movie), false);
    ASSERT_FALSE(vld::json::string(stored, "resultId").isEmpty()) << vld::json::compact(stored).toStdString();

    const QStringList lines = report(QStringLiteral("vld-test-product"));
    const QStringList uploads = recordsOf(lines, QStringLiteral("upload"), devId);
    // Exactly one upload for this device: the image was stored once and tied to the question
    // asked.
    ASSERT_EQ(uploads.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_EQ(field(uploads.first(), QStringLiteral("mediaType")), QStringLiteral("image"));
    EXPECT_EQ(field(uploads.first(), QStringLiteral("question")), upload.questionId);
    const QStringList recordings = recordsOf(lines, QStringLiteral("recording"), devId);
    ASSERT_EQ(recordings.size(), 1) << lines.join(u'\n').toStdString();
    // The recording's type and transcription match what was passed to makeRecordingObjectBody.
    EXPECT_EQ(field(recordings.first(), QStringLiteral("type")), QStringLiteral("voice"));
    EXPECT_EQ(field(recordings.first(), QStringLiteral("transcription")), QStringLiteral("hello"));
}

#include "sdk_e2e_test.moc"
