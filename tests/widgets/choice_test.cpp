// Choice questions: the answers each row reports as it is tapped, selection limits, the
// exclusive none-of-the-above choice, the typed "other" answer, and restoring a stored answer.
#include "WidgetTestSupport.h"
#include "ui/VLDAlertController.h"
#include "widgets/ImageMultipleChoiceTableViewCell.h"
#include "widgets/LikertTableViewCell.h"
#include "widgets/MultipleChoiceTableViewCell.h"
#include "widgets/OpinionScaleTableViewCell.h"
#include "widgets/SmileyTableViewCell.h"
#include "widgets/StarTableViewCell.h"
#include "widgets/VLDAnimatedSelectionBox.h"
#include "widgets/VLDMultipleChoiceButton.h"
#include "widgets/VLDRoundedImageView.h"
#include "widgets/VLDTextField.h"
#include "widgets/VLDWheelView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QTest>

using namespace vld::test;
using Played = TestHaptics::Played;

namespace {

// Every question shares one id and text. `update` replaces any top-level key that `extra` also
// has, so a caller can override the type's defaults.
Json question(const char *type, const Json &extra)
{
    Json object{{"objectId", "q1"}, {"questionType", type}, {"text", "Which features have you used?"}};
    object.update(extra);
    return object;
}

Json features(const Json &rule)
{
    // Three choices, with the rule passed under multipleChoiceRule.
    return question("multipleChoice", {{"choices", strings({"Wish list", "Price alerts", "Gift cards"})}, {"multipleChoiceRule", rule}});
}

std::vector<bool> selection(const QList<VLDMultipleChoiceButton *> &buttons)
{
    // One flag per button, in button order, so a whole selection can be compared in one check.
    std::vector<bool> states;
    for (const VLDMultipleChoiceButton *button : buttons)
        states.push_back(button->isSelected());
    return states;
}

} // namespace

class ChoiceTest : public WidgetTest
{
protected:
    // The click lands at the centre of the control.
    void tap(QWidget *control) { QTest::mouseClick(control, Qt::LeftButton); }
    // A null Json when nothing was reported, so comparing it with an array fails instead of
    // reading past the end.
    Json last() const { return reported.empty() ? Json() : reported.back(); }
    void type(VLDTextField *field, const QString &text)
    {
        // The field is cleared first, so every call replaces the earlier text. Return commits the
        // text, and that is when the row reports.
        field->beginEditing();
        field->lineEdit->clear();
        QTest::keyClicks(field->lineEdit, text);
        QTest::keyClick(field->lineEdit, Qt::Key_Return);
    }
};

TEST_F(ChoiceTest, MultipleSelectionStopsAtItsUpperLimitAndKeepsTheOrderChosen)
{
    auto *cell = show<MultipleChoiceTableViewCell>(features({{"allowMultipleSelection", true}, {"selectionRule", {{"up to", 2}}}}));
    ASSERT_EQ(cell->buttons.size(), 3);
    EXPECT_EQ(cell->guideLabel->text(), QStringLiteral("Select up to 2 answers"));

    // Answers keep the order they were tapped in: button 2 and then button 0 give ["Gift cards",
    // "Wish list"], not choice order.
    tap(cell->buttons[2]);
    tap(cell->buttons[0]);
    EXPECT_EQ(last(), strings({"Gift cards", "Wish list"}));
    const size_t reports = reported.size();
    // With two chosen and a limit of 2, the third choice is refused and the selection stays as it
    // was.
    tap(cell->buttons[1]);
    EXPECT_EQ(reported.size(), reports) << "a refused tap reports nothing";
    EXPECT_EQ(selection(cell->buttons), (std::vector<bool>{true, false, true}));

    // Deselecting button 2 leaves room, so button 1 is then accepted and added at the end.
    tap(cell->buttons[2]);
    EXPECT_EQ(last(), strings({"Wish list"}));
    tap(cell->buttons[1]);
    EXPECT_EQ(last(), strings({"Wish list", "Price alerts"}));
    // Four haptic plays across the five taps.
    EXPECT_EQ(haptics.played.size(), 4u);
}

