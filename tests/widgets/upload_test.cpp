// The image upload question: picking pictures, uploading them at once, removing them, and
// showing the uploads of a stored answer, against a scripted survey server.
#include "WidgetTestSupport.h"
#include "FakeSurveyServer.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "widgets/ImageUploadTableViewCell.h"
#include "ui/VLDAlertController.h"
#include "widgets/VLDImagePickerManager.h"
#include "widgets/VLDVideoExport.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVariantMap>

#include <exiv2/exiv2.hpp>

using namespace vld::test;
using Played = TestHaptics::Played;

// Fixture that sends survey calls to a `FakeParseServer` and sets the participant id to "user-1".
// It records the pictures the cell reports, and it answers the picture chooser with `chosenFile`
// at click time. An empty `chosenFile` acts as a cancelled picker.
class UploadTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        useAsSurveyServer(server);
        VLDSDKUserDefaults::setObject(QLatin1String(kVLDUserIdKey), "user-1");
        // Each report is recorded, and it is also stored on the answered item's `localImages`, as
        // a real delegate would keep it.
        delegate->imageUploadAnswersWithImages = [this](const QVariantList &images, const VLDSurveyDataObjectPtr &answered) {
            reportedPictures.push_back(images);
            answered->localImages = images;
        };
        VLDImagePickerManager::setChooser([this] { return chosenFile; });
    }
    void TearDown() override
    {
        // The chooser captures `this`, so it is cleared before the fixture object is torn down.
        VLDImagePickerManager::setChooser({});
        WidgetTest::TearDown();
    }

    static Json question() { return Json{{"objectId", "q9"}, {"questionType", "imageUpload"}, {"text", "Show us your workspace"}}; }

    /** Chooses the picture file `name` (of `size`) in the picker and waits for its upload request. */
    void pick(ImageUploadTableViewCell *cell, const QString &name, const QSize &size)
    {
        // `picture` returns a URL, which is turned into a local path for the chooser. The request
        // count taken before the click lets the wait require exactly one more upload call.
        chosenFile = QUrl(picture(name, QColor(0x57, 0x5A, 0xCF), size)).toLocalFile();
        const int before = server.count(QStringLiteral("makeUserUploadImage"));
        QTest::mouseClick(cell->addButton, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("makeUserUploadImage")) == before + 1; }));
    }
    // Parses the body of the newest request for `function`. Call it only after at least one such
    // request, since `last()` on an empty list is not allowed.
    Json lastBody(const char *function) const { return vld::json::parse(server.requestsFor(QLatin1String(function)).last().body); }
    Json last() const { return reported.empty() ? Json() : reported.back(); }

    FakeParseServer server;
    QString chosenFile;
    std::vector<QVariantList> reportedPictures;
};

TEST_F(UploadTest, APickedPictureIsUploadedAtOnceAndAnsweredByItsId)
{
    auto *cell = show<ImageUploadTableViewCell>(question());
    // The two scripted replies answer the first and the second upload in turn, as the later checks
    // for "up1" and then "up1", "up2" show.
    server.script(QStringLiteral("makeUserUploadImage"), FakeReply::result({{"objectId", "up1"}, {"mediaType", "image"}}));
    server.script(QStringLiteral("makeUserUploadImage"), FakeReply::result({{"objectId", "up2"}}));
    pick(cell, QStringLiteral("desk"), QSize(300, 200));
    EXPECT_EQ(haptics.played, std::vector<Played>{Played::Rigid}) << "the add button plays a medium tap";

    const Json body = lastBody("makeUserUploadImage");
    EXPECT_EQ(body["id"], "user-1");
    EXPECT_EQ(body["questionId"], "q9");
    // The sequence counts this cell's uploads from 1, and the second pick sends 2.
    EXPECT_EQ(body["sequence"], 1);
    EXPECT_EQ(body["size"], Json::array({300, 200}));
    EXPECT_EQ(body["mediaType"], "image");
    EXPECT_FALSE(body.contains("EXIFData")) << "a picture without Exif tags sends none";
    // The picture is sent as base64 JPEG at its original 300 by 200 size.
    const QImage sent = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(body["base64"].get<std::string>())), "JPEG");
    EXPECT_EQ(sent.size(), QSize(300, 200));

    ASSERT_TRUE(waitUntil([&] { return !reported.empty(); }));
    EXPECT_EQ(last(), Json::array({"up1"}));
    ASSERT_EQ(reportedPictures.back().size(), 1);
    // Each reported picture is a map keyed by its upload id.
    EXPECT_EQ(reportedPictures.back().front().toMap().firstKey(), QStringLiteral("up1"));
    const QList<UploadedImageView *> views = cell->imageViews();
    ASSERT_EQ(views.size(), 1);
    EXPECT_EQ(views[0]->height(), UploadedImageView::kHeight);
    // A 300 by 200 picture is 3:2, so at height `kHeight` its view is 1.5 times as wide.
    EXPECT_EQ(views[0]->width(), 174) << "the picture keeps its proportions";
    // After the upload finishes, the loading layer is gone and the picture can be closed.
    EXPECT_EQ(views[0]->loadingLayer, nullptr);
    EXPECT_TRUE(views[0]->closeButton->isEnabled());

    pick(cell, QStringLiteral("chair"), QSize(100, 200));
    EXPECT_EQ(lastBody("makeUserUploadImage")["sequence"], 2);
    ASSERT_TRUE(waitUntil([&] { return last() == Json::array({"up1", "up2"}); }));
    settle();
    QDir().mkpath(QStringLiteral(VLD_DEFAULT_SCREENS_DIR));
    EXPECT_TRUE(cell->grab().save(QStringLiteral(VLD_DEFAULT_SCREENS_DIR "/image-upload-light.png")));
}

