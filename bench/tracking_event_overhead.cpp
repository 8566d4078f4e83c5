// Input events delivered to a realistic widget tree, with screen tracking watching and without
// it, in one run; the screen does not change, which is what almost every event looks like.
#include "sdk/VLDSDKDataStore.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "tracking/VLDViewTrackingManager.h"
#include "tracking/VLDWindowEventHook.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <map>

namespace {

class ShopScreen : public QWidget
{
public:
    ShopScreen()
    {
        auto *layout = new QVBoxLayout(this);
        auto *list = new QListWidget;
        for (int i = 0; i < 50; ++i)
            list->addItem(QStringLiteral("Product %1").arg(i));
        layout->addWidget(new QLabel(QStringLiteral("Catalogue")));
        layout->addWidget(list);
        button = new QPushButton(QStringLiteral("Add to basket"));
        layout->addWidget(button);
    }
    QPushButton *button = nullptr;
};

struct Host
{
    Host()
    {
        auto *tabs = new QTabWidget;
        auto *navigation = new QStackedWidget;
        screen = new ShopScreen;
        navigation->addWidget(screen);
        tabs->addTab(navigation, QStringLiteral("Shop"));
        tabs->addTab(new QLabel(QStringLiteral("Orders")), QStringLiteral("Orders"));
        window.setCentralWidget(tabs);
        window.resize(390, 844);
        window.show();
        QCoreApplication::processEvents();
    }
    QMainWindow window;
    ShopScreen *screen = nullptr;
};

Host *host = nullptr;

void deliverTaps(benchmark::State &state)
{
    QWidget *target = host->screen->button;
    const QPointF at(5, 5);
    for (auto _ : state) {
        QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        QCoreApplication::sendEvent(target, &release);
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

void tracking_event_overhead_without_sdk(benchmark::State &state)
{
    qApp->removeEventFilter(VLDWindowEventHook::instance());
    deliverTaps(state);
}

void tracking_event_overhead_with_sdk(benchmark::State &state)
{
    qApp->installEventFilter(VLDWindowEventHook::instance());
    deliverTaps(state);
}

BENCHMARK(tracking_event_overhead_without_sdk)->MinTime(1.0);
BENCHMARK(tracking_event_overhead_with_sdk)->MinTime(1.0);

/** Prints as usual, and the ratio of the two at the end. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            nanosPerIteration[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> nanosPerIteration;
};

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("VLDBench"));
    QApplication::setApplicationName(QStringLiteral("tracking_event_overhead"));

    // A running session: tracking resolves the screen after every burst of events and logs nothing
    // new, because the screen stays the same.
    VLDViewTrackingManager::shared();
    VLDSDKUserDefaults::createNewSessionDataIsNew(true);
    VLDSDKDataStore::shared().setIsClientActive(true);
    VLDSDKDataStore::shared().setAutoTracking(true);
    Host shop;
    host = &shop;
    VLDViewTrackingManager::shared().windowEventStep();

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double without = reporter.nanosPerIteration["tracking_event_overhead_without_sdk/min_time:1.000"];
    const double with = reporter.nanosPerIteration["tracking_event_overhead_with_sdk/min_time:1.000"];
    if (without > 0)
        std::printf("ratio with/without tracking: %.3f\n", with / without);
    benchmark::Shutdown();
    return 0;
}