TEST_F(ChoiceTest, NoneOfTheAboveClearsTheOthersAndAnotherChoiceClearsIt)
{
    auto *cell = show<MultipleChoiceTableViewCell>(
        features({{"allowMultipleSelection", true}, {"noneOfAbove", "None of these"}, {"selectionRule", {{"up to", 2}}}}));
    // The none-of-the-above text becomes a fourth button after the three choices.
    ASSERT_EQ(cell->buttons.size(), 4);
    EXPECT_EQ(cell->buttons[3]->choiceText(), QStringLiteral("None of these"));

    tap(cell->buttons[0]);
    tap(cell->buttons[1]);
    // At the limit, none-of-the-above may still be chosen.
    tap(cell->buttons[3]);
    // It replaces both earlier choices rather than joining them.
    EXPECT_EQ(last(), strings({"None of these"}));
    EXPECT_EQ(selection(cell->buttons), (std::vector<bool>{false, false, false, true}));

    // Choosing a real choice clears none-of-the-above, and the answer holds only the new choice.
    tap(cell->buttons[2]);
    EXPECT_EQ(last(), strings({"Gift cards"}));
    EXPECT_EQ(selection(cell->buttons), (std::vector<bool>{false, false, true, false}));

    // The first tap selects none-of-the-above again and the second deselects it, which leaves an
    // empty array.
    tap(cell->buttons[3]);
    tap(cell->buttons[3]);
    EXPECT_EQ(last(), Json::array()) << "tapping a selected none-of-the-above deselects it";
}

