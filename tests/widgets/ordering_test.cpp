// Ordering questions: the ranking each rank row reports as boxes are tapped, dragged and moved
// from the keyboard, partial-rank limits, the typed entry, reset, and restoring a stored ranking.
#include "WidgetTestSupport.h"
#include "ui/VLDFullScreenImageView.h"
#include "survey/VLDSurveyValidationManager.h"
#include "widgets/ImageRankOrderTableViewCell.h"
#include "widgets/MiniMultiGridView.h"
#include "widgets/MultiGridRowTableViewCell.h"
#include "widgets/MultiGridsTableViewCell.h"
#include "widgets/MultipleGridViewController.h"
#include "widgets/VLDAnimatedSelectionBox.h"
#include "widgets/RankOrderTableViewCell.h"
#include "widgets/SurveyCellFactory.h"
#include "widgets/VLDRankBox.h"
#include "widgets/VLDRoundedImageView.h"
#include "widgets/VLDTextField.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

using namespace vld::test;
using Played = TestHaptics::Played;

namespace {

// Tests the rank-order rows, with text choices, pictures and an optional typed entry, and the grid
// row with the full-screen grid screen it opens. Each test builds question JSON with the helpers
// below, shows a cell through the base fixture, then drives it with taps, drags and keys. It
// checks the answers in the base fixture's reported list, each box's badge, haptics and
// screenshots. OrderingTest wires the delegate's cancel hook and supplies the input helpers.
// GridTest adds the grid delegate hooks and builds grid rows directly, because a grid question is
// a list of row questions sharing one label set.
Json rankQuestion(const Json &rule, const Json &choices = strings({"Price", "Delivery speed", "Returns", "Reviews"}))
{
    return Json{{"objectId", "q-rank"},
                {"questionType", "rankOrder"},
                {"text", "What matters most when you shop?"},
                {"choices", choices},
                {"rankOrderRule", rule}};
}

/** Each box's badge: its rank, negative while unranked. */
std::vector<int> badges(const QList<VLDRankBox *> &boxes)
{
    std::vector<int> shown;
    for (const VLDRankBox *box : boxes)
        shown.push_back(box->isConfirmed() ? box->rank() : -box->rank());
    return shown;
}

Json imageRankQuestion(const Json &ids, const Json &rule)
{
    // Pictures are named by ids in ABTestingAssets; an id that the shown assets cannot resolve
    // gets no box, as the banner-gone case checks.
    return Json{{"objectId", "q-images"},
                {"questionType", "imageRankOrder"},
                {"text", "Rank these banners from most to least appealing"},
                {"ABTestingAssets", ids},
                {"rankOrderRule", rule}};
}

/** Row questions of one grid: ids "r1", "r2", … with the given texts, all on `labels`. */
Json gridRows(const QStringList &texts, const Json &labels, bool multiple)
{
    // Every row carries the same gridRule, with scale set to the label count: three texts and
    // three labels give rows r1 to r3, each with scale 3.
    Json rows = Json::array();
    for (int index = 0; index < texts.size(); ++index) {
        rows.push_back(Json{{"objectId", QStringLiteral("r%1").arg(index + 1).toStdString()},
                            {"className", "SurveyQuestions"},
                            {"questionType", "grid"},
                            {"required", true},
                            {"text", "How satisfied are you with each part of the app?"},
                            {"rowText", texts.at(index).toStdString()},
                            {"gridRule", {{"labels", labels}, {"allowMultipleSelection", multiple}, {"scale", labels.size()}}}});
    }
    return rows;
}

} // namespace

class OrderingTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        // Clearing the answers here is what leaves item->answer null after Reset; the count lets
        // tests check that Reset cancels exactly once.
        delegate->cancelAnswersForObject = [this](const VLDSurveyDataObjectPtr &cancelled) {
            ++cancels;
            cancelled->clearAnswers();
        };
    }

    void tap(QWidget *control) { QTest::mouseClick(control, Qt::LeftButton); }
    // Gives a null Json when nothing was reported, so a comparison fails cleanly instead of
    // calling back() on an empty list.
    Json last() const { return reported.empty() ? Json() : reported.back(); }

    /** Presses on `from`, moves over `to` and lets go there, as a mouse drag does. */
    static void drag(QWidget *from, QWidget *to)
    {
        const QPoint start = from->rect().center();
        // Every event goes to `from`, so the drop point is mapped into its coordinates even though
        // it lies outside its rect.
        const QPoint end = from->mapFromGlobal(to->mapToGlobal(to->rect().center()));
        QTest::mousePress(from, Qt::LeftButton, {}, start);
        for (const QPoint &at : {start + QPoint(0, 12), (start + end) / 2, end}) {
            // Each move reports Qt::LeftButton as held, so the receiver sees a drag in progress
            // rather than a hover.
            QMouseEvent move(QEvent::MouseMove, at, from->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(from, &move);
        }
        QTest::mouseRelease(from, Qt::LeftButton, {}, end);
    }

    static void type(VLDTextField *field, const QString &text)
    {
        // Editing is opened first and the old text cleared, so each call replaces the entry
        // instead of appending; Return then commits it.
        field->beginEditing();
        field->lineEdit->clear();
        QTest::keyClicks(field->lineEdit, text);
        QTest::keyClick(field->lineEdit, Qt::Key_Return);
    }

    QString toastText() const
    {
        // The toast is found by object name; with no toast, or no label inside it, the result is
        // an empty string.
        const QWidget *toast = window->findChild<QWidget *>(QStringLiteral("vld_toast"));
        const QLabel *label = toast ? toast->findChild<QLabel *>() : nullptr;
        return label ? label->text() : QString();
    }

    void saveScreen(QWidget *view, const QString &name)
    {
        // Pictures load before the layout settles, so the screenshot shows them rather than
        // placeholders.
        waitForPictures(view);
        settle();
        // Selection marks and rank badges ease into their new look.
        waitUntil([view] {
            const QList<QAbstractAnimation *> running = view->findChildren<QAbstractAnimation *>();
            return std::none_of(running.begin(), running.end(), [](const QAbstractAnimation *animation) {
                return animation->state() == QAbstractAnimation::Running;
            });
        });
        // An ASSERT inside a helper returns only from the helper, so a failed save is reported but
        // the calling test goes on.
        ASSERT_TRUE(view->grab().toImage().save(QStringLiteral("%1/%2.png").arg(screensFolder(), name)));
    }

    // Counted by the cancel hook set in SetUp.
    int cancels = 0;
};

TEST_F(OrderingTest, TappingRanksInOrderAndOnlyTheLastRankedBoxUndoes)
{
    auto *cell = show<RankOrderTableViewCell>(rankQuestion(Json::object()));
    ASSERT_EQ(cell->boxes.size(), 4);
    EXPECT_EQ(cell->guideLabel->text(), QStringLiteral("Tap the items in your order of preference"));
    EXPECT_EQ(cell->reset->text(), QStringLiteral("Reset"));
    EXPECT_EQ(badges(cell->boxes), (std::vector<int>{-1, -1, -1, -1}));

    // The first box tapped gets rank 1, whatever its position.
    tap(cell->boxes[2]);
    EXPECT_EQ(last(), strings({"Returns"}));
    EXPECT_FALSE(cell->reset->isEnabled()) << "one ranked box is undone by tapping it again";
    tap(cell->boxes[0]);
    EXPECT_EQ(last(), strings({"Returns", "Price"}));
    EXPECT_TRUE(cell->reset->isEnabled());
    // Price became rank 2 and Returns kept rank 1; the two unranked boxes both show -3.
    EXPECT_EQ(badges(cell->boxes), (std::vector<int>{2, -3, 1, -3}));

    const size_t reports = reported.size();
    // Returns is rank 1 but not the last rank given, so tapping it again does nothing.
    tap(cell->boxes[2]);
    EXPECT_EQ(reported.size(), reports) << "an earlier ranked box stays where it is";
    // Price holds the last rank, so this tap undoes it and the unranked boxes drop back to -2.
    tap(cell->boxes[0]);
    EXPECT_EQ(last(), strings({"Returns"}));
    EXPECT_EQ(badges(cell->boxes), (std::vector<int>{-2, -2, 1, -2}));
    // Four taps give four soft haptics, including the tap that reported nothing.
    EXPECT_EQ(haptics.played, std::vector<Played>(4, Played::Soft));
}

TEST_F(OrderingTest, PartialRankingStopsAtItsMaximum)
{
    // With partial ranking on, min 1 and max 2 set the guide text and stop ranking after two
    // boxes.
    auto *cell = show<RankOrderTableViewCell>(rankQuestion({{"allowPartialRank", true}, {"partialRankMin", 1}, {"partialRankMax", 2}}));
    EXPECT_EQ(cell->guideLabel->text(), QStringLiteral("Rank at least 1 and up to 2 items"));
    tap(cell->boxes[3]);
    tap(cell->boxes[1]);
    const size_t reports = reported.size();
    // Two boxes are already ranked, so a third tap is ignored and the badges still show -3 for the
    // unranked boxes.
    tap(cell->boxes[0]);
    EXPECT_EQ(reported.size(), reports);
    EXPECT_EQ(item->answer, strings({"Reviews", "Delivery speed"}));
    EXPECT_EQ(badges(cell->boxes), (std::vector<int>{-3, 2, -3, 1}));

    // Dropping an unranked box onto a ranked one would add a third rank.
    drag(cell->boxes[0], cell->boxes[3]);
    EXPECT_EQ(reported.size(), reports) << "a drop that would pass the maximum is refused";
}

