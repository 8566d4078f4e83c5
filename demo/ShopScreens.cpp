/*
 * Builds a demo shop out of plain widgets and wires its navigation and its SDK calls. Each screen
 * builds its widgets in its constructor and exposes the buttons or list that matter as public
 * members. ShopWindow places them in tabs and in a four-page stacked widget, then connects those
 * members to page changes. SDK calls happen only in response to user actions. Upgrading sets a
 * user attribute, the community button opens the forum, rating shows the review prompt and buying
 * logs an event. Selecting the help tab sets a custom screen title, and reaching the payment page
 * marks the screen sensitive.
 */
#include "ShopScreens.h"

#include <VLDFieldLens.h>
#include <forum/VLDForumIdentity.h>
#include <forum/VLDKnollForumSectionViewController.h>

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#ifdef VLD_DEMO_WEB_HELP
#include <QWebEngineView>
#endif

namespace {

// Scales the inherited point size by 1.6 and makes it bold; for example, 10 pt becomes 16 pt.
QLabel *heading(const QString &text)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Word wrap lets long sentences break within the narrow 390-point window instead of widening it.
QLabel *paragraph(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

} // namespace

HomeScreen::HomeScreen(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading(tr("Welcome to the shop")));
    layout->addWidget(paragraph(tr("Fresh arrivals every week: kitchenware, garden tools and gifts.")));
    browseButton = new QPushButton(tr("Browse the catalogue"));
    layout->addWidget(browseButton);
    layout->addStretch();
}

CatalogueScreen::CatalogueScreen(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading(tr("Catalogue")));
    // ShopWindow turns a click on a row into the details page, using the row's text as the title.
    products = new QListWidget;
    for (const char *name : {"Cast-iron pan", "Chef's knife", "Watering can", "Garden gloves", "Tea set", "Picnic basket"})
        products->addItem(tr(name));
    layout->addWidget(products);
}

ProductDetailsScreen::ProductDetailsScreen(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    backButton = new QPushButton(tr("‹ Catalogue"));
    layout->addWidget(backButton, 0, Qt::AlignLeft);
    // Starts empty. showProduct sets the title each time the page is opened.
    m_title = heading(QString());
    layout->addWidget(m_title);
    layout->addWidget(paragraph(tr("Made to last, shipped in two days. Free returns within 30 days.")));
    buyButton = new QPushButton(tr("Buy now"));
    layout->addWidget(buyButton);
    layout->addStretch();
}

// Changes only the heading. The caller switches the page.
void ProductDetailsScreen::showProduct(const QString &name)
{
    m_title->setText(name);
}

CheckoutDialog::CheckoutDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Checkout"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading(tr("Checkout")));
    layout->addWidget(paragraph(tr("One item in your basket. Delivery on Thursday.")));
    payButton = new QPushButton(tr("Continue to payment"));
    layout->addWidget(payButton);
    layout->addStretch();
    // Accepting the dialog emits accepted, which openCheckout uses to move the shop to the payment
    // page.
    connect(payButton, &QPushButton::clicked, this, &QDialog::accept);
    resize(340, 200);
}

PaymentScreen::PaymentScreen(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading(tr("Payment")));
    auto *form = new QFormLayout;
    form->addRow(tr("Card number"), new QLineEdit(QStringLiteral("4111 1111 1111 1111")));
    form->addRow(tr("Expiry"), new QLineEdit(QStringLiteral("12/29")));
    form->addRow(tr("Security code"), new QLineEdit(QStringLiteral("123")));
    layout->addLayout(form);
    doneButton = new QPushButton(tr("Pay"));
    layout->addWidget(doneButton);
    layout->addStretch();
}

OrdersScreen::OrdersScreen(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading(tr("Your orders")));
    auto *orders = new QListWidget;
    orders->addItem(tr("Tea set — delivered"));
    orders->addItem(tr("Garden gloves — on its way"));
    layout->addWidget(orders);
}

ProfileScreen::ProfileScreen(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading(tr("Profile")));
    layout->addWidget(paragraph(tr("Signed in as Alex. Member since 2021.")));
    goldButton = new QPushButton(tr("Upgrade to the gold plan"));
    layout->addWidget(goldButton);
    // Records plan = gold as a user attribute on each click.
    connect(goldButton, &QPushButton::clicked, this, [] {
        VLDSDK::shared().setUserAttribute(QStringLiteral("plan"), QStringLiteral("gold"));
    });
    communityButton = new QPushButton(tr("Shoppers' community"));
    layout->addWidget(communityButton);
    // The campaign id is set before the forum controller is created and presented over this
    // widget's top-level window.
    connect(communityButton, &QPushButton::clicked, this, [this] {
        // The forum of the research campaign the shop takes part in.
        VLDForumIdentity::shared().setCampaignId(QStringLiteral("vld-demo-campaign"));
        (new VLDKnollForumSectionViewController)->present(window());
    });
    rateButton = new QPushButton(tr("Rate the app"));
    layout->addWidget(rateButton);
    connect(rateButton, &QPushButton::clicked, this, [] { VLDSDK::shared().showAppStoreReviewPrompt(); });
    layout->addStretch();
}

