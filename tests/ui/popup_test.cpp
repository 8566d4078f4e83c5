// The popup card: one at a time, its buttons, its size on phone and tablet windows, its backdrop.
#include "UiTestSupport.h"
#include "ui/VLDAlertController.h"
#include "ui/VLDOverlay.h"
#include "ui/VLDPopupManager.h"
#include "ui/VLDText.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

using namespace vld::test;

namespace {

// The fixture adds helpers that find popups and their buttons under the fixture's window.
class PopupTest : public UiTest
{
protected:
    // Every test talks to the one shared manager, so cards left over from earlier steps are
    // replaced rather than stacked.
    static VLDPopupManager &popups() { return VLDPopupManager::shared(); }

    // Only visible popups count, so a card that still exists but is hidden does not appear in the
    // result.
    QList<PopupBase *> shownPopups() const
    {
        QList<PopupBase *> shown;
        for (PopupBase *popup : window->findChildren<PopupBase *>()) {
            if (popup->isVisible())
                shown << popup;
        }
        return shown;
    }

    // Texts come in the order findChildren returns the buttons, and the expected lists in these
    // tests depend on that order: cancel first, then confirm.
    static QStringList buttonTexts(PopupBase *popup)
    {
        QStringList texts;
        for (QAbstractButton *button : popup->findChildren<QAbstractButton *>())
            texts << button->text();
        return texts;
    }

