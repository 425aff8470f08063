// A Pro offload with XXH64 against the pipeline a careful user would script for the same proof,
// and against the bare copy floor, on the same card-like tree and the same disks.
//
//   offload-bench [--scale F] [--dest DIR] [--dest DIR] [--only ours|scripted|floor] [--dests N]
//                [--repeat N]
//
// The tree (about 4 GiB at scale 1: clips of 200 MB to 1 GB and 2,000 files of 10 to 500 KB)
// is made in a private temporary folder; destinations default to folders beside it (pass
// folders on other disks with --dest). Before every pass the cached pages of the source and the
// destinations are dropped. Printed: each time, the ratios (ours / scripted, ours / floor) for
// one and for two destinations, and the peak memory of this process.
//   scripted: xxhsum list of the source; per destination cp -r, sync, drop the copy's cached
//             pages, xxhsum -c against the list
//   floor:    cp -r to each destination, sync
//   ours:     one destination through performCopy, two through performFanOutCopy
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/FileIO.h"
#include "copy/CopyRun.h"
#include "copy/FanOutCopy.h"

extern char** environ;

using namespace marlox;
namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

double seconds(SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); }

bool writeFile(const fs::path& file, std::int64_t bytes, std::uint64_t seed) {
    fs::create_directories(file.parent_path());
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::vector<std::uint64_t> block((4 << 20) / sizeof(std::uint64_t));
    std::uint64_t x = seed | 1;
    bool ok = true;
    for (std::int64_t written = 0; ok && written < bytes;) {
        for (auto& word : block) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            word = x;
        }
        const auto n = std::min<std::int64_t>(bytes - written, 4 << 20);
        ok = !FileIO::writeAll(fd, std::string_view(reinterpret_cast<const char*>(block.data()), n));
        written += n;
    }
    return ::close(fd) == 0 && ok;
}

// A card-like tree; returns its total bytes, or none when it could not be written.
std::optional<std::int64_t> makeCard(const fs::path& card, double scale) {
    std::mt19937_64 random(42);
    std::int64_t total = 0;
    const std::int64_t clipBytes = static_cast<std::int64_t>(3.5 * double(1LL << 30) * scale);
    for (int i = 1; total < clipBytes; ++i) {
        const std::int64_t size = std::min<std::int64_t>(
            clipBytes - total, static_cast<std::int64_t>((200 + random() % 800) * 1'000'000 * std::min(scale, 1.0)) + 1);
        if (!writeFile(card / "CLIPS" / fmt::format("A001C{:03d}.MOV", i), size, random())) return std::nullopt;
        total += size;
    }
    const int smallFiles = std::max(1, static_cast<int>(2000 * std::min(scale, 1.0)));
    for (int i = 0; i < smallFiles; ++i) {
        const std::int64_t size = 10'000 + static_cast<std::int64_t>(random() % 490'000);
        if (!writeFile(card / "DCIM" / fmt::format("{:03d}CANON", 100 + i / 500) / fmt::format("IMG_{:04d}.JPG", i),
                       size, random()))
            return std::nullopt;
        total += size;
    }
    return total;
}

std::vector<fs::path> filesBelow(const fs::path& root) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file()) files.push_back(it->path());
    return files;
}

