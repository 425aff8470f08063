// The memory one Pro/XXH64 offload takes and gives back, measured inside the process.
//
//   memory-bench [--files N] [--file-bytes B] [--dests 1|2] [--work DIR] [--card DIR] [--repeat N]
//
// Without --card, a card of N files of B bytes (200,000 of 1 KiB by default) in folders of
// 1,000 is made below a private folder in --work (the system's temporary folder by default) and
// removed at the end. The destinations are folders beside the card. Printed for each pass: the
// resident memory before, the peak during the run (VmHWM, reset before the pass), the resident
// memory and the heap in use while the results are held, and both after the results are
// dropped, in MiB, with the growth per file. Target: a peak under 200 MiB over the start.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/FileIO.h"
#include "base/FreedMemory.h"
#include "copy/CopyRun.h"
#include "copy/FanOutCopy.h"

using namespace marlox;
namespace fs = std::filesystem;

namespace {

double mib(std::int64_t bytes) { return static_cast<double>(bytes) / double(1 << 20); }

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"); 0 when it cannot be read.
std::int64_t statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":")) return std::atoll(line.c_str() + field.size() + 1) * 1024;
    return 0;
}

// Makes the next VmHWM reading the peak from now on.
void resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

std::int64_t heapInUse() { return static_cast<std::int64_t>(::mallinfo2().uordblks); }

bool makeCard(const fs::path& card, int files, int fileBytes) {
    std::string bytes(static_cast<std::size_t>(fileBytes), '\0');
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < files; ++i) {
        const fs::path folder = card / "DCIM" / fmt::format("{:03d}MEDIA", 100 + i / 1000);
        if (i % 1000 == 0) fs::create_directories(folder);
        for (char& c : bytes) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            c = static_cast<char>(x);
        }
        const fs::path file = folder / fmt::format("IMG_{:06d}.JPG", i);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const bool failed = static_cast<bool>(FileIO::writeAll(fd, bytes));
        if (::close(fd) != 0 || failed) return false;
    }
    return true;
}

std::vector<CopyResult> offload(const fs::path& card, const std::vector<fs::path>& dests) {
    if (dests.size() == 1) {
        CopyEngine::CopyRequest request;
        request.source = card;
        request.destRoot = dests[0];
        request.folderName = "A001";
        request.mode = CopyMode::pro;
        request.algo = HashAlgorithm::xxh64;
        return {CopyEngine::performCopy(request)};
    }
    CopyEngine::FanOutRequest request;
    request.source = card;
    for (const fs::path& dest : dests) request.destinations.push_back({dest, DestinationCapacity::unprobed(), {}, {}});
    request.folderName = "A001";
    request.mode = CopyMode::pro;
    request.algo = HashAlgorithm::xxh64;
    return CopyEngine::performFanOutCopy(request);
}

}  // namespace

int main(int argc, char** argv) {
    int files = 200'000, fileBytes = 1024, repeat = 1;
    std::size_t destCount = 1;
    fs::path work = fs::temp_directory_path();
    std::optional<fs::path> givenCard;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--files" && i + 1 < argc) files = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--file-bytes" && i + 1 < argc) fileBytes = std::max(0, std::atoi(argv[++i]));
        else if (arg == "--dests" && i + 1 < argc) destCount = std::clamp(std::atoi(argv[++i]), 1, 2);
        else if (arg == "--work" && i + 1 < argc) work = argv[++i];
        else if (arg == "--card" && i + 1 < argc) givenCard = argv[++i];
        else if (arg == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
        else {
            std::fputs("usage: memory-bench [--files N] [--file-bytes B] [--dests 1|2] [--work DIR] [--card DIR] "
                       "[--repeat N]\n",
                       stdout);
            return arg == "-h" || arg == "--help" ? 0 : 2;
        }
    }
    std::error_code ec;
    fs::create_directories(work, ec);
    std::string pattern = (work / "memory-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = pattern;
    const fs::path card = givenCard.value_or(folder / "CARD");
    if (!givenCard) {
        fmt::print("making {} files of {} bytes in {}\n", files, fileBytes, card.string());
        if (!makeCard(card, files, fileBytes)) {
            std::perror("writing the card");
            fs::remove_all(folder, ec);
            return 1;
        }
    }
    std::vector<fs::path> dests;
    for (std::size_t i = 0; i < destCount; ++i) dests.push_back(folder / fmt::format("dest{}", i + 1));
    returnFreedMemory();

    int status = 0;
    fmt::print("{:>5} {:>9} {:>9} {:>9} {:>9} {:>9} {:>9} {:>9} {:>10}\n", "dests", "start", "peak", "held",
               "heap held", "after", "heap", "trimmed", "peak/file");
    for (int pass = 0; pass < repeat; ++pass) {
        for (const fs::path& dest : dests) {
            fs::remove_all(dest, ec);
            fs::create_directories(dest);
        }
        const std::int64_t start = statusBytes("VmRSS");
        resetPeak();
        std::optional<std::vector<CopyResult>> results = offload(card, dests);
        const std::int64_t peak = statusBytes("VmHWM");
        const std::int64_t held = statusBytes("VmRSS"), heapHeld = heapInUse();
        std::int64_t copied = 0;
        for (const CopyResult& r : *results) {
            if (!r.success) status = 1;
            copied = std::max(copied, r.copiedFiles);
            for (std::size_t e = 0; e < std::min<std::size_t>(r.errorList.size(), 5); ++e)
                fmt::print("  {}: {}\n", r.errorList[e].file, r.errorList[e].text.english());
        }
        results.reset();
        const std::int64_t after = statusBytes("VmRSS"), heapAfter = heapInUse();
        returnFreedMemory();
        const std::int64_t trimmed = statusBytes("VmRSS");
        fmt::print("{:>5} {:>9.1f} {:>9.1f} {:>9.1f} {:>9.1f} {:>9.1f} {:>9.1f} {:>9.1f} {:>8.0f} B  ({} files copied)\n",
                   destCount, mib(start), mib(peak), mib(held), mib(heapHeld), mib(after), mib(heapAfter),
                   mib(trimmed), double(peak - start) / double(std::max<std::int64_t>(copied, 1)), copied);
        std::fflush(stdout);
    }
    fs::remove_all(folder, ec);
    return status;
}
