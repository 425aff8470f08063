#include "media/MediaScan.h"

#include <sys/stat.h>
#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <fmt/format.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "base/PathText.h"
#include "base/Utf8.h"
#include "media/ClipGrouping.h"
#include "media/Sequences.h"
#include "text/UnicodeText.h"

namespace marlox::MediaScan {
namespace {

namespace fs = std::filesystem;

// Built on first use; a function-local static is initialised once even with racing threads.
const ExtensionSet& sequenceSet() {
    static const ExtensionSet set(Sequences::extensions.begin(), Sequences::extensions.end());
    return set;
}

// A name as it may be shown: bytes that are not UTF-8 become "\xNN", so the text stays valid.
std::string escapedName(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        if (const auto length = Utf8::validSequenceLength(bytes, at)) {
            out.append(bytes.substr(at, length));
            at += length;
        } else {
            out += fmt::format("\\x{:02X}", static_cast<unsigned char>(bytes[at]));
            ++at;
        }
    }
    return out;
}

std::optional<Moment> momentOf(const struct statx_timestamp& stamp) {
    return momentFromEpoch(static_cast<double>(stamp.tv_sec) + static_cast<double>(stamp.tv_nsec) / 1e9);
}

EngineText unreadableFolderText(const std::string& description) {
    return EngineText("directory could not be read: %@", {description});
}

class Walk {
public:
    Walk(const ScanFileSystem& fileSystem, std::vector<ReportClip>& clips, std::vector<ScanFailure>& failures)
        : fs_(fileSystem), clips_(clips), failures_(failures) {}

    void run(const fs::path& root) {
        const std::string rootPath = PathText::standardized(root.native());
        // One frame per open folder, deepest last: entries are met depth first, each folder's
        // contents right after the folder itself.
        struct Frame {
            std::string path;
            std::string rel;
            std::vector<FolderItem> items;
            std::size_t next = 0;
        };
        std::vector<Frame> frames;
        const auto open = [&](std::string path, std::string rel) {
            auto listing = fs_.list(path);
            if (const auto* why = std::get_if<std::string>(&listing)) {
                // A root that cannot be opened reads the same as any other folder.
                failures_.push_back({escapedName(rel), unreadableFolderText(*why)});
                return;
            }
            auto& items = std::get<std::vector<FolderItem>>(listing);
            std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
            frames.push_back({std::move(path), std::move(rel), std::move(items), 0});
        };
        open(rootPath, PathText::lastComponent(rootPath));
        while (!frames.empty()) {
            Frame& frame = frames.back();
            if (frame.next == frame.items.size()) {
                frames.pop_back();
                continue;
            }
            const FolderItem item = frame.items[frame.next++];
            if (item.name.empty() || item.name == "." || item.name == "..") continue;
            // Hidden and housekeeping folders are pruned with their whole subtree.
            if (isSystemName(item.name)) continue;
            std::string path = (frame.path == "/" ? frame.path : frame.path + "/") + item.name;
            std::string rel = frame.rel + "/" + item.name;
            consider(path, rel, item.name);
            if (item.isDirectory) open(std::move(path), std::move(rel));  // may invalidate `frame`
        }
    }

private:
    void consider(const std::string& path, const std::string& rel, const std::string& name) {
        const std::string extension = ext(name);
        if (extension.empty() || !isMediaFile(name)) return;
        const auto attributes = fs_.attributes(path);
        if (attributes && attributes->isRegularFile == false) return;
        if (!Utf8::isValid(rel)) {
            // No row can carry this name into a report; say which file was passed over.
            failures_.push_back({escapedName(rel), EngineText("file name is not valid UTF-8 text", {})});
            return;
        }
        ReportClip clip;
        clip.rel = rel;
        clip.absPath = path;
        clip.name = name;
        clip.ext = extension;
        clip.sizeBytes = attributes && attributes->size ? *attributes->size : 0;
        if (attributes) clip.fileDate = attributes->created ? attributes->created : attributes->modified;
        clip.support = classify(extension);
        if (auto text = noteText(clip.support)) clip.noteTexts.push_back(std::move(*text));
        if (!attributes || !attributes->size)
            failures_.push_back({rel, EngineText("file attributes could not be read (size/modification date unknown)", {})});
        clips_.push_back(std::move(clip));
    }

    const ScanFileSystem& fs_;
    std::vector<ReportClip>& clips_;
    std::vector<ScanFailure>& failures_;
};

}  // namespace

const ExtensionSet& videoExtensions() {
    static const ExtensionSet set{"mov", "mp4", "m4v", "mxf", "avi", "mkv", "dv", "mts", "m2ts", "mpg", "mpeg", "m2v"};
    return set;
}

const ExtensionSet& brawExtensions() {
    static const ExtensionSet set{"braw"};
    return set;
}

const ExtensionSet& dngExtensions() {
    static const ExtensionSet set{"dng"};
    return set;
}

const ExtensionSet& proprietaryRawExtensions() {
    static const ExtensionSet set{"r3d", "ari", "arx", "arriraw", "mxf-raw", "crm", "rmf", "cine", "ocn", "x-ocn", "raw"};
    return set;
}

const ExtensionSet& audioExtensions() {
    static const ExtensionSet set{"wav", "aif", "aiff", "bwf", "caf", "mp3", "flac"};
    return set;
}

const ExtensionSet& imageSequenceExtensions() { return sequenceSet(); }

