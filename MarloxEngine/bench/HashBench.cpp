// Whole-file hashing speed against the command-line tools.
//
//   hash-bench [--runs N] [--chunk BYTES] [--only NAME] [FILE]
//
// Without FILE a 2 GiB file of pseudo-random bytes is made in a private temporary folder and
// removed at the end. The file is read once to warm the page cache; then each algorithm hashes
// it whole through the engine's file digest (best of N runs) and through its tool, and one line
// per algorithm gives both times in seconds and their ratio (ours / tool; below 1 is faster).
// --chunk overrides the read chunk the engine would choose; --only runs one algorithm.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/FileIO.h"
#include "io/FileHashing.h"
#include "model/HashAlgorithm.h"

extern char** environ;

using namespace marlox;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::int64_t kFileBytes = std::int64_t{2} << 30;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A 2 GiB file of xorshift bytes; false when it cannot be written.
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
    const auto start = Clock::now();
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
    const double elapsed = seconds(Clock::now() - start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return std::pair(text.substr(0, text.find_first_of(" \n")), elapsed);
}

struct Algorithm {
    const char* name;
    std::optional<ChecksumKind> kind;  // none: SHA-256
    std::vector<std::string> tool;
};

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::optional<std::int64_t> chunk;
    std::string only;
    std::optional<std::filesystem::path> given;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--chunk" && i + 1 < argc) chunk = std::atoll(argv[++i]);
        else if (arg == "--only" && i + 1 < argc) only = argv[++i];
        else if (arg == "-h" || arg == "--help") {
            std::fputs("usage: hash-bench [--runs N] [--chunk BYTES] [--only NAME] [FILE]\n", stdout);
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
    warm(file);

    const Algorithm algorithms[] = {
        {"xxh64", ChecksumKind::xxh64, {"xxhsum", "-H1"}},
        {"xxh128", ChecksumKind::xxh128, {"xxhsum", "-H2"}},
        {"md5", ChecksumKind::md5, {"md5sum"}},
        {"sha1", ChecksumKind::sha1, {"sha1sum"}},
        {"sha256", std::nullopt, {"sha256sum"}},
    };
    fmt::print("file {} ({:.2f} GiB, page cache warm), best of {} runs, read chunk {}\n", file.string(),
               static_cast<double>(size) / double(1 << 30), runs,
               chunk ? fmt::format("{} bytes", *chunk) : "chosen by the engine");
    fmt::print("{:<8} {:>9} {:>9} {:>7}  {:<12} {}\n", "algo", "ours s", "tool s", "ratio", "tool", "digests");
    int status = 0;
    for (const auto& a : algorithms) {
        if (!only.empty() && only != a.name) continue;
        double ours = 1e99, theirs = 1e99;
        std::string digest, toolDigest;
        auto argvTool = a.tool;
        argvTool.push_back(file.string());
        bool toolRan = true, failed = false;
        // Ours and the tool take turns, so that both meet the same load on the machine.
        for (int run = 0; run < runs && !failed; ++run) {
            const auto start = Clock::now();
            const Hashing::DigestResult r =
                a.kind ? Hashing::digestFile(file, *a.kind, false, chunk) : Hashing::sha256File(file, false, chunk);
            ours = std::min(ours, seconds(Clock::now() - start));
            if (!r.ok()) {
                fmt::print(stderr, "{}: {}\n", a.name, r.failure->description());
                failed = true;
            }
            digest = r.digest;
            if (!toolRan) continue;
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
            fmt::print("{:<8} {:>9.3f} {:>9} {:>7}  {:<12} tool not available\n", a.name, ours, "-", "-", toolName);
            continue;
        }
        const bool agree = digest == toolDigest;
        if (!agree) status = 1;
        fmt::print("{:<8} {:>9.3f} {:>9.3f} {:>7.2f}  {:<12} {}\n", a.name, ours, theirs, ours / theirs, toolName,
                   agree ? "agree" : "DIFFER");
    }
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    return status;
}
