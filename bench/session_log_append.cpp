// Appending one visit to a stored session log of 10 to 10 000 entries, each append stored and
// synced, as screen tracking does for every new screen.
#include "sdk/VLDSDKUserDefaults.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

static void session_log_append(benchmark::State &state)
{
    const auto entries = state.range(0);
    VLDSDKUserDefaults::createNewSessionDataIsNew(true);
    Json log = Json::array();
    for (int64_t i = 0; i < entries; ++i)
        log.push_back(Json::array({i % 50 + 1, 1700000000 + i}));
    VLDSDKUserDefaults::setSessionLog(log);
    for (auto _ : state) {
        VLDSDKUserDefaults::addSessionLog(Json::array({7, 1800000000}));
        state.PauseTiming();
        VLDSDKUserDefaults::setSessionLog(log);
        state.ResumeTiming();
    }
    state.SetComplexityN(entries);
}
BENCHMARK(session_log_append)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Complexity();

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("VLDBench"));
    QCoreApplication::setApplicationName(QStringLiteral("session_log_append"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
