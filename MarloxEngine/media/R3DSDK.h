#pragma once
// Where the runtime library of RED's R3D SDK (not part of this program) can be found, and the
// two lines that tell the person. Only the file's presence counts here; whether it loads is
// decided when the SDK is initialised from that folder. Every call looks at the disk and the
// environment again; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlox::R3DSDK {

// The runtime the SDK's static interface loads on Linux.
inline constexpr std::string_view sentinelLibrary = "REDR3D-x64.so";

struct Status {
    bool installed = false;             // a folder holding the runtime was found
    std::optional<std::string> redistDir;  // that folder

    friend bool operator==(const Status&, const Status&) = default;
};

// The folders searched, in order: none with MARLOX_R3D_DISABLE set; with MARLOX_R3D_SDK_DIR set,
// that folder and its "Redistributable/linux"; else the program's resources folder's "r3d" and
// the lib/ folder beside the program. Empty values count as unset.
std::vector<std::string> redistSearchPaths();

// The first folder of `paths` (none: the search paths) holding the runtime; empty entries are
// passed over.
Status detect(const std::optional<std::vector<std::string>>& paths = std::nullopt);

// One short line and one sentence in the application language.
std::string statusLine(const Status& status);
std::string detailLine(const Status& status);

}  // namespace marlox::R3DSDK
