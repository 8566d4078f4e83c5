// The row frame every question shares: number, text, guide line, attachment, valid mark and
// invalid colouring, rich text and the choice of row class.
#include "WidgetTestSupport.h"
#include "survey/VLDSurveyValidationManager.h"
#include "widgets/LikertTableViewCell.h"
#include "widgets/MultipleChoiceTableViewCell.h"
#include "widgets/OpinionScaleTableViewCell.h"
#include "widgets/StarTableViewCell.h"
#include "widgets/SurveyCellFactory.h"
#include "widgets/VLDRoundedImageView.h"
#include "widgets/VLDTextViewForDisplay.h"
#include "widgets/VLDVideoAttachmentView.h"
#include "ui/VLDFullScreenImageView.h"
#include "ui/VLDSurveyColor.h"

#include <QAccessible>
#include <QAudioOutput>
#include <QLabel>
#include <QMediaPlayer>
#include <QProcess>
#include <QSlider>
#include <QToolButton>
#include <QTest>

using namespace vld::test;

namespace {

Json parse(const char *text)
{
    return Json::parse(text);
}

// Reads the WindowText role of the label's palette, because the valid and invalid colouring is
// checked through the palette rather than through a style sheet.
QColor textColour(const QLabel *label)
{
    return label->palette().color(QPalette::WindowText);
}

/** A test-card clip of `seconds`, a key frame each second, made by ffmpeg at `path`; empty on failure. */
QString makeClip(const QString &path, int seconds)
{
    // Runs the ffmpeg found on the search path with the lavfi test source, which synthesises a
    // 320x240 pattern at 25 frames per second. Setting -g 25 at 25 frames per second places a key
    // frame every second, which keeps the seek checks within their one-second tolerance. yuv420p
    // with libx264 gives a format that common decoders accept.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                            QStringLiteral("-i"), QStringLiteral("testsrc=size=320x240:rate=25"), QStringLiteral("-t"), QString::number(seconds),
                                            QStringLiteral("-g"), QStringLiteral("25"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                                            QStringLiteral("-c:v"), QStringLiteral("libx264"), path});
    // Several things end up here: a process that never starts, one that runs past 30 seconds, and
    // one that exits nonzero. Each records a non-fatal test failure carrying ffmpeg's error output
    // and returns an empty string, which callers stop on with ASSERT_FALSE.
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0) {
        ADD_FAILURE() << ffmpeg.readAllStandardError().toStdString();
        return {};
    }
    return path;
}

// Wraps the clip's path with QUrl::fromLocalFile so that it arrives as a file URL under
// attachedVideoURL. It is attached to a five-point star question, so any StarTableViewCell can
// show it.
Json videoQuestion(const QString &clip)
{
    return {{"objectId", "q1"}, {"questionType", "star"}, {"text", "Watch"}, {"rangeRule", {{"scale", 5}}},
            {"attachedVideoURL", QUrl::fromLocalFile(clip).toString().toStdString()}};
}

} // namespace