    // Returns the first button whose text matches exactly, or null when no button matches.
    static QAbstractButton *button(PopupBase *popup, const QString &text)
    {
        for (QAbstractButton *candidate : popup->findChildren<QAbstractButton *>()) {
            if (candidate->text() == text)
                return candidate;
        }
        return nullptr;
    }
};

TEST_F(PopupTest, SecondPopupReplacesTheFirst)
{
    // A QPointer makes it possible to check later that the content was deleted.
    QPointer<QWidget> first = textContent(QStringLiteral("First"));
    // As the backdrop tests show, the two flags select the blurred backdrop and closing on a tap
    // beside the card.
    popups().showSimplePopupWithContentView(first, false, false);
    settle();
    QWidget *second = textContent(QStringLiteral("Second"));
    popups().showSimplePopupWithContentView(second, false, false);
    settle();

    ASSERT_EQ(shownPopups().size(), 1);
    EXPECT_EQ(shownPopups().first()->contentView(), second);
    // container() returns the card that is currently shown.
    EXPECT_EQ(popups().container(), shownPopups().first());
    EXPECT_TRUE(first.isNull()) << "the replaced card's content is deleted with it";
    // The shown card carries PopupBase::kTag, so a tag lookup on the window also finds it.
    EXPECT_EQ(vld::ui::viewWithTag(window.get(), PopupBase::kTag), shownPopups().first());
}

TEST_F(PopupTest, CancelWithoutBlockStillShowsCancelAndClosesTheCard)
{
    bool confirmed = false;
    // This form takes a cancel block and a confirm block; here the cancel block is null.
    popups().showPopupWithContentView(textContent(QStringLiteral("Join our study?")), false, false, nullptr,
                                      [&] { confirmed = true; });
    settle();
    PopupBase *popup = popups().container();
    ASSERT_NE(popup, nullptr);
    // With no custom text, the two buttons use the text_cancel and text_confirm entries.
    EXPECT_EQ(buttonTexts(popup), (QStringList{vld::ui::text("text_cancel"), vld::ui::text("text_confirm")}));
    EXPECT_TRUE(popup->hasButtonsStack());

    QTest::mouseClick(button(popup, vld::ui::text("text_cancel")), Qt::LeftButton);
    settle();

    EXPECT_TRUE(shownPopups().isEmpty());
    EXPECT_FALSE(confirmed);
    // A cancel press plays exactly one soft haptic.
    EXPECT_EQ(haptics.played, std::vector{TestHaptics::Played::Soft});
}

TEST_F(PopupTest, ButtonsRunTheirBlocksAndLeaveClosingToThem)
{
    int cancelled = 0;
    int confirmed = 0;
    // Both blocks are given here, and the confirm button gets a custom title.
    popups().showPopupWithContentView(textContent(QStringLiteral("Ready?")), false, false, [&] { ++cancelled; },
                                      QStringLiteral("Start recording"), [&] { ++confirmed; });
    settle();
    PopupBase *popup = popups().container();
    EXPECT_EQ(buttonTexts(popup), (QStringList{vld::ui::text("text_cancel"), QStringLiteral("Start recording")}));

    // Both buttons are clicked before settling, so each click's block runs once while the card
    // stays in place.
    QTest::mouseClick(button(popup, QStringLiteral("Start recording")), Qt::LeftButton);
    QTest::mouseClick(button(popup, vld::ui::text("text_cancel")), Qt::LeftButton);
    settle();

    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(shownPopups().size(), 1) << "a block decides itself whether the card closes";
}

TEST_F(PopupTest, BlockMayShowTheNextCardFromInsideTheClick)
{
    // The confirm block closes the current card and opens the next one while the click is still
    // being handled.
    popups().showPopupWithContentView(textContent(QStringLiteral("Step one")), false, false, nullptr, [] {
        VLDPopupManager::dismissPopupView();
        // This form takes a single button title followed by the two backdrop flags, and it has no
        // block.
        VLDPopupManager::shared().showPopupWithContentView(textContent(QStringLiteral("Step two")), QStringLiteral("Done"), false,
                                                           false);
    });
    settle();
    QTest::mouseClick(button(popups().container(), vld::ui::text("text_confirm")), Qt::LeftButton);
    settle();

    ASSERT_EQ(shownPopups().size(), 1);
    EXPECT_EQ(qobject_cast<QLabel *>(shownPopups().first()->contentView())->text(), QStringLiteral("Step two"));
    QTest::mouseClick(button(popups().container(), QStringLiteral("Done")), Qt::LeftButton);
    settle();
    EXPECT_TRUE(shownPopups().isEmpty()) << "a single button without a block closes the card";
}

TEST_F(PopupTest, SingleButtonVariants)
{
    // A null QString title falls back to the OK text.
    popups().showPopupWithContentView(textContent(QStringLiteral("Thanks")), QString(), false, false);
    settle();
    EXPECT_EQ(buttonTexts(popups().container()), QStringList{QStringLiteral("OK")}) << "an empty text falls back to common_text_ok";
    // A single button does not use the buttons stack that the two-button forms have.
    EXPECT_FALSE(popups().container()->hasButtonsStack());

    int pressed = 0;
    // With a block given, pressing the single button runs the block and leaves the card open.
    popups().showPopupWithContentView(textContent(QStringLiteral("Thanks")), QStringLiteral("Continue"), [&] { ++pressed; }, false,
                                      false);
    settle();
    QTest::mouseClick(button(popups().container(), QStringLiteral("Continue")), Qt::LeftButton);
    settle();
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(shownPopups().size(), 1);
}

TEST_F(PopupTest, GeneralFormShowsOnlyButtonsWithText)
{
    VLDPopupManager::Options options;
    // Only the confirm title is set, so no cancel button appears.
    options.hasButtonStack = true;
    options.confirmButtonText = QStringLiteral("Go");
    popups().showPopupWithContentView(textContent(QStringLiteral("Only confirm")), options);
    settle();
    EXPECT_EQ(buttonTexts(popups().container()), QStringList{QStringLiteral("Go")});

    popups().showSimplePopupWithContentView(textContent(QStringLiteral("No buttons")), false, false);
    settle();
    EXPECT_TRUE(buttonTexts(popups().container()).isEmpty());
}

// Pairs a window size with the card width expected for that size.
struct SizeCase
{
    QSize window;
    int cardWidth;
};

TEST_F(PopupTest, CardWidthFollowsOrientationAndDeviceClass)
{
    // Phone upright, phone on its side, tablet upright and on its side, a small tablet.
    const SizeCase cases[] = {
        {{390, 844}, 312}, {{844, 390}, 340}, {{1024, 1366}, 540}, {{1366, 1024}, 540}, {{600, 900}, 480}, {{320, 568}, 256},
    };
    for (const SizeCase &sizeCase : cases) {
        // Without a dark flag the window is shown in the light appearance.
        showWindow(sizeCase.window);
        popups().showSimplePopupWithContentView(textContent(QStringLiteral("Size")), false, false);
        settle();
        EXPECT_EQ(popups().container()->widthConstraint(), sizeCase.cardWidth)
            << sizeCase.window.width() << "x" << sizeCase.window.height();
    }
}

TEST_F(PopupTest, CardHeightIsContentPlusInsetsPlusButtonsCappedAtThreeQuarters)
{
    auto *content = new QWidget;
    content->setFixedHeight(100);
    popups().showPopupWithContentView(content, false, false, nullptr, nullptr);
    settle();
    // The expected height is 100 of content, plus 20 of inset above and below, plus 44 for the
    // button row, which gives 184. The row is there even though both blocks are null.
    EXPECT_EQ(popups().container()->heightConstraint(), 100 + 2 * 20 + 44);

    auto *tall = new QWidget;
    tall->setFixedHeight(2000);
    popups().showSimplePopupWithContentView(tall, false, false);
    settle();
    // The 2000-high content is capped at three quarters of the 844 window height, which is 633.
    EXPECT_EQ(popups().container()->heightConstraint(), 844 * 3 / 4);

    VLDPopupManager::Options zeroMargin;
    // With zero margin the inset drops to 0. Because this form shows no buttons here, the card is
    // exactly the content's 100.
    zeroMargin.zeroLayoutMargin = true;
    auto *flush = new QWidget;
    flush->setFixedHeight(100);
    popups().showPopupWithContentView(flush, zeroMargin);
    settle();
    EXPECT_EQ(popups().container()->baseInset(), 0);
    EXPECT_EQ(popups().container()->heightConstraint(), 100);
}

TEST_F(PopupTest, TurningTheWindowLaysTheCardOutAgain)
{
    popups().showSimplePopupWithContentView(textContent(QStringLiteral("Turn me")), false, false);
    settle();
    // Turning the phone to its side is simulated by swapping the window to 844 by 390.
    window->resize(844, 390);
    settle();
    PopupBase *popup = popups().container();
    EXPECT_EQ(popup->geometry(), window->rect());
    EXPECT_EQ(popup->widthConstraint(), 340);
    // The card of 340 is centred across the width: (844 - 340) / 2 = 252.
    EXPECT_EQ(popup->contentContainer()->x(), (844 - 340) / 2);
}

TEST_F(PopupTest, ContentThatGrowsOrIsReplacedResizesTheCard)
{
    auto *label = qobject_cast<QLabel *>(textContent(QStringLiteral("0%")));
    popups().showSimplePopupWithContentView(label, false, false);
    settle();
    const int before = popups().container()->heightConstraint();
    // The card grows once the wrapped label needs more lines.
    label->setText(QStringLiteral("A much longer text that wraps onto several lines of the card, so the card must grow to show it all."));
    settle();
    EXPECT_GT(popups().container()->heightConstraint(), before);

    auto *replacement = new QWidget;
    replacement->setFixedHeight(10);
    // The replacement content is fixed at 10, and the card becomes 10 plus 2 * 20 of inset, with
    // no button row.
    popups().updateContentView(replacement);
    settle();
    EXPECT_EQ(popups().container()->contentView(), replacement);
    EXPECT_EQ(popups().container()->heightConstraint(), 10 + 40);
}

TEST_F(PopupTest, BackdropBlursUnlessTransparencyIsReduced)
{
    // The backdrop is fixed when the card is shown, so it is checked without settling.
    popups().showSimplePopupWithContentView(textContent(QStringLiteral("Blur")), true, false);
    EXPECT_EQ(popups().container()->backdrop(), PopupBase::Backdrop::BlurredLight);
    popups().showSimplePopupWithContentView(textContent(QStringLiteral("Dim")), false, false);
    EXPECT_EQ(popups().container()->backdrop(), PopupBase::Backdrop::Dimmed);

    // When the accessibility setting to reduce transparency is on, a request for blur gives the
    // dimmed backdrop instead.
    accessibility.reducingTransparency = true;
    popups().showSimplePopupWithContentView(textContent(QStringLiteral("Blur asked")), true, false);
    EXPECT_EQ(popups().container()->backdrop(), PopupBase::Backdrop::Dimmed);

    accessibility.reducingTransparency = false;
    // In the dark appearance, a blur request gives the dark blur.
    showWindow(QSize(390, 844), true);
    popups().showSimplePopupWithContentView(textContent(QStringLiteral("Dark blur")), true, false);
    EXPECT_EQ(popups().container()->backdrop(), PopupBase::Backdrop::BlurredDark);
}

TEST_F(PopupTest, BackdropTapClosesOnlyWhenAsked)
{
    popups().showSimplePopupWithContentView(textContent(QStringLiteral("Stay")), false, false);
    settle();
    // The point (10, 10) is in the popup's own coordinates, near its corner and outside the card.
    QTest::mouseClick(popups().container(), Qt::LeftButton, {}, QPoint(10, 10));
    settle();
    EXPECT_EQ(shownPopups().size(), 1);

    popups().showSimplePopupWithContentView(textContent(QStringLiteral("Go away")), false, true);
    settle();
    PopupBase *popup = popups().container();
    // A tap on the card's centre must not count as a backdrop tap.
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->contentContainer()->geometry().center());
    settle();
    EXPECT_EQ(shownPopups().size(), 1) << "a tap on the card is not a tap beside it";
    QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(10, 10));
    settle();
    EXPECT_TRUE(shownPopups().isEmpty());
}

