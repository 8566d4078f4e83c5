// A section with every question type, answered twice in the paged runner: once with the mouse
// and once with key events only (Tab, arrows, Space, Return and typing, always sent to the
// widget that has the focus). Both walks must send the same section body.
#include "AccessTest.h"

#include "runner/SurveyNavigationView.h"
#include "runner/SurveyPackViewController.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "survey/VLDSurveyAnswerStore.h"
#include "ui/VLDAlertController.h"
#include "widgets/AgeTableViewCell.h"
#include "widgets/FillBlankTableViewCell.h"
#include "widgets/ImageMultipleChoiceTableViewCell.h"
#include "widgets/ImageUploadTableViewCell.h"
#include "widgets/LikertTableViewCell.h"
#include "widgets/LocationTableViewCell.h"
#include "widgets/MultiGridRowTableViewCell.h"
#include "widgets/MultiGridsTableViewCell.h"
#include "widgets/MultipleChoiceTableViewCell.h"
#include "widgets/MultipleGridViewController.h"
#include "widgets/OpenEndTableViewCell.h"
#include "widgets/OpinionScaleTableViewCell.h"
#include "widgets/RankOrderBaseTableViewCell.h"
#include "widgets/RecordingTableViewCell.h"
#include "widgets/ShortFormTableViewCell.h"
#include "widgets/SmileyTableViewCell.h"
#include "widgets/StarTableViewCell.h"
#include "widgets/VLDAccessoryToolbar.h"
#include "widgets/VLDAnimatedSelectionBox.h"
#include "widgets/VLDMultipleChoiceButton.h"
#include "widgets/VLDPickerView.h"
#include "widgets/VLDRankBox.h"
#include "widgets/VLDRecordingButtonView.h"
#include "widgets/VLDRecordingSurveyViewController.h"
#include "widgets/VLDTextField.h"
#include "widgets/VLDTextViewForInput.h"
#include "widgets/VLDWheelView.h"

#include <QApplication>
#include <QWindow>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QSlider>
#include <QTest>

using namespace vld::test;

namespace {

class KeyboardWalk : public AccessTest
{
protected:
    // The mouse ---------------------------------------------------------------------------

    // After a failed step the walk runs on without acting, to its next check.
    void click(QWidget *widget)
    {
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(widget && widget->isVisible()) << describe(widget).toStdString();
        QTest::mouseClick(widget, Qt::LeftButton);
        drainEvents();
    }

    void clickNext()
    {
        ASSERT_TRUE(waitUntil([&] { return bar()->isNextShown() && bar()->nextButton()->isVisible(); }))
            << "Next is not offered on " << shownCell()->data->text.toStdString();
        click(bar()->nextButton());
        pageAtRest();
    }

    /** Waits for the page in view to come to rest, as a person waits to see it. */
    void pageAtRest()
    {
        ASSERT_TRUE(waitUntil([&] {
            SurveyPackViewController *pages = runner();
            if (!pages)
                return true;
            return pages->pageAt(pages->visibleCollectionViewCellIndex)->mapTo(pages, QPoint()).x() == 0;
        }));
    }

    /** The typing bar's Done, or on a line that another follows, its Next. */
    void finishTyping(VLDTextField *field)
    {
        VLDAccessoryToolbar *bar = field->toolbar();
        click(bar && bar->doneButton ? static_cast<QWidget *>(bar->doneButton) : bar ? bar->customButton : nullptr);
    }

    void typeInto(QWidget *field, const QString &text)
    {
        QTest::keyClicks(field, text);
        drainEvents();
    }

    // The keyboard --------------------------------------------------------------------------

    static QWidget *focused() { return QApplication::focusWidget(); }

    /** Shown, and not cut away by any of its parents: not on a page beside the one in view. */
    static bool inSight(const QWidget *widget)
    {
        if (!widget->isVisible())
            return false;
        QRect area = widget->rect();
        const QWidget *current = widget;
        for (const QWidget *parent = widget->parentWidget(); parent; current = parent, parent = parent->parentWidget()) {
            area = QRect(current->mapToParent(area.topLeft()), area.size()) & parent->rect();
            if (area.isEmpty())
                return false;
            if (parent->isWindow())
                break;
        }
        return true;
    }

