#include "sources/Sentinel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

#include "base/FileIO.h"
#include "base/JsonFields.h"
#include "base/JsonRead.h"
#include "base/JsonWriter.h"
#include "io/DurableFile.h"
#include "naming/PassedOverNames.h"
#include "platform/EngineInfo.h"

namespace marlox {
namespace {

std::optional<SentinelFileEntry> entryFromJson(const nlohmann::json& j) {
    const auto p = JsonFields::requiredString(j, "p");
    const auto s = JsonFields::requiredInt64(j, "s");
    const auto m = JsonFields::requiredInt64(j, "m");
    if (!p || !s || !m) return std::nullopt;
    return SentinelFileEntry{*p, *s, *m};
}

std::optional<std::int64_t> optionalInt(const nlohmann::json& j, const char* key, bool& ok) {
    const nlohmann::json* m = JsonFields::member(j, key);
    if (!m || m->is_null()) return std::nullopt;
    auto v = JsonFields::int64(*m);
    if (!v) ok = false;
    return v;
}

std::optional<SentinelIngest> ingestFromJson(const nlohmann::json& j) {
    SentinelIngest in;
    const auto date = JsonFields::requiredString(j, "date");
    const auto destination = JsonFields::requiredString(j, "destination");
    const auto count = JsonFields::requiredInt64(j, "files_count");
    const nlohmann::json* files = JsonFields::member(j, "files");
    if (!date || !destination || !count || !files || !files->is_array()) return std::nullopt;
    in.date = *date;
    in.destination = *destination;
    in.files_count = *count;
    in.files.reserve(files->size());
    for (const auto& f : *files) {
        auto e = entryFromJson(f);
        if (!e) return std::nullopt;
        in.files.push_back(std::move(*e));
    }
    if (const nlohmann::json* card = JsonFields::member(j, "card"); card && !card->is_null()) {
        in.card = SafeErase::CardIdentity::fromJson(*card);
        if (!in.card) return std::nullopt;
    }
    bool ok = true;
    in.files_copied = optionalInt(j, "files_copied", ok);
    in.files_skipped = optionalInt(j, "files_skipped", ok);
    if (!ok) return std::nullopt;
    return in;
}

}  // namespace

nlohmann::ordered_json SentinelFile::toJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["marlox_zidodev_version"] = marlox_zidodev_version;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& in : ingests) {
        nlohmann::ordered_json o = nlohmann::ordered_json::object();
        o["date"] = in.date;
        o["destination"] = in.destination;
        o["files_count"] = in.files_count;
        nlohmann::ordered_json files = nlohmann::ordered_json::array();
        for (const auto& f : in.files) files.push_back({{"p", f.p}, {"s", f.s}, {"m", f.m}});
        o["files"] = std::move(files);
        if (in.card) o["card"] = in.card->toJson();
        if (in.files_copied) o["files_copied"] = *in.files_copied;
        if (in.files_skipped) o["files_skipped"] = *in.files_skipped;
        list.push_back(std::move(o));
    }
    j["ingests"] = std::move(list);
    return j;
}

std::optional<SentinelFile> SentinelFile::fromJson(const nlohmann::json& json) {
    const auto version = JsonFields::requiredString(json, "marlox_zidodev_version");
    const nlohmann::json* ingests = JsonFields::member(json, "ingests");
    if (!version || !ingests || !ingests->is_array()) return std::nullopt;
    SentinelFile file{*version, {}};
    file.ingests.reserve(ingests->size());
    for (const auto& i : *ingests) {
        auto in = ingestFromJson(i);
        if (!in) return std::nullopt;
        file.ingests.push_back(std::move(*in));
    }
    return file;
}

