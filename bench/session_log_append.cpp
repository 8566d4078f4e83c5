// Appending one visit to the session log of a segment that already holds 10 to 10 000 entries,
// as screen tracking does for every new screen. What counts is the time on the calling thread:
// the flush to the storage device runs elsewhere.
#include "sdk/VLDSDKUserDefaults.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

/** A fresh segment whose log holds `entries` entries, written whole as a delivery leaves it. */
void segmentOf(int64_t entries)
{
    VLDSDKUserDefaults::createNewSessionDataIsNew(true);
    Json log = Json::array();
    for (int64_t i = 0; i < entries; ++i)
        log.push_back(Json::array({i % 50 + 1, 1700000000 + i}));
    VLDSDKUserDefaults::setSessionLog(log);
}

} // namespace

static void session_log_append(benchmark::State &state)
{
    segmentOf(state.range(0));
    for (auto _ : state)
        VLDSDKUserDefaults::addSessionLog(Json::array({7, 1800000000}));
    VLDSDKUserDefaults::flushSessionLog();
    state.SetComplexityN(state.range(0));
}
// A fixed number of appends, so that the largest log stays within what one segment holds.
BENCHMARK(session_log_append)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(2000)->Unit(benchmark::kMicrosecond)->Complexity();

// The same with the journal's entries already in the log: appends that follow 10 000 appends.
static void session_log_append_after_appends(benchmark::State &state)
{
    segmentOf(0);
    for (int64_t i = 0; i < state.range(0); ++i)
        VLDSDKUserDefaults::addSessionLog(Json::array({i % 50 + 1, 1700000000 + i}));
    VLDSDKUserDefaults::flushSessionLog();
    for (auto _ : state)
        VLDSDKUserDefaults::addSessionLog(Json::array({7, 1800000000}));
    VLDSDKUserDefaults::flushSessionLog();
}
BENCHMARK(session_log_append_after_appends)->Arg(10)->Arg(10000)->Iterations(2000)->Unit(benchmark::kMicrosecond);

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
