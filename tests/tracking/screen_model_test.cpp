/*
 * Tests how VLDScreenModel and VLDSDKUtilities pick the screen the user sees and turn it into a
 * name. Each test builds real Qt widgets (tab widgets, stacked widgets, splitters, wizards,
 * dialogs and bare top-level windows), shows them, and checks the widget or name reported after
 * each change. The visibleScreenName helper passes the model's pick to the utilities' class-name
 * lookup, so most expectations compare class names rather than pointers. The windows are local to
 * each test, so tests share nothing beyond the application's window list.
 */
#include "Screens.h"
#include "TestSupport.h"

#include "sdk/VLDSDKUtilities.h"
#include "tracking/VLDScreenModel.h"

#include <QApplication>
#include <QMainWindow>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWizard>

#include <memory>
#include <vector>

using namespace vld::test;

namespace {

QString visibleScreenName()
{
    // The model picks the widget and the utility names it; the answer is only as good as the
    // model's walk through nested containers.
    return VLDSDKUtilities::classNameForViewController(VLDScreenModel::getUIViewController());
}

} // namespace

// The first tab holds a stacked widget and the third a splitter, so the model must go down through
// the current tab and then into the stack's current page or the splitter.
TEST(ScreenModel, WalksContainersToTheVisibleScreen)
{
    QMainWindow window;
    auto *tabs = new QTabWidget;
    auto *navigation = new QStackedWidget;
    navigation->addWidget(new CatalogueScreen);
    navigation->addWidget(new DetailsScreen);
    tabs->addTab(navigation, QStringLiteral("Shop"));
    tabs->addTab(new OrdersScreen, QStringLiteral("Orders"));
    auto *split = new QSplitter;
    split->addWidget(new SettingsListScreen);
    split->addWidget(new SettingsDetailScreen);
    tabs->addTab(split, QStringLiteral("Settings"));
    window.setCentralWidget(tabs);
    // No events are processed between changes and checks, so each expectation relies on the model
    // reading the widgets' state at once.
    window.show();

    EXPECT_EQ(visibleScreenName(), QStringLiteral("CatalogueScreen"));
    navigation->setCurrentIndex(1);
    EXPECT_EQ(visibleScreenName(), QStringLiteral("DetailsScreen"));
    tabs->setCurrentIndex(1);
    EXPECT_EQ(visibleScreenName(), QStringLiteral("OrdersScreen"));
    tabs->setCurrentIndex(2);
    // The model is expected to take the splitter's last pane, while
    // VLDCurrentViewController::fetch stops at the splitter itself.
    EXPECT_EQ(visibleScreenName(), QStringLiteral("SettingsDetailScreen")) << "a split view shows its last pane";
    EXPECT_EQ(VLDSDKUtilities::classNameForViewController(VLDCurrentViewController::fetch()), QStringLiteral("QSplitter"))
        << "the public utility skips the split step";

    CheckoutDialog checkout;
    // Qt::Dialog keeps it a separate window owned by the main window; while modal and shown it is
    // expected to win over the tab contents, and hiding it returns the answer to the splitter's
    // last pane.
    checkout.setParent(&window, Qt::Dialog);
    checkout.setModal(true);
    checkout.show();
    EXPECT_EQ(visibleScreenName(), QStringLiteral("CheckoutDialog")) << "a modal dialog is the presented screen";
    checkout.hide();
    EXPECT_EQ(visibleScreenName(), QStringLiteral("SettingsDetailScreen"));
}

// A wizard reports its current page, here the first added, compared by pointer. A lone top-level
// widget is both screen and key window, and with nothing shown the model returns nullptr.
TEST(ScreenModel, WizardPagesAndPlainWindows)
{
    QWizard wizard;
    auto *first = new QWizardPage;
    first->setObjectName(QStringLiteral("first"));
    wizard.addPage(first);
    wizard.addPage(new QWizardPage);
    wizard.show();
    EXPECT_EQ(VLDScreenModel::getUIViewController(), first);
    wizard.hide();

    HomeScreen home;
    home.show();
    EXPECT_EQ(visibleScreenName(), QStringLiteral("HomeScreen"));
    EXPECT_EQ(VLDScreenModel::currentKeyWindow(), &home);
    home.hide();
    EXPECT_EQ(VLDScreenModel::getUIViewController(), nullptr);
}

