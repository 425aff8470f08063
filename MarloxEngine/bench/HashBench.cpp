// Whole-file hashing speed against the command-line tools.
//
//   hash-bench [--runs N] [--chunk BYTES] [--only NAME] [--states LIST] [FILE]
//
// Without FILE a 1 GiB file of pseudo-random bytes is made in a private temporary folder and
// removed at the end. Each algorithm hashes the file whole through the engine's file digest and
// through its tool, taking turns (best of N runs), with the file in each of these states:
//   cached   every page in the page cache (the file is read once first);
//   dropped  no page in the cache before each run: both read through the cache from the medium;
//   direct   no page in the cache; ours reads past it, as a proof from the medium does, and the
//            tool reads as in `dropped`.
// One line per state and algorithm gives both times in seconds and their ratio (ours / tool;
// below 1 is faster). --chunk makes ours read in chunks of that size through the read-ahead
// thread whatever the cache holds (the engine's reads before cached files were read in small
// pieces); --only runs one algorithm; --states takes a comma-separated list of states.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/FileIO.h"
#include "io/FileHashing.h"
#include "io/LocalSystemCalls.h"
#include "io/UncachedRead.h"
#include "model/HashAlgorithm.h"

extern char** environ;

using namespace marlox;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr std::int64_t kFileBytes = std::int64_t{1} << 30;

double seconds(SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); }

// A 1 GiB file of xorshift bytes; false when it cannot be written.
bool makeFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::vector<std::uint64_t> block((8 << 20) / sizeof(std::uint64_t));
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    bool ok = true;
    for (std::int64_t written = 0; ok && written < kFileBytes; written += 8 << 20) {
        for (auto& word : block) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            word = x;
        }
        ok = !FileIO::writeAll(fd, std::string_view(reinterpret_cast<const char*>(block.data()), 8 << 20));
    }
    return ::close(fd) == 0 && ok;
}

// Reads the whole file so that every following pass finds it in the page cache.
void warm(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::vector<char> buffer(8 << 20);
    while (::read(fd, buffer.data(), buffer.size()) > 0) {}
    ::close(fd);
}

// Writes the file's dirty pages and drops its cached ones, as a read from the medium does first.
void drop(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    UncachedRead::dropCachedPages(fd, *LocalSystemCalls::real());
    ::close(fd);
}

// Whether the start of the file is still in the page cache: a read that may not wait for the
// medium gets bytes.
bool startCached(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char byte;
    iovec span{&byte, 1};
    const bool cached = ::preadv2(fd, &span, 1, 0, RWF_NOWAIT) == 1;
    ::close(fd);
    return cached;
}

