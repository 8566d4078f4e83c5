// Text and data-entry questions: the answers each row reports for typed input, restoring a
// stored answer, and the checks made while typing.
#include "WidgetTestSupport.h"
#include "platform/VLDPlatform.h"
#include "widgets/AgeTableViewCell.h"
#include "widgets/FillBlankTableViewCell.h"
#include "widgets/InformationTableViewCell.h"
#include "widgets/OpenEndTableViewCell.h"
#include "widgets/ShortFormTableViewCell.h"
#include "widgets/SurveyCellFactory.h"
#include "widgets/VLDAccessoryToolbar.h"
#include "widgets/VLDPickerView.h"
#include "widgets/VLDTextField.h"
#include "widgets/VLDTextViewForInput.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace vld::test;
using Played = TestHaptics::Played;

namespace {

// Builds an open-end question with objectId "q1". The rule goes under "openEndRule" only when it
// is not empty, so `openEnd()` with no argument has no rule key at all.
Json openEnd(const Json &rule = Json::object())
{
    Json question{{"objectId", "q1"}, {"questionType", "openEnd"}, {"text", "What would make checkout easier?"}};
    if (!rule.empty())
        question["openEndRule"] = rule;
    return question;
}

Json shortForm(const Json &rule)
{
    // The rule starts with isShortForm true. `update` then merges the caller's keys over it, so a
    // caller's own isShortForm would win.
    Json full{{"isShortForm", true}};
    full.update(rule);
    return openEnd(full);
}

/** A settable clock for the SDK while it lives. */
struct ClockOverride
{
    // Sets the test clock to noon UTC on the given day and installs it in the platform. A test
    // declares one at its top so the override lasts exactly as long as the test.
    ClockOverride(const QDate &today)
    {
        clock.set(QDateTime(today, QTime(12, 0), Qt::UTC));
        VLDPlatform::setClock(&clock);
    }
    // The destructor body runs before the `clock` member is destroyed, so the platform is detached
    // before the clock it points to goes away.
    ~ClockOverride() { VLDPlatform::setClock(nullptr); }
    TestClock clock;
};

// True when any top-level window has a descendant widget named "vld_toast". Toasts are found by
// that object name, not by class.
bool toastShowing()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(),
                       [](QWidget *window) { return window->findChild<QWidget *>(QStringLiteral("vld_toast")) != nullptr; });
}

} // namespace

class TextTest : public WidgetTest
{
protected:
    // Gives the newest reported answer, or a null Json when nothing has been reported yet.
    Json last() const { return reported.empty() ? Json() : reported.back(); }

    /** Clicks into the text view, types `text` and presses the bar's Done. */
    void typeInto(VLDTextViewForInput *view, const QString &text)
    {
        // The click gives the view focus, and the next ASSERT checks this before typing, because
        // key clicks are aimed at the view. The bar's Done then ends editing, which is when the
        // open end reports.
        QTest::mouseClick(view->viewport(), Qt::LeftButton);
        ASSERT_TRUE(view->hasFocus());
        QTest::keyClicks(view, text);
        QTest::mouseClick(view->toolbar->doneButton, Qt::LeftButton);
    }
    /** Clicks into a line, types `text` and leaves it with Return. */
    void typeInto(VLDTextField *field, const QString &text)
    {
        QTest::mouseClick(field->lineEdit, Qt::LeftButton);
        // Selecting everything first makes the typed text replace a restored value instead of
        // adding to it.
        field->lineEdit->selectAll();
        QTest::keyClicks(field->lineEdit, text);
        QTest::keyClick(field->lineEdit, Qt::Key_Return);
    }
};

