#include "hashlists/ASCMHLGeneration.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <unistd.h>
#include <variant>

#include <fmt/format.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "base/AsciiText.h"
#include "base/FileIO.h"
#include "base/Utf8.h"
#include "hashlists/Manifest.h"
#include "platform/EngineInfo.h"
#include "text/Bidi.h"
#include "text/EngineText.h"
#include "text/UnicodeText.h"

namespace marlox::ASCMHL {
namespace {

// MARK: Dates

struct UtcFields {
    std::int64_t year;
    unsigned month, day, hour, minute, second;
};

// Whole seconds toward the past, kept inside the range civil dates are computed for.
std::int64_t wholeSeconds(Moment moment) {
    constexpr double kLimit = 1e17;  // far beyond any stamp, still exact in 64 bits
    const double seconds = std::floor(epochSeconds(moment));
    if (!(seconds > -kLimit)) return static_cast<std::int64_t>(-kLimit);
    if (!(seconds < kLimit)) return static_cast<std::int64_t>(kLimit);
    return static_cast<std::int64_t>(seconds);
}

UtcFields utcFields(Moment moment) {
    const std::int64_t seconds = wholeSeconds(moment);
    std::int64_t days = seconds / 86400, secondOfDay = seconds % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    // Days since 1970-01-01 to a proleptic Gregorian date.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day, static_cast<unsigned>(secondOfDay / 3600), static_cast<unsigned>(secondOfDay / 60 % 60),
            static_cast<unsigned>(secondOfDay % 60)};
}

std::string yearText(std::int64_t year) {
    return year < 0 ? fmt::format("-{:04d}", -year) : fmt::format("{:04d}", year);
}

// Milliseconds of a stored date: the exact UTC form first, then ISO 8601 with a zone offset.
// The fallback formatter is made on first need and lives for one document read.
class DateReader {
public:
    std::int64_t milliseconds(std::string_view text) {
        if (auto moment = FastISO8601::date(text)) return toMilliseconds(epochSeconds(*moment));
        if (auto udate = fallback(text)) return toMilliseconds(*udate / 1000.0);
        return 0;
    }

private:
    static std::int64_t toMilliseconds(double seconds) {
        const double ms = std::trunc(seconds * 1000.0);
        if (!(ms >= -9.2e18 && ms <= 9.2e18)) return 0;
        return static_cast<std::int64_t>(ms);
    }

    std::optional<UDate> fallback(std::string_view text) {
        if (text.empty() || text.size() > 64) return std::nullopt;
        if (!formatter_) {
            UErrorCode status = U_ZERO_ERROR;
            formatter_ = std::make_unique<icu::SimpleDateFormat>(
                icu::UnicodeString("yyyy-MM-dd'T'HH:mm:ssXXX"), icu::Locale("en_US_POSIX"), status);
            if (U_FAILURE(status)) {
                formatter_.reset();
                return std::nullopt;
            }
            formatter_->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
            formatter_->setLenient(false);
        }
        const auto source =
            icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
        icu::ParsePosition position(0);
        const UDate date = formatter_->parse(source, position);
        if (position.getErrorIndex() >= 0 || position.getIndex() != source.length()) return std::nullopt;
        return date;
    }

