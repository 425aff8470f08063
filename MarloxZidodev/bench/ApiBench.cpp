// The loopback API under load while a real offload runs, and how long the main thread is ever
// kept from its event loop.
//
//   api-bench [--files N] [--file-bytes B] [--clients N] [--dest DIR]
//
// A card-like folder of N small files (10,000 of 4 KB by default) in a private temporary folder
// is offloaded twice through the engine's queue on this process's main thread (Pro, XXH64, an
// ASC MHL): once alone, once while N loopback clients (8 by default) ask GET /status back to
// back. Printed: the offload's time, the longest main-thread stall of each pass (the largest
// lateness of a 2 ms timer), and for the loaded pass the requests per second and the latency
// percentiles the clients saw. Goals: p99 under 20 ms, no stall over 50 ms. With
// API_BENCH_TRACE set, every stall over 20 ms and every queue task over 10 ms is printed as it
// happens (tasks by their mangled type, which names the queue function that posted them).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "FreeLoopbackPort.h"
#include "automation/APIStatus.h"
#include "base/Executor.h"
#include "model/HTTPAPIServer.h"
#include "model/QtExecutor.h"
#include "queue/EngineCopyRunner.h"
#include "queue/TransferManager.h"

using namespace marlox;
using namespace marlox::zidodev;
namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr std::string_view token = "bench-token-0123456789abcdef";

// The queue's executor on the main thread, timing each task when asked to.
class TracedExecutor final : public Executor {
public:
    void post(Task task) override { inner_.post(timed(std::move(task))); }
    std::shared_ptr<Scheduled> postAfter(std::chrono::milliseconds delay, Task task) override {
        return inner_.postAfter(delay, timed(std::move(task)));
    }
    bool isCurrent() const override { return inner_.isCurrent(); }

private:
    static Task timed(Task task) {
        if (!std::getenv("API_BENCH_TRACE")) return task;
        return [task = std::move(task)] {
            const auto started = SteadyClock::now();
            task();
            const auto took = std::chrono::duration<double, std::milli>(SteadyClock::now() - started).count();
            if (took > 10) std::printf("  task %.1f ms: %s\n", took, task.target_type().name());
        };
    }
    QtExecutor inner_;
};

struct Options {
    int files = 10'000;
    int fileBytes = 4096;
    int clients = 8;
    std::optional<fs::path> dest;
};

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (i + 1 >= argc) return std::nullopt;
        const char* value = argv[++i];
        if (flag == "--files") options.files = std::atoi(value);
        else if (flag == "--file-bytes") options.fileBytes = std::atoi(value);
        else if (flag == "--clients") options.clients = std::atoi(value);
        else if (flag == "--dest") options.dest = value;
        else return std::nullopt;
    }
    if (options.files < 1 || options.fileBytes < 0 || options.clients < 0) return std::nullopt;
    return options;
}

bool makeCard(const fs::path& card, const Options& options) {
    std::string bytes(static_cast<std::size_t>(options.fileBytes), '\0');
    for (int i = 0; i < options.files; ++i) {
        for (std::size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<char>((i * 131 + b * 7) & 0xff);
        const fs::path file = card / "DCIM" / fmt::format("{:03d}CANON", i / 1000) / fmt::format("IMG_{:05d}.CR3", i);
        if (i % 1000 == 0) fs::create_directories(file.parent_path());
        std::FILE* out = std::fopen(file.c_str(), "wb");
        if (!out) return false;
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        if (std::fclose(out) != 0 || !written) return false;
    }
    return true;
}

// The largest lateness of a 2 ms timer on the main thread while it runs.
class StallMeter {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = SteadyClock::now();
            if (std::getenv("API_BENCH_TRACE") && now - last_ - period > std::chrono::milliseconds(20))
                std::printf("  stall %.1f ms at %.3f s\n", std::chrono::duration<double, std::milli>(now - last_ - period).count(),
                            std::chrono::duration<double>(now - origin_).count());
            longest_ = std::max(longest_, now - last_ - period);
            last_ = now;
        });
    }
    void start() {
        longest_ = {};
        last_ = origin_ = SteadyClock::now();
        timer_.start(period);
    }
    double stop() {
        timer_.stop();
        return std::chrono::duration<double, std::milli>(longest_).count();
    }

private:
    static constexpr std::chrono::milliseconds period{2};
    QTimer timer_;
    SteadyClock::time_point last_, origin_;
    SteadyClock::duration longest_{};
};

// One client: GET /status over a new connection each time, until told to stop.
void client(std::uint16_t port, const std::atomic<bool>& stop, std::vector<double>& latencies, std::atomic<int>& failures) {
    const std::string request =
        fmt::format("GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer {}\r\n\r\n", token);
    std::vector<char> buffer(1 << 16);
    while (!stop) {
        const auto started = SteadyClock::now();
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
        std::string answer;
        for (ssize_t got; ok && (got = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0;)
            answer.append(buffer.data(), static_cast<std::size_t>(got));
        ::close(fd);
        if (ok && answer.starts_with("HTTP/1.1 200 "))
            latencies.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - started).count());
        else
            ++failures;
    }
}