TEST(GuideText, SaysWhatEachQuestionTypeAsksFor)
{
    // Each question is paired with the guide line expected under it. A rule left out, or a limit
    // of 0, falls back to the plain wording: "at least 0, up to 2" reads "Select up to 2 answers".
    // A missing numericMin is shown as 0, as in "from 0 to 50". A recording length that is absent
    // or 0 becomes 60 seconds. A total of 99.7 with answerType "number" is cut to 99, while the
    // decimal total of 100 stays as written.
    const struct
    {
        const char *question;
        const char *guide;
    } cases[] = {
        {R"({"questionType": "multipleChoice"})", "Select one answer"},
        {R"({"questionType": "multipleChoice", "multipleChoiceRule": {"allowMultipleSelection": true}})", "Select all that apply"},
        {R"({"questionType": "multipleChoice", "multipleChoiceRule": {"allowMultipleSelection": true,
             "selectionRule": {"at least": 0, "up to": 0}}})", "Select all that apply"},
        {R"({"questionType": "multipleChoice", "multipleChoiceRule": {"allowMultipleSelection": true,
             "selectionRule": {"at least": 1, "up to": 3}}})", "Select at least 1 and up to 3 answers"},
        {R"({"questionType": "multipleChoice", "multipleChoiceRule": {"allowMultipleSelection": true,
             "selectionRule": {"at least": 3, "up to": 3}}})", "Select 3 answers"},
        {R"({"questionType": "ABtesting"})", "Select one image"},
        // A limit of 0 is no limit and is not written out.
        {R"({"questionType": "ABtesting", "ABTestingRule": {"allowMultipleSelection": true, "selectionRule": {"up to": 2}}})",
         "Select up to 2 images"},
        {R"({"questionType": "multipleChoice", "multipleChoiceRule": {"allowMultipleSelection": true,
             "selectionRule": {"at least": 0, "up to": 2}}})", "Select up to 2 answers"},
        {R"({"questionType": "multipleChoice", "multipleChoiceRule": {"allowMultipleSelection": true,
             "selectionRule": {"at least": 2}}})", "Select at least 2 answers"},
        {R"({"questionType": "ABtesting", "ABTestingRule": {"allowMultipleSelection": true, "selectionRule": {"at least": 2, "up to": 0}}})",
         "Select at least 2 images"},
        {R"({"questionType": "ABtesting", "ABTestingRule": {"allowMultipleSelection": true, "selectionRule": {"at least": 2, "up to": 2}}})",
         "Select 2 images"},
        {R"({"questionType": "openEnd"})", "Type your answer"},
        {R"({"questionType": "openEnd", "openEndRule": {"isShortForm": true, "shortFormCount": 1}})", "Enter at least 1 answer"},
        {R"({"questionType": "openEnd", "openEndRule": {"isShortForm": true, "shortFormCount": 3}})", "Enter at least 3 answers"},
        {R"({"questionType": "openEnd", "openEndRule": {"isShortForm": true, "minShortFormCount": 2, "maxShortFormCount": 4}})",
         "Enter at least 2 answers"},
        {R"({"questionType": "openEnd", "openEndRule": {"isShortForm": true, "keyboardType": "number", "numericMin": 1, "numericMax": 9}})",
         "Enter a number from 1 to 9"},
        {R"({"questionType": "openEnd", "openEndRule": {"isShortForm": true, "shortFormCount": 2, "keyboardType": "number", "numericMax": 50}})",
         "Enter numbers from 0 to 50"},
        {R"({"questionType": "video", "recordingRule": {"length": 20}})", "Record a video answer of up to 20 seconds"},
        {R"({"questionType": "voice", "recordingRule": {"length": 30}})", "Record an audio answer of up to 30 seconds"},
        {R"({"questionType": "voice"})", "Record an audio answer of up to 60 seconds"},
        {R"({"questionType": "video", "recordingRule": {"length": 0}})", "Record a video answer of up to 60 seconds"},
        {R"({"questionType": "imageUpload"})", "Upload pictures from your device"},
        {R"({"questionType": "rankOrder"})", "Tap the items in your order of preference"},
        {R"({"questionType": "imageRankOrder", "rankOrderRule": {"allowPartialRank": true, "partialRankMin": 1, "partialRankMax": 3}})",
         "Rank at least 1 and up to 3 items"},
        {R"({"questionType": "rankOrder", "rankOrderRule": {"allowPartialRank": true, "partialRankMin": 2, "partialRankMax": 2}})", "Rank 2 items"},
        {R"({"questionType": "rankOrder", "rankOrderRule": {"allowPartialRank": true, "partialRankMin": 0, "partialRankMax": 0}})",
         "Tap the items in your order of preference"},
        {R"({"questionType": "rankOrder", "rankOrderRule": {"allowPartialRank": true, "partialRankMin": 0, "partialRankMax": 3}})", "Rank up to 3 items"},
        {R"({"questionType": "rankOrder", "rankOrderRule": {"allowPartialRank": true, "partialRankMin": 2}})", "Rank at least 2 items"},
        {R"({"questionType": "grid", "gridRule": {"allowMultipleSelection": true}})", "Select all that apply in each row"},
        {R"({"questionType": "grid"})", "Select one answer in each row"},
        {R"({"questionType": "likert"})", "Tap to select"},
        {R"({"questionType": "smiley"})", "Tap to select"},
        {R"({"questionType": "star"})", "Tap to select"},
        {R"({"questionType": "range"})", "Move the slider to rate"},
        {R"({"questionType": "age"})", "Select your date of birth"},
        {R"({"questionType": "location"})", "Tap to update your location"},
        {R"({"questionType": "fillBlank", "fillBlankRule": {"totalNumber": 100, "answerType": "decimal"}})", "Your answers must add up to 100"},
        {R"({"questionType": "fillBlank", "fillBlankRule": {"totalNumber": 99.7, "answerType": "number"}})", "Your answers must add up to 99"},
        {R"({"questionType": "fillBlank", "fillBlankRule": {"totalNumber": 50, "answerType": "string"}})", "Your answers must add up to 50"},
        {R"({"questionType": "info"})", ""},
    };
    // Every case is built as a question at index 0. The raw JSON is streamed into the failure
    // message so that a mismatch names the case that caused it.
    for (const auto &test : cases) {
        const VLDSurveyDataObjectPtr item = VLDSurveyDataObject::initAsQuestion(parse(test.question), 0);
        EXPECT_EQ(SurveyBaseTableViewCell::guideTextForDataObject(*item), QString::fromUtf8(test.guide)) << test.question;
    }
}

