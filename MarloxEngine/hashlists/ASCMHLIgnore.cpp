#include "hashlists/ASCMHLIgnore.h"

#include <algorithm>

#include <fnmatch.h>

#include "base/FileIO.h"
#include "hashlists/ASCMHL.h"
#include "hashlists/Manifest.h"

namespace marlox::ASCMHL {
namespace {

bool matchesText(const std::string& pattern, std::string_view text, int flags) {
    return ::fnmatch(pattern.c_str(), std::string(text).c_str(), flags) == 0;
}

}  // namespace

const std::vector<std::string>& defaultIgnorePatterns() {
    static const std::vector<std::string> kPatterns{".DS_Store", std::string(dirName), std::string(dirName) + "/"};
    return kPatterns;
}

const std::vector<std::string>& sideFileIgnorePatterns() {
    static const std::vector<std::string> kPatterns{
        ".marlox-card.json",          // the folder's card record
        ".marlox-zidodev.json",       // a card's own record, when a card itself is sealed
        std::string(FileIO::workingNamePrefix) + "*",  // any file of ours still under its working name
        "Transfer Log *.txt",         // receipts, numbered ones included
        "Transfer Log *.json",        // the record's JSON copy beside the footage
    };
    return kPatterns;
}

std::string namePattern(std::string_view name) {
    std::string pattern;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // A trailing space is dropped unless escaped, and a trailing backslash breaks some readers.
        if (c == ' ' && i + 1 == name.size()) {
            pattern += "[ ]";
            continue;
        }
        if (c == '*' || c == '?' || c == '[' || c == '\\' || ((c == '#' || c == '!') && i == 0)) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

bool ignorePatternMatches(std::string_view pattern, std::string_view rel) {
    bool foldersOnly = false;
    if (pattern.ends_with('/')) {
        foldersOnly = true;
        pattern.remove_suffix(1);
    }
    if (pattern.empty() || rel.empty()) return false;

    if (pattern.find('/') != std::string_view::npos) {
        if (pattern.starts_with('/')) pattern.remove_prefix(1);
        const std::string anchored(pattern);
        // The path itself, or one of its folders with everything inside it.
        for (std::size_t end = rel.find('/'); end != std::string_view::npos; end = rel.find('/', end + 1))
            if (matchesText(anchored, rel.substr(0, end), FNM_PATHNAME)) return true;
        return !foldersOnly && matchesText(anchored, rel, FNM_PATHNAME);
    }

    const std::string component(pattern);
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = rel.find('/', start);
        const bool isFolder = slash != std::string_view::npos;
        const std::string_view name = rel.substr(start, isFolder ? slash - start : std::string_view::npos);
        if ((isFolder || !foldersOnly) && matchesText(component, name, 0)) return true;
        if (!isFolder) return false;
        start = slash + 1;
    }
}

std::vector<std::string> readIgnorePatterns(std::string_view text) {
    std::vector<std::string> patterns;
    for (const auto& block : elementBlocks(text, "ignore"))
        for (const auto& pattern : elementBlocks(block.inner, "pattern")) {
            std::string value = Manifest::xmlUnescaped(Manifest::trimmedElementText(pattern.inner));
            if (!value.empty()) patterns.push_back(std::move(value));
        }
    return patterns;
}

std::vector<std::string> generationIgnorePatterns(const std::vector<std::string>& earlier,
                                                  const std::vector<std::string>& ours,
                                                  const std::set<std::string>& recordedRels) {
    std::vector<std::string> patterns;
    const auto absent = [&](const std::string& pattern) {
        return std::find(patterns.begin(), patterns.end(), pattern) == patterns.end();
    };
    const auto hidesRecorded = [&](const std::string& pattern) {
        return std::any_of(recordedRels.begin(), recordedRels.end(),
                           [&](const std::string& rel) { return ignorePatternMatches(pattern, rel); });
    };
    const auto& defaults = defaultIgnorePatterns();
    for (const auto* group : {&earlier, &defaults, &sideFileIgnorePatterns(), &ours})
        for (const std::string& pattern : *group) {
            const bool isDefault = std::find(defaults.begin(), defaults.end(), pattern) != defaults.end();
            if (absent(pattern) && (isDefault || !hidesRecorded(pattern))) patterns.push_back(pattern);
        }
    return patterns;
}

}  // namespace marlox::ASCMHL
