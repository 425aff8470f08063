// Classic MHL 1.0: the "hashlist" XML document with one "hash" record per file, written line by
// line and read with a plain tag scanner (no XML parser: damaged documents still get a reason).
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>

#include <fmt/format.h>
#include <pwd.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unistd.h>

#include "base/AsciiText.h"
#include "base/CivilDate.h"
#include "base/FileIO.h"
#include "base/Utf8.h"
#include "hashlists/ASCMHL.h"
#include "hashlists/Manifest.h"
#include "platform/EngineInfo.h"
#include "text/Bidi.h"
#include "text/UnicodeText.h"

namespace marlox::Manifest {
namespace {

struct DigestElement {
    std::string_view tag;
    HashAlgorithm algorithm;
    std::size_t digits;
};

// Looked for in this order; the first well-formed one gives a record's digest.
constexpr std::array<DigestElement, 3> acceptedDigests{{
    {"md5", HashAlgorithm::md5, 32},
    {"xxhash64be", HashAlgorithm::xxh64, 16},
    {"sha1", HashAlgorithm::sha1, 40},
}};

// Digest elements other MHL writers use that this reader cannot check.
constexpr std::array<std::string_view, 2> refusedDigests{"xxhash64", "xxhash"};

EngineText refusedLabel(std::string_view tag) {
    // The little-endian form has no words to translate; the 32-bit one does.
    return tag == "xxhash64" ? EngineText::verbatim("<xxhash64>") : reasonText("<xxhash> (32-bit xxHash)");
}

std::string loginName() {
    std::array<char, 16384> buffer{};
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return {};
}

std::string hostName() {
    std::array<char, 256> buffer{};
    if (::gethostname(buffer.data(), buffer.size() - 1) != 0) return {};
    return buffer.data();
}

// yyyy-MM-ddTHH:mm:ssZ in UTC, fractions of a second dropped toward the past.
std::string utcStamp(double epochSecondsValue) {
    constexpr double limit = 9.0e15;  // far past any calendar anyone writes; keeps the arithmetic exact
    if (!std::isfinite(epochSecondsValue)) epochSecondsValue = 0;
    const auto seconds = static_cast<std::int64_t>(std::floor(std::clamp(epochSecondsValue, -limit, limit)));
    std::int64_t days = seconds / 86400, rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const auto [year, month, day] = CivilDate::civilFromDays(days);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", year, month, day, rest / 3600, rest % 3600 / 60,
                       rest % 60);
}

// Internet date-time in UTC or with a numeric offset, no fractions: the reader's fallback for
// dates the fast reader does not take. Owned by one read.
class InternetDateParser {
public:
    std::optional<double> epochSeconds(std::string_view text) {
        if (!formatter_) formatter_ = make();
        if (!*formatter_) return std::nullopt;
        const icu::UnicodeString u =
            icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
        icu::ParsePosition position(0);
        const UDate date = (*formatter_)->parse(u, position);
        if (position.getErrorIndex() >= 0 || position.getIndex() != u.length()) return std::nullopt;
        return date / 1000.0;
    }

private:
    static std::unique_ptr<icu::SimpleDateFormat> make() {
        const icu::Locale posix("en_US_POSIX");
        UErrorCode status = U_ZERO_ERROR;
        auto formatter =
            std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString("yyyy-MM-dd'T'HH:mm:ssXXXXX"), posix, status);
        if (U_FAILURE(status)) return nullptr;
        auto calendar = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::getGMT()->clone(), posix, status);
        if (U_FAILURE(status)) return nullptr;
        calendar->setGregorianChange(-8.64e15, status);  // proleptic Gregorian, as ISO 8601 counts
        calendar->setLenient(false);
        formatter->adoptCalendar(calendar.release());
        formatter->setLenient(false);
        return U_SUCCESS(status) ? std::move(formatter) : nullptr;
    }

    std::optional<std::unique_ptr<icu::SimpleDateFormat>> formatter_;
};