TEST(RichText, FillsKnownPlaceholdersAndKeepsTheOthersAsWritten)
{
    const Json participant{{"name", "Ada"}, {"points", 12}, {"empty", ""}};
    // A key that is found is replaced at every occurrence: "name" is filled twice, and the number
    // 12 is written as text. A key whose value is an empty string stays as written, and so does an
    // unknown key or an empty key.
    EXPECT_EQ(VLDTextViewForDisplay::replacingPlaceholders(
                  QStringLiteral(R"(Hi [["name"]], you have [["points"]] points. [["name"]]! [["empty"]] [["city"]] [[""]])"), participant),
              QStringLiteral(R"(Hi Ada, you have 12 points. Ada! [["empty"]] [["city"]] [[""]])"));
    // With an empty participant object no key can match, so the text comes back unchanged.
    EXPECT_EQ(VLDTextViewForDisplay::replacingPlaceholders(QStringLiteral(R"([["name"]])"), Json::object()), QStringLiteral(R"([["name"]])"));
}

// Gives these tests their own name on top of the shared widget fixture, without adding members.
class FrameTest : public WidgetTest
{
};

// Bold markup must come back as an explicit font-weight:700 style, and a link must keep both its
// target and an underline style. Checking the view's own text() output is what proves that the
// markup survived setText.
TEST_F(FrameTest, RichTextKeepsBoldAndLinksAndPlainLineBreaks)
{
    VLDTextViewForDisplay view;
    view.setText(QStringLiteral("Read <b>this</b> and <a href=\"https://example.com\">that</a>"), 21, QFont::Medium, Qt::black, 1.2);
    EXPECT_TRUE(view.text().contains(QStringLiteral("font-weight:700")));
    EXPECT_TRUE(view.text().contains(QStringLiteral("https://example.com")));
    EXPECT_TRUE(view.text().contains(QStringLiteral("underline")));

    VLDTextViewForDisplay plain;
    plain.setText(QStringLiteral("First line\n\nThird line"), 21, QFont::Medium, Qt::black, 1.2);
    // Two newlines produce three paragraphs, because the empty middle line still counts as one of
    // its own. "First line", an empty paragraph and "Third line" make the three <p openings.
    EXPECT_EQ(plain.text().count(QStringLiteral("<p")), 3);
}