    std::unique_ptr<icu::SimpleDateFormat> formatter_;
};

std::string hostName() {
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return {};
    return buffer;
}

// MARK: Writing

struct Line {
    std::string& out;
    void open(int indent, std::string_view name) { out.append(indent, ' ').append("<").append(name).append(">\n"); }
    void close(int indent, std::string_view name) { out.append(indent, ' ').append("</").append(name).append(">\n"); }
    void element(int indent, std::string_view name, std::initializer_list<std::pair<std::string_view, std::string_view>> attrs,
                 std::string_view content) {
        out.append(indent, ' ').append("<").append(name);
        for (const auto& [attr, value] : attrs) out.append(" ").append(attr).append("=\"").append(value).append("\"");
        out.append(">").append(content).append("</").append(name).append(">\n");
    }
};

void writeHashPair(Line& line, int indent, std::string_view tag, std::string_view date, const DirectoryHash& hash) {
    line.open(indent, "content");
    line.element(indent + 2, tag, {{"hashdate", date}}, hash.content);
    line.close(indent, "content");
    line.open(indent, "structure");
    line.element(indent + 2, tag, {{"hashdate", date}}, hash.structure);
    line.close(indent, "structure");
}

// Per-path actions looked up as text: canonically equivalent paths name the same entry.
class ActionLookup {
public:
    explicit ActionLookup(const std::map<std::string, EntryAction>& actions) : exact_(actions) {
        for (const auto& [rel, action] : actions)
            if (!AsciiText::isAscii(rel)) composed_.emplace(UnicodeText::nfc(rel), action);
    }
    std::optional<EntryAction> operator()(const std::string& rel) const {
        if (auto found = exact_.find(rel); found != exact_.end()) return found->second;
        if (composed_.empty() || AsciiText::isAscii(rel)) return std::nullopt;
        if (auto found = composed_.find(UnicodeText::nfc(rel)); found != composed_.end()) return found->second;
        return std::nullopt;
    }

private:
    const std::map<std::string, EntryAction>& exact_;
    std::map<std::string, EntryAction> composed_;
};

// MARK: Reading

EngineText appText(std::string key, std::vector<LocalizedPayload::Arg> args = {}) {
    return EngineText(std::move(key), std::move(args));
}

struct KnownDigest {
    HashAlgorithm algorithm;
    std::string digest;
    std::optional<std::string> action;
};

struct DigestScan {
    std::optional<KnownDigest> known;
    std::optional<EngineText> unsupported;  // description of the first recognised, unverifiable digest
};

bool isHexText(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

struct Malformed {};
struct Unsupported {
    EngineText description;
};
using DigestReading = std::variant<HashAlgorithm, Unsupported, Malformed>;

DigestReading classifyDigest(std::string_view tag, std::string_view digest) {
    if (auto algo = recordAlgorithm(tag, digest)) return *algo;
    if (tag == "c4") {
        if (ChecksumKind(ChecksumKind::c4).isWellFormedDigest(digest)) return Unsupported{appText("<c4> (a C4 ID)")};
        return Malformed{};
    }
    if (tag == "xxh3" && digest.size() == 16 && isHexText(digest)) return Unsupported{appText("<xxh3> (64-bit XXH3)")};
    return Malformed{};
}

// The digest elements of one hash record; a refusal sentence, or what was found.
std::variant<EngineText, DigestScan> readDigests(std::string_view record, const std::string& rel) {
    DigestScan scan;
    for (std::string_view tag : readableHashTags) {
        const auto block = firstElementBlock(record, tag);
        if (!block) continue;
        const std::string digest = UnicodeText::trimmingWhitespace(block->inner);
        const auto attrs = attributes(block->openTag);
        if (!attrs)
            return appText(
                "the <%@> recorded for %@ has attributes that are not well-formed XML, so whether it records a failure "
                "cannot be told",
                {tag, Bidi::isolated(rel)});
        std::optional<std::string> action;
        if (auto found = attrs->find("action"); found != attrs->end()) {
            action = UnicodeText::lowercased(AsciiText::trimmingSpacesAndTabs(found->second));
            if (!EntryAction::fromRawValue(*action))
                return appText(
                    "the <%@> recorded for %@ carries the action “%@”, which ASC MHL does not define (original, "
                    "verified or failed)",
                    {tag, Bidi::isolated(rel), *action});
        }
        const DigestReading reading = classifyDigest(tag, digest);
        if (std::holds_alternative<Malformed>(reading))
            return appText("the <%@> recorded for %@ is not a well-formed %@ digest", {tag, Bidi::isolated(rel), tag});
        if (const auto* unsupported = std::get_if<Unsupported>(&reading)) {
            if (!scan.unsupported) scan.unsupported = unsupported->description;
        } else if (!scan.known) {
            scan.known = KnownDigest{std::get<HashAlgorithm>(reading), digest, action};
        }
    }
    return scan;
}

std::optional<std::string> sectionDigest(std::string_view section, std::string_view text, HashAlgorithm algorithm) {
    const auto block = firstElementBlock(text, section);
    if (!block) return std::nullopt;
    for (std::string_view tag : readableHashTags) {
        const auto element = firstElementBlock(block->inner, tag);
        if (!element) continue;
        if (algorithmForTag(tag) != algorithm) return std::nullopt;
        std::string digest = AsciiText::lowercased(UnicodeText::trimmingWhitespace(element->inner));
        if (!digestBytes(digest, digestByteCount(algorithm))) return std::nullopt;
        return digest;
    }
    return std::nullopt;
}

}  // namespace

std::string_view ProcessKind::rawValue() const {
    switch (value_) {
        case inPlace: return "in-place";
        case transfer: return "transfer";
        case flatten: return "flatten";
    }
    return "in-place";
}

std::optional<ProcessKind> ProcessKind::fromRawValue(std::string_view text) {
    for (ProcessKind kind : allCases())
        if (kind.rawValue() == text) return kind;
    return std::nullopt;
}

std::string_view EntryAction::rawValue() const {
    switch (value_) {
        case original: return "original";
        case verified: return "verified";
        case failed: return "failed";
    }
    return "original";
}

std::optional<EntryAction> EntryAction::fromRawValue(std::string_view text) {
    for (EntryAction action : allCases())
        if (action.rawValue() == text) return action;
    return std::nullopt;
}

std::string fileNameDate(Moment date) {
    const UtcFields f = utcFields(date);
    return fmt::format("{}-{:02d}-{:02d}_{:02d}{:02d}{:02d}Z", yearText(f.year), f.month, f.day, f.hour, f.minute,
                       f.second);
}

std::string internetDate(Moment date) {
    const UtcFields f = utcFields(date);
    return fmt::format("{}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}Z", yearText(f.year), f.month, f.day, f.hour, f.minute,
                       f.second);
}

std::string generationFileName(std::int64_t index, std::string_view name, Moment date) {
    std::string safeName(name);
    for (char& c : safeName)
        if (c == '/' || c == ':') c = '_';
    return fmt::format("{:04d}_{}_{}.mhl", std::max<std::int64_t>(index, 0), safeName, fileNameDate(date));
}

ManifestBody makeGenerationBody(HashAlgorithm algo, const std::vector<ChecksumEntry>& entries, Moment /*startDate*/,
                                Moment finishDate, const std::optional<DirectoryHashTree>& directoryHashes,
                                ProcessKind process, EntryAction action,
                                const std::map<std::string, EntryAction>& entryActions,
                                const std::vector<std::string>& ignorePatterns) {
    const std::string_view tag = hashTag(algo);
    const std::string date = internetDate(finishDate);
    ManifestBody body;
    std::string& out = body.text;
    Line line{out};

    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<hashlist version=\"2.0\" xmlns=\"";
    out.append(xmlNamespace).append("\">\n");
    line.open(2, "creatorinfo");
    line.element(4, "creationdate", {}, date);
    line.element(4, "hostname", {}, Manifest::xmlEscaped(hostName()).text);
    line.element(4, "tool", {{"version", Manifest::xmlEscaped(EngineInfo::version).text}},
                 Manifest::xmlEscaped(EngineInfo::productName).text);
    line.close(2, "creatorinfo");
    line.open(2, "processinfo");
    line.element(4, "process", {}, process.rawValue());
    if (directoryHashes) {
        line.open(4, "roothash");
        writeHashPair(line, 6, tag, date, directoryHashes->root);
        line.close(4, "roothash");
    }
    if (!ignorePatterns.empty()) {
        line.open(4, "ignore");
        for (const std::string& pattern : ignorePatterns)
            line.element(6, "pattern", {}, Manifest::xmlEscaped(pattern).text);
        line.close(4, "ignore");
    }
    line.close(2, "processinfo");

    if (!entries.empty()) {
        std::vector<ChecksumEntry> sorted = entries;
        sortByRel(sorted);
        const ActionLookup actionFor(entryActions);
        line.open(2, "hashes");
        for (const auto& entry : sorted) {
            const auto path = Manifest::xmlEscaped(entry.rel);
            if (path.escaped) body.escapedPaths.push_back(entry.rel);
            const std::string size = fmt::format("{}", entry.size);
            const std::string modified = internetDate(momentFromEpoch(static_cast<double>(entry.mtimeMs) / 1000.0));
            const EntryAction entryAction = actionFor(entry.rel).value_or(action);
            line.open(4, "hash");
            line.element(6, "path", {{"size", size}, {"lastmodificationdate", modified}}, path.text);
            line.element(6, tag, {{"action", entryAction.rawValue()}, {"hashdate", date}}, entry.hash);
            line.close(4, "hash");
        }
        if (directoryHashes) {
            for (const auto& directory : directoryHashes->directories) {
                const auto path = Manifest::xmlEscaped(directory.rel);
                if (path.escaped) body.escapedPaths.push_back(directory.rel);
                line.open(4, "directoryhash");
                line.element(6, "path", {}, path.text);
                writeHashPair(line, 6, tag, date, directory);
                line.close(4, "directoryhash");
            }
        }
        line.close(2, "hashes");
    }
    line.close(0, "hashlist");
    return body;
}

std::string generationBody(HashAlgorithm algo, const std::vector<ChecksumEntry>& entries, Moment startDate,
                           Moment finishDate, const std::optional<DirectoryHashTree>& directoryHashes,
                           ProcessKind process) {
    return makeGenerationBody(algo, entries, startDate, finishDate, directoryHashes, process, EntryAction::original, {})
        .text;
}

std::optional<HashAlgorithm> algorithmForTag(std::string_view tag) {
    if (tag == "xxh128") return HashAlgorithm::xxh128;
    if (tag == "xxh64") return HashAlgorithm::xxh64;
    if (tag == "md5") return HashAlgorithm::md5;
    if (tag == "sha1") return HashAlgorithm::sha1;
    return std::nullopt;
}

std::optional<HashAlgorithm> recordAlgorithm(std::string_view tag, std::string_view digest) {
    if (!isHexText(digest)) return std::nullopt;
    const std::size_t digits = digest.size();
    if (tag == "xxh64" && digits == 16) return HashAlgorithm::xxh64;
    if ((tag == "xxh128" || tag == "xxh3") && digits == 32) return HashAlgorithm::xxh128;
    if (tag == "md5" && digits == 32) return HashAlgorithm::md5;
    if (tag == "sha1" && digits == 40) return HashAlgorithm::sha1;
    return std::nullopt;
}

std::optional<DirectoryHashTree> readDirectoryHashes(std::string_view text, HashAlgorithm algorithm) {
    const auto rootBlock = firstElementBlock(text, "roothash");
    if (!rootBlock) return std::nullopt;
    auto rootContent = sectionDigest("content", rootBlock->inner, algorithm);
    auto rootStructure = sectionDigest("structure", rootBlock->inner, algorithm);
    if (!rootContent || !rootStructure) return std::nullopt;

    DirectoryHashTree tree;
    tree.algorithm = algorithm;
    tree.root = DirectoryHash{"", std::move(*rootContent), std::move(*rootStructure)};
    for (const auto& block : elementBlocks(text, "directoryhash")) {
        const auto path = firstElementBlock(block.inner, "path");
        if (!path) continue;
        auto content = sectionDigest("content", block.inner, algorithm);
        auto structure = sectionDigest("structure", block.inner, algorithm);
        if (!content || !structure) continue;
        tree.directories.push_back(DirectoryHash{Manifest::xmlUnescaped(Manifest::trimmedElementText(path->inner)),
                                                 std::move(*content), std::move(*structure)});
    }
    sortByRel(tree.directories);
    return tree;
}

ManifestRead<Generation> readGeneration(std::string_view text) {
    using Read = ManifestRead<Generation>;
    if (text.find("<hashlist") == std::string_view::npos)
        return Read::unreadable(appText("it is not a <hashlist> document"));
    if (text.find("</hashlist>") == std::string_view::npos)
        return Read::unreadable(appText("it is truncated (there is no closing </hashlist>)"));

    std::optional<HashAlgorithm> algorithm;
    std::vector<ChecksumEntry> records, failed;
    DateReader dates;
    std::int64_t number = 0;
    for (const auto& block : elementBlocks(text, "hash")) {
        ++number;
        const auto path = firstElementBlock(block.inner, "path");
        const std::string trimmed = path ? Manifest::trimmedElementText(path->inner) : std::string();
        if (trimmed.empty()) return Read::unreadable(appText("hash record %lld has no <path>", {number}));

        ChecksumEntry entry;
        entry.rel = Manifest::xmlUnescaped(trimmed);
        const auto pathAttributes = attributes(path->openTag);
        if (pathAttributes) {
            if (auto size = pathAttributes->find("size"); size != pathAttributes->end())
                entry.size = parseSignedDecimal(size->second).value_or(0);
            if (auto date = pathAttributes->find("lastmodificationdate"); date != pathAttributes->end())
                entry.mtimeMs = dates.milliseconds(date->second);
        }

        auto digests = readDigests(block.inner, entry.rel);
        if (auto* refusal = std::get_if<EngineText>(&digests)) return Read::unreadable(std::move(*refusal));
        auto& scan = std::get<DigestScan>(digests);
        if (!scan.known) {
            if (scan.unsupported)
                return Read::unreadable(appText("%@ is recorded in %@, which this app cannot verify",
                                                 {Bidi::isolated(entry.rel), *scan.unsupported}));
            return Read::unreadable(appText("%@ carries no hash this app recognizes", {Bidi::isolated(entry.rel)}));
        }
        if (algorithm && *algorithm != scan.known->algorithm)
            return Read::unreadable(appText("it mixes %@ and %@ records (one generation has to be in one algorithm)",
                                             {algorithm->displayName(), scan.known->algorithm.displayName()}));
        algorithm = scan.known->algorithm;
        entry.hash = AsciiText::lowercased(scan.known->digest);
        (scan.known->action == "failed" ? failed : records).push_back(std::move(entry));
    }

    const std::int64_t tags = openingTagCount(text, "hash");
    const auto read = static_cast<std::int64_t>(records.size() + failed.size());
    if (read != tags)
        return Read::unreadable(
            appText("only %lld of %lld hash records could be read (the file is cut off or damaged)", {read, tags}));
    if (!algorithm) return Read::unreadable(appText("it records no files"));

    Generation generation;
    generation.algorithm = *algorithm;
    generation.entries = std::move(records);
    generation.directoryHashes = readDirectoryHashes(text, *algorithm);
    generation.failedEntries = std::move(failed);
    return Read::parsed(std::move(generation));
}

std::optional<Generation> parseGeneration(std::string_view text) { return readGeneration(text).value(); }

ManifestRead<Generation> readGenerationAt(const std::filesystem::path& file) {
    const auto bytes = FileIO::readWhole(file, kMaxGenerationBytes);
    if (!bytes || !Utf8::isValid(*bytes))
        return ManifestRead<Generation>::unreadable(appText("the file could not be read as UTF-8 text"));
    return readGeneration(*bytes);
}

std::optional<Generation> parseGenerationAt(const std::filesystem::path& file) { return readGenerationAt(file).value(); }

}  // namespace marlox::ASCMHL