// Checks the class the factory builds for each question type, read through Qt's meta-object class
// name. A null result from the factory becomes "none".
TEST_F(TextTest, TheFactoryPicksTheRowOfEachTextAndDataEntryType)
{
    const auto made = [](const Json &question) {
        // The `unique_ptr` owns the created cell and deletes it when the lambda returns.
        std::unique_ptr<SurveyBaseTableViewCell> cell(SurveyCellFactory::cellForDataObject(*VLDSurveyDataObject::initAsQuestion(question, 0)));
        return QString::fromLatin1(cell ? cell->metaObject()->className() : "none");
    };
    EXPECT_EQ(made(openEnd()), QStringLiteral("OpenEndTableViewCell"));
    // This is still questionType "openEnd", but with isShortForm set the factory builds the
    // short-form row instead of the open end.
    EXPECT_EQ(made(shortForm({{"shortFormCount", 2}})), QStringLiteral("ShortFormTableViewCell"));
    EXPECT_EQ(made(Json{{"questionType", "info"}, {"text", "Thanks"}}), QStringLiteral("InformationTableViewCell"));
    EXPECT_EQ(made(Json{{"questionType", "fillBlank"}}), QStringLiteral("FillBlankTableViewCell"));
    EXPECT_EQ(made(Json{{"questionType", "age"}}), QStringLiteral("AgeTableViewCell"));
    EXPECT_EQ(made(Json{{"questionType", "imageUpload"}}), QStringLiteral("ImageUploadTableViewCell"));
    EXPECT_EQ(made(Json{{"questionType", "location"}}), QStringLiteral("LocationTableViewCell"));
}

TEST_F(TextTest, OpenEndReportsTheTrimmedTextWhenEditingEnds)
{
    bool grew = false;
    delegate->didUpdateOpenEndInputView = [&] { grew = true; };
    auto *cell = show<OpenEndTableViewCell>(openEnd());
    EXPECT_EQ(cell->guideLabel->text(), QStringLiteral("Type your answer"));
    EXPECT_EQ(cell->inputTextView->height(), OpenEndTableViewCell::kMinimumInputHeight);

    typeInto(cell->inputTextView, QStringLiteral("  Fewer steps  "));
    EXPECT_FALSE(cell->inputTextView->isEditing()) << "Done ends editing";
    // Typing two spaces, "Fewer steps" and two more spaces reports a one-string array with only
    // "Fewer steps".
    EXPECT_EQ(last(), strings({"Fewer steps"}));
    EXPECT_TRUE(grew) << "every change lets the list re-measure";
    // The haptics list holds exactly one soft tap, so ending the edit with Done plays nothing
    // more.
    EXPECT_EQ(haptics.played, std::vector<Played>{Played::Soft}) << "beginning to edit plays a light tap";
}

TEST_F(TextTest, AnOpenEndOfOnlySpacesKeepsTheStoredAnswer)
{
    auto *cell = show<OpenEndTableViewCell>(openEnd(), strings({"Saved cards"}));
    EXPECT_EQ(cell->inputTextView->toPlainText(), QStringLiteral("Saved cards"));
    // The restored text is cleared first, so after typing the view holds only spaces.
    cell->inputTextView->clear();
    typeInto(cell->inputTextView, QStringLiteral("   "));
    // An answer of only spaces is not reported, and the item keeps its stored answer.
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(item->answer, strings({"Saved cards"}));
}

TEST_F(TextTest, OpenEndGrowsWithItsText)
{
    auto *cell = show<OpenEndTableViewCell>(openEnd());
    QTest::mouseClick(cell->inputTextView->viewport(), Qt::LeftButton);
    // Eight lines, each followed by Return, make the content taller than the minimum input height.
    for (int line = 0; line < 8; ++line) {
        QTest::keyClicks(cell->inputTextView, QStringLiteral("Line %1").arg(line));
        QTest::keyClick(cell->inputTextView, Qt::Key_Return);
    }
    drainEvents();
    EXPECT_GT(cell->inputTextView->height(), OpenEndTableViewCell::kMinimumInputHeight);
    // After growing, the view's height equals the height the cell stores in
    // `inputTextViewHeightConstraint`. It is also at least the height of its content, so no line
    // is cut off.
    EXPECT_EQ(cell->inputTextView->height(), cell->inputTextViewHeightConstraint);
    EXPECT_GE(cell->inputTextView->height(), cell->inputTextView->contentHeight());
}