TEST_F(FrameTest, HeaderShowsNumberTextAndGuideAndTurnsRedWhileInvalid)
{
    auto *cell = new StarTableViewCell;
    // The index passed here is 2, yet the label must read "Question 3". That proves the label
    // follows questionNumber and not the index.
    item = VLDSurveyDataObject::initAsQuestion(parse(R"({"objectId": "q1", "questionType": "star", "text": "Rate our delivery.",
                                                          "required": true, "rangeRule": {"scale": 5}})"), 2);
    item->questionNumber = 3;
    cell->data = item;
    cell->delegate = delegate;
    // Listing the item as invalid before setCell makes the row build in its red state. The number
    // and guide labels are then checked against baseRedColor.
    cell->invalidQuestions = {item};
    cell->setCell();
    place(cell);

    EXPECT_EQ(cell->numberLabel->text(), QStringLiteral("Question 3"));
    EXPECT_TRUE(cell->displayTextView->text().contains(QStringLiteral("Rate our delivery.")));
    EXPECT_EQ(cell->guideLabel->text(), QStringLiteral("Tap to select"));
    EXPECT_TRUE(cell->isInvalidCell());
    EXPECT_EQ(textColour(cell->numberLabel), VLDSurveyColor::baseRedColor());
    EXPECT_EQ(textColour(cell->guideLabel), VLDSurveyColor::baseRedColor());

    // Clearing the invalid state must return both labels to primaryColor.
    cell->setAsInvalidQuestion(false);
    EXPECT_EQ(textColour(cell->numberLabel), VLDSurveyColor::primaryColor());
    EXPECT_EQ(textColour(cell->guideLabel), VLDSurveyColor::primaryColor());
    // The paged runner never shows the valid mark.
    EXPECT_FALSE(cell->validAnswerMark->isVisible());
    // Without an attached image or video, no attachment area is created.
    EXPECT_EQ(cell->imageArea, nullptr);
    EXPECT_NE(cell->debugDescription().indexOf(QStringLiteral("QuestionType: star")), -1);
}

TEST_F(FrameTest, ScrollModeShowsTheValidMarkOnlyForAnAcceptableAnswer)
{
    const Json question = parse(R"({"objectId": "q1", "questionType": "star", "text": "Rate", "rangeRule": {"scale": 5}})");
    // This row has no answer (nullptr) and the final argument is true; the valid mark starts
    // hidden.
    auto *unanswered = show<StarTableViewCell>(question, nullptr, Json::array(), true);
    EXPECT_FALSE(unanswered->validAnswerMark->isVisible());
    // Clicks the fourth star, at index 3.
    QTest::mouseClick(unanswered->starView->stars.at(3), Qt::LeftButton);
    // The test itself hands the validation manager's verdict on the fixture's item to
    // showValidAnswerMark, and only then expects the mark to show.
    unanswered->showValidAnswerMark(VLDSurveyValidationManager::shared().validAnswerOnDataObject(*item));
    EXPECT_TRUE(unanswered->validAnswerMark->isVisible());

    // A stored answer of [4] shows the mark straight away, with no click needed.
    auto *answered = show<StarTableViewCell>(question, Json::array({4}), Json::array(), true);
    EXPECT_TRUE(answered->validAnswerMark->isVisible());
}

TEST_F(FrameTest, AnImageWinsOverAVideo)
{
    // Writes a 320 by 120 picture, so the row's image view can be checked against that 120/320
    // proportion.
    const QString image = picture(QStringLiteral("banner"), QColor(0x57, 0x5A, 0xCF), QSize(320, 120));
    Json question = parse(R"({"objectId": "q1", "questionType": "star", "text": "Rate", "rangeRule": {"scale": 5},
                              "attachedImageSize": [320, 120], "attachedVideoURL": "https://example.com/clip.mp4"})");
    // The path exists only after picture has written the file, so it is added to the parsed JSON
    // afterwards.
    question["attachedImageURL"] = image.toStdString();
    auto *cell = show<StarTableViewCell>(question);
    // A question with both an image and a video link gets an image view and no video view.
    ASSERT_NE(cell->attachedImageView, nullptr);
    EXPECT_EQ(cell->videoView, nullptr);
    // Pictures load asynchronously, so the image is only checked after this wait.
    waitForPictures(cell);
    EXPECT_FALSE(cell->attachedImageView->image().isNull());
    // Full width, with the picture's proportions.
    EXPECT_NEAR(cell->attachedImageView->height(), cell->attachedImageView->width() * 120 / 320, 2);

    // The older "attachedImage" object stands in when the newer key is absent.
    Json older = parse(R"({"objectId": "q2", "questionType": "star", "text": "Rate", "rangeRule": {"scale": 5}})");
    // The legacy key holds an object whose url field carries the image path.
    older["attachedImage"] = {{"url", image.toStdString()}};
    EXPECT_EQ(show<StarTableViewCell>(older)->attachedImageView->imageURL(), image);
}

