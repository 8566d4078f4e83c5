#pragma once

// The screens of the sample shop. Each screen is a class of its own, as in a real application:
// the SDK names screens by their class.
#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class QListWidget;
class QWebEngineView;
class QPushButton;
class QStackedWidget;
class QTabWidget;

class HomeScreen : public QWidget
{
    Q_OBJECT
public:
    explicit HomeScreen(QWidget *parent = nullptr);
    QPushButton *browseButton = nullptr;
};

class CatalogueScreen : public QWidget
{
    Q_OBJECT
public:
    explicit CatalogueScreen(QWidget *parent = nullptr);
    QListWidget *products = nullptr;
};

class ProductDetailsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit ProductDetailsScreen(QWidget *parent = nullptr);
    void showProduct(const QString &name);
    QPushButton *buyButton = nullptr;
    QPushButton *backButton = nullptr;

private:
    class QLabel *m_title = nullptr;
};

/** A modal dialog: the presented screen while it shows. */
class CheckoutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CheckoutDialog(QWidget *parent = nullptr);
    QPushButton *payButton = nullptr;
};

/** Card details: marked sensitive, so its screenshot is a placeholder. */
class PaymentScreen : public QWidget
{
    Q_OBJECT
public:
    explicit PaymentScreen(QWidget *parent = nullptr);
    QPushButton *doneButton = nullptr;
};

class OrdersScreen : public QWidget
{
    Q_OBJECT
public:
    explicit OrdersScreen(QWidget *parent = nullptr);
};

class ProfileScreen : public QWidget
{
    Q_OBJECT
public:
    explicit ProfileScreen(QWidget *parent = nullptr);
    QPushButton *goldButton = nullptr;
    /** Opens the community forum of the shop's research campaign. */
    QPushButton *communityButton = nullptr;
    /** Asks for a review of the app, the way the backend chose. */
    QPushButton *rateButton = nullptr;
};

class SettingsMenuScreen : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsMenuScreen(QWidget *parent = nullptr);
};

class SettingsDetailScreen : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsDetailScreen(QWidget *parent = nullptr);
};

/**
 * Reports itself under a title of its own choosing. Shows the help pages in a web view (where the
 * demo is built with Qt WebEngine), opened at the index the first time the screen shows.
 */
class HelpScreen : public QWidget
{
    Q_OBJECT
public:
    explicit HelpScreen(QWidget *parent = nullptr);

    /** The address of the help centre's first page. */
    static QUrl indexUrl();
    /** The web view, or nullptr in a build without Qt WebEngine. */
    QWebEngineView *pages = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};

/** The application window: tabs, the first of which holds a navigation stack. */
class ShopWindow : public QMainWindow
{
    Q_OBJECT
public:
    ShopWindow();

    QTabWidget *tabs = nullptr;
    QStackedWidget *shop = nullptr;
    HomeScreen *home = nullptr;
    CatalogueScreen *catalogue = nullptr;
    ProductDetailsScreen *details = nullptr;
    PaymentScreen *payment = nullptr;
    ProfileScreen *profile = nullptr;
    HelpScreen *help = nullptr;
    QPointer<CheckoutDialog> checkout;

private:
    void openCheckout();
};
