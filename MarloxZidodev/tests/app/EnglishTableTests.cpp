// The English table's Linux wording: every text in the sources that names a desktop facility of
// another system (the Mac, its file manager, its keychain, its shortcuts, its tools) must have an
// English entry whose wording names none of them, so such a text cannot reach a person unmapped.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "TempDir.h"
#include "model/ToolText.h"
#include "text/LocalizationTable.h"

namespace marlox::zidodev {
namespace {

namespace fs = std::filesystem;

const fs::path sourceRoot = fs::path(MARLOX_APP_TEST_DATA) / "../../..";

// Words that must not survive into what a person reads on this system.
const std::regex& foreignFacility() {
    static const std::regex words(
        "\\bMac\\b|\\bmacOS\\b|Finder|FINDER|Quick Action|QUICK ACTION|~/Library|System Settings|System Preferences|"
        "⌘|⌥|⇧|Keychain|\\bDock\\b|diskutil|DISKUTIL|osascript|Spotlight|Gatekeeper|Full Disk Access|Disk Utility|"
        "AirDrop|iCloud|Application Support|AVFoundation|QuickLook|VideoToolbox|application bundle|"
        "F_FULLFSYNC|F_NOCACHE|(^|[^\\w])/Volumes\\b");
    return words;
}

bool namesForeignFacility(const std::string& text) { return std::regex_search(text, foreignFacility()); }

struct Exemption {
    std::string_view file;    // relative to the source root
    std::string_view prefix;  // the literal starts with this
    std::string_view why;
};

// Literals that name such a facility and never reach a person's eyes.
const std::vector<Exemption> exemptions{
    {"MarloxEngine/platform/QuickAction.cpp", "", "the action bundle's own files, read by the file manager"},
    {"MarloxEngine/io/Xattr.cpp", "Gatekeeper provenance", "the attribute policy's documentation, never shown"},
    {"MarloxEngine/io/Xattr.cpp", "legacy Finder flags", "the attribute policy's documentation, never shown"},
};

bool exempt(const std::string& file, const std::string& literal) {
    for (const auto& e : exemptions)
        if (file == e.file && literal.starts_with(e.prefix)) return true;
    return false;
}

// The string literals of a C++ source, adjacent literals joined as the compiler joins them;
// comments and character literals are skipped, escapes are undone.
std::vector<std::string> stringLiterals(const std::string& src) {
    std::vector<std::string> out;
    std::optional<std::string> joined;
    const auto flush = [&] {
        if (joined) out.push_back(std::move(*joined));
        joined.reset();
    };
    std::size_t i = 0;
    const std::size_t n = src.size();
    while (i < n) {
        const char c = src[i];
        if (src.compare(i, 2, "//") == 0) {
            i = src.find('\n', i);
            if (i == std::string::npos) break;
        } else if (src.compare(i, 2, "/*") == 0) {
            i = src.find("*/", i + 2);
            if (i == std::string::npos) break;
            i += 2;
        } else if (src.compare(i, 2, "R\"") == 0) {
            const std::size_t open = src.find('(', i);
            const std::string close = ")" + src.substr(i + 2, open - i - 2) + "\"";
            const std::size_t end = src.find(close, open);
            if (open == std::string::npos || end == std::string::npos) break;
            flush();
            out.push_back(src.substr(open + 1, end - open - 1));
            i = end + close.size();
        } else if (c == '\'' && i > 0 && std::isdigit(static_cast<unsigned char>(src[i - 1]))) {
            ++i;  // a digit separator
        } else if (c == '\'' || c == '"') {
            std::string text;
            std::size_t j = i + 1;
            for (; j < n && src[j] != c; ++j) {
                if (src[j] == '\\' && j + 1 < n) ++j;
                text += src[j];
            }
            i = j + 1;
            if (c == '\'') {
                flush();
                continue;
            }
            joined = joined ? *joined + text : text;
        } else {
            if (!std::isspace(static_cast<unsigned char>(c))) flush();
            ++i;
        }
    }
    flush();
    return out;
}

struct Finding {
    std::string file;
    std::string literal;
};

// Every literal of the application's and the engine's sources that reads like a sentence and names
// a foreign facility. Tests and benches are not shown to anyone; retired keys resolve to their
// current keys, which are scanned in their own files.
std::vector<Finding> foreignTexts() {
    std::vector<Finding> found;
    for (const char* area : {"MarloxZidodev", "MarloxEngine"}) {
        for (auto it = fs::recursive_directory_iterator(sourceRoot / area); it != fs::recursive_directory_iterator();
             ++it) {
            const auto name = it->path().filename().string();
            if (it->is_directory() && (name == "tests" || name == "bench")) {
                it.disable_recursion_pending();
                continue;
            }
            const auto ext = it->path().extension();
            if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h") || name.starts_with("EngineTextRetiredKeys"))
                continue;
            const std::string file = fs::relative(it->path(), sourceRoot).generic_string();
            for (auto& literal : stringLiterals(test::readFile(it->path())))
                if (literal.find(' ') != std::string::npos && namesForeignFacility(literal) && !exempt(file, literal))
                    found.push_back({file, std::move(literal)});
        }
    }
    return found;
}

TEST(EnglishTable, LexerJoinsAdjacentLiteralsAndSkipsCommentsAndCharacters) {
    const std::string src = "// \"in a comment\"\nf(\"one \"  \"two\", 'x', 1'000, u'%', \"q\\\"uote\");\n"
                            "/* \"block\" */ g(R\"x(raw \"text\")x\", \"marlox-offload://x\" /* mid */ \"y\");";
    EXPECT_EQ(stringLiterals(src),
              (std::vector<std::string>{"one two", "q\"uote", "raw \"text\"", "marlox-offload://xy"}));
}

TEST(EnglishTable, EveryTextNamingAForeignFacilityHasACleanEnglishWording) {
    // The table the running application reads, found the way the application finds it.
    const auto english = LocalizationTable::english();
    ASSERT_FALSE(english->strings.empty()) << "the English table was not found";

    const auto found = foreignTexts();
    ASSERT_GT(found.size(), 40u) << "the source scan found too little to be scanning the sources";
    for (const auto& [file, literal] : found) {
        // A literal is a whole key, or the part of a key that code completes at run time (a host
        // name appended, a path isolated inside the sentence).
        std::vector<std::string> wordings;
        if (auto it = english->strings.find(literal); it != english->strings.end()) wordings.push_back(it->second);
        if (auto it = english->plurals.find(literal); it != english->plurals.end()) wordings.push_back(it->second.dump());
        if (wordings.empty())
            for (const auto& [key, value] : english->strings)
                if (key.find(literal) != std::string::npos) wordings.push_back(value);
        EXPECT_FALSE(wordings.empty()) << file << ": no English wording for: " << literal;
        for (const auto& wording : wordings)
            EXPECT_FALSE(namesForeignFacility(wording)) << file << ": the English wording still names it: " << wording;
    }
}

TEST(EnglishTable, TheWordListCatchesTheMacPlacesAndCalls) {
    for (const char* text : {"waits for the person at the Mac", "cannot flush x (F_FULLFSYNC errno 5)",
                             "read with F_NOCACHE set", "/Volumes/SHUTTLE A/A001", "\"/Volumes/RAID\" is full"})
        EXPECT_TRUE(namesForeignFacility(text)) << text;
    for (const char* text : {"waits for the person at the computer", "cannot flush x (fsync errno 5)",
                             "/media/dit/SHUTTLE A/A001", "/System/Volumes/Data is read-only", "Macro lens"})
        EXPECT_FALSE(namesForeignFacility(text)) << text;
}

TEST(EnglishTable, TheWindowShowsTheLinuxWording) {
    struct Case {
        const char* key;
        const char* shown;
    };
    for (const auto& [key, shown] : std::vector<Case>{
             {"Install Finder Quick Action", "Install File Manager Action"},
             {"Reveal in Finder", "Show in Files"},
             {"Remove every finished transfer from the list (⌘K). Nothing on any drive is touched.",
              "Remove every finished transfer from the list (Ctrl+K). Nothing on any drive is touched."},
         })
        EXPECT_EQ(appString(key), shown);
}

}  // namespace
}  // namespace marlox::zidodev
