// One frame of a screen recording of a 390x844 window: the part on the main thread (drawing the
// window; handing the picture over is one queued call) and the worker's part (scaling, conversion to YUV,
// H.264 encoding and muxing), measured as the steady rate at which the writer takes frames.
// The screen has three pixels per point; the recorder draws at one, as the movie is in points.
#include "recording/VLDMovieWriter.h"
#include "tracking/VLDScreenshot.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QScrollBar>
#include <QTemporaryDir>

#include <thread>

namespace {

constexpr QSize kWindowSize(390, 844);
constexpr int kFramesPerSecond = 20;

QMainWindow *window = nullptr;
QListWidget *list = nullptr;

/** The drawing as the recorder does it, at one pixel per point, and at the screen's ratio for comparison. */
void recording_frame_main_thread(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(vld::screenshot::drawWindow(window, 1.0));
}

void recording_frame_main_thread_screen_ratio(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(vld::screenshot::drawWindow(window));
    state.counters["pixel_ratio"] = window->devicePixelRatioF();
}

/** Two different screens (the list scrolled), so that every frame has something new to encode. */
QVector<QImage> scrolledPictures()
{
    QVector<QImage> pictures;
    for (int scroll : {0, 40}) {
        list->verticalScrollBar()->setValue(scroll);
        pictures.append(vld::screenshot::drawWindow(window, 1.0));
    }
    return pictures;
}

void recording_frame_encode(benchmark::State &state)
{
    const QVector<QImage> pictures = scrolledPictures();
    QTemporaryDir folder;
    VLDMovieWriter writer(folder.filePath(QStringLiteral("bench.mov")), {kWindowSize, kFramesPerSecond, 1'280'000});
    writer.startWriting();
    qint64 frame = 0;
    for (auto _ : state) {
        // The queue holds a few frames; once full, each new frame waits for one encode.
        while (!writer.isReadyForMoreMediaData())
            std::this_thread::yield();
        writer.appendFrame(pictures[frame % 2], frame * 1000 / kFramesPerSecond);
        ++frame;
    }
    state.counters["width"] = pictures[0].width();
}

BENCHMARK(recording_frame_main_thread)->Unit(benchmark::kMillisecond);
BENCHMARK(recording_frame_main_thread_screen_ratio)->Unit(benchmark::kMillisecond);
BENCHMARK(recording_frame_encode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A phone-class screen: three pixels per point.
    qputenv("QT_SCALE_FACTOR", "3");
    QApplication app(argc, argv);
    QMainWindow host;
    list = new QListWidget;
    for (int row = 0; row < 60; ++row)
        list->addItem(QStringLiteral("Order %1 — shipped to the warehouse on the coast").arg(row + 1));
    host.setCentralWidget(list);
    host.resize(kWindowSize);
    host.show();
    QApplication::processEvents();
    window = &host;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
