#include "copy/FileNaming.h"

#include <algorithm>
#include <chrono>

#include "base/AsciiText.h"
#include "base/PathText.h"
#include "text/UnicodeText.h"

namespace marlox::CopyEngine {

namespace {

// The recorded name for `rel`, keys matched as canonically equivalent text.
const std::string* recordedName(const std::map<std::string, std::string>& names, const std::string& rel) {
    if (const auto it = names.find(rel); it != names.end()) return &it->second;
    // Two ASCII texts are equivalent only when equal, which the lookup above already ruled out.
    const bool asciiRel = AsciiText::isAscii(rel);
    const std::string composed = UnicodeText::nfc(rel);
    for (const auto& [key, value] : names)
        if (!(asciiRel && AsciiText::isAscii(key)) && UnicodeText::nfc(key) == composed) return &value;
    return nullptr;
}

// A recorded name stays inside the transfer folder: relative, and no "." or ".." component.
bool usableRecordedName(std::string_view name) {
    if (name.empty() || name.starts_with('/')) return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string_view component = name.substr(start, end - start);
        if (component == "." || component == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

std::string joinPath(const std::vector<std::string_view>& pieces) {
    std::string path;
    for (std::string_view piece : pieces) {
        if (piece.empty()) continue;
        if (!path.empty()) path += '/';
        path += piece;
    }
    return path;
}

std::string joinPath(std::initializer_list<std::string_view> pieces) {
    return joinPath(std::vector<std::string_view>(pieces));
}

TokenContext fileContext(std::size_t index, const ScanFile& file, const Layout& layout) {
    TokenContext ctx = layout.context;
    const std::string name = PathText::lastComponent(file.rel);
    ctx.fileCounter = static_cast<std::int64_t>(index) + 1;
    ctx.fileName = std::string(Tokens::stemOf(name));
    ctx.fileExtension = std::string(Tokens::extensionOf(name));
    ctx.fileDate = momentFromEpoch(static_cast<double>(file.mtimeMs) / 1000.0);
    return ctx;
}

std::string destinationRel(std::size_t index, const ScanFile& file, const Layout& layout,
                           const std::optional<OrganizeSpec>& organize, std::string_view folderName) {
    if (!organize || organize->mirror) return joinPath({layout.base, file.rel});

    if (!layout.perFile && organize->recordedNames) {
        if (const std::string* recorded = recordedName(*organize->recordedNames, file.rel);
            recorded && usableRecordedName(*recorded))
            return joinPath({layout.base, *recorded});
    }

    const std::string name = PathText::lastComponent(file.rel);
    const std::string folder = PathText::folderOf(file.rel);
    if (layout.sequenceRels.contains(file.rel)) {
        if (layout.perFile) return joinPath({folderName, folder, name});
        return joinPath({layout.base, layout.flatten ? std::string_view() : folder, name});
    }

    const TokenContext ctx = fileContext(index, file, layout);
    const std::string newName = Tokens::finalName(name, organize->renameFormat, ctx);
    if (layout.perFile) return joinPath({layout.base, Tokens::expandFolder(organize->folderFormat, ctx), newName});
    return joinPath({layout.base, layout.flatten ? std::string_view() : folder, newName});
}

std::optional<std::vector<std::string>> planLayout(const std::string& source, std::string_view folderName,
                                                   const std::optional<OrganizeSpec>& organize,
                                                   const std::vector<BundleRule>& bundleRules,
                                                   const PlacePlanned& place, const ScanFileManager& fileManager) {
    ScanOutput scanned = scanSource(source, bundleRules, fileManager);
    if (!scanned.failures.empty()) return std::nullopt;

    std::vector<ScanFile> files = std::move(scanned.files);
    const IgnoreRules& ignore = organize ? organize->ignore : IgnoreRules::none;
    if (ignore.isActive())
        std::erase_if(files,
                      [&](const ScanFile& file) { return !ignore.shouldCopy(PathText::lastComponent(file.rel)); });
    sortByRel(files);

    const std::string sourceName = PathText::entryName(source);
    const Layout layout = makeLayout(files, folderName, organize, sourceName, std::chrono::system_clock::now());

    std::vector<std::string> planned;
    planned.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        planned.push_back(destinationRel(i, files[i], layout, organize, folderName));
    return place ? place(planned, layout.base) : planned;
}

}  // namespace marlox::CopyEngine
