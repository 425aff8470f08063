#include "verify/DropIntake.h"

#include <algorithm>

#include "base/AsciiText.h"
#include "base/FileIO.h"
#include "base/PathText.h"
#include "base/Utf8.h"
#include "hashlists/Manifest.h"
#include "text/Bidi.h"
#include "text/EngineText.h"
#include "verify/FolderWalk.h"
#include "verify/RecordDiscovery.h"

namespace marlox::DropIntake {

namespace fs = std::filesystem;

namespace {

enum class Purpose { verification, timeline, proxies };

std::string say(std::string key, std::vector<LocalizedPayload::Arg> args = {}) {
    return EngineText(std::move(key), std::move(args)).app();
}

std::string nameOf(const fs::path& path) {
    return Bidi::isolated(Utf8::escaped(PathText::lastComponent(path.string())));
}

bool isFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool existsFollowed(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

std::string extensionOf(const fs::path& path) {
    return Manifest::lowerExtension(PathText::lastComponent(path.string()));
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Answer<fs::path> oneItem(const std::vector<std::string>& items, Purpose purpose) {
    const std::string nothing = say("Nothing that was dropped is a file or a folder on this Mac, so nothing was done.");
    if (items.empty()) return Answer<fs::path>::refuse(nothing);
    if (items.size() > 1) {
        const auto n = static_cast<std::int64_t>(items.size());
        switch (purpose) {
        case Purpose::verification:
            return Answer<fs::path>::refuse(say("%lld items were dropped. Drop one folder or one record at a time; to "
                                                "check several folders in one go, use Batch.",
                                                {n}));
        case Purpose::timeline:
            return Answer<fs::path>::refuse(say("%lld items were dropped. Restore reads one timeline at a time.", {n}));
        case Purpose::proxies:
            return Answer<fs::path>::refuse(say("%lld items were dropped. Proxies are planned for one folder at a time.", {n}));
        }
    }
    const auto path = filePath(items.front());
    if (!path) return Answer<fs::path>::refuse(nothing);
    if (!existsFollowed(*path))
        return Answer<fs::path>::refuse(say("%@ is not there any more, so nothing was done.", {nameOf(*path)}));
    return Answer<fs::path>::accept(*path);
}

}  // namespace

std::optional<fs::path> filePath(std::string_view url) {
    constexpr std::string_view scheme = "file://";
    if (!AsciiText::equalIgnoringCase(url.substr(0, scheme.size()), scheme)) return std::nullopt;
    url.remove_prefix(scheme.size());
    const auto slash = url.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = url.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    std::string path;
    for (std::size_t i = slash; i < url.size(); ++i) {
        if (url[i] == '%' && i + 2 < url.size() && hexValue(url[i + 1]) >= 0 && hexValue(url[i + 2]) >= 0) {
            path += static_cast<char>(hexValue(url[i + 1]) * 16 + hexValue(url[i + 2]));
            i += 2;
        } else if (url[i] == '?' || url[i] == '#') {
            break;
        } else {
            path += url[i];
        }
    }
    if (path.find('\0') != std::string::npos) return std::nullopt;
    return fs::path(path);
}

Answer<VerifyTarget> verify(const std::vector<std::string>& items) {
    const auto one = oneItem(items, Purpose::verification);
    if (const auto* why = one.refusal()) return Answer<VerifyTarget>::refuse(*why);
    const fs::path& path = *one.value();
    if (isFolder(path)) return Answer<VerifyTarget>::accept({VerifyTarget::Kind::folder, path});
    const bool record = VerifyFolder::recordKind(path).has_value();
    return Answer<VerifyTarget>::accept({record ? VerifyTarget::Kind::record : VerifyTarget::Kind::loneFile, path});
}

Answer<VerifyTarget> finderOpen(const std::string& item) {
    const auto path = filePath(item);
    if (!path || !existsFollowed(*path)) {
        const std::string name = path ? nameOf(*path) : Bidi::isolated(Utf8::escaped(item));
        return Answer<VerifyTarget>::refuse(say("%@ could not be opened: it is not there any more.", {name}));
    }
    const std::string notOpened =
        say("%@ was not opened. From the Finder, Marlox Vudoduz opens an .mhl or an ASC MHL chain (a file named "
            "ascmhl_chain.xml) and verifies the folder it describes; other files are not read.",
            {nameOf(*path)});
    if (isFolder(*path)) return Answer<VerifyTarget>::refuse(notOpened);
    if (AsciiText::lowercased(path->filename().string()) == "ascmhl_chain.xml" || extensionOf(*path) == "mhl")
        return Answer<VerifyTarget>::accept({VerifyTarget::Kind::record, *path});
    return Answer<VerifyTarget>::refuse(notOpened);
}

Answer<fs::path> timeline(const std::vector<std::string>& items) {
    const auto one = oneItem(items, Purpose::timeline);
    if (one.refusal()) return one;
    const fs::path& path = *one.value();
    const std::string ext = extensionOf(path);
    if (isFolder(path) && ext != "fcpxmld")
        return Answer<fs::path>::refuse(say("%@ is a folder. Restore reads one timeline: an EDL, an FCPXML (or .fcpxmld "
                                            "bundle), or a Premiere XML.",
                                            {nameOf(path)}));
    if (std::find(timelineExtensions.begin(), timelineExtensions.end(), ext) != timelineExtensions.end()) return one;
    return Answer<fs::path>::refuse(say("%@ is not a timeline this build reads. Restore reads an EDL, an FCPXML (or "
                                        ".fcpxmld bundle), or a Premiere XML.",
                                        {nameOf(path)}));
}

std::optional<std::string> timelineText(const fs::path& timeline) {
    const fs::path file = extensionOf(timeline) == "fcpxmld" ? timeline / "Info.fcpxml" : timeline;
    // Timelines are small documents; a larger file is not one.
    auto bytes = FileIO::readWhole(file, 256u << 20);
    if (!bytes) return std::nullopt;
    if (Utf8::isValid(*bytes)) return bytes;
    std::string latin1;
    for (const char c : *bytes) Utf8::append(latin1, static_cast<unsigned char>(c));
    return latin1;
}

Answer<fs::path> proxiesFolder(const std::vector<std::string>& items) {
    const auto one = oneItem(items, Purpose::proxies);
    if (one.refusal() || isFolder(*one.value())) return one;
    return Answer<fs::path>::refuse(
        say("%@ is a file. Proxies are planned for a folder of footage: drop the delivered folder instead.",
            {nameOf(*one.value())}));
}

}  // namespace marlox::DropIntake
