// The keyboard over the SDK's overlays: it stays in the card while it shows, the host's shortcuts
// are held, Esc closes as a tap beside the card or its cancel button would, and the focus goes
// back to where it was.
#include "UiTestSupport.h"
#include "ui/VLDModalKeyboard.h"
#include "ui/VLDPopupManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

using namespace vld::test;

namespace {

class OverlayKeyboardTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        hostField = new QLineEdit(window.get());
        hostField->setObjectName(QStringLiteral("hostField"));
        hostField->setGeometry(10, 10, 200, 30);
        hostField->show();
        auto *save = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), window.get());
        QObject::connect(save, &QShortcut::activated, [this] { ++hostShortcuts; });
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        hostField->setFocus();
        ASSERT_TRUE(hostField->hasFocus());
    }

    /** A card holding two fields, with Cancel and Confirm. */
    void showCardWithFields(bool dismissOnBackgroundTap)
    {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        for (const char *name : {"first", "second"}) {
            auto *field = new QLineEdit;
            field->setObjectName(QLatin1String(name));
            column->addWidget(field);
        }
        VLDPopupManager::Options options;
        options.hasButtonStack = true;
        options.dismissOnBackgroundTap = dismissOnBackgroundTap;
        options.cancelText = QStringLiteral("Cancel");
        options.cancelBlock = [this] {
            ++cancels;
            VLDPopupManager::dismissPopupView();
        };
        options.confirmButtonText = QStringLiteral("Confirm");
        VLDPopupManager::shared().showPopupWithContentView(content, options);
        settle();
        card = VLDPopupManager::shared().container();
        ASSERT_TRUE(card);
        card->findChild<QLineEdit *>(QStringLiteral("first"))->setFocus();
    }

    static QWidget *focus() { return QApplication::focusWidget(); }

    QLineEdit *hostField = nullptr;
    QPointer<QWidget> card;
    int hostShortcuts = 0;
    int cancels = 0;
};

TEST_F(OverlayKeyboardTest, TabCyclesInsideTheCardBothWays)
{
    showCardWithFields(false);
    QList<QWidget *> visited;
    for (int step = 0; step < 8; ++step) {
        QTest::keyClick(focus(), Qt::Key_Tab);
        visited << focus();
        ASSERT_TRUE(card->isAncestorOf(focus())) << "Tab left the card at step " << step;
    }
    // Two fields and two buttons, then round again.
    EXPECT_EQ(visited.at(0), visited.at(4));
    EXPECT_NE(visited.at(0), visited.at(1));
    QTest::keyClick(focus(), Qt::Key_Backtab);
    EXPECT_EQ(focus(), visited.at(6));
}

TEST_F(OverlayKeyboardTest, HostShortcutsAreHeldWhileTheCardShowsAndWorkAfterwards)
{
    showCardWithFields(false);
    QTest::keyClick(focus(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(hostShortcuts, 0);

    VLDPopupManager::dismissPopupView();
    settle();
    QTest::keyClick(focus(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(hostShortcuts, 1);
}

TEST_F(OverlayKeyboardTest, FocusThatLandsOnTheHostComesBack)
{
    showCardWithFields(false);
    hostField->setFocus();
    EXPECT_TRUE(card->isAncestorOf(focus()));
}

TEST_F(OverlayKeyboardTest, EscRunsCancelAndGivesTheFocusBack)
{
    showCardWithFields(false);
    QTest::keyClick(focus(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(card.isNull());
    EXPECT_EQ(focus(), hostField);
}

TEST_F(OverlayKeyboardTest, EscOnACardThatATapClosesClosesItWithoutCancel)
{
    showCardWithFields(true);
    QTest::keyClick(focus(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(cancels, 0);
    EXPECT_TRUE(card.isNull());
}

// A host may delete an overlay outright while the keyboard is in it.
TEST_F(OverlayKeyboardTest, AnOverlayDeletedWhileItHasTheFocusGivesTheFocusBack)
{
    auto *layer = new QWidget(window.get());
    layer->setGeometry(window->rect());
    auto *field = new QLineEdit(layer);
    vld::ui::makeKeyboardModal(layer);
    layer->show();
    field->setFocus();
    ASSERT_EQ(focus(), field);
    delete layer;
    EXPECT_EQ(focus(), hostField);
    // A focus left pointing at the deleted layer would be used here.
    QTest::keyClicks(focus(), QStringLiteral("ok"));
    EXPECT_EQ(hostField->text(), QStringLiteral("ok"));
}

} // namespace