TEST_F(FrameTest, VideoLinksOfTheVideoServicePlayFromTheirEmbedPage)
{
    const Json question = parse(R"({"objectId": "q1", "questionType": "star", "text": "Watch", "rangeRule": {"scale": 5},
                                    "attachedVideo": "https://youtu.be/abc-123"})");
    // A short link from the video service is turned into an embedded player rather than one that
    // plays a file.
    auto *cell = show<StarTableViewCell>(question);
    ASSERT_NE(cell->videoView, nullptr);
    EXPECT_TRUE(cell->videoView->isEmbedded());
    // The clip id from the short link is carried into the embed path, with playsinline=1 appended.
    EXPECT_TRUE(cell->videoView->playableURL().toString().contains(QStringLiteral("/embed/abc-123?playsinline=1")));
    // The embedded view takes the fixed kHeight rather than a height derived from the clip.
    EXPECT_EQ(cell->videoView->height(), VLDVideoAttachmentView::kHeight);
}

TEST_F(FrameTest, AnAttachedVideoFilePlaysInPlaceWhenItsPlayControlIsTapped)
{
    // A real clip through the real media stack: a missing decoder or pipeline element must show
    // up here, not as a crash in a host's survey.
    const QString clip = makeClip(pictures.filePath(QStringLiteral("clip.mp4")), 3);
    ASSERT_FALSE(clip.isEmpty());
    auto *cell = show<StarTableViewCell>(videoQuestion(clip));
    ASSERT_NE(cell->videoView, nullptr);
    EXPECT_FALSE(cell->videoView->isEmbedded());
    // findChild returns the first QToolButton under the view, which this test treats as the play
    // control.
    auto *play = cell->videoView->findChild<QToolButton *>();
    ASSERT_NE(play, nullptr);
    QTest::mouseClick(play, Qt::LeftButton);
    // Each wait lasts up to 10 seconds: first for the control to hide once playback starts, then
    // for it to reappear when the 3-second clip ends.
    EXPECT_TRUE(waitUntil([play] { return !play->isVisible(); }, 10000)) << "the control hides while the clip plays";
    EXPECT_TRUE(waitUntil([play] { return play->isVisible(); }, 10000)) << "and comes back when it ends";
}