TEST_F(OrderingTest, DraggingABoxOntoAnotherGivesItThatRank)
{
    auto *cell = show<RankOrderTableViewCell>(rankQuestion(Json::object()));
    tap(cell->boxes[0]);
    tap(cell->boxes[1]);
    tap(cell->boxes[2]);
    ASSERT_EQ(last(), strings({"Price", "Delivery speed", "Returns"}));

    // Returns moves from rank 3 onto Price's rank 1, and the boxes between shift down one: Price
    // becomes 2 and Delivery speed 3.
    drag(cell->boxes[2], cell->boxes[0]);
    EXPECT_EQ(last(), strings({"Returns", "Price", "Delivery speed"}));
    EXPECT_EQ(badges(cell->boxes), (std::vector<int>{2, 3, 1, -4}));

    // Reviews, unranked, lands on Delivery speed's rank 3, and Delivery speed moves to 4.
    drag(cell->boxes[3], cell->boxes[1]);
    EXPECT_EQ(last(), strings({"Returns", "Price", "Reviews", "Delivery speed"})) << "an unranked box joins at the target's rank";

    // Moving rank 1 down to rank 3 shifts Price and Reviews up one place each.
    drag(cell->boxes[2], cell->boxes[3]);
    EXPECT_EQ(last(), strings({"Price", "Reviews", "Returns", "Delivery speed"}));
    const size_t reports = reported.size();
    drag(cell->boxes[1], cell->boxes[1]);
    EXPECT_EQ(reported.size(), reports) << "a box dropped on itself changes nothing";
    // Final ranks: Price 1, Reviews 2, Returns 3, Delivery speed 4, listed in box order.
    EXPECT_EQ(badges(cell->boxes), (std::vector<int>{1, 4, 3, 2}));
}