TEST_F(UploadTest, AVideoIsExportedUploadedAndPlaysFromTheStrip)
{
    auto *cell = show<ImageUploadTableViewCell>(question());
    server.script(QStringLiteral("makeUserUploadImage"), FakeReply::result({{"objectId", "vid1"}, {"mediaType", "video"}}));
    chosenFile = QStringLiteral(VLD_TEST_VIDEO);
    QTest::mouseClick(cell->addButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("makeUserUploadImage")) == 1; }));
    const Json body = lastBody("makeUserUploadImage");
    EXPECT_EQ(body["mediaType"], "video");
    // For a video, the size is that of its picture, 160 by 120.
    EXPECT_EQ(body["size"], Json::array({160, 120})) << "the size of the video's picture";
    const QByteArray sent = QByteArray::fromBase64(QByteArray::fromStdString(body["base64"].get<std::string>()));
    // The bytes at offset 4 to 8 of an MPEG-4 file are the "ftyp" box type.
    EXPECT_EQ(sent.mid(4, 4), "ftyp") << "an MPEG-4 file goes up";
    QFile exported(VLDVideoExport::exportPath());
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    // The uploaded bytes are exactly the file written at the export path. The view later plays
    // from that same path.
    EXPECT_EQ(exported.readAll(), sent);
    ASSERT_TRUE(waitUntil([&] { return last() == Json::array({"vid1"}); }));
    const QList<UploadedImageView *> views = cell->imageViews();
    ASSERT_EQ(views.size(), 1);
    EXPECT_TRUE(views[0]->isVideo());
    EXPECT_FALSE(views[0]->image().isNull()) << "its first picture is the thumbnail";
    EXPECT_EQ(views[0]->videoURL(), QUrl::fromLocalFile(VLDVideoExport::exportPath()));
}

TEST_F(UploadTest, AVideoOverTheLimitIsRefusedBeforeAnythingIsSent)
{
    auto *cell = show<ImageUploadTableViewCell>(question());
    const qint64 limit = ImageUploadTableViewCell::videoMaxBytes;
    // The static limit is lowered to 1000 bytes so the test video is over it. It is set back as
    // soon as the alert appears, so later tests see the original limit.
    ImageUploadTableViewCell::videoMaxBytes = 1000;
    chosenFile = QStringLiteral(VLD_TEST_VIDEO);
    QTest::mouseClick(cell->addButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return window->findChild<VLDAlertController *>() != nullptr; }));
    ImageUploadTableViewCell::videoMaxBytes = limit;
    QStringList shown;
    for (const QLabel *label : window->findChild<VLDAlertController *>()->findChildren<QLabel *>())
        shown << label->text();
    // The alert's label texts are joined so the check finds "too large" in any of them.
    EXPECT_TRUE(shown.join(u' ').contains(QStringLiteral("too large"))) << shown.join(u'|').toStdString();
    drainEvents();
    EXPECT_TRUE(cell->imageViews().isEmpty());
    // A refused video adds no view and makes no server request at all, not even for an upload.
    EXPECT_TRUE(server.requests().isEmpty());
    VLDAlertController::dismissAllAlertController();
}