TEST_F(FrameTest, AnAttachedVideoSeeksChangesVolumeAndFillsTheScreenFromTheKeyboard)
{
    // A 20-second clip lets the seek bar's maximum reach at least 19, which is checked once the
    // length is known.
    const QString clip = makeClip(pictures.filePath(QStringLiteral("long.mp4")), 20);
    ASSERT_FALSE(clip.isEmpty());
    auto *cell = show<StarTableViewCell>(videoQuestion(clip));
    VLDVideoAttachmentView *view = cell->videoView;
    ASSERT_NE(view, nullptr);
    // Each control must report the listed accessible role and name, and accept Tab focus. Without
    // that it could not be reached or named from the keyboard.
    const struct
    {
        QWidget *control;
        QAccessible::Role role;
        const char *name;
    } controls[] = {{view->seekBar(), QAccessible::Slider, "Position"},
                    {view->volumeBar(), QAccessible::Slider, "Volume"},
                    {view->fullScreenButton(), QAccessible::Button, "Full screen"}};
    for (const auto &control : controls) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control.control);
        ASSERT_NE(accessible, nullptr) << control.name;
        EXPECT_EQ(accessible->role(), control.role) << control.name;
        EXPECT_EQ(accessible->text(QAccessible::Name), QLatin1String(control.name));
        // The test is passed by any focus policy that includes the TabFocus bit, StrongFocus among
        // them.
        EXPECT_TRUE(control.control->focusPolicy() & Qt::TabFocus) << control.name;
    }

    // Volume: a setting made before the player exists applies to it; the keys move it from silent to full.
    QSlider *volume = view->volumeBar();
    volume->setFocus();
    // Home moves the volume slider to silent before any player exists. The 0.0 checked after play
    // proves the setting was carried over to the new player.
    QTest::keyClick(volume, Qt::Key_Home);
    EXPECT_FALSE(view->seekBar()->isEnabled()) << "nothing to seek before the clip is loaded";
    // Tapping play creates the player, so player() and its audio output are only read after this
    // click.
    QTest::mouseClick(view->findChild<QToolButton *>(), Qt::LeftButton);
    ASSERT_NE(view->player(), nullptr);
    QAudioOutput *output = view->player()->audioOutput();
    EXPECT_EQ(output->volume(), 0.0f);
    QTest::keyClick(volume, Qt::Key_End);
    EXPECT_EQ(output->volume(), 1.0f);
    // A single Left step from full must land strictly between silent and full.
    QTest::keyClick(volume, Qt::Key_Left);
    EXPECT_GT(output->volume(), 0.0f);
    EXPECT_LT(output->volume(), 1.0f);

    // Seek: once the length is known, each arrow moves the position one step, paused or playing.
    QSlider *seek = view->seekBar();
    // Seeking stays disabled until the duration is known. The maximum is in seconds, so 19 or more
    // means that a 20-second length has arrived.
    ASSERT_TRUE(waitUntil([seek] { return seek->isEnabled() && seek->maximum() >= 19; }, 10000)) << seek->maximum();
    // Pausing first proves that the arrow keys seek while paused, and not just during playback.
    view->player()->pause();
    ASSERT_TRUE(waitUntil([view] { return view->player()->playbackState() == QMediaPlayer::PausedState; }));
    seek->setFocus();
    // Home sets the position to 0 and each Right adds one step. After two presses the slider reads
    // 2 * kSeekStepSeconds seconds, and the player should be within one second of that many
    // milliseconds.
    QTest::keyClick(seek, Qt::Key_Home);
    QTest::keyClick(seek, Qt::Key_Right);
    QTest::keyClick(seek, Qt::Key_Right);
    const qint64 target = 2 * VLDVideoAttachmentView::kSeekStepSeconds * 1000;
    EXPECT_TRUE(waitUntil([view, target] { return std::abs(view->player()->position() - target) < 1000; }, 10000))
        << view->player()->position();
    EXPECT_EQ(seek->value(), 2 * VLDVideoAttachmentView::kSeekStepSeconds);
    // Saves a screenshot of the controls into the screens folder.
    view->window()->grab().save(screensFolder() + QStringLiteral("/video_controls.png"));

    // Full screen: Return or Space on the toggle shows the picture and its controls as a window of
    // their own in the full-screen state, the keyboard stays on the toggle, and Esc or the toggle
    // puts them back.
    QToolButton *toggle = view->fullScreenButton();
    QWidget *survey = view->window();
    // The first pass enters with Return and leaves with Escape. The second pass enters and leaves
    // with Space, so both exit paths are covered.
    for (const Qt::Key leave : {Qt::Key_Escape, Qt::Key_Space}) {
        toggle->setFocus();
        QTest::keyClick(toggle, leave == Qt::Key_Escape ? Qt::Key_Return : Qt::Key_Space);
        ASSERT_TRUE(view->showsFullScreen());
        // In full screen the toggle belongs to a separate top-level window, which must be in the
        // full-screen state.
        EXPECT_NE(toggle->window(), survey);
        EXPECT_TRUE(toggle->window()->isFullScreen());
        EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Exit full screen"));
        EXPECT_TRUE(seek->isVisible()) << "the controls go along";
        // Focus may come back to the toggle only after the new window is shown, hence the wait.
        EXPECT_TRUE(waitUntil([toggle] { return toggle->hasFocus(); }));
        if (leave == Qt::Key_Escape)
            toggle->window()->grab().save(screensFolder() + QStringLiteral("/video_full_screen.png"));
        QTest::keyClick(toggle, leave);
        EXPECT_FALSE(view->showsFullScreen()) << QTest::toString(leave);
        EXPECT_EQ(toggle->window(), survey);
        EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Full screen"));
        // Afterwards, the view's first child widget must fill the view's rectangle again.
        EXPECT_EQ(view->findChild<QWidget *>()->geometry(), view->rect()) << "back in its place";
    }
}