// Flushes and drops the cached pages of every file below `root`, so the next read meets the disk.
void dropCache(const fs::path& root) {
    for (const auto& file : filesBelow(root)) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// Runs a tool without a shell, in `cwd` when given; false unless it exits 0.
bool run(std::vector<std::string> argv, const std::optional<fs::path>& cwd = std::nullopt,
         const std::optional<fs::path>& output = std::nullopt) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (cwd) posix_spawn_file_actions_addchdir_np(&actions, cwd->c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output ? output->c_str() : "/dev/null",
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Setup {
    fs::path card;
    std::vector<fs::path> dests;
    std::vector<std::string> rels;  // the card's files, relative to it
};

void coldStart(const Setup& s, std::size_t destCount) {
    dropCache(s.card);
    for (std::size_t i = 0; i < destCount; ++i) {
        fs::remove_all(s.dests[i] / "A001");
        fs::create_directories(s.dests[i]);
    }
    run({"sync"});
}

std::optional<double> scripted(const Setup& s, std::size_t destCount) {
    coldStart(s, destCount);
    const auto start = SteadyClock::now();
    const fs::path list = s.card.parent_path() / "card.xxh";
    std::vector<std::string> hash{"xxhsum", "-H1"};
    hash.insert(hash.end(), s.rels.begin(), s.rels.end());
    if (!run(hash, s.card, list)) return std::nullopt;
    for (std::size_t i = 0; i < destCount; ++i)
        if (!run({"cp", "-r", s.card.string(), (s.dests[i] / "A001").string()})) return std::nullopt;
    run({"sync"});
    for (std::size_t i = 0; i < destCount; ++i) {
        dropCache(s.dests[i] / "A001");
        if (!run({"xxhsum", "-c", list.string()}, s.dests[i] / "A001")) return std::nullopt;
    }
    return seconds(SteadyClock::now() - start);
}

std::optional<double> floor(const Setup& s, std::size_t destCount) {
    coldStart(s, destCount);
    const auto start = SteadyClock::now();
    for (std::size_t i = 0; i < destCount; ++i)
        if (!run({"cp", "-r", s.card.string(), (s.dests[i] / "A001").string()})) return std::nullopt;
    run({"sync"});
    return seconds(SteadyClock::now() - start);
}

// A Pro offload as the queue runs it: one destination through the copy run, two through the
// fan-out copy (one read of the card for both).
std::optional<double> ours(const Setup& s, std::size_t destCount) {
    coldStart(s, destCount);
    const auto start = SteadyClock::now();
    std::vector<CopyResult> results;
    if (destCount == 1) {
        CopyEngine::CopyRequest request;
        request.source = s.card;
        request.destRoot = s.dests[0];
        request.folderName = "A001";
        request.mode = CopyMode::pro;
        request.algo = HashAlgorithm::xxh64;
        results.push_back(CopyEngine::performCopy(request));
    } else {
        CopyEngine::FanOutRequest request;
        request.source = s.card;
        for (std::size_t i = 0; i < destCount; ++i)
            request.destinations.push_back({s.dests[i], DestinationCapacity::unprobed(), {}, {}});
        request.folderName = "A001";
        request.mode = CopyMode::pro;
        request.algo = HashAlgorithm::xxh64;
        results = CopyEngine::performFanOutCopy(request);
    }
    const double elapsed = seconds(SteadyClock::now() - start);
    if (results.size() != destCount) return std::nullopt;
    for (const auto& r : results)
        if (r.errors != 0 || !r.success || r.copiedFiles != static_cast<std::int64_t>(s.rels.size())) {
            for (const auto& e : r.errorList) fmt::print("  {}: {}\n", e.file, e.text.english());
            return std::nullopt;
        }
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    double scale = 1.0;
    std::vector<fs::path> dests;
    std::string only;        // one contender alone, for profiling; no ratios then
    std::size_t firstCount = 1, lastCount = 2;
    int repeat = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--scale" && i + 1 < argc) scale = std::max(0.001, std::atof(argv[++i]));
        else if (arg == "--dest" && i + 1 < argc) dests.emplace_back(argv[++i]);
        else if (arg == "--only" && i + 1 < argc) only = argv[++i];
        else if (arg == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--dests" && i + 1 < argc) firstCount = lastCount = std::clamp(std::atoi(argv[++i]), 1, 2);
        else {
            std::fputs("usage: offload-bench [--scale F] [--dest DIR] [--dest DIR] [--only ours|scripted|floor] "
                       "[--dests N] [--repeat N]\n",
                       stdout);
            return arg == "-h" || arg == "--help" ? 0 : 2;
        }
    }
    std::string pattern = (fs::temp_directory_path() / "offload-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = pattern;
    Setup s{folder / "A001", {}, {}};
    for (std::size_t i = 0; i < 2; ++i)
        s.dests.push_back(i < dests.size() ? dests[i] / fmt::format("offload-bench-{}", ::getpid())
                                           : folder / fmt::format("dest{}", i + 1));
    fmt::print("making the card in {}\n", s.card.string());
    const auto bytes = makeCard(s.card, scale);
    if (!bytes) {
        std::perror("writing the card");
        fs::remove_all(folder);
        return 1;
    }
    for (const auto& file : filesBelow(s.card)) s.rels.push_back(fs::relative(file, s.card).string());
    fmt::print("card: {} files, {:.2f} GiB\n", s.rels.size(), double(*bytes) / double(1LL << 30));

    int status = 0;
    if (only.empty())
        fmt::print("{:<6} {:>9} {:>10} {:>9} {:>12} {:>10}\n", "dests", "ours s", "scripted s", "floor s",
                   "ours/script", "ours/floor");
    for (std::size_t n = firstCount; n <= lastCount; ++n) {
        if (!only.empty()) {
            for (int r = 0; r < repeat; ++r) {
                const auto t = only == "ours" ? ours(s, n) : only == "scripted" ? scripted(s, n) : floor(s, n);
                fmt::print("{:<6} {}: {}\n", n, only, t ? fmt::format("{:.2f} s", *t) : std::string("failed"));
                std::fflush(stdout);
                if (!t) status = 1;
            }
            continue;
        }
        const auto a = ours(s, n), b = scripted(s, n), c = floor(s, n);
        if (!a || !b || !c) {
            fmt::print("{:<6} a run failed (ours {}, scripted {}, floor {})\n", n, a.has_value(), b.has_value(),
                       c.has_value());
            status = 1;
            continue;
        }
        fmt::print("{:<6} {:>9.2f} {:>10.2f} {:>9.2f} {:>12.2f} {:>10.2f}\n", n, *a, *b, *c, *a / *b, *a / *c);
    }
    if (only.empty()) fmt::print("targets: ours/script at most 0.60, ours/floor at most 1.30\n");
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    fmt::print("peak memory of this process: {:.1f} MiB (target under 200 MiB)\n", double(usage.ru_maxrss) / 1024.0);
    std::error_code ec;
    fs::remove_all(folder, ec);
    for (std::size_t i = 0; i < dests.size() && i < 2; ++i) fs::remove_all(s.dests[i], ec);
    return status;
}
