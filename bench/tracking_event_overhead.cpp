// Input events delivered to a realistic widget tree, and to a window of 5,000 widgets, with screen
// tracking watching and without it, in one run; the screen does not change, which is what almost
// every event looks like. Prints the ratio with/without for each window.
#include "sdk/VLDSDKDataStore.h"
#include "sdk/VLDSDKUserDefaults.h"
#include "tracking/VLDViewTrackingManager.h"
#include "tracking/VLDWindowEventHook.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGridLayout>
#include <QScrollArea>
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

// A mid-sized screen: a heading, a 50-row list and a button that serves as the tap target.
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

// Nests the shop screen inside a stacked widget inside a tab widget, with a second tab beside it.
// Events sent to the button thus have a few ancestors to pass through. The window stays hidden
// until bringToFront shows it.
struct Host
{
    Host()
    {
        auto *tabs = new QTabWidget;
        auto *navigation = new QStackedWidget;
        auto *shop = new ShopScreen;
        target = shop->button;
        navigation->addWidget(shop);
        tabs->addTab(navigation, QStringLiteral("Shop"));
        tabs->addTab(new QLabel(QStringLiteral("Orders")), QStringLiteral("Orders"));
        window.setCentralWidget(tabs);
        window.resize(390, 844);
    }
    QMainWindow window;
    QWidget *target = nullptr;
};

/** A large form: 5,000 widgets in a scroll area on a tab, as a data-heavy application has them. */
struct LargeHost
{
    // The loop adds one label and one button per pass, 2,500 passes, for 5,000 widgets. Containers
    // come on top of that.
    static constexpr int kWidgets = 5000;

    LargeHost()
    {
        auto *form = new QWidget;
        auto *grid = new QGridLayout(form);
        for (int i = 0; i < kWidgets / 2; ++i) {
            // Ten columns of alternating label and button, giving 500 rows. For example, i = 7
            // goes to row 1, with its label in column 4 and its button in column 5.
            grid->addWidget(new QLabel(QStringLiteral("Field %1").arg(i)), i / 5, (i % 5) * 2);
            auto *button = new QPushButton(QStringLiteral("Edit"));
            grid->addWidget(button, i / 5, (i % 5) * 2 + 1);
            // The target is the first button made, at row 0, column 1.
            if (!target)
                target = button;
        }
        auto *scroll = new QScrollArea;
        scroll->setWidget(form);
        auto *tabs = new QTabWidget;
        tabs->addTab(scroll, QStringLiteral("Records"));
        tabs->addTab(new QLabel(QStringLiteral("Summary")), QStringLiteral("Summary"));
        window.setCentralWidget(tabs);
        window.resize(1024, 768);
    }
    QMainWindow window;
    QWidget *target = nullptr;
};

// Point at objects on main's stack. They are set before RunSpecifiedBenchmarks and stay valid
// while the benchmarks run.
Host *host = nullptr;
LargeHost *largeHost = nullptr;

/** Shows `window` alone, in front and active, with tracking on it, as a user sees it. */
void bringToFront(QWidget *window, QWidget *other)
{
    // Hides the other window so only one window is shown. Then pending show and activation events
    // are drained and tracking's window step runs once. All of this happens before timing, so none
    // of that setup work lands in the measured taps.
    other->hide();
    window->show();
    QApplication::setActiveWindow(window);
    QCoreApplication::processEvents();
    VLDViewTrackingManager::shared().windowEventStep();
}

// Each iteration is one press and one release at (5, 5) in the target's coordinates, with the
// global position mapped from it. sendEvent delivers them synchronously. processEvents then runs
// anything they posted, so queued follow-up work is counted too. Two events are reported per
// iteration.
void deliverTaps(benchmark::State &state, QWidget *target)
{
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
    bringToFront(&host->window, &largeHost->window);
    // The hook is taken off only for this loop. It is installed again afterwards so the
    // with-tracking runs still see it.
    qApp->removeEventFilter(VLDWindowEventHook::instance());
    deliverTaps(state, host->target);
    qApp->installEventFilter(VLDWindowEventHook::instance());
}

void tracking_event_overhead_with_sdk(benchmark::State &state)
{
    bringToFront(&host->window, &largeHost->window);
    deliverTaps(state, host->target);
}

void tracking_event_overhead_5000_widgets_without_sdk(benchmark::State &state)
{
    bringToFront(&largeHost->window, &host->window);
    qApp->removeEventFilter(VLDWindowEventHook::instance());
    deliverTaps(state, largeHost->target);
    qApp->installEventFilter(VLDWindowEventHook::instance());
}

void tracking_event_overhead_5000_widgets_with_sdk(benchmark::State &state)
{
    bringToFront(&largeHost->window, &host->window);
    deliverTaps(state, largeHost->target);
}

// MinTime adds "/min_time:1.000" to each run's name. main's lookups use that full name.
BENCHMARK(tracking_event_overhead_without_sdk)->MinTime(1.0);
BENCHMARK(tracking_event_overhead_with_sdk)->MinTime(1.0);
BENCHMARK(tracking_event_overhead_5000_widgets_without_sdk)->MinTime(1.0);
BENCHMARK(tracking_event_overhead_5000_widgets_with_sdk)->MinTime(1.0);

/** Prints as usual, and the ratio of the two at the end. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // No Unit is set on these benchmarks, so the adjusted real time stored here is in nanoseconds
    // per iteration.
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
    // Points settings at a temporary folder that is deleted when main returns, so runs do not
    // share stored session state.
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
    LargeHost records;
    largeHost = &records;

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *window : {"", "5000_widgets_"}) {
        // Builds names such as "tracking_event_overhead_5000_widgets_with_sdk". If a benchmark was
        // filtered out, operator[] yields 0, and the without > 0 test then skips that line.
        const std::string name = std::string("tracking_event_overhead_") + window;
        const double without = reporter.nanosPerIteration[name + "without_sdk/min_time:1.000"];
        const double with = reporter.nanosPerIteration[name + "with_sdk/min_time:1.000"];
        if (without > 0)
            std::printf("ratio with/without tracking%s: %.3f\n", *window ? " (5,000 widgets)" : "", with / without);
    }
    benchmark::Shutdown();
    return 0;
}