    /** Chooses `widget` as the walk goes: by keys, Tab to it and Space; else a click on it. */
    void choose(QWidget *widget, bool byKeys)
    {
        if (byKeys) {
            tabTo(widget);
            key(Qt::Key_Space);
        } else {
            click(widget);
        }
    }

    /** A key to whatever has the focus, as a keyboard does. */
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        if (HasFatalFailure())
            return;
        QWidget *target = focused();
        ASSERT_TRUE(target) << "no widget has the focus";
        QTest::keyClick(target, Qt::Key(key), modifiers);
        drainEvents();
    }

    void keys(const QString &text)
    {
        QWidget *target = focused();
        ASSERT_TRUE(target) << "no widget has the focus";
        QTest::keyClicks(target, text);
        drainEvents();
    }

    /**
     * Presses Tab until `wanted` has the focus. Every stop on the way must be a control the person
     * can see: one on a page that is not shown, or hidden under the overlay, fails the walk.
     */
    void tabTo(QWidget *wanted, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(wanted) << "no control to reach";
        QStringList stops;
        for (int press = 0; press < 80; ++press) {
            if (focused() == wanted)
                return;
            key(Qt::Key_Tab, modifiers);
            QWidget *now = focused();
            stops << describe(now);
            // A control still sliding in counts once it has come to rest; one sliding away has
            // to be gone once it has.
            ASSERT_TRUE(now && now->window() == window.get()
                        && waitUntil([now] { return inSight(now) || !now->isVisible(); }, 2000))
                << "Tab stopped on a control out of sight: " << stops.join(QStringLiteral(" > ")).toStdString();
        }
        FAIL() << "Tab never reaches " << describe(wanted).toStdString() << ": " << stops.join(QStringLiteral(" > ")).toStdString();
    }

    /** Tab to Next (leaving a text box gives its answer, and Next comes in) and Space. */
    void keyNext()
    {
        tabTo(bar()->nextButton());
        key(Qt::Key_Space);
        pageAtRest();
    }

    QWidget *choiceButton(const QString &choice) const
    {
        for (auto *button : shownCell()->findChildren<VLDMultipleChoiceButton *>()) {
            if (button->choiceText() == choice)
                return button;
        }
        return nullptr;
    }
};

} // namespace

// The walk itself, with the few look-ups only it needs.
class KeyboardWalkSteps : public KeyboardWalk
{
protected:
    MultipleGridViewController *gridScreen() const
    {
        // A closed grid screen waits for its deletion hidden.
        for (auto *screen : window->findChildren<MultipleGridViewController *>()) {
            if (screen->isVisible())
                return screen;
        }
        return nullptr;
    }
    QWidget *gridBox(int line, int label) const { return gridScreen() ? gridScreen()->rows.at(line)->boxes.at(label) : nullptr; }
    VLDAlertController *alert() const { return window->findChild<VLDAlertController *>(); }

    /** Answers every question of the section and confirms it, with the mouse or with keys only. */
    void walk(bool byKeys);
};