double percentile(std::vector<double>& values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

struct Pass {
    double offloadSeconds = 0;
    double stallMs = 0;
    std::string state;
    int requests = 0, failures = 0;
    std::vector<double> latencies;
};

Pass offload(TransferManager& manager, const fs::path& card, const fs::path& dest, std::uint16_t port, int clients,
             StallMeter& meter) {
    TransferManager::Pair pair;
    pair.source = TransferSource("BENCH_CARD", card.string());
    pair.destRoot = dest.string();
    pair.destVolumeName = dest.filename().string();
    TransferOptions options;
    options.folderFormat = "{Source Name}";
    options.mode = CopyMode::pro;
    options.algo = HashAlgorithm::xxh64;
    options.writeASCMHL = true;
    fs::create_directories(dest);

    Pass pass;
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::vector<std::vector<double>> perClient(static_cast<std::size_t>(clients));
    std::vector<std::thread> threads;

    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const auto& transfers = manager.transfers();
        if (!transfers.empty() && std::all_of(transfers.begin(), transfers.end(), [](const Transfer& t) {
                return t.state.isTerminal();
            }))
            loop.quit();
    });
    const auto started = SteadyClock::now();
    meter.start();
    const auto adding = SteadyClock::now();
    manager.add({pair}, options);
    if (std::getenv("API_BENCH_TRACE"))
        std::printf("  add took %.1f ms\n", std::chrono::duration<double, std::milli>(SteadyClock::now() - adding).count());
    for (int i = 0; i < clients; ++i)
        threads.emplace_back(client, port, std::cref(stop), std::ref(perClient[static_cast<std::size_t>(i)]), std::ref(failures));
    poll.start(20);
    loop.exec();
    pass.stallMs = meter.stop();
    pass.offloadSeconds = std::chrono::duration<double>(SteadyClock::now() - started).count();
    // The clients' last requests need this thread's loop to be answered.
    stop = true;
    std::atomic<int> joined{0};
    std::thread joiner([&] {
        for (auto& thread : threads) thread.join();
        joined = 1;
    });
    while (!joined) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    joiner.join();
    for (auto& latencies : perClient) pass.latencies.insert(pass.latencies.end(), latencies.begin(), latencies.end());
    pass.requests = static_cast<int>(pass.latencies.size());
    pass.failures = failures;
    pass.state = std::string(manager.transfers().back().state.rawValue());
    manager.clearFinished();
    return pass;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const auto options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: api-bench [--files N] [--file-bytes B] [--clients N] [--dest DIR]\n");
        return 2;
    }
    char folderName[] = "/tmp/api-bench-XXXXXX";
    if (!::mkdtemp(folderName)) return 1;
    const fs::path folder = folderName;
    const fs::path card = folder / "BENCH_CARD";
    const fs::path destBase = options->dest.value_or(folder / "drives");
    std::printf("making %d files of %d bytes …\n", options->files, options->fileBytes);
    if (!makeCard(card, *options)) {
        std::fprintf(stderr, "could not write the card under %s\n", folder.c_str());
        return 1;
    }

    auto manager = std::make_unique<TransferManager>(std::make_shared<TracedExecutor>(),
                                                     std::make_shared<EngineCopyRunner>());
    manager->settings.logsRoot = (folder / "logs").string();

    APIServerCallbacks callbacks;
    callbacks.statusProvider = [&manager] {
        APIStatus::StatusInputs inputs;
        inputs.now = std::chrono::system_clock::now();
        inputs.epoch = epochSeconds(inputs.now);
        inputs.transfers = manager->transfers();
        return APIStatus::document(inputs);
    };
    HTTPAPIServer server(test::freeLoopbackPort(), std::string(token), callbacks);
    bool ready = false;
    server.onReady = [&] { ready = true; };
    server.onFailure = [](const std::string& message) { std::fprintf(stderr, "server: %s\n", message.c_str()); };
    if (const auto error = server.start()) return std::fprintf(stderr, "server: %s\n", error->message.c_str()), 1;
    while (!ready) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const std::uint16_t port = *server.boundPort();

    StallMeter meter;
    const Pass alone = offload(*manager, card, destBase / "ALONE", port, 0, meter);
    Pass loaded = offload(*manager, card, destBase / "LOADED", port, options->clients, meter);

    std::printf("offload of %d files, alone:       %.2f s, %s, longest main-thread stall %.1f ms\n", options->files,
                alone.offloadSeconds, alone.state.c_str(), alone.stallMs);
    std::printf("offload of %d files, %d clients:  %.2f s, %s, longest main-thread stall %.1f ms\n", options->files,
                options->clients, loaded.offloadSeconds, loaded.state.c_str(), loaded.stallMs);
    std::printf("GET /status: %d answered (%d failed), %.0f requests/s; latency p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                loaded.requests, loaded.failures, loaded.requests / loaded.offloadSeconds,
                percentile(loaded.latencies, 0.50), percentile(loaded.latencies, 0.99), percentile(loaded.latencies, 1.0));
    const bool met = percentile(loaded.latencies, 0.99) < 20 && std::max(alone.stallMs, loaded.stallMs) < 50;
    std::printf("goals (p99 < 20 ms, no stall > 50 ms): %s\n", met ? "met" : "NOT met");

    manager.reset();
    fs::remove_all(folder);
    return 0;
}
