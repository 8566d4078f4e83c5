// Uploading a 120-second screen recording (1.28 Mbit/s: 19.2 MB of movie) to a loopback server
// that reads and discards the body. What matters is the memory the upload costs, reported as
// the peak growth of the process's resident memory over the movie's size (goal: at most 1.5):
// once with the body streamed from the file as it is sent, and once built whole in memory as
// Base64 text inside a JSON document, for comparison.
#include "network/VLDNetworkManager.h"
#include "recording/VLDJsonFileBody.h"
#include "sdk/VLDDeployment.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

constexpr qint64 kMovieBytes = 120LL * 1'280'000 / 8;

/** Reads a line of /proc/self/status in kB, as bytes. */
qint64 statusBytes(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stoll(line.substr(prefix.size())) * 1024;
    }
    return 0;
}

/** Starts measuring the peak afresh (Linux: clears the high-water mark of resident memory). */
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

/** An HTTP server on loopback that discards every request body and answers {"result": {}}. */
class DiscardingServer
{
public:
    DiscardingServer()
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address);
        listen(m_socket, 4);
        socklen_t length = sizeof address;
        getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~DiscardingServer()
    {
        m_stopping = true;
        shutdown(m_socket, SHUT_RDWR);
        close(m_socket);
        m_thread.join();
    }
    int port() const { return m_port; }

private:
    void serve()
    {
        while (!m_stopping) {
            const int client = accept(m_socket, nullptr, nullptr);
            if (client < 0)
                return;
            answer(client);
            close(client);
        }
    }
    static void answer(int client)
    {
        std::string head;
        char buffer[64 * 1024];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = read(client, buffer, sizeof buffer);
            if (got <= 0)
                return;
            head.append(buffer, size_t(got));
        }
        const size_t end = head.find("\r\n\r\n") + 4;
        long long remaining = 0;
        for (const char *name : {"Content-Length:", "content-length:"}) {
            const size_t at = head.find(name);
            if (at != std::string::npos && at < end)
                remaining = std::stoll(head.substr(at + std::strlen(name)));
        }
        remaining -= (long long)(head.size() - end);
        while (remaining > 0) {
            const ssize_t got = read(client, buffer, sizeof buffer);
            if (got <= 0)
                return;
            remaining -= got;
        }
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 13\r\n"
                                  "Connection: close\r\n\r\n{\"result\":{}}";
        (void)!write(client, reply.data(), reply.size());
    }

    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping {false};
    std::thread m_thread;
};

DiscardingServer *server = nullptr;
QString moviePath;

Json resultRecord()
{
    return Json {{"aKey", "product"}, {"os", "ios"}, {"devId", "device"}, {"cKey", "client"},
                 {"interceptId", "intercept-1"}, {"type", "recording"}};
}

/** Sends one upload made by `send` and runs the event loop until it has ended. */
template <typename Send>
void uploadOnce(Send send)
{
    QEventLoop loop;
    bool ok = false;
    send([&](const Json &) { ok = true; loop.quit(); }, [&](const Json &) { loop.quit(); });
    loop.exec();
    if (!ok)
        qFatal("the upload failed");
}

template <typename Send>
void measure(benchmark::State &state, Send send)
{
    qint64 worst = 0;
    for (auto _ : state) {
        const qint64 before = statusBytes("VmRSS");
        resetPeak();
        uploadOnce(send);
        worst = std::max(worst, statusBytes("VmHWM") - before);
    }
    state.counters["movie_MB"] = double(kMovieBytes) / 1e6;
    state.counters["peak_MB"] = double(worst) / 1e6;
    state.counters["peak_over_movie"] = double(worst) / double(kMovieBytes);
}

void recording_upload_streamed(benchmark::State &state)
{
    measure(state, [](VLDCompletion done, VLDErrorBlock failed) {
        VLDNetworkManager::shared().deliver(QStringLiteral("setInterceptResult"),
                                            VLDJsonFileBody::create(resultRecord(), "base64", moviePath),
                                            [done, failed](VLDDelivery outcome, const Json &value) {
                                                (outcome == VLDDelivery::Delivered ? done : failed)(value);
                                            }, nullptr);
    });
}

/** The same body built whole: the movie's bytes, their Base64 text and the JSON document. */
void recording_upload_in_memory(benchmark::State &state)
{
    measure(state, [](VLDCompletion done, VLDErrorBlock failed) {
        QFile movie(moviePath);
        movie.open(QIODevice::ReadOnly);
        Json record = resultRecord();
        record["base64"] = QString::fromLatin1(movie.readAll().toBase64()).toStdString();
        VLDNetworkManager::shared().post(QStringLiteral("setInterceptResult"), record, done, failed);
    });
}

} // namespace

BENCHMARK(recording_upload_streamed)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(recording_upload_in_memory)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir folder;
    moviePath = folder.filePath(QStringLiteral("screen_video.mov"));
    {
        // Encoded video is close to random bytes: nothing in the path can shrink it.
        QFile movie(moviePath);
        movie.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 written = 0; written < kMovieBytes; written += block.size()) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            movie.write(block.constData(), std::min<qint64>(block.size(), kMovieBytes - written));
        }
    }
    DiscardingServer discarding;
    server = &discarding;
    VLDDeployment deployment = VLDDeployment::current();
    deployment.serverOverride = QUrl(QStringLiteral("http://127.0.0.1:%1/parse/").arg(discarding.port()));
    VLDDeployment::setCurrent(deployment);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
