#include "model/VolumeLabeling.h"

#include <chrono>
#include <system_error>

#include <QFileInfo>

#include "model/ModelText.h"
#include "base/Utf8.h"
#include "platform/BoundedProcess.h"
#include "text/UnicodeText.h"

namespace marlox::zidodev::VolumeLabeling {

const std::vector<std::filesystem::path>& toolFolders() {
    static const std::vector<std::filesystem::path> folders{"/usr/sbin", "/sbin", "/usr/bin", "/bin"};
    return folders;
}

std::optional<std::string> toolFor(std::string_view fsType) {
    if (fsType == "exfat" || fsType == "fuse.exfat") return "exfatlabel";
    if (fsType == "vfat" || fsType == "msdos" || fsType == "fat") return "fatlabel";
    if (fsType == "ext2" || fsType == "ext3" || fsType == "ext4") return "e2label";
    if (fsType == "ntfs" || fsType == "ntfs3") return "ntfslabel";
    return std::nullopt;
}

std::variant<Command, std::string> command(const std::vector<MountEntry>& table, const std::string& mountPoint,
                                           const std::optional<std::string>& probedType, const std::string& name) {
    const MountEntry* entry = nullptr;
    for (const auto& e : table)
        if (e.mountPoint == mountPoint) entry = &e;  // the last is the one on top
    if (!entry || !entry->source.starts_with("/dev/")) return say("no disk device is mounted at that path");
    if (entry->mountPoint == "/") return say("the startup disk is not renamed here");
    if (entry->readOnly()) return say("it is mounted read-only");
    // exfat-fuse and ntfs-3g mount as "fuseblk": the device says what it holds.
    const bool fuse = entry->fsType == "fuseblk" || entry->fsType.starts_with("fuse.");
    const std::string type = fuse && probedType ? *probedType : entry->fsType;
    const auto tool = toolFor(type);
    if (!tool) return say("its file system (%@) has no labelling tool here", {type});
    return Command{*tool, {entry->source, name}};
}

std::optional<std::string> run(const Command& command, const std::vector<std::filesystem::path>& folders,
                               std::chrono::milliseconds limit) {
    std::optional<std::string> program;
    for (const auto& folder : folders) {
        const QFileInfo candidate(QString::fromStdString((folder / command.tool).string()));
        if (candidate.isFile() && candidate.isExecutable()) {
            program = candidate.filePath().toStdString();
            break;
        }
    }
    if (!program) return say("diskutil could not be found on this Mac.");
    std::vector<std::string> argv{*program};
    argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());
    BoundedProcess::Options options;
    options.timeout = std::chrono::duration<double>(limit).count();
    options.captureErrors = true;
    // Its complaint is shown to the person, in their language.
    options.machineReadable = false;
    // Option parsing stops at the device (the first argument), so the name is never an option.
    options.environment = {{"POSIXLY_CORRECT", "1"}};
    int spawnError = 0;
    const auto outcome = BoundedProcess::run(argv, options, &spawnError);
    if (!outcome) return say("diskutil could not be started: ") + std::system_category().message(spawnError);
    if (outcome->timedOut) return say("the disk tool did not finish in time");
    if (outcome->succeeded()) return std::nullopt;
    const std::string& text = outcome->errorOutput;
    const std::string error = Utf8::isValid(text) ? UnicodeText::trimmingWhitespace(text) : std::string();
    if (!error.empty()) return say("diskutil refused the rename: ") + error;
    const std::int64_t status = outcome->signalled ? -1 : outcome->status;
    return say("diskutil refused the rename (exit status %lld).", {status});
}

}  // namespace marlox::zidodev::VolumeLabeling