namespace Sentinel {

RecordBytes readRecordBytes(const std::filesystem::path& path) {
    const auto failed = [](int error) {
        return RecordBytes{std::nullopt, ReadFailure::verbatim(std::error_code(error, std::generic_category()).message())};
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return {};
        return failed(errno);
    }
    // A folder, a pipe or a device under the record's name is never opened: a pipe would block.
    if (S_ISDIR(st.st_mode)) return failed(EISDIR);
    if (!S_ISREG(st.st_mode)) return failed(EINVAL);
    if (st.st_size > static_cast<off_t>(maxRecordBytes)) return failed(EFBIG);
    auto bytes = FileIO::readWhole(path, maxRecordBytes);
    if (!bytes) return failed(EIO);
    return {std::move(bytes), std::nullopt};
}

std::variant<nlohmann::json, ReadFailure> parseRecord(std::string_view bytes) {
    auto parsed = JsonRead::parse(bytes, {maxRecordBytes, maxRecordNesting});
    if (const auto* refusal = std::get_if<JsonRead::Refusal>(&parsed))
        return ReadFailure::verbatim(JsonRead::describe(*refusal));
    return std::get<nlohmann::json>(std::move(parsed));
}

std::variant<SentinelFile, ReadFailure> decode(std::string_view bytes) {
    auto parsed = parseRecord(bytes);
    if (auto* bad = std::get_if<ReadFailure>(&parsed)) return std::move(*bad);
    auto file = SentinelFile::fromJson(std::get<nlohmann::json>(parsed));
    if (!file)
        return ReadFailure{
            EngineText("The card's record is missing a required value or holds one of the wrong type.", {})};
    return std::move(*file);
}

std::string encode(const SentinelFile& file) {
    // Cannot fail: the record holds no numbers that are not finite.
    return writeJson(file.toJson(), JsonStyle{true, false, true}).value_or(std::string());
}

std::optional<std::variant<SentinelFile, ReadFailure>> load(const std::filesystem::path& cardRoot) {
    const auto raw = readRecordBytes(cardRoot / fileName);
    if (raw.missing()) return std::nullopt;
    if (raw.failure) return *raw.failure;
    return decode(*raw.bytes);
}

std::optional<SentinelFile> read(const std::filesystem::path& cardRoot) {
    auto loaded = load(cardRoot);
    if (!loaded) return std::nullopt;
    if (auto* file = std::get_if<SentinelFile>(&*loaded)) return std::move(*file);
    return std::nullopt;
}

std::string ingestDate(Moment date) {
    const auto seconds = static_cast<std::time_t>(std::floor(epochSeconds(date)));
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}Z", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                       utc.tm_hour, utc.tm_min, utc.tm_sec);
}

namespace {

AppendResult append(const std::filesystem::path& cardRoot, SentinelIngest ingest) {
    SentinelFile record;
    if (auto loaded = load(cardRoot)) {
        if (auto* bad = std::get_if<ReadFailure>(&*loaded)) return *bad;
        record.ingests = std::move(std::get<SentinelFile>(*loaded).ingests);
    }
    record.marlox_zidodev_version = std::string(EngineInfo::version);
    record.ingests.push_back(std::move(ingest));
    if (auto ec = DurableFile::write(cardRoot / fileName, encode(record))) return ec;
    return record;
}

}  // namespace

AppendResult appendIngest(const std::filesystem::path& cardRoot, const std::string& destination,
                          std::vector<SentinelFileEntry> files, std::optional<SafeErase::CardIdentity> card,
                          std::int64_t filesCopied, std::int64_t filesSkipped, std::int64_t filesTotal, Moment date) {
    return append(cardRoot, SentinelIngest{ingestDate(date), destination, filesTotal, std::move(files), std::move(card),
                                           filesCopied, filesSkipped});
}

AppendResult appendIngest(const std::filesystem::path& cardRoot, const std::string& destination,
                          std::vector<SentinelFileEntry> files, Moment date) {
    const auto count = static_cast<std::int64_t>(files.size());
    return append(cardRoot, SentinelIngest{ingestDate(date), destination, count, std::move(files), std::nullopt,
                                           std::nullopt, std::nullopt});
}

bool isWritable(const std::filesystem::path& folder) {
    const auto ms = static_cast<std::int64_t>(std::floor(epochSeconds(Moment(std::chrono::system_clock::now())) * 1000.0));
    const auto probe = folder / fmt::format("{}{}", PassedOverNames::writeProbePrefix, ms);
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());  // a probe left behind is skipped by every scan
    return true;
}

}  // namespace Sentinel
}  // namespace marlox
