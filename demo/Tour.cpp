#include "Tour.h"

#include "ShopScreens.h"

#include <VLDFieldLens.h>
#include <platform/VLDAppLifecycle.h>
#include <platform/VLDPlatform.h>
#include <sdk/VLDSDKDataStore.h>
#include <sdk/VLDSDKUserDefaults.h>
#include <tracking/VLDScreenshot.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

namespace {

/** Time for the SDK to see each screen and send what it sends, as a person lingers on a screen. */
constexpr int kPauseMs = 700;
/** How long the tour waits for the SDK to reach its backend. */
constexpr int kBackendWaitMs = 20'000;

} // namespace

Tour::Tour(ShopWindow &window, const QDir &screenshots)
    : m_window(window)
    , m_screenshots(screenshots)
{
    QTabBar *tabBar = m_window.tabs->tabBar();
    const auto clickTab = [this, tabBar](int index) {
        return [this, tabBar, index] {
            const QPoint centre = tabBar->tabRect(index).center();
            QMouseEvent press(QEvent::MouseButtonPress, centre, tabBar->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, centre, tabBar->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(tabBar, &press);
            QApplication::sendEvent(tabBar, &release);
        };
    };
    m_steps = {
        {QStringLiteral("01-home"), [this] { click(m_window.home); }},
        {QStringLiteral("02-catalogue"), [this] { click(m_window.home->browseButton); }},
        {QStringLiteral("03-product"), [this] {
             QListWidget *list = m_window.catalogue->products;
             const QPoint centre = list->visualItemRect(list->item(0)).center();
             QMouseEvent press(QEvent::MouseButtonPress, centre, list->viewport()->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
             QMouseEvent release(QEvent::MouseButtonRelease, centre, list->viewport()->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
             QApplication::sendEvent(list->viewport(), &press);
             QApplication::sendEvent(list->viewport(), &release);
         }},
        {QStringLiteral("04-checkout"), [this] { click(m_window.details->buyButton); }},
        {QStringLiteral("05-payment"), [this] { click(m_window.checkout->payButton); }},
        {QStringLiteral("06-home-again"), [this] { click(m_window.payment->doneButton); }},
        {QStringLiteral("07-orders"), clickTab(1)},
        {QStringLiteral("08-profile"), clickTab(2)},
        {QStringLiteral("09-gold-plan"), [this] { click(m_window.profile->goldButton); }},
        {QStringLiteral("10-settings"), clickTab(3)},
        {QStringLiteral("11-help"), clickTab(4)},
        {QStringLiteral("12-background"), [this] { background(true); }},
        {QStringLiteral("13-back-from-background"), [this] { background(false); }},
        {QStringLiteral("14-shop"), clickTab(0)},
    };
}

void Tour::start()
{
    // The tour starts once the SDK has reached its backend (or gave up waiting), so that every
    // screen it walks through can be recorded.
    auto *waiting = new QTimer(this);
    auto *deadline = new QElapsedTimer;
    deadline->start();
    connect(waiting, &QTimer::timeout, this, [this, waiting, deadline] {
        if (!VLDSDKDataStore::shared().isClientActive() && deadline->elapsed() < kBackendWaitMs)
            return;
        waiting->deleteLater();
        delete deadline;
        QTimer::singleShot(kPauseMs, this, [this] { runStep(0); });
    });
    waiting->start(100);
}

void Tour::runStep(int index)
{
    if (index >= m_steps.size()) {
        qInfo().noquote() << "VLD demo device:" << VLDSDKUserDefaults::deviceId();
        QApplication::quit(); // going away sends the last session record, as going to the background does
        return;
    }
    m_steps[index].action();
    QTimer::singleShot(kPauseMs, this, [this, index] {
        capture(m_steps[index].name);
        runStep(index + 1);
    });
}

void Tour::click(QWidget *widget)
{
    const QPoint centre = widget->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, widget->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, widget->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

void Tour::background(bool inBackground)
{
    // What the window system reports when the user switches to another application and back.
    QMetaObject::invokeMethod(&VLDPlatform::lifecycle(), "applicationStateChanged",
                              Q_ARG(Qt::ApplicationState, inBackground ? Qt::ApplicationHidden : Qt::ApplicationActive));
}

void Tour::capture(const QString &name)
{
    // What a person sees: the window with any dialog open over it.
    vld::screenshot::drawWindow(&m_window).save(m_screenshots.filePath(name + QStringLiteral(".png")));
}
