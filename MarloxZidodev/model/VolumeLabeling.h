#pragma once
// Renaming a mounted volume here means writing its file system's label with the labelling tool
// of that file system (exfatlabel, fatlabel, e2label, ntfslabel). The tool runs from an argument
// vector, never a shell, with the device first and POSIXLY_CORRECT set, so a name that begins
// with "-" is a label, never an option. The texts are those the person reads in the rename's
// notice. Blocking: call `run` on a worker. Any thread.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "volumes/MountFacts.h"

namespace marlox::zidodev::VolumeLabeling {

struct Command {
    std::string tool;                    // "exfatlabel"
    std::vector<std::string> arguments;  // the device, then the new name as one argument
    friend bool operator==(const Command&, const Command&) = default;
};

// Where the tools are looked for, in order; nothing is taken from PATH.
const std::vector<std::filesystem::path>& toolFolders();
inline constexpr std::chrono::seconds timeLimit{30};

// The tool for a file-system type as the mount table or libblkid names it; none for others.
std::optional<std::string> toolFor(std::string_view fsType);
// What relabels the mount at `mountPoint`: the last entry there (the one on top) must be a
// writable block device whose file system has a tool. A FUSE mount ("fuseblk") is looked at
// through `probedType`, the type libblkid reads on its device. Else the sentence why not.
std::variant<Command, std::string> command(const std::vector<MountEntry>& table, const std::string& mountPoint,
                                           const std::optional<std::string>& probedType, const std::string& name);
// Runs the command's tool from the first of `folders` that holds it as an executable file: none
// when it exited 0 (whatever it wrote on standard error), else the failure text.
std::optional<std::string> run(const Command& command, const std::vector<std::filesystem::path>& folders,
                               std::chrono::milliseconds limit);

}  // namespace marlox::zidodev::VolumeLabeling