SettingsMenuScreen::SettingsMenuScreen(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading(tr("Settings")));
    auto *menu = new QListWidget;
    menu->addItems({tr("Notifications"), tr("Privacy"), tr("Addresses")});
    layout->addWidget(menu);
}

SettingsDetailScreen::SettingsDetailScreen(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading(tr("Notifications")));
    layout->addWidget(paragraph(tr("We let you know when an order ships.")));
    layout->addStretch();
}

HelpScreen::HelpScreen(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
#ifdef VLD_DEMO_WEB_HELP
    layout->setContentsMargins(QMargins());
    pages = new QWebEngineView;
    layout->addWidget(pages);
#else
    layout->addWidget(heading(tr("Help centre")));
    layout->addWidget(paragraph(tr("Questions about an order? Write to help@example.com.")));
    layout->addStretch();
#endif
}

QUrl HelpScreen::indexUrl()
{
    return QUrl(QStringLiteral("qrc:/help/index.html"));
}

void HelpScreen::showEvent(QShowEvent *event)
{
    // The base handler runs first. The load happens only while the URL is empty, so later visits
    // to the tab keep the page already loaded.
    QWidget::showEvent(event);
#ifdef VLD_DEMO_WEB_HELP
    // Loaded when first opened, as a person opens the help centre, not at the shop's start.
    if (pages->url().isEmpty())
        pages->load(indexUrl());
#endif
}

ShopWindow::ShopWindow()
{
    setWindowTitle(tr("Shop"));
    home = new HomeScreen;
    catalogue = new CatalogueScreen;
    details = new ProductDetailsScreen;
    payment = new PaymentScreen;
    shop = new QStackedWidget;
    // Page order is home, catalogue, details, payment. The first page added becomes current, so
    // the shop opens on home.
    for (QWidget *screen : std::initializer_list<QWidget *>{home, catalogue, details, payment})
        shop->addWidget(screen);

    profile = new ProfileScreen;
    // Shows the settings menu and its detail side by side. The splitter is owned by the tab
    // widget, not kept in a member.
    auto *settings = new QSplitter;
    settings->addWidget(new SettingsMenuScreen);
    settings->addWidget(new SettingsDetailScreen);
    help = new HelpScreen;

    tabs = new QTabWidget;
    tabs->addTab(shop, tr("Shop"));
    tabs->addTab(new OrdersScreen, tr("Orders"));
    tabs->addTab(profile, tr("Profile"));
    tabs->addTab(settings, tr("Settings"));
    tabs->addTab(help, tr("Help"));
    setCentralWidget(tabs);
    resize(390, 844);

    // Navigation goes home to catalogue, then a product row to details. Back returns to catalogue,
    // buy opens checkout, and accepting checkout leads to payment. Pay returns to home.
    connect(home->browseButton, &QPushButton::clicked, this, [this] { shop->setCurrentWidget(catalogue); });
    connect(catalogue->products, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        details->showProduct(item->text());
        shop->setCurrentWidget(details);
    });
    connect(details->backButton, &QPushButton::clicked, this, [this] { shop->setCurrentWidget(catalogue); });
    connect(details->buyButton, &QPushButton::clicked, this, &ShopWindow::openCheckout);
    connect(payment->doneButton, &QPushButton::clicked, this, [this] { shop->setCurrentWidget(home); });
    // currentChanged fires after the switch, so currentWidget is already the new tab. The title is
    // set on entering help, and nothing here changes it on leaving.
    connect(tabs, &QTabWidget::currentChanged, this, [this](int) {
        // The help tab reports itself under a title of its own.
        if (tabs->currentWidget() == help)
            VLDSDK::shared().setCustomTrackingViewTitle(QStringLiteral("Help centre"));
    });
    // Marks the screen sensitive each time the stack lands on payment. Nothing in this window
    // clears the mark.
    connect(shop, &QStackedWidget::currentChanged, this, [this](int) {
        if (shop->currentWidget() == payment)
            VLDSDK::shared().setAsSensitiveScreen();
    });
}

void ShopWindow::openCheckout()
{
    // Logged before the dialog is built, once per click on buy.
    VLDSDK::shared().logEvent(QStringLiteral("add_to_basket"));
    // A new dialog is made on each call. WA_DeleteOnClose deletes it once closed, and open() shows
    // it window-modal and returns at once.
    checkout = new CheckoutDialog(this);
    checkout->setAttribute(Qt::WA_DeleteOnClose);
    connect(checkout, &QDialog::accepted, this, [this] { shop->setCurrentWidget(payment); });
    checkout->open();
}