TEST_F(ChoiceTest, SingleSelectionReplacesTheChoiceAndATapOnTheChosenOneClearsIt)
{
    // An empty rule means single selection, shown with circle boxes.
    auto *cell = show<MultipleChoiceTableViewCell>(features(Json::object()));
    EXPECT_EQ(cell->guideLabel->text(), QStringLiteral("Select one answer"));
    EXPECT_EQ(cell->buttons[0]->box->style(), VLDAnimatedSelectionBox::Style::Circle);

    tap(cell->buttons[0]);
    tap(cell->buttons[1]);
    EXPECT_EQ(last(), strings({"Price alerts"}));
    EXPECT_EQ(selection(cell->buttons), (std::vector<bool>{false, true, false}));
    // Cleared so that only the deselecting tap is checked for haptics.
    haptics.played.clear();
    tap(cell->buttons[1]);
    EXPECT_EQ(last(), Json::array());
    EXPECT_EQ(selection(cell->buttons), (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(haptics.played.empty()) << "deselecting plays no tap";
}

TEST_F(ChoiceTest, TheOtherFieldAddsATypedAnswerAndRefusesOneThatRepeatsAChoice)
{
    auto *cell = show<MultipleChoiceTableViewCell>(features({{"allowMultipleSelection", true}, {"allowLastTextEntry", true}}));
    ASSERT_NE(cell->additionalField, nullptr);
    EXPECT_EQ(cell->additionalField->lineEdit->placeholderText(), QStringLiteral("Other"));

    tap(cell->buttons[0]);
    // The typed text is trimmed, so "  Store pickup " becomes "Store pickup", added after the
    // chosen button's answer.
    type(cell->additionalField, QStringLiteral("  Store pickup "));
    EXPECT_EQ(last(), strings({"Wish list", "Store pickup"}));
    EXPECT_EQ(cell->additionalField->text(), QStringLiteral("Store pickup"));
    EXPECT_TRUE(cell->additionalField->isSelectedState());

    // A new typed text replaces the earlier one.
    type(cell->additionalField, QStringLiteral("Coupons"));
    EXPECT_EQ(last(), strings({"Wish list", "Coupons"}));

    const size_t reports = reported.size();
    // Text equal to a choice is refused: nothing is reported and an alert with a single OK button
    // appears.
    type(cell->additionalField, QStringLiteral("Gift cards"));
    EXPECT_EQ(reported.size(), reports);
    auto *alert = window->findChild<VLDAlertController *>();
    ASSERT_NE(alert, nullptr);
    ASSERT_EQ(alert->actionButtons().size(), 1);
    EXPECT_EQ(alert->actionButtons().first()->text(), QStringLiteral("OK"));
    alert->actionButtons().first()->click();
    // Lets the dismissed alert close and the field restore its text before it is read.
    settle();
    EXPECT_EQ(cell->additionalField->text(), QStringLiteral("Coupons")) << "the stored typed answer comes back";
    // The stored answer keeps the earlier typed text, "Coupons".
    EXPECT_EQ(item->answer, strings({"Wish list", "Coupons"}));

    // Emptying the field by its box removes the typed answer.
    tap(cell->additionalField->box);
    EXPECT_EQ(last(), strings({"Wish list"}));
    EXPECT_FALSE(cell->additionalField->isSelectedState());
}

TEST_F(ChoiceTest, UnderSingleSelectionAChoiceReplacesTheTypedAnswer)
{
    // Without allowMultipleSelection the row is single selection; the field takes its placeholder
    // from userInputPlaceHolder and shows a circle box.
    auto *cell = show<MultipleChoiceTableViewCell>(features({{"allowLastTextEntry", true}, {"userInputPlaceHolder", "Something else"}}));
    EXPECT_EQ(cell->additionalField->lineEdit->placeholderText(), QStringLiteral("Something else"));
    EXPECT_EQ(cell->additionalField->box->style(), VLDAnimatedSelectionBox::Style::Circle);

    tap(cell->buttons[0]);
    // Under single selection, a committed typed answer deselects the chosen button, so only the
    // typed text is reported.
    type(cell->additionalField, QStringLiteral("Store pickup"));
    EXPECT_EQ(last(), strings({"Store pickup"}));
    EXPECT_EQ(selection(cell->buttons), (std::vector<bool>{false, false, false}));

    // Choosing a button empties the field and clears its selected state.
    tap(cell->buttons[2]);
    EXPECT_EQ(last(), strings({"Gift cards"}));
    EXPECT_TRUE(cell->additionalField->text().isEmpty());
    EXPECT_FALSE(cell->additionalField->isSelectedState());
}

TEST_F(ChoiceTest, NoneOfTheAboveAlsoClearsTheTypedAnswer)
{
    auto *cell = show<MultipleChoiceTableViewCell>(
        features({{"allowMultipleSelection", true}, {"allowLastTextEntry", true}, {"noneOfAbove", "None of these"}}));
    // The text is typed before none-of-the-above is chosen, so choosing it has to clear the field.
    type(cell->additionalField, QStringLiteral("Store pickup"));
    tap(cell->buttons[3]);
    EXPECT_EQ(last(), strings({"None of these"}));
    EXPECT_TRUE(cell->additionalField->text().isEmpty());

    // Visiting the field and leaving it empty keeps the none-of-the-above choice.
    type(cell->additionalField, QString());
    // No new answer replaces none-of-the-above; the last report is still the one from the tap.
    EXPECT_EQ(last(), strings({"None of these"}));
    EXPECT_EQ(item->answer, strings({"None of these"}));
    EXPECT_TRUE(cell->buttons[3]->isSelected());
}

TEST_F(ChoiceTest, RestoringAStoredAnswerReportsNothing)
{
    // "Gift cards" matches button 2. "Coupons" matches no choice, so it comes back as the typed
    // text. currentAnswers keeps the stored order.
    auto *cell = show<MultipleChoiceTableViewCell>(
        features({{"allowMultipleSelection", true}, {"allowLastTextEntry", true}, {"noneOfAbove", "None of these"}}),
        strings({"Gift cards", "Coupons"}));
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(selection(cell->buttons), (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(cell->additionalField->text(), QStringLiteral("Coupons"));
    EXPECT_EQ(cell->currentAnswers, strings({"Gift cards", "Coupons"}));

    // A second row, shown in place of the first, checks that a stored none-of-the-above selects
    // its button.
    auto *none = show<MultipleChoiceTableViewCell>(
        features({{"allowMultipleSelection", true}, {"allowLastTextEntry", true}, {"noneOfAbove", "None of these"}}),
        strings({"None of these"}));
    EXPECT_TRUE(none->buttons[3]->isSelected());
    EXPECT_TRUE(none->additionalField->text().isEmpty()) << "none-of-the-above is a choice, not a typed answer";
}

TEST_F(ChoiceTest, PictureChoicesShowTheirAssetAndSelectWhenThePictureIsTapped)
{
    const Json assets = imageAssets({QStringLiteral("img-red"), QStringLiteral("img-green")});
    // "img-missing" has no asset, so the third choice shows no picture while the other two do.
    const Json choices = Json::array({Json{{"text", "Wish list"}, {"image", "img-red"}}, Json{{"text", "Price alerts"}, {"image", "img-green"}},
                                      Json{{"text", "Gift cards"}, {"image", "img-missing"}}});
    auto *cell = show<MultipleChoiceTableViewCell>(question("multipleChoice", {{"choices", choices}}), nullptr, assets);
    // The pictures load later, so the wait comes before checking that an image is there.
    waitForPictures(cell);
    ASSERT_NE(cell->buttons[0]->choiceImage, nullptr);
    EXPECT_FALSE(cell->buttons[0]->choiceImage->image().isNull());
    EXPECT_EQ(cell->buttons[2]->choiceImage, nullptr);

    // Tapping the picture selects the choice just as tapping its button does.
    tap(cell->buttons[1]->choiceImage);
    EXPECT_EQ(last(), strings({"Price alerts"}));
}

TEST_F(ChoiceTest, AWheelAnswersTheChosenRowAndReportsAStoredValueAgain)
{
    const Json channel = question("multipleChoice", {{"choices", strings({"Phone", "Tablet", "Computer"})},
                                                     {"multipleChoiceRule", {{"wheelType", true}, {"noneOfAbove", "None"}}}});
    // A wheel row builds no buttons. The picker has four rows: three choices plus the
    // none-of-the-above text.
    auto *cell = show<MultipleChoiceTableViewCell>(channel);
    ASSERT_NE(cell->wheelView, nullptr);
    EXPECT_TRUE(cell->buttons.isEmpty());
    EXPECT_EQ(cell->wheelView->picker->count(), 4);
    EXPECT_EQ(cell->wheelView->choiceBox->text(), QStringLiteral("Nothing chosen yet")) << "not the guide's words again";

    QListWidget *picker = cell->wheelView->picker;
    // Clicks the centre of the picker's second row, "Tablet", in viewport coordinates.
    QTest::mouseClick(picker->viewport(), Qt::LeftButton, {}, picker->visualItemRect(picker->item(1)).center());
    EXPECT_EQ(last(), strings({"Tablet"}));
    EXPECT_EQ(cell->wheelView->chosenText(), QStringLiteral("Tablet"));
    EXPECT_TRUE(cell->wheelView->box->isSelected());

    // Unlike button rows, a wheel row reports its restored value again. Clearing first makes that
    // the only report.
    reported.clear();
    auto *restored = show<MultipleChoiceTableViewCell>(channel, strings({"Computer"}));
    EXPECT_EQ(restored->wheelView->chosenText(), QStringLiteral("Computer"));
    EXPECT_EQ(reported, std::vector<Json>{strings({"Computer"})});
}

TEST_F(ChoiceTest, ImageChoiceAnswersAssetIds)
{
    const Json assets = imageAssets({QStringLiteral("img-red"), QStringLiteral("img-green"), QStringLiteral("img-blue")},
                                    {QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue")});
    // "img-gone" has no asset, so only three cards are built, each titled with its asset's
    // caption.
    const Json ids = strings({"img-red", "img-green", "img-blue", "img-gone"});
    auto *single = show<ImageMultipleChoiceTableViewCell>(question("ABtesting", {{"ABTestingAssets", ids}}), nullptr, assets);
    ASSERT_EQ(single->buttons.size(), 3) << "an id without an asset gets no card";
    EXPECT_EQ(single->buttons[1]->choiceText(), QStringLiteral("Green"));
    tap(single->buttons[1]);
    // Tapping the chosen card again does not deselect it, so the answer is still "img-green".
    tap(single->buttons[1]);
    EXPECT_EQ(last(), strings({"img-green"})) << "the chosen picture stays chosen";
    tap(single->buttons[2]->choiceImage);
    EXPECT_EQ(last(), strings({"img-blue"}));
    EXPECT_EQ(selection(single->buttons), (std::vector<bool>{false, false, true}));

    // Up to two pictures, restored with "img-red" already chosen.
    auto *multiple = show<ImageMultipleChoiceTableViewCell>(
        question("ABtesting", {{"ABTestingAssets", ids}, {"ABTestingRule", {{"allowMultipleSelection", true}, {"selectionRule", {{"up to", 2}}}}}}),
        strings({"img-red"}), assets);
    EXPECT_EQ(selection(multiple->buttons), (std::vector<bool>{true, false, false}));
    tap(multiple->buttons[2]);
    EXPECT_EQ(last(), strings({"img-red", "img-blue"}));
    // At the limit, button 1 is refused and the last answer stays as it was.
    tap(multiple->buttons[1]);
    EXPECT_EQ(last(), strings({"img-red", "img-blue"}));
    // Deselecting "img-red" leaves only "img-blue".
    tap(multiple->buttons[0]);
    EXPECT_EQ(last(), strings({"img-blue"}));
}

TEST_F(ChoiceTest, LikertAnswersTheLabelOfTheTappedPoint)
{
    const Json agree = question("likert", {{"rangeRule", {{"scale", 5},
        {"labels", strings({"Strongly disagree", "Disagree", "Neutral", "Agree", "Strongly agree"})}}}});
    auto *cell = show<LikertTableViewCell>(agree);
    ASSERT_EQ(cell->likert->marks.size(), 5);
    // Five labels use the kPoints font size. Seven labels use a different one, checked below.
    EXPECT_EQ(cell->label->columns.first()->font().pixelSize(), VLDLikertLableRow::kPoints);

    tap(cell->likert->marks[3]);
    EXPECT_EQ(last(), strings({"Agree"}));
    EXPECT_EQ(cell->likert->selectedIndex(), 3);
    // One soft haptic play for the tap.
    EXPECT_EQ(haptics.played, std::vector<Played>{Played::Soft});

    auto *restored = show<LikertTableViewCell>(agree, strings({"Disagree"}));
    EXPECT_EQ(restored->likert->selectedIndex(), 1);
    // A stored answer that matches no label selects no point.
    auto *unknown = show<LikertTableViewCell>(agree, strings({"Maybe"}));
    EXPECT_EQ(unknown->likert->selectedIndex(), -1);

    const Json seven = question("likert", {{"rangeRule", {{"scale", 7}, {"labels", strings({"1", "2", "3", "4", "5", "6", "7"})}}}});
    EXPECT_EQ(show<LikertTableViewCell>(seven)->label->columns.first()->font().pixelSize(), VLDLikertLableRow::kPointsForSevenLabels);

    // A point without a label, empty or missing, has nothing to answer; the labels after an
    // empty one still stand over their own points.
    reported.clear();
    // Scale 4 with labels "Bad", "" and "Good". The empty label gets no column, so two columns.
    // Point 3 has no label at all and point 1 has an empty one, so neither tap reports or selects
    // anything.
    auto *short_ = show<LikertTableViewCell>(question("likert", {{"rangeRule", {{"scale", 4}, {"labels", strings({"Bad", "", "Good"})}}}}));
    EXPECT_EQ(short_->label->columns.size(), 2);
    tap(short_->likert->marks[3]);
    tap(short_->likert->marks[1]);
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(short_->likert->selectedIndex(), -1);
    // On a three-point scale the empty middle label still keeps its place: "Good" stays centred
    // within 4 pixels over point 2, and tapping that point answers "Good".
    auto *gap = show<LikertTableViewCell>(question("likert", {{"rangeRule", {{"scale", 3}, {"labels", strings({"Bad", "", "Good"})}}}}));
    // Each widget's centre is mapped into the row's coordinates so that widgets with different
    // parents can be compared.
    const auto centreX = [gap](QWidget *widget) { return widget->mapTo(gap, widget->rect().center()).x(); };
    QLabel *good = gap->label->columns.last();
    ASSERT_EQ(good->text(), QStringLiteral("Good"));
    EXPECT_NEAR(centreX(good), centreX(gap->likert->marks[2]), 4);
    tap(gap->likert->marks[2]);
    EXPECT_EQ(last(), strings({"Good"}));
}

TEST_F(ChoiceTest, LikertPointsStackWithTheirLabelsWhereTheLabelsCannotBeReadAcross)
{
    // Long labels make the row stack once the window gets narrow.
    const Json agree = question("likert", {{"rangeRule", {{"scale", 5},
        {"labels", strings({"Strongly disagree", "Disagree", "Neither agree nor disagree", "Agree", "Strongly agree"})}}}});
    auto *cell = show<LikertTableViewCell>(agree);
    // Finds the side label with this text inside the scale itself, not in the label row above it;
    // null if there is none.
    const auto sideLabel = [cell](const QString &text) -> QLabel * {
        for (QLabel *label : cell->likert->findChildren<QLabel *>()) {
            if (label->text() == text)
                return label;
        }
        return nullptr;
    };
    ASSERT_FALSE(cell->likert->isStacked());
    EXPECT_TRUE(cell->label->isVisible());

    // On a narrow window the labels would shrink below a readable size: each point gets its label
    // beside it at the design size, one under another, and the label answers like its point.
    window->resize(200, window->height());
    // Handles the resize events so the row lays itself out again before it is checked.
    drainEvents();
    ASSERT_TRUE(cell->likert->isStacked());
    EXPECT_FALSE(cell->label->isVisible());
    QLabel *agreeLabel = sideLabel(QStringLiteral("Agree"));
    ASSERT_TRUE(agreeLabel && agreeLabel->isVisible());
    EXPECT_EQ(agreeLabel->font().pixelSize(), cell->label->designPixels());
    // Point 4 is below point 3, so the points are stacked one under another.
    EXPECT_GT(cell->likert->marks[4]->mapTo(cell, QPoint()).y(), cell->likert->marks[3]->mapTo(cell, QPoint()).y());
    QTest::mouseClick(agreeLabel, Qt::LeftButton);
    EXPECT_EQ(last(), strings({"Agree"}));
    EXPECT_EQ(cell->likert->selectedIndex(), 3);

    // Widening the window brings the labels back above the points and hides the side labels, and
    // the chosen point is kept.
    window->resize(390, window->height());
    drainEvents();
    EXPECT_FALSE(cell->likert->isStacked());
    EXPECT_TRUE(cell->label->isVisible());
    EXPECT_FALSE(agreeLabel->isVisible());
    EXPECT_EQ(cell->likert->selectedIndex(), 3);
}

TEST_F(ChoiceTest, AnOpinionScaleStartsGreyInTheMiddleAndAnswersWhereItSettles)
{
    // A zero scale of 11 points runs from 0 to 10.
    const Json recommend = question("range", {{"rangeRule", {{"isZeroScale", true}, {"scale", 11}, {"labels", strings({"Unlikely", "Fair", "Likely"})}}}});
    auto *cell = show<OpinionScaleTableViewCell>(recommend);
    VLDRangeSliderView *scale = cell->scaleView;
    EXPECT_EQ(scale->minValue, 0);
    EXPECT_EQ(scale->maxValue, 10);
    EXPECT_EQ(scale->slider->value(), 5 * VLDRangeSliderView::kStepsPerPoint);
    EXPECT_FALSE(scale->isAnswered());
    EXPECT_EQ(scale->highlightedValue(), -1);
    // `firstSetup` is already false once the row is shown; the grey start is checked through
    // isAnswered and highlightedValue above.
    EXPECT_FALSE(scale->firstSetup);
    EXPECT_TRUE(reported.empty());

    // The first move reports the point it settles on, even the middle one.
    scale->slider->setValue(480);
    EXPECT_EQ(scale->slider->value(), 500);
    EXPECT_EQ(last(), Json::array({5}));
    EXPECT_TRUE(scale->isAnswered());
    EXPECT_EQ(scale->highlightedValue(), 5);
    EXPECT_EQ(haptics.played, std::vector<Played>{Played::Selection});

    // 520 also settles on point 5, so there is no second report.
    scale->slider->setValue(520);
    EXPECT_EQ(reported.size(), 1u) << "the same point again reports nothing";
    scale->slider->setValue(1000);
    EXPECT_EQ(last(), Json::array({10}));

    // Scale 10 without a zero point runs from 1 to 10 and also starts at slider value 500.
    // hideNumber turns into hideScale.
    auto *oneBased = show<OpinionScaleTableViewCell>(question("range", {{"rangeRule", {{"scale", 10}, {"hideNumber", true}}}}));
    EXPECT_EQ(oneBased->scaleView->minValue, 1);
    EXPECT_EQ(oneBased->scaleView->maxValue, 10);
    EXPECT_EQ(oneBased->scaleView->slider->value(), 500);
    EXPECT_TRUE(oneBased->scaleView->hideScale);

    reported.clear();
    auto *restored = show<OpinionScaleTableViewCell>(recommend, Json::array({8}));
    // A stored 8 places the slider at 800 and highlights 8 without reporting.
    EXPECT_EQ(restored->scaleView->slider->value(), 800);
    EXPECT_EQ(restored->scaleView->highlightedValue(), 8);
    EXPECT_TRUE(reported.empty());
}

TEST_F(ChoiceTest, StarsAndSmileysAnswerFromOneOrFromZeroOnAZeroScale)
{
    const struct
    {
        bool zeroScale;
        int tapped;
        int answer;
    } cases[] = {{false, 0, 1}, {false, 4, 5}, {true, 0, 0}, {true, 4, 4}};
    for (const auto &test : cases) {
        const Json rule{{"rangeRule", {{"scale", 5}, {"isZeroScale", test.zeroScale}}}};
        auto *stars = show<StarTableViewCell>(question("star", rule));
        ASSERT_EQ(stars->starView->stars.size(), 5);
        tap(stars->starView->stars[test.tapped]);
        EXPECT_EQ(last(), Json::array({test.answer}));
        // The number of filled stars is always the tapped index plus one, whichever scale is used.
        EXPECT_EQ(stars->starView->filledCount(), test.tapped + 1);
        // A row restored from the answer fills the same number of stars, so the offset is undone
        // on restore.
        EXPECT_EQ(show<StarTableViewCell>(question("star", rule), Json::array({test.answer}))->starView->filledCount(), test.tapped + 1);

        auto *faces = show<SmileyTableViewCell>(question("smiley", rule));
        tap(faces->smileys->faces[test.tapped]);
        EXPECT_EQ(last(), Json::array({test.answer}));
        EXPECT_EQ(faces->smileys->highlightedIndex(), test.tapped);
        EXPECT_EQ(show<SmileyTableViewCell>(question("smiley", rule), Json::array({test.answer}))->smileys->highlightedIndex(), test.tapped);
    }
}

TEST_F(ChoiceTest, AThreePointSmileyScaleShowsThreeFaces)
{
    // Scale 3 gives three wider faces, 74 pixels each.
    auto *three = show<SmileyTableViewCell>(question("smiley", {{"rangeRule", {{"scale", 3}}}}));
    ASSERT_EQ(three->smileys->faces.size(), 3);
    EXPECT_EQ(three->smileys->faces[0]->text(), QString::fromUcs4(U"\U0001F641", 1));
    EXPECT_EQ(three->smileys->faces[0]->width(), 74);
    tap(three->smileys->faces[2]);
    // Without a zero scale the third face answers 3, counting from one.
    EXPECT_EQ(last(), Json::array({3}));

    // Any other scale shows all five faces.
    auto *four = show<SmileyTableViewCell>(question("smiley", {{"rangeRule", {{"scale", 4}, {"isZeroScale", true}}}}));
    ASSERT_EQ(four->smileys->faces.size(), 5);
    EXPECT_EQ(four->smileys->faces[4]->text(), QString::fromUcs4(U"\U0001F60D", 1));
    // On a zero scale the fifth face answers its index, 4.
    tap(four->smileys->faces[4]);
    EXPECT_EQ(last(), Json::array({4}));
}
