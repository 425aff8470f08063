// A Pro offload with XXH64 against the pipeline a careful user would script for the same proof,
// and against the bare copy floor, on the same card and the same disks.
//
//   offload-bench [--shape video|stills|tiny | --card DIR] [--video-gib N] [--work DIR]
//                 [--dest DIR] [--dest DIR] [--only ours|scripted|floor] [--dests N] [--repeat N]
//   offload-bench --make-card DIR --shape video|stills|tiny [--video-gib N]
//
// Shapes (the card is made in a private folder below --work, by default the temporary folder,
// and removed at the end; --make-card makes one to keep and pass later with --card):
//   video:  4 GiB (or --video-gib N) of clips of 200 MB to 1 GB and 2,000 stills of 10 to 500 KB
//   stills: 20,000 files of 4 to 64 KiB in nested folders
//   tiny:   200,000 files of 1 KiB
// --card takes any existing tree instead, read only (with --shape naming its shape for the targets). Destinations default to folders beside the
// card's work folder (pass folders on other disks with --dest). Before every pass the card and
// the destinations are synced and their cached pages dropped. Printed per destination count:
// each time, the ratios (ours / scripted, ours / floor), and the peak memory of this process
// while ours ran (it is reset before each run of ours) and what it still holds once ours has
// returned and freed memory has gone back to the system, as the queue gives it back.
//   scripted: xxhsum list of the card; per destination cp -r; sync; drop the copies' cached
//             pages; xxhsum -c against the list
//   floor:    cp -r to each destination; sync
//   ours:     one destination through performCopy, two through performFanOutCopy
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/FileIO.h"
#include "base/FreedMemory.h"
#include "copy/CopyRun.h"
#include "copy/FanOutCopy.h"

extern char** environ;

using namespace marlox;
namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

double seconds(SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); }

// Pseudo-random bytes, so that no file system or disk can shrink them. One per card.
class CardWriter {
public:
    explicit CardWriter(std::uint64_t seed) : random_(seed), block_((4 << 20) / sizeof(std::uint64_t)) {}

    bool write(const fs::path& file, std::int64_t bytes) {
        if (file.parent_path() != lastFolder_) {
            std::error_code ec;
            fs::create_directories(file.parent_path(), ec);
            lastFolder_ = file.parent_path();
        }
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        bool ok = true;
        for (std::int64_t written = 0; ok && written < bytes;) {
            const auto n = std::min<std::int64_t>(bytes - written, 4 << 20);
            fill(static_cast<std::size_t>((n + 7) / 8));
            ok = !FileIO::writeAll(fd, std::string_view(reinterpret_cast<const char*>(block_.data()), n));
            written += n;
        }
        total_ += bytes;
        ++files_;
        return ::close(fd) == 0 && ok;
    }

    std::uint64_t next() { return random_(); }
    std::int64_t total() const { return total_; }

private:
    void fill(std::size_t words) {
        std::uint64_t x = random_() | 1;
        for (std::size_t i = 0; i < words; ++i) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            block_[i] = x;
        }
    }

    std::mt19937_64 random_;
    std::vector<std::uint64_t> block_;
    fs::path lastFolder_;
    std::int64_t total_ = 0;
    std::int64_t files_ = 0;
};

// Clips and stills, as a cinema camera card with a stills folder.
bool makeVideo(const fs::path& card, double gib, CardWriter& out) {
    const double scale = gib / 4.0;
    const auto clipBytes = static_cast<std::int64_t>(3.5 * double(1LL << 30) * scale);
    std::int64_t clips = 0;
    for (int i = 1; clips < clipBytes; ++i) {
        const std::int64_t size = std::min<std::int64_t>(
            clipBytes - clips,
            static_cast<std::int64_t>(double((200 + out.next() % 800) * 1'000'000) * std::min(scale, 1.0)) + 1);
        if (!out.write(card / "CLIPS" / fmt::format("A001C{:03d}.MOV", i), size)) return false;
        clips += size;
    }
    const int stills = std::max(1, static_cast<int>(2000 * std::min(scale, 1.0)));
    for (int i = 0; i < stills; ++i)
        if (!out.write(card / "DCIM" / fmt::format("{:03d}CANON", 100 + i / 500) / fmt::format("IMG_{:04d}.JPG", i),
                       10'000 + static_cast<std::int64_t>(out.next() % 490'000)))
            return false;
    return true;
}