// Swift-style Int64 text: an optional sign and decimal digits, nothing else, no overflow.
std::optional<std::int64_t> int64Value(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t magnitude = 0;
    constexpr std::uint64_t maxMagnitude = static_cast<std::uint64_t>(INT64_MAX) + 1;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (magnitude > (maxMagnitude - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (!negative && magnitude == maxMagnitude) return std::nullopt;
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

std::int64_t millisecondsOf(double seconds) {
    const double ms = std::trunc(seconds * 1000.0);
    if (!std::isfinite(ms) || ms <= -9.2e18 || ms >= 9.2e18) return 0;
    return static_cast<std::int64_t>(ms);
}

bool isHexDigits(std::string_view text) {
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

}  // namespace

std::optional<ManifestBody> makeMHLBody(HashAlgorithm algo, const std::vector<ChecksumEntry>& entries,
                                        Moment startDate, Moment finishDate) {
    const auto tag = algo.mhlTag();
    if (!tag) return std::nullopt;
    const std::string start = utcStamp(epochSeconds(startDate)), finish = utcStamp(epochSeconds(finishDate));

    ManifestBody body;
    std::string& out = body.text;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<hashlist version=\"1.0\">\n";
    out += "  <creatorinfo>\n";
    out += fmt::format("    <username>{}</username>\n", xmlEscaped(loginName()).text);
    out += fmt::format("    <hostname>{}</hostname>\n", xmlEscaped(hostName()).text);
    out += fmt::format("    <tool>{}</tool>\n", xmlEscaped(EngineInfo::mhlTool).text);
    out += fmt::format("    <startdate>{}</startdate>\n", start);
    out += fmt::format("    <finishdate>{}</finishdate>\n", finish);
    out += "  </creatorinfo>\n";

    for (const ChecksumEntry* record : sortedByPath(entries)) {
        const ChecksumEntry& entry = *record;
        const Escaped file = xmlEscaped(entry.rel);
        if (file.escaped) body.escapedPaths.push_back(entry.rel);
        out += "  <hash>\n";
        out += fmt::format("    <file>{}</file>\n", file.text);
        out += fmt::format("    <size>{}</size>\n", entry.size);
        out += fmt::format("    <lastmodificationdate>{}</lastmodificationdate>\n",
                           utcStamp(static_cast<double>(entry.mtimeMs) / 1000.0));
        out += fmt::format("    <{0}>{1}</{0}>\n", *tag, entry.hash);
        out += fmt::format("    <hashdate>{}</hashdate>\n", finish);
        out += "  </hash>\n";
    }
    out += "</hashlist>\n";
    return body;
}

std::optional<std::string> mhlBody(HashAlgorithm algo, const std::vector<ChecksumEntry>& entries, Moment startDate,
                                   Moment finishDate) {
    auto body = makeMHLBody(algo, entries, startDate, finishDate);
    if (!body) return std::nullopt;
    return std::move(body->text);
}

std::optional<std::string> writeMHL(const std::filesystem::path& destPath, const std::optional<std::string>& name,
                                    HashAlgorithm algo, const std::vector<ChecksumEntry>& entries, Moment startDate,
                                    Moment finishDate) {
    const auto text = mhlBody(algo, entries, startDate, finishDate);
    if (!text) return std::nullopt;
    const std::string fileName = listBaseName(destPath, name) + ".mhl";
    if (!storeListFile(destPath, fileName, *text)) return std::nullopt;
    return fileName;
}

ManifestRead<ManifestContents> readMHLText(std::string_view fileName, std::string_view text) {
    using Read = ManifestRead<ManifestContents>;
    if (!Utf8::isValid(text)) return Read::unreadable(reasonText("the file could not be read as UTF-8 text"));
    if (text.find("<hashlist") == std::string_view::npos)
        return Read::unreadable(reasonText("it is not a <hashlist> document"));
    if (text.find("</hashlist>") == std::string_view::npos)
        return Read::unreadable(reasonText("it is truncated (there is no closing </hashlist>)"));

    std::optional<HashAlgorithm> running;
    std::vector<ChecksumEntry> entries;
    InternetDateParser fallbackDates;
    std::int64_t number = 0;
    for (const std::string_view block : elementBlocks(text, "hash")) {
        ++number;
        const auto fileText = firstElementText(block, "file");
        const std::string trimmedPath = fileText ? trimmedElementText(*fileText) : std::string();
        if (trimmedPath.empty()) return Read::unreadable(reasonText("hash record %lld has no <file> path", {number}));
        ChecksumEntry entry;
        entry.rel = xmlUnescaped(trimmedPath);

        if (const auto size = firstElementText(block, "size"))
            entry.size = int64Value(UnicodeText::trimmingWhitespace(*size)).value_or(0);
        if (const auto date = firstElementText(block, "lastmodificationdate")) {
            const std::string stamp = UnicodeText::trimmingWhitespace(*date);
            if (const auto fast = FastISO8601::date(stamp)) entry.mtimeMs = millisecondsOf(marlox::epochSeconds(*fast));
            else if (const auto slow = fallbackDates.epochSeconds(stamp)) entry.mtimeMs = millisecondsOf(*slow);
        }

        std::optional<HashAlgorithm> algorithm;
        for (const DigestElement& element : acceptedDigests) {
            const auto digestText = firstElementText(block, element.tag);
            if (!digestText) continue;
            const std::string digest = UnicodeText::trimmingWhitespace(*digestText);
            if (digest.empty() || !isHexDigits(digest) || digest.size() != element.digits)
                return Read::unreadable(reasonText("the <%@> recorded for %@ is not a well-formed %@ digest",
                                                   {element.tag, Bidi::isolated(entry.rel), element.tag}));
            if (!algorithm) {
                algorithm = element.algorithm;
                entry.hash = AsciiText::lowercased(digest);
            }
        }
        if (!algorithm) {
            for (const std::string_view refused : refusedDigests)
                if (firstElementText(block, refused))
                    return Read::unreadable(reasonText("%@ is recorded in %@, which this app cannot verify",
                                                       {Bidi::isolated(entry.rel), refusedLabel(refused)}));
            return Read::unreadable(reasonText("%@ carries no hash this app recognizes", {Bidi::isolated(entry.rel)}));
        }
        if (!running) running = algorithm;
        else if (*running != *algorithm)
            return Read::unreadable(reasonText("it mixes %@ and %@ records (one manifest has to be in one algorithm)",
                                               {running->displayName(), algorithm->displayName()}));
        entries.push_back(std::move(entry));
    }

    const std::int64_t records = ASCMHL::openingTagCount(text, "hash");
    const auto read = static_cast<std::int64_t>(entries.size());
    if (read != records)
        return Read::unreadable(reasonText(
            "only %lld of %lld hash records could be read (the file is cut off or damaged)", {read, records}));
    if (records == 0 || !running) return Read::unreadable(reasonText("it records no files"));
    return Read::parsed({*running, std::string(fileName), std::move(entries)});
}

ManifestRead<ManifestContents> readMHL(const std::filesystem::path& at) {
    const auto bytes = FileIO::readWhole(at, maxListBytes);
    if (!bytes)
        return ManifestRead<ManifestContents>::unreadable(reasonText("the file could not be read as UTF-8 text"));
    return readMHLText(at.filename().string(), *bytes);
}

std::optional<ManifestContents> parseMHL(const std::filesystem::path& at) { return readMHL(at).value(); }

std::optional<ManifestContents> loadFingerprints(const std::filesystem::path& atRoot) {
    std::map<std::string, std::vector<std::filesystem::path>> byExtension;
    std::error_code ec;
    std::filesystem::directory_iterator it(atRoot, ec), end;
    if (ec) return std::nullopt;
    for (; it != end; it.increment(ec)) {
        if (ec) return std::nullopt;
        const std::filesystem::path& entry = it->path();
        if (entry.filename().string().starts_with('.')) continue;
        const std::string ext = lowerExtension(entry.filename().string());
        if (ext == "mhl" || ext == "xxh3" || ext == "xxh" || ext == "md5") byExtension[ext].push_back(entry);
    }
    if (ec) return std::nullopt;

    const auto& mhl = byExtension["mhl"];
    if (mhl.size() > 1) return std::nullopt;
    if (mhl.size() == 1)
        if (auto contents = readMHL(mhl.front()).value()) return contents;
    for (const char* ext : {"xxh3", "xxh", "md5"}) {
        const auto& lists = byExtension[ext];
        if (lists.size() > 1) return std::nullopt;
        if (lists.size() == 1)
            if (auto contents = parseChecksumList(lists.front())) return contents;
    }
    return std::nullopt;
}

}  // namespace marlox::Manifest
