// Draws every choice row and the row frame, light and dark, 390 points wide, and writes the
// pictures to the screens folder (VLD_SCREENS_DIR, else <build>/screens/widgets) for people to
// look at.
#include "WidgetTestSupport.h"
#include "widgets/ImageMultipleChoiceTableViewCell.h"
#include "widgets/LikertTableViewCell.h"
#include "widgets/MultipleChoiceTableViewCell.h"
#include "widgets/OpinionScaleTableViewCell.h"
#include "widgets/SmileyTableViewCell.h"
#include "widgets/StarTableViewCell.h"
#include "widgets/AgeTableViewCell.h"
#include "widgets/FillBlankTableViewCell.h"
#include "widgets/InformationTableViewCell.h"
#include "widgets/LocationTableViewCell.h"
#include "widgets/OpenEndTableViewCell.h"
#include "widgets/ShortFormTableViewCell.h"

#include <QCoreApplication>
#include <QDir>

using namespace vld::test;

// Fixture that turns a table of rows into pictures. A test fills `assets` before drawing, and
// `draw` hands those assets to every cell it builds.
class ScreensTest : public WidgetTest
{
protected:
    // One picture to draw. `make` returns a new cell of the row's concrete class. `question` and
    // `answer` build the item; a null answer draws the row unanswered. `invalid` draws the row as
    // a question that failed its check. `name` is the stem of the saved file.
    struct Row
    {
        const char *name;
        std::function<SurveyBaseTableViewCell *()> make;
        Json question;
        Json answer;
        bool invalid = false;
    };

