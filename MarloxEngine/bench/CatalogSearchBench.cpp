// How fast the catalog search answers a keystroke over a large catalog.
//
//   catalog-search-bench [--entries N] [--limit N] [--rounds N]
//
// Makes a catalog of N entries (50,000 by default) as a season of offloads leaves it: camera
// clips of reels A001… and B001…, each delivered to three drives on its day, some renamed at
// delivery, listed newest day first as a build lists them. Times the search index build, then
// every prefix of a few typed texts (what each keystroke asks) with the limit the catalog browser
// uses (200 by default), and prints the time per query (median, 99th percentile, worst) and the
// hits of each whole text. The goal: a keystroke within one frame (16 ms) once the index is built.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "catalog/CatalogSearch.h"

using namespace marlox;

namespace {

using Steady = std::chrono::steady_clock;

double msSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

CatalogIndex season(int count) {
    CatalogIndex index;
    index.entries.reserve(static_cast<std::size_t>(count));
    const char* drives[] = {"RAID A", "Shuttle 2", "LTO staging"};
    for (int clip = 0; static_cast<int>(index.entries.size()) < count; ++clip) {
        const int day = clip / 400, reel = clip / 40, take = clip % 40 + 1;
        const std::string camera = clip % 2 ? "B" : "A";
        const std::string name = fmt::format("{}{:03d}C{:03d}_24{:02d}{:02d}_{:02X}{:02X}.MOV", camera, reel % 999 + 1,
                                             take, day / 28 % 12 + 1, day % 28 + 1, clip % 251, clip % 241);
        const std::string dayText = fmt::format("2024-{:02d}-{:02d}", day / 28 % 12 + 1, day % 28 + 1);
        for (int d = 0; d < 3 && static_cast<int>(index.entries.size()) < count; ++d) {
            CatalogEntry e;
            const bool renamed = clip % 17 == 0;
            e.name = renamed ? fmt::format("Scene{}_Take{}.mov", clip / 40, take) : name;
            e.rel = fmt::format("Day {:03d}/{}{:03d}/CLIP/{}", day + 1, camera, reel % 999 + 1, e.name);
            if (renamed) e.sourceRel = "CLIP/" + name;
            e.sizeBytes = 1'000'000'000 + clip;
            e.digest = fmt::format("{:016x}", static_cast<unsigned long long>(clip) * 0x9E3779B97F4A7C15ULL);
            e.digestAlgorithm = "xxh64";
            e.location.day = dayText;
            e.location.transferId = fmt::format("T{}-{}", day, d);
            e.location.destName = drives[d];
            e.location.destPath = fmt::format("/media/dit/{}/Day {:03d}", drives[d], day + 1);
            e.location.destRoot = fmt::format("/media/dit/{}", drives[d]);
            e.location.finishedAt = fmt::format("{}T{:02d}:00:00Z", dayText, 8 + d);
            e.location.state = "done";
            e.location.mode = "pro";
            index.entries.push_back(std::move(e));
        }
    }
    // A build lists the newest day first.
    std::stable_sort(index.entries.begin(), index.entries.end(),
                     [](const CatalogEntry& a, const CatalogEntry& b) { return a.location.day > b.location.day; });
    index.logCount = count / 100;
    index.builtAt = momentFromEpoch(1'700'000'000);
    return index;
}

}  // namespace

int main(int argc, char** argv) {
    int entries = 50'000, limit = 200, rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (flag == "--entries")
            entries = value;
        else if (flag == "--limit")
            limit = value;
        else if (flag == "--rounds")
            rounds = value;
        else {
            std::fprintf(stderr, "catalog-search-bench: usage: [--entries N] [--limit N] [--rounds N]\n");
            return 2;
        }
    }
    if (entries < 1 || limit < 1 || rounds < 1) {
        std::fprintf(stderr, "catalog-search-bench: the counts must be positive\n");
        return 2;
    }

    auto start = Steady::now();
    CatalogIndex index = season(entries);
    fmt::print("catalog of {} entries made in {:.1f} ms\n", index.entries.size(), msSince(start));
    start = Steady::now();
    const Catalog::SearchIndex search = Catalog::searchIndex(std::move(index));
    fmt::print("search index built in {:.1f} ms\n", msSince(start));

    // Typed a key at a time: a clip name, a reel, a renamed file's card name, a day folder, a miss.
    const std::vector<std::string> typed{"A012C007_2403", "B101", "scene120", "day 042/b", "no such clip"};
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        for (const std::string& text : typed) {
            for (std::size_t n = 1; n <= text.size(); ++n) {
                start = Steady::now();
                const auto hits = Catalog::query(search, text.substr(0, n), limit);
                times.push_back(msSince(start));
                if (round == 0 && n == text.size()) {
                    std::size_t deliveries = 0;
                    for (const auto& hit : hits) deliveries += hit.entries.size();
                    fmt::print("  \"{}\": {} hits, {} deliveries\n", text, hits.size(), deliveries);
                }
            }
        }
    }
    std::sort(times.begin(), times.end());
    const auto at = [&](double q) {
        return times[static_cast<std::size_t>(q * static_cast<double>(times.size() - 1))];
    };
    fmt::print("{} queries, limit {}: median {:.2f} ms, p99 {:.2f} ms, worst {:.2f} ms (goal: under 16 ms)\n",
               times.size(), limit, at(0.5), at(0.99), times.back());
    return 0;
}
