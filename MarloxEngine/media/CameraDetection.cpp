#include "media/CameraDetection.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include <unicode/locid.h>
#include <unicode/uchar.h>

#include "base/OwnedFd.h"
#include "base/Utf8.h"
#include "text/UnicodeText.h"

namespace marlox::CameraDetect {

namespace {

namespace fs = std::filesystem;

// More entries than any camera writes into one folder; a card claiming more is not read further.
constexpr std::size_t kListingCap = 1u << 17;

constexpr std::array<std::string_view, 4> kSonyRoots{"M4ROOT", "PRIVATE/M4ROOT", "XDROOT", "PRIVATE/XDROOT"};
constexpr std::array<std::string_view, 2> kSonyXMLFiles{"MEDIAPRO.XML", "CUEUP.XML"};

// The components of a path inside the card; none when it would climb out of it.
std::optional<std::vector<std::string>> components(const fs::path& relative) {
    std::vector<std::string> parts;
    for (const auto& part : relative) {
        const std::string text = part.string();
        if (text.empty() || text == "." || text == "/") continue;
        if (text == "..") return std::nullopt;
        parts.push_back(text);
    }
    return parts;
}

// Opens `relative` inside `root` without following a link at any step and without waiting on a
// FIFO or device: the folders on the way as folders, the last component with `lastFlags`.
int openInside(const fs::path& root, const fs::path& relative, int lastFlags) {
    const auto parts = components(relative);
    if (!parts) return -1;
    int at = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t i = 0; i < parts->size() && at >= 0; ++i) {
        const int flags = i + 1 == parts->size() ? lastFlags : O_RDONLY | O_DIRECTORY;
        const int next = ::openat(at, (*parts)[i].c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        ::close(at);
        at = next;
    }
    return at;
}

enum class Kind { none, folder, file };

// What `relative` is inside `root`, a link counting as nothing.
Kind kindOf(const fs::path& root, const fs::path& relative) {
    const auto parts = components(relative);
    if (!parts || parts->empty()) return Kind::none;
    fs::path parent;
    for (std::size_t i = 0; i + 1 < parts->size(); ++i) parent /= (*parts)[i];
    const OwnedFd folder(openInside(root, parent, O_RDONLY | O_DIRECTORY));
    if (folder.get() < 0) return Kind::none;
    struct stat st {};
    if (::fstatat(folder.get(), parts->back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::none;
    if (S_ISLNK(st.st_mode)) return Kind::none;
    return S_ISDIR(st.st_mode) ? Kind::folder : Kind::file;
}

// The names directly inside `relative`, in listing order; empty when it is not a folder or
// cannot be listed.
std::vector<std::string> listing(const fs::path& root, const fs::path& relative) {
    std::vector<std::string> names;
    const int fd = openInside(root, relative, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return names;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (names.size() < kListingCap) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

// At most `sonyModelScanBytes` from the start of a regular file; none for anything else.
std::optional<std::string> readStart(const fs::path& root, const fs::path& relative) {
    const OwnedFd fd(openInside(root, relative, O_RDONLY));
    if (fd.get() < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::string bytes(sonyModelScanBytes, '\0');
    std::size_t have = 0;
    while (have < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + have, bytes.size() - have);
        if (n > 0) have += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR) continue;
        else break;
    }
    bytes.resize(have);
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

// Names are bytes: matched in their escaped form, so a name that is not UTF-8 is still a text.
std::string upper(std::string_view name) { return UnicodeText::uppercased(Utf8::escaped(name), icu::Locale::getRoot()); }
std::string lower(std::string_view name) { return UnicodeText::lowercased(Utf8::escaped(name)); }

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}
template <typename Test>
bool any(const std::vector<std::string>& names, Test test) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) { return test(name); });
}

std::vector<char32_t> scalars(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 0;
        out.push_back(Utf8::decode(text, at, length));
        at += std::max<std::size_t>(length, 1);
    }
    return out;
}
bool isLetter(char32_t c) { return u_isalpha(static_cast<UChar32>(c)); }
bool isNumber(char32_t c) { return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE; }
bool allNumbers(const std::vector<char32_t>& s, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
        if (!isNumber(s[i])) return false;
    return true;
}

// A001C012…: a letter, three numbers, C, three numbers.
bool followsArriPattern(std::string_view upperName) {
    const auto s = scalars(upperName);
    return s.size() >= 8 && isLetter(s[0]) && allNumbers(s, 1, 4) && s[4] == U'C' && allNumbers(s, 5, 8);
}

// A001_08121530_C001.MOV
bool followsBlackmagicPattern(std::string_view upperName) {
    if (!endsWith(upperName, ".MOV")) return false;
    std::vector<std::vector<char32_t>> pieces;
    std::string_view rest = upperName.substr(0, upperName.size() - 4);
    for (;;) {
        const auto cut = rest.find('_');
        if (cut != 0 && !rest.empty()) pieces.push_back(scalars(rest.substr(0, cut)));
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    if (pieces.size() != 3) return false;
    const auto& reel = pieces[0];
    const auto& date = pieces[1];
    const auto& clip = pieces[2];
    return reel.size() == 4 && isLetter(reel[0]) && allNumbers(reel, 1, 4) && date.size() == 8 &&
           allNumbers(date, 0, 8) && clip.size() == 4 && clip[0] == U'C' && allNumbers(clip, 1, 4);
}

CameraInfo camera(std::string brand, std::string model) { return CameraInfo{std::move(brand), std::move(model)}; }

std::optional<CameraInfo> sony(const fs::path& card) {
    bool seen = false;
    for (const auto root : kSonyRoots) {
        if (kindOf(card, root) != Kind::folder) continue;
        if (auto model = sonyModelName(card / root)) return camera("Sony", *model);
        seen = true;
    }
    if (seen) return camera("Sony", "Sony");
    // An AVCHD card of the Sony layout, not Panasonic's.
    if (kindOf(card, "PRIVATE/AVCHD") == Kind::folder && kindOf(card, "AVCHD/BDMV") != Kind::folder &&
        kindOf(card, "PRIVATE/PANA_GRP") != Kind::folder && !contains(listing(card, ""), "CAMSET"))
        return camera("Sony", "Sony");
    return std::nullopt;
}

std::optional<CameraInfo> canon(const fs::path& card) {
    if (kindOf(card, "CONTENTS/INDEX.MIF") == Kind::file || kindOf(card, "CONTENTS/CLIPINF") == Kind::folder)
        return camera("Canon", "Canon");
    const auto names = listing(card, "");
    if (any(names, [](const std::string& n) { return endsWith(upper(n), "_CANON.MXF"); }) ||
        (contains(names, "DCIM") && kindOf(card, "CONTENTS") == Kind::folder))
        return camera("Canon", "Canon");
    return std::nullopt;
}

std::optional<CameraInfo> red(const fs::path& card) {
    if (any(listing(card, ""), [](const std::string& n) { return endsWith(upper(n), ".RDM"); }))
        return camera("RED", "RED");
    return std::nullopt;
}

std::optional<CameraInfo> arri(const fs::path& card) {
    const auto names = listing(card, "");
    if (any(names, [](const std::string& n) { return endsWith(upper(n), ".ARRI"); }) ||
        any(names, [](const std::string& n) {
            const auto u = upper(n);
            return (endsWith(u, ".MXF") || endsWith(u, ".ARI")) && followsArriPattern(u);
        }))
        return camera("Arri", "Arri");
    return std::nullopt;
}

std::optional<CameraInfo> blackmagic(const fs::path& card) {
    const auto names = listing(card, "");
    if (contains(names, ".BlamOS-Private-Items") ||
        any(names, [](const std::string& n) { return endsWith(lower(n), ".braw"); }) ||
        any(names, [](const std::string& n) { return followsBlackmagicPattern(upper(n)); }))
        return camera("BMD", "BMD");
    return std::nullopt;
}

std::optional<CameraInfo> djiMicrophone(const fs::path& card) {
    const auto names = listing(card, "");
    const bool audio = any(names, [](const std::string& n) {
        const auto u = upper(n);
        return u == "DJI_AUDIO" || startsWith(u, "DJI_AUDIO_");
    });
    if (audio && !(contains(names, "DCIM") && contains(names, "MISC"))) return camera("DJI", "DJIMic");
    return std::nullopt;
}

std::optional<CameraInfo> dji(const fs::path& card) {
    const auto names = listing(card, "");
    if (contains(names, "DCIM") &&
        any(listing(card, "DCIM"), [](const std::string& n) { return startsWith(upper(n), "DJI_"); }))
        return camera("DJI", "DJI");
    if (contains(names, "MISC") &&
        any(listing(card, "MISC"), [](const std::string& n) { return endsWith(lower(n), ".db"); }))
        return camera("DJI", "DJI");
    return std::nullopt;
}

std::optional<CameraInfo> panasonic(const fs::path& card) {
    if (contains(listing(card, ""), "CAMSET") || kindOf(card, "PRIVATE/PANA_GRP") == Kind::folder ||
        kindOf(card, "AVCHD/BDMV") == Kind::folder)
        return camera("Panasonic", "Panasonic");
    return std::nullopt;
}

// Whether some entry DCIM/x/y passes `test`.
template <typename Test>
bool anyInDCIMSubfolders(const fs::path& card, Test test) {
    for (const auto& folder : listing(card, "DCIM"))
        if (any(listing(card, fs::path("DCIM") / folder), test)) return true;
    return false;
}

std::optional<CameraInfo> insta360(const fs::path& card) {
    if (!contains(listing(card, ""), "DCIM")) return std::nullopt;
    if (anyInDCIMSubfolders(card, [](const std::string& n) {
            const auto l = lower(n);
            return endsWith(l, ".insv") || endsWith(l, ".insp");
        }))
        return camera("Insta360", "Insta360");
    return std::nullopt;
}

std::optional<CameraInfo> gopro(const fs::path& card) {
    if (!contains(listing(card, ""), "DCIM")) return std::nullopt;
    if (any(listing(card, "DCIM"), [](const std::string& n) { return upper(n).find("GOPRO") != std::string::npos; }) ||
        anyInDCIMSubfolders(card, [](const std::string& n) {
            const auto u = upper(n);
            return (startsWith(u, "GX") || startsWith(u, "GH") || startsWith(u, "GS")) &&
                   (endsWith(u, ".MP4") || endsWith(u, ".360") || endsWith(u, ".LRV"));
        }))
        return camera("GoPro", "GoPro");
    return std::nullopt;
}

std::optional<CameraInfo> apple(const fs::path& card) {
    if (contains(listing(card, ""), "DCIM") &&
        any(listing(card, "DCIM"), [](const std::string& n) { return upper(n).find("APPLE") != std::string::npos; }))
        return camera("Apple", "iPhone");
    return std::nullopt;
}

bool isBlank(unsigned char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<CameraInfo> detect(std::string_view volumePath, const std::vector<Detector>& detectors) {
    std::error_code ec;
    const std::filesystem::path folder(volumePath);
    if (volumePath.empty() || !std::filesystem::is_directory(folder, ec)) return std::nullopt;
    for (const auto& detector : detectors)
        if (auto camera = detector(folder)) return camera;
    return std::nullopt;
}

std::optional<CameraInfo> detect(std::string_view volumePath) { return detect(volumePath, standardDetectors()); }

const std::vector<Detector>& standardDetectors() {
    static const std::vector<Detector> detectors{sony,          canon,      red,      arri,  blackmagic, djiMicrophone,
                                                 dji,           panasonic,  insta360, gopro, apple};
    return detectors;
}

std::optional<std::string> sonyModelName(const std::filesystem::path& sonyRoot) {
    for (const auto name : kSonyXMLFiles)
        if (const auto bytes = readStart(sonyRoot, name))
            if (auto model = modelNameAttribute(*bytes)) return model;
    return sonyClipSidecarModelName(sonyRoot);
}

std::optional<std::string> sonyClipSidecarModelName(const std::filesystem::path& sonyRoot) {
    const auto names = listing(sonyRoot, "");
    const auto clip = std::find_if(names.begin(), names.end(), [](const std::string& n) { return lower(n) == "clip"; });
    if (clip == names.end()) return std::nullopt;
    std::vector<std::string> sidecars;
    for (const auto& name : listing(sonyRoot, *clip))
        if (endsWith(upper(name), "M01.XML")) sidecars.push_back(name);
    std::sort(sidecars.begin(), sidecars.end());
    if (sidecars.size() > 3) sidecars.resize(3);
    for (const auto& name : sidecars)
        if (const auto bytes = readStart(sonyRoot, std::filesystem::path(*clip) / name))
            if (auto model = modelNameAttribute(*bytes)) return model;
    return std::nullopt;
}

std::optional<std::string> modelNameAttribute(std::string_view xml) {
    static constexpr std::string_view key = "modelname";
    for (std::size_t p = 0; p + key.size() <= xml.size(); ++p) {
        bool match = true;
        for (std::size_t i = 0; i < key.size() && match; ++i) {
            unsigned char c = static_cast<unsigned char>(xml[p + i]);
            if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
            match = c == static_cast<unsigned char>(key[i]);
        }
        if (!match) continue;
        std::size_t at = p + key.size();
        while (at < xml.size() && isBlank(static_cast<unsigned char>(xml[at]))) ++at;
        if (at >= xml.size() || xml[at] != '=') continue;
        ++at;
        while (at < xml.size() && isBlank(static_cast<unsigned char>(xml[at]))) ++at;
        if (at >= xml.size() || (xml[at] != '"' && xml[at] != '\'')) continue;
        const char quote = xml[at++];
        const auto close = xml.find(quote, at);
        if (close == std::string_view::npos) continue;
        std::string value = UnicodeText::trimmingWhitespace(Utf8::escaped(xml.substr(at, close - at)));
        if (!value.empty()) return value;
    }
    return std::nullopt;
}

}  // namespace marlox::CameraDetect