void KeyboardWalkSteps::walk(bool byKeys)
{
    const auto next = [&] { byKeys ? keyNext() : clickNext(); };
    next(); // the opening page

    // One answer a question, each the same by mouse and by keys.
    auto *single = row<MultipleChoiceTableViewCell>();
    ASSERT_TRUE(single);
    choose(choiceButton(QStringLiteral("No")), byKeys);
    next();

    ASSERT_TRUE(row<MultipleChoiceTableViewCell>());
    for (const char *choice : {"Wish list", "Coupons"}) {
        choose(choiceButton(QString::fromUtf8(choice)), byKeys);
    }
    next();

    auto *wheel = row<MultipleChoiceTableViewCell>();
    ASSERT_TRUE(wheel && wheel->wheelView);
    if (byKeys) {
        tabTo(wheel->wheelView->picker);
        key(Qt::Key_Down);
        key(Qt::Key_Down);
    } else {
        QListWidget *list = wheel->wheelView->picker;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        drainEvents();
    }
    next();

    ASSERT_TRUE(row<ImageMultipleChoiceTableViewCell>());
    {
        QWidget *second = row<ImageMultipleChoiceTableViewCell>()->buttons.value(1);
        choose(second, byKeys);
    }
    next();

    auto *likert = row<LikertTableViewCell>();
    ASSERT_TRUE(likert && likert->likert);
    if (byKeys) {
        tabTo(likert->likert->marks.value(0));
        key(Qt::Key_Right);
        key(Qt::Key_Right);
        key(Qt::Key_Right);
        key(Qt::Key_Space);
    } else {
        click(likert->likert->marks.value(3));
    }
    next();

    auto *range = row<OpinionScaleTableViewCell>();
    ASSERT_TRUE(range && range->scaleView);
    {
        QSlider *slider = range->scaleView->findChild<QSlider *>();
        ASSERT_TRUE(slider);
        if (byKeys) {
            tabTo(slider);
            key(Qt::Key_Right);
        } else {
            // A click on the track beside the handle moves it one point, as Right does.
            QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() - 2, slider->height() / 2));
            drainEvents();
        }
    }
    next();

    auto *stars = row<StarTableViewCell>();
    ASSERT_TRUE(stars);
    {
        auto *view = stars->findChild<VLDStarView *>();
        ASSERT_TRUE(view);
        if (byKeys) {
            tabTo(view->stars.value(0));
            key(Qt::Key_Right);
            key(Qt::Key_Right);
            key(Qt::Key_Space);
        } else {
            click(view->stars.value(2));
        }
    }
    next();

    auto *smiley = row<SmileyTableViewCell>();
    ASSERT_TRUE(smiley && smiley->smileys);
    if (byKeys) {
        tabTo(smiley->smileys->faces.value(0));
        key(Qt::Key_Right);
        key(Qt::Key_Right);
        key(Qt::Key_Right);
        key(Qt::Key_Return);
    } else {
        click(smiley->smileys->faces.value(3));
    }
    next();

    // Ranks: Speed first, then Price, then Choice.
    for (int rankRow = 0; rankRow < 2; ++rankRow) {
        auto *rank = row<RankOrderBaseTableViewCell>();
        ASSERT_TRUE(rank) << "rank row " << rankRow;
        const QList<int> order = rankRow == 0 ? QList<int>{1, 0, 2} : QList<int>{1, 0};
        for (int index : order) {
            choose(rank->boxes.value(index), byKeys);
        }
        next();
    }

    auto *grid = row<MultiGridsTableViewCell>();
    ASSERT_TRUE(grid);
    choose(grid->actionbutton, byKeys);
    ASSERT_TRUE(waitUntil([&] { return gridScreen() && gridScreen()->isVisible(); }));
    for (const auto &[line, label] : {std::pair{0, 2}, std::pair{1, 0}}) {
        choose(gridBox(line, label), byKeys);
    }
    choose(gridScreen()->doneButton, byKeys);
    ASSERT_TRUE(waitUntil([&] { return !gridScreen(); }));
    next();

    auto *open = row<OpenEndTableViewCell>();
    ASSERT_TRUE(open);
    if (byKeys) {
        tabTo(open->inputTextView);
        keys(QStringLiteral("Fewer steps"));
    } else {
        click(open->inputTextView->viewport());
        typeInto(open->inputTextView, QStringLiteral("Fewer steps"));
        click(open->inputTextView->toolbar->doneButton);
    }
    next();

    auto *form = row<ShortFormTableViewCell>();
    ASSERT_TRUE(form && form->fields.size() == 2);
    for (int line = 0; line < 2; ++line) {
        const QString text = line == 0 ? QStringLiteral("Main Street 1") : QStringLiteral("Ghent");
        if (byKeys) {
            tabTo(form->fields[line]->lineEdit);
            keys(text);
        } else {
            click(form->fields[line]->lineEdit);
            typeInto(form->fields[line]->lineEdit, text);
            finishTyping(form->fields[line]);
        }
    }
    next();

    auto *sum = row<FillBlankTableViewCell>();
    ASSERT_TRUE(sum && sum->fields.size() == 2);
    for (int line = 0; line < 2; ++line) {
        const QString text = line == 0 ? QStringLiteral("60") : QStringLiteral("40");
        if (byKeys) {
            tabTo(sum->fields[line]->lineEdit);
            keys(text);
        } else {
            click(sum->fields[line]->lineEdit);
            typeInto(sum->fields[line]->lineEdit, text);
            finishTyping(sum->fields[line]);
        }
    }
    next();

    auto *age = row<AgeTableViewCell>();
    ASSERT_TRUE(age && age->datePickerView);
    {
        // From June 1996 to August 1994.
        QListWidget *months = age->datePickerView->column(0);
        QListWidget *years = age->datePickerView->column(1);
        if (byKeys) {
            tabTo(months);
            key(Qt::Key_Down);
            key(Qt::Key_Down);
            tabTo(years);
            key(Qt::Key_Up);
            key(Qt::Key_Up);
        } else {
            const int month = months->currentRow() + 2;
            QTest::mouseClick(months->viewport(), Qt::LeftButton, {}, months->visualItemRect(months->item(month)).center());
            const int year = years->currentRow() - 2;
            years->scrollToItem(years->item(year));
            QTest::mouseClick(years->viewport(), Qt::LeftButton, {}, years->visualItemRect(years->item(year)).center());
            drainEvents();
        }
    }
    next();

    auto *place = row<LocationTableViewCell>();
    ASSERT_TRUE(place);
    choose(place->locationButton, byKeys);
    ASSERT_TRUE(waitUntil([&] { return alert() && alert()->textFields().size() == 2 && alert()->isVisible(); }));
    if (byKeys) {
        tabTo(alert()->textFields()[0]);
        keys(QStringLiteral("Ghent"));
        tabTo(alert()->textFields()[1]);
        keys(QStringLiteral("Belgium"));
        key(Qt::Key_Return);
    } else {
        click(alert()->textFields()[0]);
        typeInto(alert()->textFields()[0], QStringLiteral("Ghent"));
        click(alert()->textFields()[1]);
        typeInto(alert()->textFields()[1], QStringLiteral("Belgium"));
        click(alert()->actionButtons().last());
    }
    ASSERT_TRUE(waitUntil([&] { return !place->locationButton->isEnabled(); })) << "the typed place answers";
    ASSERT_TRUE(waitUntil([&] { return !alert(); }));
    next();

    auto *upload = row<ImageUploadTableViewCell>();
    ASSERT_TRUE(upload);
    choose(upload->addButton, byKeys);
    ASSERT_TRUE(waitUntil([&] { return !shownCell()->data->answer.empty(); })) << "the picture is uploaded and answers";
    next();

    // Without a microphone the voice question is answered by typing instead.
    auto *voice = row<RecordingTableViewCell>();
    ASSERT_TRUE(voice);
    choose(voice->recordButton, byKeys);
    ASSERT_TRUE(waitUntil([&] { return voice->recordingScreen && voice->recordingScreen->textInsteadButton->isVisible(); }));
    choose(voice->recordingScreen->textInsteadButton, byKeys);
    ASSERT_TRUE(waitUntil([&] { return row<OpenEndTableViewCell>() != nullptr; }));
    {
        auto *typed = row<OpenEndTableViewCell>();
        if (byKeys) {
            tabTo(typed->inputTextView);
            keys(QStringLiteral("It came on time"));
        } else {
            click(typed->inputTextView->viewport());
            typeInto(typed->inputTextView, QStringLiteral("It came on time"));
            click(typed->inputTextView->toolbar->doneButton);
        }
    }
    next();

    ASSERT_TRUE(shownCell()->data && shownCell()->data->questionType == u"info");
    ASSERT_TRUE(bar()->isConfirmButton());
    next();
}

TEST_F(KeyboardWalkSteps, KeysAloneAnswerEveryQuestionTypeAndSendWhatTheMouseSends)
{
    openRunner();
    ASSERT_NO_FATAL_FAILURE(walk(false));
    const Json byMouse = sentAnswers();
    ASSERT_TRUE(waitUntil([&] { return !runner(); }, 8000));
    drainEvents();

    // The same pack again, from its start.
    VLDSurveyAnswerStore::clearStoredAnswersOfSurveyPack(QStringLiteral("packFull"));
    VLDSDKUserDefaults::setLocalSurveys(Json::array({kPack}));
    openRunner();
    ASSERT_NO_FATAL_FAILURE(walk(true));
    const Json byKeys = sentAnswers();

    for (const char *id : everyTypeAnswerIds())
        EXPECT_TRUE(byMouse.contains(id)) << id << " is answered: " << byMouse.dump();
    EXPECT_EQ(byKeys, byMouse);
}