TEST_F(TextTest, ShortFormRowsAndTheirRequiredMarks)
{
    struct Case
    {
        Json rule;
        int rows;
        int required;
    };
    // How each rule maps to line counts. Count 2 gives 2 lines and none required. Count 0 with a
    // max of 3 gives 3 lines. Count 0 alone still gives 1 line. Min 2 with max 3 gives 3 lines,
    // and the first 2 are required.
    const Case cases[] = {
        {{{"shortFormCount", 2}}, 2, 0},
        {{{"shortFormCount", 0}, {"minShortFormCount", 0}, {"maxShortFormCount", 3}}, 3, 0},
        {{{"shortFormCount", 0}}, 1, 0},
        {{{"maxShortFormCount", 3}, {"minShortFormCount", 2}}, 3, 2},
    };
    for (const Case &test : cases) {
        auto *cell = show<ShortFormTableViewCell>(shortForm(test.rule));
        ASSERT_EQ(cell->fields.size(), test.rows) << test.rule.dump();
        EXPECT_EQ(cell->minCount, test.required);
        for (int row = 0; row < test.rows; ++row) {
            const QString expected = row < test.required ? QStringLiteral("Write your answer (required)") : QStringLiteral("Write your answer");
            EXPECT_EQ(cell->fields[row]->lineEdit->placeholderText(), expected) << test.rule.dump() << " row " << row;
        }
        // In every case the last line's return key is Done, while earlier lines move on.
        EXPECT_EQ(cell->fields.back()->returnKey(), VLDTextField::ReturnKey::Done);
    }
}

TEST_F(TextTest, ShortFormReportsEveryLineInOrderAndNextMovesOn)
{
    auto *cell = show<ShortFormTableViewCell>(shortForm({{"shortFormCount", 3}}));
    QTest::mouseClick(cell->fields[0]->lineEdit, Qt::LeftButton);
    QTest::keyClicks(cell->fields[0]->lineEdit, QStringLiteral(" Search "));
    QTest::keyClick(cell->fields[0]->lineEdit, Qt::Key_Return);
    // The answer holds one string per line, in order, with the typed text trimmed. Lines not typed
    // in are empty strings, so " Search " on the first of three lines reports "Search" and two
    // empty strings.
    EXPECT_EQ(last(), strings({"Search", "", ""}));
    EXPECT_TRUE(cell->fields[1]->isEditing()) << "Return on a Next line moves to the following one";

    // The bar's Next does the same.
    ASSERT_NE(cell->fields[1]->toolbar()->customButton, nullptr);
    EXPECT_EQ(cell->fields[1]->toolbar()->customButton->text(), QStringLiteral("Next"));
    QTest::mouseClick(cell->fields[1]->toolbar()->customButton, Qt::LeftButton);
    EXPECT_TRUE(cell->fields[2]->isEditing());
    // Leaving an empty line with Next reports the unchanged three-element array.
    EXPECT_EQ(last(), strings({"Search", "", ""})) << "an empty line is the empty text";
    // The screens folder is created before saving, because `save` does not create missing
    // directories.
    QDir().mkpath(QStringLiteral(VLD_DEFAULT_SCREENS_DIR));
    EXPECT_TRUE(window->grab().save(QStringLiteral(VLD_DEFAULT_SCREENS_DIR "/short-form-editing.png")));

    QTest::keyClicks(cell->fields[2]->lineEdit, QStringLiteral("Filters"));
    QTest::mouseClick(cell->fields[2]->toolbar()->doneButton, Qt::LeftButton);
    EXPECT_FALSE(cell->fields[2]->isEditing());
    EXPECT_EQ(last(), strings({"Search", "", "Filters"}));
}