// 20,000 files of 4 to 64 KiB, 250 to a folder, the folders grouped by day.
bool makeStills(const fs::path& card, CardWriter& out) {
    for (int i = 0; i < 20'000; ++i) {
        const fs::path folder =
            card / "DCIM" / fmt::format("DAY{:02d}", i / 5000) / fmt::format("{:03d}MARLX", 100 + i / 250);
        if (!out.write(folder / fmt::format("IMG_{:05d}.JPG", i),
                       4096 + static_cast<std::int64_t>(out.next() % (60 * 1024 + 1))))
            return false;
    }
    return true;
}

// 200,000 files of 1 KiB, 1,000 to a folder.
bool makeTiny(const fs::path& card, CardWriter& out) {
    for (int i = 0; i < 200'000; ++i)
        if (!out.write(card / "LOGS" / fmt::format("{:04d}", i / 1000) / fmt::format("F{:06d}.BIN", i), 1024))
            return false;
    return true;
}

bool makeCard(const fs::path& card, const std::string& shape, double videoGib) {
    CardWriter out(42);
    const bool ok = shape == "video"    ? makeVideo(card, videoGib, out)
                    : shape == "stills" ? makeStills(card, out)
                    : shape == "tiny"   ? makeTiny(card, out)
                                        : false;
    return ok;
}

struct Tree {
    std::vector<std::string> rels;  // the card's files, relative to it
    std::int64_t bytes = 0;
};

Tree filesBelow(const fs::path& root) {
    Tree tree;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec)) {
            tree.rels.push_back(fs::relative(it->path(), root).string());
            tree.bytes += static_cast<std::int64_t>(it->file_size(ec));
        }
    std::sort(tree.rels.begin(), tree.rels.end());
    return tree;
}

// Drops the cached pages of every file below `root`; they must be clean (synced) already, so
// that the next read meets the disk.
void dropCache(const fs::path& root) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// Runs a tool without a shell, in `cwd` when given; false unless it exits 0.
bool run(std::vector<std::string> argv, const std::optional<fs::path>& cwd = std::nullopt,
         const std::optional<fs::path>& output = std::nullopt, bool append = false) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (cwd) posix_spawn_file_actions_addchdir_np(&actions, cwd->c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output ? output->c_str() : "/dev/null",
                                     O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644);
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

// Kibibytes of a "Vm…:" line of /proc/self/status.
std::int64_t statusKiB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0) return std::atoll(line.c_str() + key.size() + 1);
    return 0;
}

// Sets the process's peak resident size back to what it holds now.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Setup {
    fs::path card;
    fs::path work;  // the bench's own folder: the list and, by default, the destinations
    std::vector<fs::path> dests;
    Tree tree;
};

void coldStart(const Setup& s, std::size_t destCount) {
    for (std::size_t i = 0; i < destCount; ++i) {
        fs::remove_all(s.dests[i] / "A001");
        fs::create_directories(s.dests[i]);
    }
    run({"sync"});
    dropCache(s.card);
}

