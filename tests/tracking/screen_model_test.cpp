#include "Screens.h"
#include "TestSupport.h"

#include "sdk/VLDSDKUtilities.h"
#include "tracking/VLDScreenModel.h"

#include <QMainWindow>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWizard>

using namespace vld::test;

namespace {

QString visibleScreenName()
{
    return VLDSDKUtilities::classNameForViewController(VLDScreenModel::getUIViewController());
}

} // namespace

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
    window.show();

    EXPECT_EQ(visibleScreenName(), QStringLiteral("CatalogueScreen"));
    navigation->setCurrentIndex(1);
    EXPECT_EQ(visibleScreenName(), QStringLiteral("DetailsScreen"));
    tabs->setCurrentIndex(1);
    EXPECT_EQ(visibleScreenName(), QStringLiteral("OrdersScreen"));
    tabs->setCurrentIndex(2);
    EXPECT_EQ(visibleScreenName(), QStringLiteral("SettingsDetailScreen")) << "a split view shows its last pane";
    EXPECT_EQ(VLDSDKUtilities::classNameForViewController(VLDCurrentViewController::fetch()), QStringLiteral("QSplitter"))
        << "the public utility skips the split step";

    CheckoutDialog checkout;
    checkout.setParent(&window, Qt::Dialog);
    checkout.setModal(true);
    checkout.show();
    EXPECT_EQ(visibleScreenName(), QStringLiteral("CheckoutDialog")) << "a modal dialog is the presented screen";
    checkout.hide();
    EXPECT_EQ(visibleScreenName(), QStringLiteral("SettingsDetailScreen"));
}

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

    VLDSurveyPromptViewController prompt;
    HomeScreen home;
    EXPECT_FALSE(VLDSDKUtilities::isValidViewControllerForSessionLog(&prompt));
    EXPECT_TRUE(VLDSDKUtilities::isValidViewControllerForSessionLog(&home));
    EXPECT_FALSE(VLDSDKUtilities::isValidScreenNameForSessionLog(QStringLiteral("UIAlertController")));
}

#include "moc_Screens.cpp"