TEST_F(TextTest, ShortFormChecksNumbersAndAddresses)
{
    struct Case
    {
        Json rule;
        const char *typed;
        bool accepted;
    };
    // For numbers, both ends of the range are accepted (0 and 10), 11 is refused, and an empty
    // entry is accepted. A minimum alone refuses 4 below 5. Only the "email" keyboard type refuses
    // an address without a domain ending, and "other" accepts the same text.
    const Case cases[] = {
        {{{"keyboardType", "number"}, {"numericMin", 0}, {"numericMax", 10}}, "0", true},
        {{{"keyboardType", "number"}, {"numericMin", 0}, {"numericMax", 10}}, "", true},
        {{{"keyboardType", "number"}, {"numericMin", 0}, {"numericMax", 10}}, "10", true},
        {{{"keyboardType", "number"}, {"numericMin", 0}, {"numericMax", 10}}, "11", false},
        {{{"keyboardType", "number"}, {"numericMin", 5}}, "4", false},
        {{{"keyboardType", "email"}}, "ann@example.com", true},
        {{{"keyboardType", "email"}}, "ann@example", false},
        {{{"keyboardType", "other"}}, "ann@example", true},
    };
    for (const Case &test : cases) {
        // Clearing the reports for each case means `last()` and `empty()` see only this case's
        // reports.
        reported.clear();
        Json rule = test.rule;
        // A count of 1 is forced so that `fields[0]` is the only line and the answer is a
        // one-element array.
        rule["shortFormCount"] = 1;
        auto *cell = show<ShortFormTableViewCell>(shortForm(rule));
        typeInto(cell->fields[0], QString::fromUtf8(test.typed));
        if (test.accepted) {
            EXPECT_EQ(last(), Json::array({test.typed})) << rule.dump() << " " << test.typed;
            continue;
        }
        // A refused entry is not reported at once. A toast appears, and within 4000 ms the line is
        // emptied and reported as one empty string.
        EXPECT_TRUE(reported.empty()) << "a refused entry waits for its toast";
        EXPECT_TRUE(toastShowing());
        ASSERT_TRUE(waitUntil([&] { return !reported.empty(); }, 4000)) << rule.dump();
        EXPECT_EQ(last(), strings({""})) << "after the toast the line is emptied and reported empty";
        EXPECT_TRUE(cell->fields[0]->text().isEmpty());
    }
}

TEST_F(TextTest, ANumberLineTakesOnlyDigits)
{
    auto *cell = show<ShortFormTableViewCell>(shortForm({{"shortFormCount", 1}, {"keyboardType", "number"}}));
    typeInto(cell->fields[0], QStringLiteral("1a2"));
    // Letters typed into a number line are dropped, so "1a2" is reported as "12".
    EXPECT_EQ(last(), strings({"12"}));
}

TEST_F(TextTest, ShortFormRestoresEveryStoredLine)
{
    // The stored strings fill the lines by position, the empty middle string included. Restoring
    // them reports nothing.
    auto *cell = show<ShortFormTableViewCell>(shortForm({{"shortFormCount", 3}}), strings({"Search", "", "Filters"}));
    EXPECT_EQ(cell->fields[0]->text(), QStringLiteral("Search"));
    EXPECT_EQ(cell->fields[1]->text(), QString());
    EXPECT_EQ(cell->fields[2]->text(), QStringLiteral("Filters"));
    EXPECT_TRUE(reported.empty());
    typeInto(cell->fields[1], QStringLiteral("Sort"));
    // Typing into the middle line replaces only that slot and reports all three lines again.
    EXPECT_EQ(last(), strings({"Search", "Sort", "Filters"}));
}

TEST_F(TextTest, InformationShowsItsHeadingAndTakesNoAnswer)
{
    auto *cell = show<InformationTableViewCell>(Json{{"objectId", "i1"}, {"questionType", "info"}, {"text", "The next questions are about delivery."}});
    // An information row shows "Information" where a question shows its number. It has no visible
    // guide and no stack area for answers.
    EXPECT_EQ(cell->numberLabel->text(), QStringLiteral("Information"));
    EXPECT_TRUE(cell->guideLabel == nullptr || cell->guideLabel->isHidden());
    EXPECT_EQ(cell->stackArea, nullptr);
}

namespace {

// Builds a constant-sum question with objectId "q2". The suffixes are always two "points" entries,
// whatever the prefixes, so callers pass two prefixes.
Json constantSum(const char *answerType, const Json &prefixes, double total)
{
    return Json{{"objectId", "q2"},
                {"questionType", "fillBlank"},
                {"text", "Split 100 points between what matters to you"},
                {"fillBlankRule", {{"prefixes", prefixes}, {"suffixes", strings({"points", "points"})}, {"answerType", answerType}, {"totalNumber", total}}}};
}

Json age()
{
    return Json{{"objectId", "q3"}, {"questionType", "age"}, {"text", "When were you born?"}};
}

} // namespace

