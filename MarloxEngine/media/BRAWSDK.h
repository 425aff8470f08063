#pragma once
// Where a loadable copy of Blackmagic Design's Blackmagic RAW SDK (libBlackmagicRawAPI.so, not
// part of this program) can be found, and the two lines that tell the person. Copies inside
// other programs (DaVinci Resolve) are reported but never loaded. Every call looks at the disk
// and the environment again; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlox::BRAWSDK {

inline constexpr std::string_view libraryName = "libBlackmagicRawAPI.so";

struct Status {
    bool installed = false;                      // a loadable library was found
    std::optional<std::string> frameworkPath;    // the folder that holds the loadable library
    std::optional<std::string> bundledCopyPath;  // the first folder of another program holding one
    bool isAppBundled = false;                   // the loadable one is the program's own copy

    friend bool operator==(const Status&, const Status&) = default;
};

// The program's own lib/ folder: beside the folder of the running executable.
std::optional<std::string> appBundledFrameworkPath();
// Where the SDK's Linux installer puts the library.
inline constexpr std::string_view sdkInstallFrameworkPath = "/usr/lib64/blackmagic/BlackmagicRAWSDK/Linux/Libraries";
// Where a person installs the standalone library by hand.
inline constexpr std::string_view localLibraryPath = "/usr/local/lib";

// The folders a loadable library is looked for in, in order: none with MARLOX_BRAW_DISABLE set,
// only MARLOX_BRAW_SDK_DIR when that is set, else the program's own lib/, the SDK's install
// folder and /usr/local/lib. Empty values count as unset.
std::vector<std::string> linkableSearchPaths();
// Folders of other programs that carry a copy.
const std::vector<std::string>& bundledCopyPaths();

// Whether `folder` is a folder holding the library.
bool holdsLibrary(const std::string& folder);

// None for either list means the built-in one.
Status detect(const std::optional<std::vector<std::string>>& linkablePaths = std::nullopt,
              const std::optional<std::vector<std::string>>& bundledPaths = std::nullopt);

// One short line and one sentence in the application language.
std::string statusLine(const Status& status);
std::string detailLine(const Status& status);

}  // namespace marlox::BRAWSDK