ExtensionSet allMediaExtensions() {
    ExtensionSet all;
    for (const auto* set : {&videoExtensions(), &brawExtensions(), &dngExtensions(), &proprietaryRawExtensions(),
                            &audioExtensions(), &imageSequenceExtensions()})
        all.insert(set->begin(), set->end());
    return all;
}

std::string ext(std::string_view path) {
    const auto slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    // A leading dot starts a hidden name, not an extension.
    if (dot == std::string_view::npos || dot == 0) return {};
    return UnicodeText::lowercased(name.substr(dot + 1));
}

ClipSupport classify(std::string_view extension) {
    const std::string lower = UnicodeText::lowercased(extension);
    if (videoExtensions().contains(lower)) return ClipSupport::avfoundation;
    if (dngExtensions().contains(lower)) return ClipSupport::dng;
    if (brawExtensions().contains(lower)) return ClipSupport::braw;
    if (proprietaryRawExtensions().contains(lower)) return ClipSupport::proprietaryRaw;
    if (audioExtensions().contains(lower)) return ClipSupport::audio;
    if (imageSequenceExtensions().contains(lower)) return ClipSupport::imageSequence;
    return ClipSupport::unsupported;
}

std::optional<EngineText> noteText(ClipSupport support) {
    switch (support) {
        case ClipSupport::braw: return EngineText("Blackmagic RAW: needs the Blackmagic RAW SDK to decode frames", {});
        case ClipSupport::proprietaryRaw: return EngineText("Format not yet supported: container metadata only", {});
        default: return std::nullopt;
    }
}

std::optional<std::string> note(ClipSupport support) {
    if (auto text = noteText(support)) return text->english();
    return std::nullopt;
}

bool isMediaFile(std::string_view path) {
    const std::string extension = ext(path);
    return !extension.empty() && classify(extension) != ClipSupport::unsupported;
}

bool isSystemName(std::string_view name) {
    return name.starts_with('.') || std::find(systemNames.begin(), systemNames.end(), name) != systemNames.end();
}

std::optional<std::string> reelToken(std::string_view name) {
    if (name.size() < 4 || !Utf8::isValid(name)) return std::nullopt;
    const auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return std::nullopt;
    characters->setText(text);
    // Start offsets (UTF-16) of the first five characters, and where the fourth one ends.
    std::vector<int32_t> starts;
    int32_t end = characters->first();
    while (starts.size() < 5) {
        const int32_t next = characters->next();
        if (next == icu::BreakIterator::DONE) break;
        starts.push_back(end);
        end = next;
    }
    if (starts.size() < 4) return std::nullopt;
    // A character's class is that of its first scalar.
    const auto scalarAt = [&](std::size_t i) { return text.char32At(starts[i]); };
    if (!u_isalpha(scalarAt(0))) return std::nullopt;
    for (std::size_t i = 1; i < 4; ++i)
        if (u_getIntPropertyValue(scalarAt(i), UCHAR_NUMERIC_TYPE) == U_NT_NONE) return std::nullopt;
    if (starts.size() == 5) {
        const auto fifth = text.tempSubStringBetween(starts[4], end);
        static const std::array<icu::UnicodeString, 7> allowed{u"_", u"-", u"C", u"c", u".", u" ", u"\t"};
        if (std::find(allowed.begin(), allowed.end(), fifth) == allowed.end()) return std::nullopt;
    }
    std::string head;
    text.tempSubStringBetween(0, starts.size() == 5 ? starts[4] : end).toUTF8String(head);
    return UnicodeText::uppercased(head, icu::Locale::getRoot());
}

std::variant<std::vector<FolderItem>, std::string> ScanFileSystem::list(const std::filesystem::path& folder) const {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return ec.message();
    std::vector<FolderItem> items;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return ec.message();
        std::error_code typeError;
        const auto type = it->symlink_status(typeError).type();
        items.push_back({it->path().filename().string(), !typeError && type == fs::file_type::directory});
    }
    if (ec) return ec.message();
    return items;
}

std::optional<FileAttributes> ScanFileSystem::attributes(const std::filesystem::path& item) const {
    struct statx info {};
    if (::statx(AT_FDCWD, item.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE | STATX_BTIME | STATX_MTIME,
                &info) != 0)
        return std::nullopt;
    FileAttributes attributes;
    if (info.stx_mask & STATX_TYPE) attributes.isRegularFile = S_ISREG(info.stx_mode);
    if (info.stx_mask & STATX_SIZE) attributes.size = static_cast<std::int64_t>(info.stx_size);
    if (info.stx_mask & STATX_BTIME) attributes.created = momentOf(info.stx_btime);
    if (info.stx_mask & STATX_MTIME) attributes.modified = momentOf(info.stx_mtime);
    return attributes;
}

CameraReportModel scan(const std::vector<std::filesystem::path>& roots) { return scan(roots, ScanFileSystem()); }

CameraReportModel scan(const std::vector<std::filesystem::path>& roots, const ScanFileSystem& fileSystem) {
    std::vector<ReportClip> clips;
    std::vector<ScanFailure> failures;
    Walk walk(fileSystem, clips, failures);
    for (const auto& root : roots) walk.run(root);
    auto model = group(collapseSequences(clips));
    model.scanFailures = std::move(failures);
    return model;
}

}  // namespace marlox::MediaScan