std::optional<double> scripted(const Setup& s, std::size_t destCount) {
    coldStart(s, destCount);
    const auto start = SteadyClock::now();
    const fs::path list = s.work / "card.xxh";
    // As xargs would: as many names per call as the argument space allows.
    constexpr std::size_t argumentBytes = 512 * 1024;
    for (std::size_t from = 0; from < s.tree.rels.size();) {
        const bool first = from == 0;
        std::vector<std::string> hash{"xxhsum", "-H1"};
        std::size_t bytes = 0;
        for (; from < s.tree.rels.size() && bytes < argumentBytes; ++from) {
            hash.push_back(s.tree.rels[from]);
            bytes += s.tree.rels[from].size() + 1;
        }
        if (!run(hash, s.card, list, !first)) return std::nullopt;
    }
    for (std::size_t i = 0; i < destCount; ++i)
        if (!run({"cp", "-r", s.card.string(), (s.dests[i] / "A001").string()})) return std::nullopt;
    run({"sync"});
    for (std::size_t i = 0; i < destCount; ++i) {
        dropCache(s.dests[i] / "A001");
        if (!run({"xxhsum", "-q", "-c", list.string()}, s.dests[i] / "A001")) return std::nullopt;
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

struct Ours {
    double seconds = 0;
    double startMiB = 0;  // resident before it ran: the bench's own list of the card is in it
    double peakMiB = 0;   // while it ran
    double afterMiB = 0;  // resident once it returned and freed memory went back, as the queue does
    double copySeconds = 0;    // start to the last folder flushed
    double verifySeconds = 0;  // the read-back left after that
};

// A Pro offload as the queue runs it: one destination through the copy run, two through the
// fan-out copy (one read of the card for both).
std::optional<Ours> ours(const Setup& s, std::size_t destCount) {
    coldStart(s, destCount);
    returnFreedMemory();
    Ours out;
    out.startMiB = double(statusKiB("VmRSS")) / 1024.0;
    resetPeak();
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
    out.seconds = seconds(SteadyClock::now() - start);
    out.peakMiB = double(statusKiB("VmHWM")) / 1024.0;
    if (!results.empty()) {
        out.copySeconds = results.front().copyMs / 1000.0;
        out.verifySeconds = results.front().verifyMs / 1000.0;
    }
    bool ok = results.size() == destCount;
    for (const auto& r : results)
        if (r.errors != 0 || !r.success || r.copiedFiles != static_cast<std::int64_t>(s.tree.rels.size())) {
            for (const auto& e : r.errorList) fmt::print("  {}: {}\n", e.file, e.text.english());
            ok = false;
        }
    results.clear();
    results.shrink_to_fit();
    returnFreedMemory();
    out.afterMiB = double(statusKiB("VmRSS")) / 1024.0;
    if (!ok) return std::nullopt;
    return out;
}

void usage() {
    std::fputs("usage: offload-bench [--shape video|stills|tiny | --card DIR] [--video-gib N] [--work DIR]\n"
               "                     [--dest DIR] [--dest DIR] [--only ours|scripted|floor] [--dests N] [--repeat N]\n"
               "       offload-bench --make-card DIR --shape video|stills|tiny [--video-gib N]\n",
               stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::string shape = "video";
    double videoGib = 4.0;
    std::optional<fs::path> card, makeOnly, work;
    std::vector<fs::path> dests;
    std::string only;  // one contender alone, for profiling; no ratios then
    std::size_t firstCount = 1, lastCount = 2;
    int repeat = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool more = i + 1 < argc;
        if (arg == "--shape" && more) shape = argv[++i];
        else if (arg == "--video-gib" && more) videoGib = std::max(0.01, std::atof(argv[++i]));
        else if (arg == "--card" && more) card = fs::absolute(argv[++i]);
        else if (arg == "--make-card" && more) makeOnly = fs::absolute(argv[++i]);
        else if (arg == "--work" && more) work = fs::absolute(argv[++i]);
        else if (arg == "--dest" && more) dests.emplace_back(argv[++i]);
        else if (arg == "--only" && more) only = argv[++i];
        else if (arg == "--repeat" && more) repeat = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--dests" && more) firstCount = lastCount = std::clamp(std::atoi(argv[++i]), 1, 2);
        else {
            usage();
            return arg == "-h" || arg == "--help" ? 0 : 2;
        }
    }
    if (shape != "video" && shape != "stills" && shape != "tiny") {
        usage();
        return 2;
    }
    if (makeOnly) {
        if (fs::exists(*makeOnly)) {
            fmt::print("{} exists already\n", makeOnly->string());
            return 1;
        }
        if (!makeCard(*makeOnly, shape, videoGib)) {
            std::perror("writing the card");
            return 1;
        }
        run({"sync"});
        const Tree tree = filesBelow(*makeOnly);
        fmt::print("{} card: {} files, {:.2f} GiB in {}\n", shape, tree.rels.size(),
                   double(tree.bytes) / double(1LL << 30), makeOnly->string());
        return 0;
    }

    std::string pattern = ((work ? *work : fs::temp_directory_path()) / "offload-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    Setup s;
    s.work = pattern;
    s.card = card ? *card : s.work / "A001";
    for (std::size_t i = 0; i < 2; ++i)
        s.dests.push_back(i < dests.size() ? dests[i] / fmt::format("offload-bench-{}", ::getpid())
                                           : s.work / fmt::format("dest{}", i + 1));
    if (!card) {
        fmt::print("making the {} card in {}\n", shape, s.card.string());
        std::fflush(stdout);
        if (!makeCard(s.card, shape, videoGib)) {
            std::perror("writing the card");
            fs::remove_all(s.work);
            return 1;
        }
    }
    s.tree = filesBelow(s.card);
    fmt::print("card: {} files, {:.2f} GiB{}\n", s.tree.rels.size(), double(s.tree.bytes) / double(1LL << 30),
               card ? "" : fmt::format(" ({})", shape));

    int status = 0;
    const auto oursLine = [](const Ours& o) {
        return fmt::format(
            "{:.2f} s (copy {:.2f} s, verify tail {:.2f} s), start {:.1f} MiB, peak {:.1f} MiB, after {:.1f} MiB",
            o.seconds, o.copySeconds, o.verifySeconds, o.startMiB, o.peakMiB, o.afterMiB);
    };
    if (only.empty())
        fmt::print("{:<6} {:>9} {:>10} {:>9} {:>12} {:>10} {:>10} {:>10}\n", "dests", "ours s", "scripted s", "floor s",
                   "ours/script", "ours/floor", "peak MiB", "after MiB");
    for (std::size_t n = firstCount; n <= lastCount; ++n) {
        for (int r = 0; r < repeat; ++r) {
            if (!only.empty()) {
                std::string line = "failed";
                if (only == "ours") {
                    if (const auto t = ours(s, n)) line = oursLine(*t);
                } else if (const auto t = only == "scripted" ? scripted(s, n) : floor(s, n)) {
                    line = fmt::format("{:.2f} s", *t);
                }
                if (line == "failed") status = 1;
                fmt::print("{:<6} {}: {}\n", n, only, line);
                std::fflush(stdout);
                continue;
            }
            const auto a = ours(s, n);
            const auto b = scripted(s, n);
            const auto c = floor(s, n);
            if (!a || !b || !c) {
                fmt::print("{:<6} a run failed (ours {}, scripted {}, floor {})\n", n, a.has_value(), b.has_value(),
                           c.has_value());
                status = 1;
                continue;
            }
            fmt::print("{:<6} {:>9.2f} {:>10.2f} {:>9.2f} {:>12.2f} {:>10.2f} {:>10.1f} {:>10.1f}\n", n, a->seconds, *b,
                       *c, a->seconds / *b, a->seconds / *c, a->peakMiB, a->afterMiB);
            std::fflush(stdout);
        }
    }
    if (only.empty())
        fmt::print("targets: ours/script at most 0.60; ours/floor at most {:.2f}; peak under 200 MiB\n",
                   shape == "video" ? 1.3 : 2.0);
    std::error_code ec;
    for (std::size_t i = 0; i < 2; ++i) fs::remove_all(s.dests[i], ec);
    fs::remove_all(s.work, ec);
    return status;
}