TEST_F(UploadTest, ThePictureCarriesItsExifTags)
{
    auto *cell = show<ImageUploadTableViewCell>(question());
    QImage image(QSize(64, 48), QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    chosenFile = pictures.filePath(QStringLiteral("tagged.jpg"));
    ASSERT_TRUE(image.save(chosenFile, "JPEG"));
    // Exiv2 writes two Exif tags into the saved JPEG before it is picked.
    auto file = Exiv2::ImageFactory::open(chosenFile.toStdString());
    file->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Photo.DateTimeOriginal"] = "2026:03:10 09:30:00";
    exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(200);
    file->setExifData(exif);
    file->writeMetadata();

    QTest::mouseClick(cell->addButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("makeUserUploadImage")) == 1; }));
    const Json tags = lastBody("makeUserUploadImage")["EXIFData"];
    // The body's EXIFData holds exactly the two tags, named without their "Exif.Photo." prefix.
    // The ISO speed is a number, not a string.
    EXPECT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags["DateTimeOriginal"], "2026:03:10 09:30:00");
    EXPECT_EQ(tags["ISOSpeedRatings"], 200);
}

TEST_F(UploadTest, CancellingThePickerAddsNothing)
{
    auto *cell = show<ImageUploadTableViewCell>(question());
    chosenFile.clear();
    QTest::mouseClick(cell->addButton, Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(cell->imageViews().isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(UploadTest, ATapOnTheEmptyStripAsksForAPictureAsTheButtonDoes)
{
    auto *cell = show<ImageUploadTableViewCell>(question());
    server.script(QStringLiteral("makeUserUploadImage"), FakeReply::result({{"objectId", "up1"}}));
    chosenFile = QUrl(picture(QStringLiteral("desk"), QColor(0x57, 0x5A, 0xCF), QSize(300, 200))).toLocalFile();
    // While the strip is empty, a tap on it asks the chooser for a picture just as the add button
    // does.
    QTest::mouseClick(cell->scrollArea->viewport(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("makeUserUploadImage")) == 1; }));
    ASSERT_TRUE(waitUntil([&] { return last() == Json::array({"up1"}); }));

    // With a picture in it, the strip is the pictures' place: a tap beside them asks for nothing.
    QTest::mouseClick(cell->scrollArea->viewport(), Qt::LeftButton, {}, QPoint(cell->scrollArea->viewport()->width() - 4, 4));
    drainEvents();
    EXPECT_EQ(server.count(QStringLiteral("makeUserUploadImage")), 1);
}

TEST_F(UploadTest, AFailedUploadIsNoAnswerAndCanBeClosed)
{
    auto *cell = show<ImageUploadTableViewCell>(question());
    // Code 141 makes the upload fail.
    server.script(QStringLiteral("makeUserUploadImage"), FakeReply::parseError(141, QStringLiteral("too large")));
    pick(cell, QStringLiteral("desk"), QSize(300, 200));
    UploadedImageView *view = cell->imageViews().value(0);
    ASSERT_NE(view, nullptr);
    // The close button is enabled once the failure arrives. The view has no record, and nothing is
    // reported.
    ASSERT_TRUE(waitUntil([&] { return view->closeButton->isEnabled(); }));
    EXPECT_FALSE(view->hasRecord());
    EXPECT_TRUE(reported.empty());

    QTest::mouseClick(view->closeButton, Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(cell->imageViews().isEmpty());
    // Closing a failed picture removes its view without any delete call.
    EXPECT_EQ(server.count(QStringLiteral("deleteUserUploadImage")), 0) << "nothing was uploaded, so nothing is deleted";
}

TEST_F(UploadTest, RemovingAPictureReportsOnlyWhenTheDeletionCompletes)
{
    auto *cell = show<ImageUploadTableViewCell>(question());
    server.script(QStringLiteral("makeUserUploadImage"), FakeReply::result({{"objectId", "up1"}}));
    server.script(QStringLiteral("makeUserUploadImage"), FakeReply::result({{"objectId", "up2"}}));
    pick(cell, QStringLiteral("desk"), QSize(300, 200));
    ASSERT_TRUE(waitUntil([&] { return last() == Json::array({"up1"}); }));
    pick(cell, QStringLiteral("chair"), QSize(200, 200));
    ASSERT_TRUE(waitUntil([&] { return last() == Json::array({"up1", "up2"}); }));

    // A failed deletion reports nothing.
    server.script(QStringLiteral("deleteUserUploadImage"), FakeReply::parseError(141, QStringLiteral("gone")));
    server.script(QStringLiteral("deleteUserUploadImage"), FakeReply::result(Json::object()));
    const size_t reports = reported.size();
    QTest::mouseClick(cell->imageViews()[1]->closeButton, Qt::LeftButton);
    // The view leaves the strip when it is clicked, before the server answers.
    EXPECT_EQ(cell->imageViews().size(), 1) << "the picture leaves the strip at once";
    ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("deleteUserUploadImage")) == 1; }));
    drainEvents();
    // After the failed delete nothing is reported, so the answer still names both uploads.
    EXPECT_EQ(reported.size(), reports);

    QTest::mouseClick(cell->imageViews()[0]->closeButton, Qt::LeftButton);
    EXPECT_TRUE(cell->imageViews().isEmpty());
    EXPECT_EQ(reported.size(), reports);
    ASSERT_TRUE(waitUntil([&] { return reported.size() == reports + 1; }));
    // The report waits for the successful delete and then is an empty array. Up2 is left out too,
    // even though its delete failed. The request sends up1's objectId together with the
    // participant id.
    EXPECT_EQ(last(), Json::array());
    EXPECT_EQ(lastBody("deleteUserUploadImage"), (Json{{"objectId", "up1"}, {"id", "user-1"}}));
}