    // Builds a fresh cell and a fresh item for each call, so the light and dark passes never share
    // a cell. Every field the cell reads is assigned before `setCell`. The cell is then placed,
    // and the picture is taken only after its pictures have loaded and pending events have run.
    // For example, the row "likert" in the dark pass is saved as "likert-dark.png".
    void draw(const Row &row, bool dark)
    {
        SurveyBaseTableViewCell *cell = row.make();
        // The item is built at index 0 and kept in the fixture's `item`. Each call replaces the
        // previous one.
        item = VLDSurveyDataObject::initAsQuestion(row.question, 0);
        item->questionNumber = 2;
        item->answer = row.answer;
        cell->data = item;
        cell->delegate = delegate;
        cell->ABTestingAssets = assets;
        // When set, the invalid list holds only this row's own item.
        if (row.invalid)
            cell->invalidQuestions = {item};
        cell->setCell();
        place(cell);
        waitForPictures(cell);
        // This runs once more after the pictures arrive, so layout and repaints they caused are
        // done before the grab.
        QCoreApplication::processEvents();
        const QImage shot = cell->grab().toImage();
        // An ASSERT inside a void helper returns only from `draw`, so a failing row is reported by
        // name and the calling loop goes on to the next row.
        ASSERT_EQ(shot.width(), 390) << row.name;
        ASSERT_TRUE(shot.save(QStringLiteral("%1/%2-%3.png").arg(screensFolder(), QLatin1String(row.name),
                                                                 dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    }

    Json assets;
};

TEST_F(ScreensTest, EveryChoiceRowLightAndDark)
{
    // The three ids are the ones the "image-choice" row lists in ABTestingAssets and that the
    // picture choices refer to. Each id is paired with the label at the same position.
    assets = imageAssets({QStringLiteral("img-red"), QStringLiteral("img-green"), QStringLiteral("img-blue")},
                         {QStringLiteral("Red button"), QStringLiteral("Green button"), QStringLiteral("Blue button")});
    const Json pictureChoices = Json::array({Json{{"text", "Wish list"}, {"image", "img-red"}}, Json{{"text", "Price alerts"}, {"image", "img-green"}}});
    // `make` takes a `std::type_identity` tag, whose `::type` names the cell class without
    // building one. It returns a factory that creates a new object of that class on each call and
    // upcasts it to the base cell.
    const auto make = [](auto tag) { return [] { return static_cast<SurveyBaseTableViewCell *>(new typename decltype(tag)::type); }; };
    // The four multiple-choice rows share this one factory. Each row differs only in its question
    // rule: several selections with a text entry and a "none" choice, a single selection, picture
    // choices, or a wheel.
    const auto mc = make(std::type_identity<MultipleChoiceTableViewCell>());
    // Each entry reads name, factory, question, answer and optional invalid flag. Only
    // "multiple-choice-single" sets invalid. Answers are string arrays for choice rows and
    // one-number arrays for scale rows, such as 8 on a 10-point scale.
    const std::vector<Row> rows = {
        {"multiple-choice-multiple", mc,
         {{"questionType", "multipleChoice"}, {"text", "Which features have you used?"},
          {"choices", strings({"Wish list", "Price alerts", "Gift cards with a very long description that needs two lines"})},
          {"multipleChoiceRule", {{"allowMultipleSelection", true}, {"allowLastTextEntry", true}, {"userInputPlaceHolder", "Something else"},
                                  {"noneOfAbove", "None of these"}, {"selectionRule", {{"at least", 1}, {"up to", 3}}}}}},
         strings({"Wish list", "Coupons"})},
        {"multiple-choice-single", mc,
         {{"questionType", "multipleChoice"}, {"text", "How often do you shop with us?"}, {"choices", strings({"Daily", "Weekly", "Monthly", "Rarely"})}},
         strings({"Weekly"}), true},
        {"multiple-choice-pictures", mc,
         {{"questionType", "multipleChoice"}, {"text", "Which <b>features</b> have you used?"}, {"choices", pictureChoices},
          {"multipleChoiceRule", {{"allowMultipleSelection", true}}}},
         strings({"Price alerts"})},
        {"multiple-choice-wheel", mc,
         {{"questionType", "multipleChoice"}, {"text", "Which device do you shop on most?"},
          {"choices", strings({"Phone", "Tablet", "Computer", "Smart TV"})}, {"multipleChoiceRule", {{"wheelType", true}}}},
         nullptr},
        {"image-choice", make(std::type_identity<ImageMultipleChoiceTableViewCell>()),
         {{"questionType", "ABtesting"}, {"text", "Which button colour do you prefer?"}, {"ABTestingAssets", strings({"img-red", "img-green", "img-blue"})}},
         strings({"img-green"})},
        {"likert", make(std::type_identity<LikertTableViewCell>()),
         {{"questionType", "likert"}, {"text", "Finding products is easy."},
          {"rangeRule", {{"scale", 5}, {"labels", strings({"Strongly disagree", "Disagree", "Neutral", "Agree", "Strongly agree"})}}}},
         strings({"Agree"})},
        {"likert-seven", make(std::type_identity<LikertTableViewCell>()),
         {{"questionType", "likert"}, {"text", "The catalogue is clearly laid out."},
          {"rangeRule", {{"scale", 7}, {"labels", strings({"Not at all", "Hardly", "Slightly", "Neutral", "Mostly", "Very", "Completely"})}}}},
         nullptr},
        {"opinion-scale", make(std::type_identity<OpinionScaleTableViewCell>()),
         {{"questionType", "range"}, {"text", "How likely are you to recommend us to a friend?"},
          {"rangeRule", {{"isZeroScale", true}, {"scale", 11}, {"labels", strings({"Unlikely", "Fair", "Likely"})}}}},
         nullptr},
        {"opinion-scale-answered", make(std::type_identity<OpinionScaleTableViewCell>()),
         {{"questionType", "range"}, {"text", "How likely are you to buy from this catalogue?"},
          {"rangeRule", {{"scale", 10}, {"labels", strings({"Not likely", "Very likely"})}}}},
         Json::array({8})},
        {"star", make(std::type_identity<StarTableViewCell>()),
         {{"questionType", "star"}, {"text", "Rate our delivery."}, {"rangeRule", {{"scale", 5}}}}, Json::array({4})},
        {"smiley", make(std::type_identity<SmileyTableViewCell>()),
         {{"questionType", "smiley"}, {"text", "How do you feel about checkout?"}, {"rangeRule", {{"scale", 5}}}}, Json::array({4})},
        {"smiley-three", make(std::type_identity<SmileyTableViewCell>()),
         {{"questionType", "smiley"}, {"text", "How was your visit today?"}, {"rangeRule", {{"scale", 3}}}}, nullptr},
    };
    // All light pictures are drawn before the dark ones. The window is re-shown at 390 by 1200 for
    // each pass so the tall rows fit, and `draw` requires the grabbed width to be exactly 390.
    for (const bool dark : {false, true}) {
        showWindow(QSize(390, 1200), dark);
        for (const Row &row : rows)
            draw(row, dark);
    }
}

// Draws the plain base cell as a section header, with a title, a description and a 320 by 120
// banner. `picture` makes the banner, and its result is used as the image URL.
TEST_F(ScreensTest, SectionHeaderAndAssetRows)
{
    for (const bool dark : {false, true}) {
        showWindow(QSize(390, 900), dark);
        auto *header = new SurveyBaseTableViewCell;
        header->sectionInfo = {{"title", "About you"}, {"desc", "A few questions about how you shop."},
                               {"attachedImageURL", picture(QStringLiteral("banner"), QColor(0x57, 0x5A, 0xCF), QSize(320, 120)).toStdString()},
                               {"attachedImageSize", {320, 120}}};
        // `setCell` runs first, then the section text, then the attachment area, each on the same
        // header cell.
        header->setCell();
        header->setSectionInfo();
        header->setAttachmentArea();
        place(header);
        waitForPictures(header);
        // The header is saved straight from its grab, with no width check, as
        // section-header-light.png or section-header-dark.png.
        ASSERT_TRUE(header->grab().save(QStringLiteral("%1/section-header-%2.png").arg(screensFolder(), dark ? "dark" : "light")));
    }
}

TEST_F(ScreensTest, EveryTextRowLightAndDark)
{
    // This is the same tag-to-factory helper as in the choice test, declared again because it is
    // local to each test.
    const auto make = [](auto tag) { return [] { return static_cast<SurveyBaseTableViewCell *>(new typename decltype(tag)::type); }; };
    // The short-form answer holds one string per line, with empty strings for lines not filled.
    // The constant-sum answer is one prefix and value object per row. The answered location is a
    // one-element array of city, state and country. Only "short-form-email" is drawn invalid, and
    // it has no answer.
    const std::vector<Row> rows = {
        {"open-end", make(std::type_identity<OpenEndTableViewCell>()),
         {{"questionType", "openEnd"}, {"text", "What would make checkout easier?"}},
         strings({"Fewer steps, and remembering my card. A guest checkout would help too, and so would seeing the delivery "
                  "cost before the last page.\nPaying by invoice would be good as well."})},
        {"short-form", make(std::type_identity<ShortFormTableViewCell>()),
         {{"questionType", "openEnd"}, {"text", "Name up to three shops you also use."},
          {"openEndRule", {{"isShortForm", true}, {"minShortFormCount", 2}, {"maxShortFormCount", 3}}}},
         strings({"Corner Books", "", ""})},
        {"short-form-email", make(std::type_identity<ShortFormTableViewCell>()),
         {{"questionType", "openEnd"}, {"text", "Where should we send your voucher?"},
          {"openEndRule", {{"isShortForm", true}, {"shortFormCount", 1}, {"keyboardType", "email"}}}},
         nullptr, true},
        {"constant-sum", make(std::type_identity<FillBlankTableViewCell>()),
         {{"questionType", "fillBlank"}, {"text", "Split 100 points between what matters to you."},
          {"fillBlankRule", {{"prefixes", strings({"Price", "Delivery speed", "A very long label for returns and refunds"})},
                             {"suffixes", strings({"points", "points", "points"})}, {"answerType", "number"}, {"totalNumber", 100}}}},
         Json::array({Json{{"prefix", "Price"}, {"value", 40}}, Json{{"prefix", "Delivery speed"}, {"value", 35}},
                      Json{{"prefix", "A very long label for returns and refunds"}, {"value", 0}}})},
        {"constant-sum-decimal", make(std::type_identity<FillBlankTableViewCell>()),
         {{"questionType", "fillBlank"}, {"text", "How many hours a week do you spend on these?"},
          {"fillBlankRule", {{"prefixes", strings({"Shopping", "Browsing"})}, {"suffixes", strings({"h", "h"})}, {"answerType", "decimal"}, {"totalNumber", 10}}}},
         nullptr},
        {"age", make(std::type_identity<AgeTableViewCell>()),
         {{"questionType", "age"}, {"text", "When were you born?"}}, nullptr},
        {"location", make(std::type_identity<LocationTableViewCell>()),
         {{"questionType", "location"}, {"text", "Where are you right now?"}}, nullptr},
        {"location-answered", make(std::type_identity<LocationTableViewCell>()),
         {{"questionType", "location"}, {"text", "Where are you right now?"}},
         Json::array({Json{{"city", "Munich"}, {"state", "Bavaria"}, {"country", "Germany"}}})},
        {"info", make(std::type_identity<InformationTableViewCell>()),
         {{"questionType", "info"}, {"text", "The next questions are about delivery. They take about a minute."}}, nullptr},
    };
    for (const bool dark : {false, true}) {
        // This window is 844 points tall, shorter than the choice rows' 1200. The width is still
        // 390, as `draw` requires.
        showWindow(QSize(390, 844), dark);
        for (const Row &row : rows)
            draw(row, dark);
    }
}
