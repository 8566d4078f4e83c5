// One screenshot of a 390x844 window at scale 3 (1170x2532 pixels): the part on the main thread
// (taking the window's painted pixels), the whole pipeline (those pixels laid out and encoded as
// JPEG with the EXIF comment), a plain JPEG encode of the same pixels, and, for reference, drawing
// the window afresh. Prints the three figures and the ratio of the pipeline to the plain encode.
#include "tracking/VLDScreenshot.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QVBoxLayout>

#include <map>

namespace {

QMainWindow *window = nullptr;
const QString kUuid = QStringLiteral("11111111-2222-3333-4444-555555555555");

void screenshot_main_thread(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(vld::screenshot::takeWindowPicture(window));
}

void screenshot_total(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(vld::screenshot::encodeJpeg(vld::screenshot::compose(vld::screenshot::takeWindowPicture(window)), kUuid));
}

void screenshot_redraw_for_reference(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(window->grab());
}

void screenshot_plain_jpeg_encode(benchmark::State &state)
{
    const QImage image = vld::screenshot::drawWindow(window).convertToFormat(QImage::Format_RGB32);
    state.counters["pixels"] = double(image.width()) * image.height();
    for (auto _ : state) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(vld::screenshot::kJpegQuality);
        writer.write(image);
        benchmark::DoNotOptimize(jpeg);
    }
}

BENCHMARK(screenshot_main_thread)->Unit(benchmark::kMillisecond);
BENCHMARK(screenshot_total)->Unit(benchmark::kMillisecond);
BENCHMARK(screenshot_plain_jpeg_encode)->Unit(benchmark::kMillisecond);
BENCHMARK(screenshot_redraw_for_reference)->Unit(benchmark::kMillisecond);

/** Prints as usual, then the figures side by side. */
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            millis[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> millis;
};

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "3");
    QApplication app(argc, argv);
    QMainWindow host;
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(new QLabel(QStringLiteral("Catalogue")));
    auto *list = new QListWidget;
    for (int i = 0; i < 40; ++i)
        list->addItem(QStringLiteral("Product %1 — a fine thing to buy").arg(i));
    layout->addWidget(list);
    host.setCentralWidget(central);
    host.resize(390, 844);
    host.show();
    QCoreApplication::processEvents();
    window = &host;

    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double mainThread = reporter.millis["screenshot_main_thread"];
    const double total = reporter.millis["screenshot_total"];
    const double plain = reporter.millis["screenshot_plain_jpeg_encode"];
    if (plain > 0)
        std::printf("main thread %.2f ms, whole pipeline %.2f ms, plain JPEG encode %.2f ms: pipeline/plain %.3f\n",
                    mainThread, total, plain, total / plain);
    benchmark::Shutdown();
    return 0;
}