TEST_F(FrameTest, SectionHeaderAndAssetRowsShowTheirTextsAndPictures)
{
    // A section header uses the base row class directly, fed from sectionInfo rather than from a
    // data object.
    auto *header = new SurveyBaseTableViewCell;
    header->sectionInfo = {{"title", "About you"}, {"desc", "A few questions about how you shop."},
                           {"attachedImageURL", picture(QStringLiteral("banner"), Qt::darkCyan).toStdString()}};
    header->setCell();
    header->setSectionInfo();
    header->setAttachmentArea();
    place(header);
    EXPECT_EQ(header->sectionTitleLabel->text(), QStringLiteral("About you"));
    EXPECT_TRUE(header->displayTextView->text().contains(QStringLiteral("how you shop")));
    EXPECT_NE(header->attachedImageView, nullptr);

    const Json asset{{"objectId", "a1"}, {"desc", "Watch this short clip before you answer."},
                     {"image", {{"url", picture(QStringLiteral("still"), Qt::darkGreen).toStdString()}}}};
    // A section asset is built from its desc field and an image object. The factory must give it
    // the attachment row class.
    const VLDSurveyDataObjectPtr assetItem = VLDSurveyDataObject::initAsSectionAsset(asset, 0);
    // The row is never placed in a window, so the unique_ptr owns it and deletes it at the end of
    // the test.
    std::unique_ptr<SurveyBaseTableViewCell> row(SurveyCellFactory::cellForDataObject(*assetItem));
    ASSERT_NE(dynamic_cast<SectionItemWithAttachmentCell *>(row.get()), nullptr);
    row->data = assetItem;
    row->setCell();
    EXPECT_TRUE(row->displayTextView->text().contains(QStringLiteral("short clip")));
    ASSERT_NE(row->attachedImageView, nullptr);
    // The picture's file name survives at the end of the URL read back from the image view.
    EXPECT_TRUE(row->attachedImageView->imageURL().endsWith(QStringLiteral("still.png")));
}

TEST_F(FrameTest, TappingTheAttachedPictureShowsItFullScreenWithALightTap)
{
    Json question = parse(R"({"objectId": "q1", "questionType": "star", "text": "Rate", "rangeRule": {"scale": 5}})");
    question["attachedImageURL"] = picture(QStringLiteral("banner"), Qt::darkRed).toStdString();
    auto *cell = show<StarTableViewCell>(question);
    QTest::mouseClick(cell->attachedImageView, Qt::LeftButton);
    // Exactly one haptic is played, and it is the soft one.
    EXPECT_EQ(haptics.played, std::vector<TestHaptics::Played>{TestHaptics::Played::Soft});
    // The full-screen view may open after the click returns, so it is searched for under the
    // window until it appears.
    EXPECT_TRUE(waitUntil([&] { return window->findChild<VLDFullScreenImageView *>() != nullptr; }));
}

TEST(CellFactory, PicksTheRowClassByQuestionType)
{
    // Each row is owned by a unique_ptr, so it is deleted as soon as its check has been made.
    const auto rowFor = [](const char *question) {
        return std::unique_ptr<SurveyBaseTableViewCell>(
            SurveyCellFactory::cellForDataObject(*VLDSurveyDataObject::initAsQuestion(Json::parse(question), 0)));
    };
    EXPECT_NE(dynamic_cast<MultipleChoiceTableViewCell *>(rowFor(R"({"questionType": "multipleChoice"})").get()), nullptr);
    EXPECT_NE(dynamic_cast<OpinionScaleTableViewCell *>(rowFor(R"({"questionType": "range"})").get()), nullptr);
    EXPECT_NE(dynamic_cast<LikertTableViewCell *>(rowFor(R"({"questionType": "likert"})").get()), nullptr);
    EXPECT_NE(dynamic_cast<StarTableViewCell *>(rowFor(R"({"questionType": "star"})").get()), nullptr);
    // This spelling, with a capital T, differs from the "ABtesting" used in the guide cases. The
    // factory gives no row for it, and none for "reviewStar" either.
    EXPECT_EQ(rowFor(R"({"questionType": "ABTesting"})"), nullptr);
    EXPECT_EQ(rowFor(R"({"questionType": "reviewStar"})"), nullptr);
}