// A namespace or dotted prefix is dropped up to whichever separator comes last, so "a.b::C" gives
// "C". Dollar signs become _DOLLAR_REPLACED_.
TEST(ScreenModel, ScreenNames)
{
    struct Case
    {
        const char *className;
        const char *name;
    } cases[] = {
        {"HomeScreen", "HomeScreen"},
        {"App.HomeViewController", "HomeViewController"},
        {"shop::ui::HomeScreen", "HomeScreen"},
        {"Generic$Screen$1", "Generic_DOLLAR_REPLACED_Screen_DOLLAR_REPLACED_1"},
        {"a.b::C", "C"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VLDSDKUtilities::screenNameFromClassName(QString::fromLatin1(c.className)), QString::fromLatin1(c.name)) << c.className;

    // The SDK's survey prompt class and the screen name UIAlertController are refused for the
    // session log; an ordinary app screen is accepted.
    VLDSurveyPromptViewController prompt;
    HomeScreen home;
    EXPECT_FALSE(VLDSDKUtilities::isValidViewControllerForSessionLog(&prompt));
    EXPECT_TRUE(VLDSDKUtilities::isValidViewControllerForSessionLog(&home));
    EXPECT_FALSE(VLDSDKUtilities::isValidScreenNameForSessionLog(QStringLiteral("UIAlertController")));
}

// Four windows are shown in order and none is active, so the key window is expected to be the last
// one shown.
TEST(ScreenModel, WithoutAnActiveWindowTheLastWindowToComeToTheFrontIsTheKeyWindow)
{
    std::vector<std::unique_ptr<QWidget>> windows;
    windows.emplace_back(new HomeScreen);
    windows.emplace_back(new CatalogueScreen);
    windows.emplace_back(new OrdersScreen);
    windows.emplace_back(new ProfileScreen);
    for (auto &window : windows)
        window->show();
    EXPECT_EQ(VLDScreenModel::keyWindow(), windows.back().get()) << "the last shown";
    // Activating and then clearing leaves no active window, yet CatalogueScreen is now the most
    // recently activated, and the model is expected to prefer it over the last shown.
    QApplication::setActiveWindow(windows[1].get());
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    EXPECT_EQ(visibleScreenName(), QStringLiteral("CatalogueScreen")) << "the last activated";
    // Once that window is hidden, the model falls back to the frontmost remaining window,
    // ProfileScreen.
    windows[1]->hide();
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    EXPECT_EQ(visibleScreenName(), QStringLiteral("ProfileScreen")) << "the next one in front";
}

// Stock widgets take their object name first, else their tab text or window title with mnemonics
// and outer whitespace removed: "&Privacy && safety" gives "Privacy & safety". An application
// subclass keeps its class name even with an object name set, and a bare QWidget gives "QWidget".
TEST(ScreenModel, StockScreensAreNamedByObjectNameThenTitle)
{
    QTabWidget tabs;
    auto *named = new QWidget;
    named->setObjectName(QStringLiteral("accountPage"));
    tabs.addTab(named, QStringLiteral("Account"));
    auto *titled = new QWidget;
    tabs.addTab(titled, QStringLiteral("&Privacy && safety"));
    auto *own = new OrdersScreen;
    own->setObjectName(QStringLiteral("ordersPage"));
    tabs.addTab(own, QStringLiteral("Orders"));
    QDialog preferences;
    preferences.setWindowTitle(QStringLiteral("  Preferences\n"));
    QWidget bare;

    EXPECT_EQ(VLDScreenModel::screenName(named), QStringLiteral("accountPage"));
    EXPECT_EQ(VLDScreenModel::screenName(titled), QStringLiteral("Privacy & safety"));
    EXPECT_EQ(VLDScreenModel::screenName(own), QStringLiteral("OrdersScreen")) << "an application's class keeps its class name";
    EXPECT_EQ(VLDScreenModel::screenName(&preferences), QStringLiteral("Preferences"));
    EXPECT_EQ(VLDScreenModel::screenName(&bare), QStringLiteral("QWidget"));
}

#include "moc_Screens.cpp"