// Runs a tool without a shell; its standard output's first word (the digest) and the wall time.
std::optional<std::pair<std::string, double>> runTool(std::vector<std::string> argv) {
    int out[2];
    if (::pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const auto start = SteadyClock::now();
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; rc == 0 && (n = ::read(out[0], buffer, sizeof buffer)) != 0;)
        if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
        else if (errno != EINTR) break;
    ::close(out[0]);
    if (rc != 0) return std::nullopt;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    const double elapsed = seconds(SteadyClock::now() - start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return std::pair(text.substr(0, text.find_first_of(" \n")), elapsed);
}

struct Algorithm {
    const char* name;
    std::optional<ChecksumKind> kind;  // none: SHA-256
    std::vector<std::string> tool;
};

enum class State { cached, dropped, direct };

struct StateName {
    State state;
    const char* name;
    const char* meaning;
};

constexpr StateName kStates[] = {
    {State::cached, "cached", "page cache warm"},
    {State::dropped, "dropped", "pages dropped before each run, both read through the cache"},
    {State::direct, "direct", "pages dropped before each run, ours reads past the cache"},
};

// One digest by the engine: its own choice of reads, or every read `chunk` bytes.
Hashing::DigestResult ours(const std::filesystem::path& file, const Algorithm& a, State state,
                           std::optional<std::int64_t> chunk) {
    const HasherPtr hasher = a.kind ? Hashing::makeHasher(*a.kind) : std::make_shared<SHA256Hasher>();
    const bool noCache = state == State::direct;
    if (!chunk) return Hashing::digestFile(file, *hasher, noCache);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {{}, Hashing::ReadError{{errno, std::generic_category()}, file.string()}};
    if (noCache) UncachedRead::begin(fd, *LocalSystemCalls::real());
    struct stat info {};
    const std::optional<std::int64_t> size =
        ::fstat(fd, &info) == 0 ? std::optional<std::int64_t>(info.st_size) : std::nullopt;
    auto result = Hashing::digest(Hashing::descriptorReader(fd, file.string()), *hasher, *chunk, size);
    ::close(fd);
    return result;
}

std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> parts;
    std::stringstream in(list);
    for (std::string part; std::getline(in, part, ',');)
        if (!part.empty()) parts.push_back(part);
    return parts;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::optional<std::int64_t> chunk;
    std::string only;
    std::vector<std::string> states = {"cached", "dropped", "direct"};
    std::optional<std::filesystem::path> given;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--chunk" && i + 1 < argc) chunk = std::max<std::int64_t>(1, std::atoll(argv[++i]));
        else if (arg == "--only" && i + 1 < argc) only = argv[++i];
        else if (arg == "--states" && i + 1 < argc) states = split(argv[++i]);
        else if (arg == "-h" || arg == "--help") {
            std::fputs("usage: hash-bench [--runs N] [--chunk BYTES] [--only NAME] [--states cached,dropped,direct] [FILE]\n",
                       stdout);
            return 0;
        } else given = arg;
    }

    std::filesystem::path folder, file;
    if (given) {
        file = *given;
    } else {
        std::string pattern = (std::filesystem::temp_directory_path() / "hash-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            return 1;
        }
        folder = pattern;
        file = folder / "bench.bin";
        fmt::print("writing {} bytes to {}\n", kFileBytes, file.string());
        if (!makeFile(file)) {
            std::perror("writing the bench file");
            std::filesystem::remove_all(folder);
            return 1;
        }
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) {
        fmt::print(stderr, "{}: {}\n", file.string(), ec.message());
        return 1;
    }

    const Algorithm algorithms[] = {
        {"xxh64", ChecksumKind::xxh64, {"xxhsum", "-H1"}},
        {"xxh128", ChecksumKind::xxh128, {"xxhsum", "-H2"}},
        {"md5", ChecksumKind::md5, {"md5sum"}},
        {"sha1", ChecksumKind::sha1, {"sha1sum"}},
        {"sha256", std::nullopt, {"sha256sum"}},
    };
    fmt::print("file {} ({:.2f} GiB), best of {} runs, ours reading {}\n", file.string(),
               static_cast<double>(size) / double(1 << 30), runs,
               chunk ? fmt::format("every chunk of {} bytes through the read-ahead thread", *chunk)
                     : "as the engine chooses");
    fmt::print("{:<8} {:<8} {:>9} {:>9} {:>7}  {:<12} {}\n", "state", "algo", "ours s", "tool s", "ratio", "tool",
               "digests");
    int status = 0;
    for (const StateName& st : kStates) {
        if (std::find(states.begin(), states.end(), st.name) == states.end()) continue;
        if (st.state == State::cached) {
            warm(file);
        } else {
            drop(file);
            if (startCached(file)) {
                fmt::print("{:<8} the file system keeps these pages in memory: skipped\n", st.name);
                continue;
            }
        }
        // Before every run, the file is put back in the state the line is about.
        const auto prepare = [&] { st.state == State::cached ? warm(file) : drop(file); };
        for (const auto& a : algorithms) {
            if (!only.empty() && only != a.name) continue;
            double mine = 1e99, theirs = 1e99;
            std::string digest, toolDigest;
            auto argvTool = a.tool;
            argvTool.push_back(file.string());
            bool toolRan = true, failed = false;
            // Ours and the tool take turns, so that both meet the same load on the machine.
            for (int run = 0; run < runs && !failed; ++run) {
                prepare();
                const auto start = SteadyClock::now();
                const Hashing::DigestResult r = ours(file, a, st.state, chunk);
                mine = std::min(mine, seconds(SteadyClock::now() - start));
                if (!r.ok()) {
                    fmt::print(stderr, "{}: {}\n", a.name, r.failure->description());
                    failed = true;
                }
                digest = r.digest;
                if (!toolRan) continue;
                prepare();
                const auto result = runTool(argvTool);
                toolRan = result.has_value();
                if (result) {
                    theirs = std::min(theirs, result->second);
                    toolDigest = result->first;
                }
            }
            if (failed) {
                status = 1;
                continue;
            }
            const std::string toolName = fmt::format("{}", fmt::join(a.tool, " "));
            if (!toolRan) {
                fmt::print("{:<8} {:<8} {:>9.3f} {:>9} {:>7}  {:<12} tool not available\n", st.name, a.name, mine, "-",
                           "-", toolName);
                continue;
            }
            const bool agree = digest == toolDigest;
            if (!agree) status = 1;
            fmt::print("{:<8} {:<8} {:>9.3f} {:>9.3f} {:>7.2f}  {:<12} {}\n", st.name, a.name, mine, theirs,
                       mine / theirs, toolName, agree ? "agree" : "DIFFER");
        }
    }
    for (const StateName& st : kStates)
        if (std::find(states.begin(), states.end(), st.name) != states.end())
            fmt::print("{:<8} {}\n", st.name, st.meaning);
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    return status;
}