TEST_F(TextTest, ConstantSumKeepsARunningTotalAndAnswersEveryRow)
{
    auto *cell = show<FillBlankTableViewCell>(constantSum("number", strings({"A", "B"}), 100));
    ASSERT_EQ(cell->fields.size(), 2);
    drainEvents();
    // The label reads "sum / total", and it starts at "0 / 100" before anything is typed.
    EXPECT_EQ(cell->subSumLabel->text(), QStringLiteral("0 / 100"));
    EXPECT_EQ(cell->fields[0]->lineEdit->placeholderText(), QStringLiteral("0"));

    typeInto(cell->fields[0], QStringLiteral("30"));
    drainEvents();
    EXPECT_EQ(cell->subSumLabel->text(), QStringLiteral("30 / 100"));
    // Every prefix is in the answer. A row not typed in is reported with value 0, and number
    // answers are JSON integers.
    EXPECT_EQ(last(), (Json::array({Json{{"prefix", "A"}, {"value", 30}}, Json{{"prefix", "B"}, {"value", 0}}})));
    EXPECT_TRUE(last()[0]["value"].is_number_integer());
    EXPECT_TRUE(cell->fields[1]->isEditing()) << "Return moves on to the next row";

    // The bar of every row but the last offers Next in place of Done.
    auto *bar = cell->fields[0]->toolbar();
    EXPECT_EQ(bar->doneButton, nullptr);
    EXPECT_EQ(bar->customButton->text(), QStringLiteral("Next"));
    EXPECT_NE(cell->fields[1]->toolbar()->doneButton, nullptr);

    QTest::keyClicks(cell->fields[1]->lineEdit, QStringLiteral("7x0"));
    QTest::mouseClick(cell->fields[1]->toolbar()->doneButton, Qt::LeftButton);
    drainEvents();
    // The "x" in "7x0" is dropped, leaving 70, so the total becomes 30 + 70 = 100.
    EXPECT_EQ(last()[1], (Json{{"prefix", "B"}, {"value", 70}})) << "a number field takes digits only";
    EXPECT_EQ(cell->subSumLabel->text(), QStringLiteral("100 / 100"));
}

TEST_F(TextTest, ADecimalConstantSumAnswersFractionsAndShowsTwoPlaces)
{
    auto *cell = show<FillBlankTableViewCell>(constantSum("decimal", strings({"Rent", "Food"}), 10));
    EXPECT_EQ(cell->fields[0]->lineEdit->placeholderText(), QStringLiteral("0.0"));
    // A comma is taken as the decimal point, so "2,5" is reported as the float 2.5. The sum and
    // the total then both show two decimal places.
    typeInto(cell->fields[0], QStringLiteral("2,5"));
    drainEvents();
    EXPECT_EQ(last()[0], (Json{{"prefix", "Rent"}, {"value", 2.5}}));
    EXPECT_TRUE(last()[0]["value"].is_number_float());
    EXPECT_EQ(cell->subSumLabel->text(), QStringLiteral("2.50 / 10.00"));
}

TEST_F(TextTest, ConstantSumRestoresItsStoredValues)
{
    const Json stored = Json::array({Json{{"prefix", "A"}, {"value", 40}}, Json{{"prefix", "B"}, {"value", 25}}});
    auto *cell = show<FillBlankTableViewCell>(constantSum("number", strings({"A", "B"}), 100), stored);
    drainEvents();
    // Stored values fill the rows, and the label shows their total, 40 + 25 = 65, without any
    // report.
    EXPECT_EQ(cell->fields[0]->text(), QStringLiteral("40"));
    EXPECT_EQ(cell->fields[1]->text(), QStringLiteral("25"));
    EXPECT_EQ(cell->subSumLabel->text(), QStringLiteral("65 / 100"));
    EXPECT_TRUE(reported.empty());
    typeInto(cell->fields[1], QStringLiteral("60"));
    // Retyping row B reports both rows, and row A keeps its restored 40.
    EXPECT_EQ(last(), (Json::array({Json{{"prefix", "A"}, {"value", 40}}, Json{{"prefix", "B"}, {"value", 60}}})));
}