TEST_F(OrderingTest, KeyboardRanksWithSpaceAndMovesWithAltArrows)
{
    auto *cell = show<RankOrderTableViewCell>(rankQuestion(Json::object()));
    cell->boxes[1]->setFocus();
    // Space ranks the focused box, and Return does the same further down.
    QTest::keyClick(cell->boxes[1], Qt::Key_Space);
    QTest::keyClick(cell->boxes[1], Qt::Key_Down);
    ASSERT_TRUE(cell->boxes[2]->hasFocus()) << "arrows walk through the boxes";
    QTest::keyClick(cell->boxes[2], Qt::Key_Return);
    EXPECT_EQ(last(), strings({"Delivery speed", "Returns"}));

    // Alt+Up swaps the focused box with the rank above it: rank 2 becomes rank 1.
    QTest::keyClick(cell->boxes[2], Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(last(), strings({"Returns", "Delivery speed"}));
    const size_t reports = reported.size();
    QTest::keyClick(cell->boxes[2], Qt::Key_Up, Qt::AltModifier);
    QTest::keyClick(cell->boxes[0], Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(reported.size(), reports) << "rank 1 cannot go higher, an unranked box has nowhere to go";
    // Alt+Down moves rank 1 back to rank 2.
    QTest::keyClick(cell->boxes[2], Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(last(), strings({"Delivery speed", "Returns"}));
    saveScreen(cell, QStringLiteral("rank_order_keyboard_focus"));
}

TEST_F(OrderingTest, TheTypedEntryRanksItsTextAndRefusesARankedChoice)
{
    // allowLastTextEntry adds an entry box after the three choices, so four boxes in all.
    auto *cell = show<RankOrderTableViewCell>(rankQuestion({{"allowLastTextEntry", 1}}, strings({"Price", "Returns", "Reviews"})));
    ASSERT_NE(cell->entryBox, nullptr);
    ASSERT_EQ(cell->boxes.last(), cell->entryBox);
    EXPECT_EQ(cell->entryBox->textField->lineEdit->placeholderText(), QStringLiteral("Other"));

    // An empty entry has nothing to rank, so a tap opens its text field instead of reporting.
    tap(cell->entryBox);
    EXPECT_TRUE(cell->entryBox->textField->isEditing()) << "an empty entry box asks for its text";
    EXPECT_TRUE(reported.empty());
    cell->entryBox->textField->endEditing();

    tap(cell->boxes[0]);
    // Surrounding spaces are trimmed before the text is ranked.
    type(cell->entryBox->textField, QStringLiteral("  Gift wrapping "));
    EXPECT_EQ(last(), strings({"Price", "Gift wrapping"}));
    EXPECT_EQ(cell->entryBox->rankValue(), QStringLiteral("Gift wrapping"));
    // The entry took the next rank, 2, and the two unranked choices show -3.
    EXPECT_EQ(badges(cell->boxes), (std::vector<int>{1, -3, -3, 2}));

    tap(cell->boxes[1]);
    // Returns ranks third, and then the retyped entry keeps rank 2 under its new text.
    type(cell->entryBox->textField, QStringLiteral("Gift cards"));
    EXPECT_EQ(last(), strings({"Price", "Gift cards", "Returns"})) << "a changed entry keeps its rank";

    // Typing a choice that is already ranked shows a toast, empties the field and drops the entry
    // from the ranking, so Returns moves up to 2.
    type(cell->entryBox->textField, QStringLiteral("Price"));
    EXPECT_EQ(toastText(), QStringLiteral("duplicated"));
    EXPECT_EQ(cell->entryBox->textField->text(), QString());
    EXPECT_EQ(last(), strings({"Price", "Returns"}));

    type(cell->entryBox->textField, QStringLiteral("Reviews"));
    EXPECT_EQ(last(), strings({"Price", "Returns", "Reviews"})) << "an unranked choice typed in ranks as the entry";
    EXPECT_EQ(badges(cell->boxes), (std::vector<int>{1, 2, 3, 3}));
}

TEST_F(OrderingTest, ResetForgetsTheRankingAndAStoredRankingComesBack)
{
    const Json question = rankQuestion({{"allowLastTextEntry", 1}});
    // Stored answer: Reviews, a text that matches no choice, then Price. The text goes into the
    // entry box at rank 2.
    auto *cell = show<RankOrderTableViewCell>(question, strings({"Reviews", "Same-day pickup", "Price"}));
    // Box order is Price, Delivery speed, Returns, Reviews, entry; the two unranked boxes show -4.
    EXPECT_EQ(badges(cell->boxes), (std::vector<int>{3, -4, -4, 1, 2}));
    EXPECT_EQ(cell->entryBox->textField->text(), QStringLiteral("Same-day pickup"));
    EXPECT_TRUE(cell->reset->isEnabled());
    EXPECT_TRUE(reported.empty()) << "restoring reports nothing";
    saveScreen(cell, QStringLiteral("rank_order_restored"));

    // Delivery speed joins the restored ranking as fourth.
    tap(cell->boxes[1]);
    EXPECT_EQ(last(), strings({"Reviews", "Same-day pickup", "Price", "Delivery speed"}));
    // Reset calls the cancel hook once, clears the answer and the entry text, and puts every box
    // back to -1.
    tap(cell->reset);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(item->answer.is_null());
    EXPECT_FALSE(cell->reset->isEnabled());
    EXPECT_EQ(cell->entryBox->textField->text(), QString());
    EXPECT_EQ(badges(cell->boxes), (std::vector<int>{-1, -1, -1, -1, -1}));
    tap(cell->boxes[2]);
    EXPECT_EQ(last(), strings({"Returns"}));
}

TEST_F(OrderingTest, TheFactoryMakesTheRankRows)
{
    const auto made = [](const Json &question) {
        // The cell is built from a data object only, as a survey would build it; unique_ptr frees
        // it at the end of the lambda.
        std::unique_ptr<SurveyBaseTableViewCell> cell(SurveyCellFactory::cellForDataObject(*VLDSurveyDataObject::initAsQuestion(question, 0)));
        // An empty name stands for no cell, so the checks below also fail when the factory returns
        // null.
        return cell ? QString::fromLatin1(cell->metaObject()->className()) : QString();
    };
    EXPECT_EQ(made(rankQuestion(Json::object())), QStringLiteral("RankOrderTableViewCell"));
    EXPECT_EQ(made(imageRankQuestion(strings({"a"}), Json::object())), QStringLiteral("ImageRankOrderTableViewCell"));
}

TEST_F(OrderingTest, ScreensOfTheRankRows)
{
    const Json assets = imageAssets({QStringLiteral("img-a"), QStringLiteral("img-b")});
    // A choice can be an object whose image id resolves through the assets passed to show, or a
    // plain string.
    const Json choices = Json::array({Json{{"text", "Red sneakers"}, {"image", "img-a"}}, Json{{"text", "Green boots"}, {"image", "img-b"}},
                                      "Neither, I shop for sandals"});
    auto *cell = show<RankOrderTableViewCell>(rankQuestion({{"allowPartialRank", true}, {"partialRankMax", 2}, {"allowLastTextEntry", 1}}, choices),
                                              nullptr, assets);
    tap(cell->boxes[1]);
    saveScreen(cell, QStringLiteral("rank_order_pictures"));

    // The second argument to show is the stored answer: img-b starts as rank 1.
    auto *images = show<ImageRankOrderTableViewCell>(imageRankQuestion(strings({"img-a", "img-b"}), Json::object()), strings({"img-b"}),
                                                     imageAssets({QStringLiteral("img-a"), QStringLiteral("img-b")},
                                                                 {QStringLiteral("Summer sale banner"), QStringLiteral("Winter sale banner")}));
    saveScreen(images, QStringLiteral("image_rank_order"));

    showWindow(QSize(390, 844), true);
    auto *dark = show<RankOrderTableViewCell>(rankQuestion({{"allowLastTextEntry", 1}}));
    tap(dark->boxes[2]);
    tap(dark->boxes[0]);
    // Half-way through a drag of "Reviews" onto "Price": the box dims, its landing place is outlined.
    const QPoint start = dark->boxes[3]->rect().center();
    const QPoint over = dark->boxes[3]->mapFromGlobal(dark->boxes[0]->mapToGlobal(dark->boxes[0]->rect().center()));
    QTest::mousePress(dark->boxes[3], Qt::LeftButton, {}, start);
    for (const QPoint &at : {start + QPoint(0, 12), over}) {
        QMouseEvent move(QEvent::MouseMove, at, dark->boxes[3]->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dark->boxes[3], &move);
    }
    saveScreen(dark, QStringLiteral("rank_order_dragging_dark"));
    // Released over Price, which is rank 2, Reviews takes that rank and Price moves to 3.
    QTest::mouseRelease(dark->boxes[3], Qt::LeftButton, {}, over);
    EXPECT_EQ(last(), strings({"Returns", "Reviews", "Price"}));
}

TEST_F(OrderingTest, ImageRankingReportsAssetIdsAndIgnoresTapsThatChangeNothing)
{
    const Json assets = imageAssets({QStringLiteral("banner-red"), QStringLiteral("banner-green"), QStringLiteral("banner-blue")},
                                    {QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue")});
    // Min and max are both 2, so the guide asks for exactly two items.
    auto *cell = show<ImageRankOrderTableViewCell>(
        imageRankQuestion(strings({"banner-red", "banner-gone", "banner-green", "banner-blue"}),
                          {{"allowPartialRank", true}, {"partialRankMin", 2}, {"partialRankMax", 2}}),
        nullptr, assets);
    // banner-gone is not among the assets, so only three boxes are made and realChoices keeps the
    // given order of the rest.
    EXPECT_EQ(cell->realChoices, (QStringList{"banner-red", "banner-green", "banner-blue"})) << "an unresolved id gets no box";
    EXPECT_EQ(cell->boxes[1]->textLabel->text(), QStringLiteral("Green"));
    EXPECT_EQ(cell->guideLabel->text(), QStringLiteral("Rank 2 items"));

    tap(cell->boxes[2]);
    tap(cell->boxes[0]);
    EXPECT_EQ(last(), strings({"banner-blue", "banner-red"}));
    const size_t reports = reported.size();
    // Green would be a third rank beyond the maximum; blue is rank 1 but not the last rank, so
    // neither tap reports.
    tap(cell->boxes[1]);
    tap(cell->boxes[2]);
    EXPECT_EQ(reported.size(), reports) << "past the maximum, or on an earlier rank, a tap reports nothing";
    tap(cell->boxes[0]);
    EXPECT_EQ(last(), strings({"banner-blue"}));

    // Green, unranked, lands on blue's rank 1 and blue moves to 2; there is room again after red
    // was undone.
    drag(cell->boxes[1], cell->boxes[2]);
    EXPECT_EQ(last(), strings({"banner-green", "banner-blue"}));

    // Earlier haptics are cleared so the check below sees only what Reset plays.
    haptics.played.clear();
    tap(cell->reset);
    EXPECT_EQ(haptics.played, std::vector<Played>{Played::Rigid});
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(badges(cell->boxes), (std::vector<int>{-1, -1, -1}));

    // The tap goes to the picture inside the box rather than to the box itself.
    tap(cell->boxes[1]->choiceImage);
    EXPECT_NE(window->findChild<VLDFullScreenImageView *>(), nullptr) << "a tap on a picture shows it enlarged";
    EXPECT_EQ(last(), strings({"banner-green", "banner-blue"})) << "and ranks nothing";
}

TEST_F(OrderingTest, ImageRankingShufflesOnlyWhenAskedAndRestoresByPosition)
{
    const QStringList ids{"a1", "a2", "a3", "a4", "a5", "a6"};
    const Json assets = imageAssets(ids);
    const Json idList = strings({"a1", "a2", "a3", "a4", "a5", "a6"});
    // The stored ids are matched to boxes by position in the unshuffled list: a4 at index 3 is
    // rank 1 and a1 at index 0 is rank 2.
    auto *kept = show<ImageRankOrderTableViewCell>(imageRankQuestion(idList, Json::object()), strings({"a4", "a1"}), assets);
    EXPECT_FALSE(kept->shuffleOrder);
    EXPECT_EQ(kept->realChoices, ids);
    EXPECT_EQ(badges(kept->boxes), (std::vector<int>{2, -3, -3, 1, -3, -3}));
    EXPECT_TRUE(kept->reset->isEnabled());

    bool reordered = false;
    // A single shuffle can keep the given order by chance, so up to five draws are made before
    // failing.
    for (int attempt = 0; attempt < 5 && !reordered; ++attempt) {
        auto *shuffled = show<ImageRankOrderTableViewCell>(imageRankQuestion(idList, {{"shuffleOrder", true}}), nullptr, assets);
        EXPECT_TRUE(shuffled->shuffleOrder);
        QStringList sorted = shuffled->realChoices;
        sorted.sort();
        // Each draw must still hold exactly the six ids, only reordered.
        ASSERT_EQ(sorted, ids);
        reordered = shuffled->realChoices != ids;
    }
    EXPECT_TRUE(reordered) << "five draws of six pictures all kept the given order";
}

class GridTest : public OrderingTest
{
protected:
    void SetUp() override
    {
        OrderingTest::SetUp();
        // Records the answers and whether the grid screen was still visible when they arrived. It
        // also writes the answers back to the grid, so the preview and validation see them as
        // stored.
        delegate->didFinishedMultiGridAnswers = [this](const Json &answers, const VLDSurveyDataObjectPtr &grid) {
            finished.push_back(answers);
            screenUpWhenReported = screen() && screen()->isVisible();
            grid->gridAnswer = answers;
        };
        // Closing or escaping the screen reports here instead of through
        // didFinishedMultiGridAnswers.
        delegate->didCancelMultiGridAnswers = [this] { ++gridCancels; };
        // Counts each time the cell asks the delegate to remember the visible page when the screen
        // opens.
        delegate->setCurrentVisibleCollectionViewCellIndex = [this] { ++pagesRemembered; };
    }

    MultiGridsTableViewCell *showGrid(const Json &rows, const Json &gridAnswer = nullptr)
    {
        // A fresh grid object is built from the rows each call; a null gridAnswer means nothing is
        // stored yet.
        item = VLDSurveyDataObject::initAsGridQuestion(rows, 0);
        item->questionNumber = 1;
        item->gridAnswer = gridAnswer;
        auto *cell = new MultiGridsTableViewCell;
        cell->data = item;
        cell->delegate = delegate;
        cell->setCell();
        place(cell);
        return cell;
    }

    // The screen is a child of the window while open; a null result is how the tests see that it
    // closed.
    MultipleGridViewController *screen() const { return window->findChild<MultipleGridViewController *>(); }

    /** Taps label `label` of row `row` on the grid screen. */
    void choose(int row, int label) { tap(screen()->rows.at(row)->boxes.at(label)); }

    static std::vector<bool> preview(const MiniMultiGridView *view, int columns, int lines)
    {
        // Filled marks are gathered one column at a time, a column being a row question and a line
        // being a label. Rows r1 Happy, r2 Neutral and r3 Neutral give {F,F,T, F,T,F, F,T,F}.
        std::vector<bool> filled;
        for (int column = 0; column < columns; ++column) {
            for (int line = 0; line < lines; ++line)
                filled.push_back(view->isFilled(column, line));
        }
        return filled;
    }

    std::vector<Json> finished;
    bool screenUpWhenReported = false;
    int gridCancels = 0;
    int pagesRemembered = 0;
};

TEST_F(GridTest, DoneHandsEveryRowsLabelsToTheControllerAndThePreviewShowsThem)
{
    const Json labels = strings({"Unhappy", "Neutral", "Happy"});
    auto *cell = showGrid(gridRows({"Search", "Checkout", "Order tracking"}, labels, false));
    EXPECT_EQ(cell->guideLabel->text(), QStringLiteral("Select one answer in each row"));
    EXPECT_EQ(cell->actionbutton->text(), QStringLiteral("Tap to answer"));
    EXPECT_EQ(preview(cell->miniGrids, 3, 3), std::vector<bool>(9, false));
    saveScreen(cell, QStringLiteral("grid_row_empty"));

    // The action button opens the grid screen, and opening it asks once for the page to be
    // remembered.
    tap(cell->actionbutton);
    ASSERT_NE(screen(), nullptr);
    EXPECT_EQ(pagesRemembered, 1);
    // With three labels the grid fits a portrait window, so no rotate guide appears.
    EXPECT_FALSE(screen()->isShowingRotateGuide()) << "three labels fit an upright phone";
    EXPECT_EQ(screen()->rows.at(1)->titleLabel->text(), QStringLiteral("Checkout"));
    // One answer per row shows circles; multiple selection shows check marks instead.
    EXPECT_EQ(screen()->rows.at(0)->boxes.at(0)->style(), VLDAnimatedSelectionBox::Style::Circle);

    choose(0, 2);
    choose(1, 0);
    EXPECT_TRUE(screen()->doneButton->isHidden()) << "Done waits for every row";
    // In single selection a new label replaces the old one, and tapping the chosen label again
    // leaves it selected.
    choose(1, 1);
    choose(1, 1);
    choose(2, 1);
    ASSERT_FALSE(screen()->doneButton->isHidden());
    EXPECT_EQ(screen()->doneButton->text(), QStringLiteral("Done"));
    saveScreen(window.get(), QStringLiteral("grid_screen_portrait"));

    tap(screen()->doneButton);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished.front(), (Json{{"r1", strings({"Happy"})}, {"r2", strings({"Neutral"})}, {"r3", strings({"Neutral"})}}));
    // In portrait the screen is already hidden when the answers arrive.
    EXPECT_FALSE(screenUpWhenReported) << "upright, the screen closes before it reports";
    // Validation passes once every required row has an answer.
    EXPECT_TRUE(VLDSurveyValidationManager::shared().validAnswerOnDataObject(*item));
    EXPECT_EQ(preview(cell->miniGrids, 3, 3), (std::vector<bool>{false, false, true, false, true, false, false, true, false}));
    settle();
    EXPECT_EQ(screen(), nullptr);
    saveScreen(cell, QStringLiteral("grid_row_answered"));
}

TEST_F(GridTest, MultipleSelectionTogglesLabelsAndARowClearedAgainIsUnanswered)
{
    auto *cell = showGrid(gridRows({"Colours", "Sizes"}, strings({"Too few", "Just right", "Too many"}), true));
    EXPECT_EQ(cell->guideLabel->text(), QStringLiteral("Select all that apply in each row"));
    // The preview opens the same screen as the action button.
    tap(cell->miniGrids);
    ASSERT_NE(screen(), nullptr) << "the preview opens the grid too";
    EXPECT_EQ(screen()->rows.at(0)->boxes.at(0)->style(), VLDAnimatedSelectionBox::Style::CheckMark);

    choose(0, 0);
    choose(0, 2);
    choose(1, 1);
    EXPECT_FALSE(screen()->doneButton->isHidden());
    // Tapping a selected label clears it; a row with no label left is removed from
    // selectedAnswers, and Done hides again.
    choose(1, 1);
    EXPECT_TRUE(screen()->doneButton->isHidden());
    EXPECT_FALSE(screen()->selectedAnswers.contains("r2"));
    // From the keyboard: Tab walks the boxes, Space taps one.
    screen()->rows.at(1)->boxes.at(1)->setFocus();
    // Tab moves focus to the next box in the row.
    QTest::keyClick(screen()->rows.at(1)->boxes.at(1), Qt::Key_Tab);
    ASSERT_TRUE(screen()->rows.at(1)->boxes.at(2)->hasFocus());
    QTest::keyClick(screen()->rows.at(1)->boxes.at(2), Qt::Key_Space);
    saveScreen(window.get(), QStringLiteral("grid_screen_multiple_keyboard"));
    tap(screen()->doneButton);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished.front(), (Json{{"r1", strings({"Too few", "Too many"})}, {"r2", strings({"Too many"})}}));
}

TEST_F(GridTest, CloseAndEscapeReportNothingAndKeepTheStoredAnswers)
{
    const Json stored{{"r1", strings({"Yes"})}, {"r2", strings({"No"})}};
    auto *cell = showGrid(gridRows({"Wish list", "Gift cards"}, strings({"Yes", "No"}), false), stored);
    // Stored r1 Yes and r2 No fill the first line of column 0 and the second line of column 1.
    EXPECT_EQ(preview(cell->miniGrids, 2, 2), (std::vector<bool>{true, false, false, true}));
    tap(cell->actionbutton);
    ASSERT_NE(screen(), nullptr);
    EXPECT_TRUE(screen()->rows.at(1)->boxes.at(1)->isSelected()) << "the screen opens on the stored answers";
    EXPECT_FALSE(screen()->doneButton->isHidden());

    // A change made before closing must not reach the stored answers.
    choose(0, 1);
    tap(screen()->closeButton);
    EXPECT_EQ(gridCancels, 1);
    EXPECT_TRUE(finished.empty());
    EXPECT_EQ(item->gridAnswer, stored);
    settle();
    ASSERT_EQ(screen(), nullptr);

    tap(cell->actionbutton);
    ASSERT_NE(screen(), nullptr);
    // Reopening shows the stored answers again, not the choices from the closed screen.
    EXPECT_FALSE(screen()->rows.at(0)->boxes.at(1)->isSelected()) << "choices of a closed screen are gone";
    // Escape cancels just as the close button does.
    QTest::keyClick(screen(), Qt::Key_Escape);
    EXPECT_EQ(gridCancels, 2);
    EXPECT_TRUE(finished.empty());
}

TEST_F(GridTest, AWideGridWaitsForALandscapeWindowAndDoneThereReportsBeforeClosing)
{
    const Json labels = strings({"Never", "Rarely", "Sometimes", "Often", "Always"});
    auto *cell = showGrid(gridRows({"Search", "Wish list"}, labels, false));
    tap(cell->actionbutton);
    ASSERT_NE(screen(), nullptr);
    // Five labels do not fit a portrait window, so the grid stays hidden behind the rotate guide.
    EXPECT_TRUE(screen()->isShowingRotateGuide());
    EXPECT_TRUE(screen()->tableView->isHidden());
    saveScreen(window.get(), QStringLiteral("grid_screen_rotate_guide"));

    // Turning the window sideways shows the grid once the resize events are handled.
    window->resize(844, 390);
    drainEvents();
    EXPECT_FALSE(screen()->isShowingRotateGuide());
    EXPECT_FALSE(screen()->tableView->isHidden());
    choose(0, 4);
    choose(1, 0);
    saveScreen(window.get(), QStringLiteral("grid_screen_landscape"));

    tap(screen()->doneButton);
    ASSERT_EQ(finished.size(), 1u);
    // In landscape the answers arrive while the screen is still up; it then asks to be turned back
    // and hides the grid and Done.
    EXPECT_TRUE(screenUpWhenReported);
    EXPECT_TRUE(screen()->isShowingRotateBackGuide());
    EXPECT_TRUE(screen()->tableView->isHidden());
    EXPECT_TRUE(screen()->doneButton->isHidden());

    // Only turning the window upright again closes the finished screen, and it does not report a
    // second time.
    window->resize(390, 844);
    drainEvents();
    settle();
    EXPECT_EQ(screen(), nullptr) << "turned upright, the finished screen closes";
    EXPECT_EQ(finished.size(), 1u);
}

TEST_F(GridTest, ATabletSizedWindowShowsAnyGridAndDoneClosesAtOnce)
{
    // At this window size even six labels show at once, with no rotate guide.
    showWindow(QSize(1024, 768));
    auto *cell = showGrid(gridRows({"Search"}, strings({"1", "2", "3", "4", "5", "6"}), false));
    tap(cell->actionbutton);
    ASSERT_NE(screen(), nullptr);
    EXPECT_FALSE(screen()->isShowingRotateGuide());
    choose(0, 5);
    tap(screen()->doneButton);
    EXPECT_EQ(finished.size(), 1u);
    EXPECT_TRUE(screenUpWhenReported) << "sideways, the answers go before the screen";
    settle();
    EXPECT_EQ(screen(), nullptr);
}

TEST_F(GridTest, PartialStoredAnswersShowOnlyTheirRowsAndTheFactoryMakesTheGridRow)
{
    // Only r2 is stored, with Good, the second of the two labels.
    auto *cell = showGrid(gridRows({"Search", "Checkout", "Order tracking"}, strings({"Bad", "Good"}), false), Json{{"r2", strings({"Good"})}});
    EXPECT_EQ(preview(cell->miniGrids, 3, 2), (std::vector<bool>{false, false, false, true, false, false}));
    // Rows r1 and r3 are required and still empty, so the grid is not valid yet and Done stays
    // hidden.
    EXPECT_FALSE(VLDSurveyValidationManager::shared().validAnswerOnDataObject(*item));
    tap(cell->actionbutton);
    EXPECT_TRUE(screen()->doneButton->isHidden());

    // The factory, given a grid object, makes the grid row cell.
    std::unique_ptr<SurveyBaseTableViewCell> made(SurveyCellFactory::cellForDataObject(*item));
    EXPECT_NE(dynamic_cast<MultiGridsTableViewCell *>(made.get()), nullptr);
}