TEST_F(PopupTest, ClearVariantDrawsNoCard)
{
    popups().showSimpleClearPopupWithContentView(textContent(QStringLiteral("Own surface")), false, false);
    // The clear variant forces a fully transparent background, so the content draws its own
    // surface.
    EXPECT_EQ(popups().forcedBgColor().alpha(), 0);
    popups().showSimplePopupWithContentView(textContent(QStringLiteral("Card")), false, false);
    // An ordinary card forces no colour, so forcedBgColor reports an invalid colour.
    EXPECT_FALSE(popups().forcedBgColor().isValid());
}

TEST_F(PopupTest, ShowingACardClosesAlertsAndDismissWithoutCardIsHarmless)
{
    auto *alert = new VLDAlertController(QStringLiteral("Question"), QStringLiteral("Sure?"));
    alert->addAction(QStringLiteral("Yes"), VLDAlertController::ActionStyle::Default);
    alert->present();
    QPointer<VLDAlertController> guard(alert);
    popups().showSimplePopupWithContentView(textContent(QStringLiteral("Card")), false, false);
    settle();
    // Showing a card closes the alert that was presented, which deletes it and so nulls the guard.
    EXPECT_TRUE(guard.isNull());

    // Dismissing twice, the second time with no card shown, must leave nothing visible and must
    // not fail.
    VLDPopupManager::dismissPopupView();
    VLDPopupManager::dismissPopupView();
    settle();
    EXPECT_TRUE(shownPopups().isEmpty());
}

TEST_F(PopupTest, WithoutAWindowNothingShows)
{
    // Dropping the fixture's window leaves no host for the card.
    window.reset();
    QPointer<QWidget> content = textContent(QStringLiteral("Nowhere"));
    popups().showPopupWithContentView(content, false, false, nullptr, nullptr);
    // Flushing deferred deletions runs any pending deleteLater, so the QPointer shows whether the
    // content was discarded.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(popups().container(), nullptr);
    EXPECT_TRUE(content.isNull());
}

} // namespace
