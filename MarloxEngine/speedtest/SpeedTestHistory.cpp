#include "speedtest/SpeedTestHistory.h"

#include <algorithm>
#include <chrono>

#include "base/FileIO.h"
#include "base/JsonHistory.h"
#include "base/JsonWriter.h"
#include "io/HistoryAppend.h"
#include "text/Bidi.h"
#include "text/EngineText.h"

namespace marlox::SpeedTestHistory {

std::filesystem::path defaultPath(const std::filesystem::path& appSupport) {
    return appSupport / "speed-test-history.json";
}

std::optional<SpeedTestHistoryFile> decode(std::string_view text) {
    return JsonHistory::decode(text, {maxFileBytes, maxNesting}, "runs", &SpeedTestHistoryFile::runs,
                               SpeedTestRun::fromJson);
}

std::optional<std::string> encode(const SpeedTestHistoryFile& file) {
    nlohmann::json runs = nlohmann::json::array();
    for (const auto& run : file.runs) runs.push_back(run.toJson());
    return writeJson(nlohmann::json{{"version", file.version}, {"runs", std::move(runs)}});
}

SpeedTestHistoryFile load(const std::filesystem::path& path) {
    return JsonHistory::load(path, {maxFileBytes, maxNesting}, "runs", &SpeedTestHistoryFile::runs,
                             SpeedTestRun::fromJson);
}

void save(const SpeedTestHistoryFile& file, const std::filesystem::path& path) {
    const auto bytes = encode(file);
    if (!bytes) return;
    (void)FileIO::makeFolders(path.parent_path(), 0700);
    (void)FileIO::writeAtomically(path, *bytes, 0600);
}

std::optional<std::string> append(const SpeedTestRun& run, const std::filesystem::path& path) {
    SpeedTestHistoryFile file;
    const HistoryAppend::Texts texts{
        [](const std::string& name) {
            return EngineText("The Speed Test history in %@ could not be read or moved aside, so this run was not "
                              "added rather than written over it.",
                              {name})
                .app();
        },
        [](const std::string& name, const std::string& asideName) {
            return EngineText("The Speed Test history in %@ could not be read. It was kept, unchanged, as %@, and a "
                              "new history was started beside it.",
                              {name, asideName})
                .app();
        }};
    return HistoryAppend::append(
        path, maxFileBytes, std::chrono::system_clock::now(), texts,
        [&](std::string_view text) {
            auto decoded = decode(text);
            if (decoded) file = std::move(*decoded);
            return decoded.has_value();
        },
        [&] {
            file.runs = appending(run, std::move(file.runs));
            return encode(file);
        });
}

std::vector<SpeedTestRun> appending(const SpeedTestRun& run, std::vector<SpeedTestRun> runs) {
    std::erase_if(runs, [&](const SpeedTestRun& r) { return r.id == run.id; });
    runs.push_back(run);
    std::stable_sort(runs.begin(), runs.end(), [](const SpeedTestRun& a, const SpeedTestRun& b) { return a.date < b.date; });
    if (runs.size() > runCap) runs.erase(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(runs.size() - runCap));
    return runs;
}

std::vector<SpeedTestRun> runs(std::string_view cardKey, const SpeedTestHistoryFile& file) {
    std::vector<SpeedTestRun> out;
    for (const auto& r : file.runs)
        if (r.cardKey && *r.cardKey == cardKey) out.push_back(r);
    std::stable_sort(out.begin(), out.end(), [](const SpeedTestRun& a, const SpeedTestRun& b) { return a.date > b.date; });
    return out;
}

std::optional<std::string> macModel(const std::filesystem::path& sysRoot) {
    const auto text = FileIO::readWhole(sysRoot / "class/dmi/id/product_name", 4096);
    if (!text) return std::nullopt;
    std::string name(*text);
    const auto blank = [](unsigned char c) { return c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!name.empty() && blank(static_cast<unsigned char>(name.back()))) name.pop_back();
    std::size_t start = 0;
    while (start < name.size() && blank(static_cast<unsigned char>(name[start]))) ++start;
    name.erase(0, start);
    if (name.empty()) return std::nullopt;
    return name;
}

}  // namespace marlox::SpeedTestHistory