TEST_F(TextTest, AgeStartsThirtyYearsBackInJuneAndReportsOnlyWhenTurned)
{
    // The clock is fixed so that the year range and the preselected year do not depend on when the
    // test runs.
    const ClockOverride today(QDate(2026, 3, 10));
    auto *cell = show<AgeTableViewCell>(age());
    VLDPickerView *picker = cell->datePickerView;
    ASSERT_EQ(picker->column(0)->count(), 12);
    // There are 12 month rows and 90 year rows, oldest first. The preselected year is 30 years
    // back, at row 70, and the preselected month is row 5.
    ASSERT_EQ(picker->column(1)->count(), 90);
    EXPECT_EQ(picker->titleForRow(0, 1), QStringLiteral("1926"));
    EXPECT_EQ(picker->titleForRow(89, 1), QStringLiteral("2015"));
    EXPECT_EQ(picker->titleForRow(5, 0), QStringLiteral("June"));
    EXPECT_EQ(picker->selectedRowInComponent(0), 5);
    EXPECT_EQ(picker->titleForRow(picker->selectedRowInComponent(1), 1), QStringLiteral("1996"));
    EXPECT_TRUE(reported.empty()) << "placing the picker reports nothing";

    QListWidget *years = picker->column(1);
    // Clicking year row 71, one after the preselected row, reports once. The value is the epoch
    // seconds, as a double, of local midnight on the first of the chosen month.
    QTest::mouseClick(years->viewport(), Qt::LeftButton, {}, years->visualItemRect(years->item(71)).center());
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(last(), Json::array({double(QDate(1997, 6, 1).startOfDay().toSecsSinceEpoch())}));

    QListWidget *months = picker->column(0);
    months->setFocus();
    // The Down key moves the month column from row 5 to row 6. That reports the next month in the
    // same chosen year.
    QTest::keyClick(months, Qt::Key_Down);
    EXPECT_EQ(last(), Json::array({double(QDate(1997, 7, 1).startOfDay().toSecsSinceEpoch())}));
}

TEST_F(TextTest, AgeRestoresTheStoredMonthAndYear)
{
    const ClockOverride today(QDate(2026, 3, 10));
    const double stored = double(QDate(1984, 11, 1).startOfDay().toSecsSinceEpoch());
    auto *cell = show<AgeTableViewCell>(age(), Json::array({stored}));
    // The stored epoch seconds select month row 10, which is zero-based, so the eleventh month.
    // The year column shows the stored year, and restoring reports nothing.
    EXPECT_EQ(cell->datePickerView->selectedRowInComponent(0), 10);
    EXPECT_EQ(cell->datePickerView->titleForRow(cell->datePickerView->selectedRowInComponent(1), 1), QStringLiteral("1984"));
    EXPECT_TRUE(reported.empty());
}

TEST_F(TextTest, ALineTypedAgainDuringTheToastIsKept)
{
    auto *cell = show<ShortFormTableViewCell>(shortForm({{"shortFormCount", 1}, {"keyboardType", "email"}}));
    typeInto(cell->fields[0], QStringLiteral("ann@"));
    ASSERT_TRUE(toastShowing());
    // Typing a valid address while the toast from the refused one is still showing reports it at
    // once.
    typeInto(cell->fields[0], QStringLiteral("ann@example.com"));
    EXPECT_EQ(last(), strings({"ann@example.com"}));
    ASSERT_TRUE(waitUntil([] { return !toastShowing(); }, 4000));
    settle();
    // When the toast goes away, the line is not emptied, unlike a refused entry with no retyping,
    // and the report is still the valid address.
    EXPECT_EQ(cell->fields[0]->text(), QStringLiteral("ann@example.com"));
    EXPECT_EQ(last(), strings({"ann@example.com"}));
}
