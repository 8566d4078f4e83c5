// One screenshot of a 390x844 window at scale 3 (1170x2532 pixels): the part on the main thread
// (drawing the window), the whole pipeline (drawing, JPEG with the EXIF comment), and a plain JPEG
// encode of the same pixels for comparison.
#include "tracking/VLDScreenshot.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QVBoxLayout>

namespace {

QMainWindow *window = nullptr;
const QString kUuid = QStringLiteral("11111111-2222-3333-4444-555555555555");

void screenshot_main_thread(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(vld::screenshot::drawWindow(window));
}

void screenshot_total(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(vld::screenshot::encodeJpeg(vld::screenshot::drawWindow(window), kUuid));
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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