TEST_F(UploadTest, PicturesKeptOnTheItemComeBackWithoutACall)
{
    // The fixture's `item` is cleared, and this test builds and wires its own stored item by hand.
    item = nullptr;
    auto *cell = new ImageUploadTableViewCell;
    auto stored = VLDSurveyDataObject::initAsQuestion(question(), 0);
    QImage kept(QSize(120, 120), QImage::Format_RGB32);
    kept.fill(Qt::red);
    stored->answer = Json::array({"up7"});
    // The kept picture is a map from upload id to image, the same shape the delegate records.
    stored->localImages = {QVariantMap{{QStringLiteral("up7"), kept}}};
    cell->data = stored;
    cell->delegate = delegate;
    cell->setCell();
    place(cell);
    drainEvents();
    ASSERT_EQ(cell->imageViews().size(), 1);
    EXPECT_EQ(cell->imageViews()[0]->uploadId(), QStringLiteral("up7"));
    // Pictures already on the item are shown with no server call and no report.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(reported.empty());
}

TEST_F(UploadTest, AStoredAnswerShowsItsUploadsAndKeepsStoredVideos)
{
    const QString url = picture(QStringLiteral("stored"), QColor(0xEF, 0x99, 0x36), QSize(200, 100));
    server.script(QStringLiteral("getUserImageUploads"),
                  FakeReply::result({{"response", Json::array({Json{{"objectId", "up1"}, {"mediaType", "image"},
                                                                     {"image", {{"url", url.toStdString()}, {"size", {200, 100}}}}},
                                                                Json{{"objectId", "vid1"}, {"mediaType", "video"},
                                                                     {"video", {{"url", "https://example.invalid/v.mp4"}}}}})}}));
    auto *cell = show<ImageUploadTableViewCell>(question(), Json::array({"up1", "vid1"}));
    ASSERT_TRUE(waitUntil([&] { return !reported.empty(); }));
    // The stored ids are fetched in one call, together with the participant id.
    EXPECT_EQ(lastBody("getUserImageUploads"), (Json{{"id", "user-1"}, {"objectIds", {"up1", "vid1"}}}));
    // The video id stays in the reported answer next to the picture id.
    EXPECT_EQ(last(), Json::array({"up1", "vid1"})) << "a stored video stays in the answer";
    const QList<UploadedImageView *> views = cell->imageViews();
    ASSERT_EQ(views.size(), 2);
    // The stored 200 by 100 picture is 2:1, so its view is twice `kHeight` wide.
    EXPECT_EQ(views[0]->width(), 232);
    EXPECT_EQ(views[1]->mediaType, QStringLiteral("video"));
    waitForPictures(cell);
    EXPECT_FALSE(views[0]->image().isNull());
}

TEST_F(UploadTest, WithoutAParticipantIdStoredUploadsAreNotFetched)
{
    VLDSDKUserDefaults::setObject(QLatin1String(kVLDUserIdKey), nullptr);
    auto *cell = show<ImageUploadTableViewCell>(question(), Json::array({"up1"}));
    drainEvents();
    // Without a participant id, stored uploads are neither fetched nor shown.
    EXPECT_TRUE(cell->imageViews().isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(UploadTest, RemovingAKeptPictureWithoutAParticipantIdUpdatesTheAnswerAtOnce)
{
    VLDSDKUserDefaults::setObject(QLatin1String(kVLDUserIdKey), nullptr);
    auto *cell = new ImageUploadTableViewCell;
    item = VLDSurveyDataObject::initAsQuestion(question(), 0);
    QImage kept(QSize(80, 80), QImage::Format_RGB32);
    kept.fill(Qt::red);
    item->answer = Json::array({"up7"});
    item->localImages = {QVariantMap{{QStringLiteral("up7"), kept}}};
    cell->data = item;
    cell->delegate = delegate;
    cell->setCell();
    place(cell);
    QTest::mouseClick(cell->imageViews()[0]->closeButton, Qt::LeftButton);
    // Without a participant id, closing a kept picture reports the empty answer at once and sends
    // no delete.
    EXPECT_EQ(last(), Json::array());
    EXPECT_TRUE(server.requests().isEmpty());
}
