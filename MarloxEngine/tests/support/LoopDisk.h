#pragma once
// A disk image attached to a loop device (losetup), optionally formatted and mounted on a
// private folder; unmounted, detached and removed when it goes. Needs root: `make` answers why
// it could not be made, and the test skips with that message.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "RunTool.h"
#include "TempDir.h"

namespace marlox::test {

class LoopDisk {
public:
    enum class Volume {
        none,       // the bare image
        ext4,       // formatted ext4 and mounted by the kernel
        exfatFuse,  // formatted exFAT and mounted through exfat-fuse (type fuseblk)
        partitioned,  // an MS-DOS partition table with one partition, attached with partition scan
    };

    // A mounted volume is mounted on a folder named `mountAs`; an exFAT volume gets `label`.
    static std::variant<std::unique_ptr<LoopDisk>, std::string> make(Volume volume = Volume::none,
                                                                     const std::string& mountAs = "CARD",
                                                                     std::uintmax_t bytes = 32 << 20,
                                                                     const std::string& label = "") {
        if (::geteuid() != 0) return std::string("attaching a loop device needs root");
        std::unique_ptr<LoopDisk> disk(new LoopDisk);
        const auto image = disk->dir_.write("disk.img", "");
        std::error_code ec;
        std::filesystem::resize_file(image, bytes, ec);
        if (ec) return "the disk image could not be made: " + ec.message();

        if (volume == Volume::ext4 && run({"mkfs.ext4", "-q", "-F", image.string()}).exitCode != 0)
            return std::string("mkfs.ext4 could not format the disk image");
        std::vector<std::string> exfat{"mkfs.exfat"};
        if (!label.empty()) exfat.insert(exfat.end(), {"-L", label});
        exfat.push_back(image.string());
        if (volume == Volume::exfatFuse && run(exfat).exitCode != 0)
            return std::string("mkfs.exfat could not format the disk image (package exfatprogs)");
        if (volume == Volume::partitioned) writePartitionTable(image);

        std::vector<std::string> attach{"losetup", "--find", "--show"};
        if (volume == Volume::partitioned) attach.push_back("--partscan");
        attach.push_back(image.string());
        const auto attached = run(attach);
        if (attached.exitCode != 0) return "no loop device could be attached: " + attached.errors;
        disk->device_ = attached.output.substr(0, attached.output.find('\n'));

        if (volume == Volume::ext4 || volume == Volume::exfatFuse) {
            disk->mountPoint_ = disk->dir_ / mountAs;
            std::filesystem::create_directory(disk->mountPoint_);
            const auto mounted = volume == Volume::ext4 ? run({"mount", disk->device_, disk->mountPoint_.string()})
                                                        : run({"mount.exfat-fuse", disk->device_, disk->mountPoint_.string()});
            if (mounted.exitCode != 0)
                return "the loop device could not be mounted (" + mounted.errors + "); for exFAT install exfat-fuse";
            disk->mounted_ = true;
        }
        return disk;
    }

    ~LoopDisk() {
        if (mounted_) run({"umount", mountPoint_.string()});
        if (!device_.empty()) run({"losetup", "-d", device_});
    }
    LoopDisk(const LoopDisk&) = delete;
    LoopDisk& operator=(const LoopDisk&) = delete;

    // "/dev/loop3".
    const std::string& device() const { return device_; }
    // "loop3".
    std::string name() const { return std::filesystem::path(device_).filename().string(); }
    // The image file the loop device reads.
    std::filesystem::path image() const { return dir_ / "disk.img"; }
    // Empty when nothing is mounted.
    const std::filesystem::path& mountPoint() const { return mountPoint_; }

    // A tool on PATH or in the sbin folders, where root's tools live and a user's PATH may not look.
    static std::optional<std::filesystem::path> toolPath(const std::string& name) {
        if (const auto tool = findTool(name)) return tool;
        for (const std::string dir : {"/usr/sbin/", "/sbin/"})
            if (::access((dir + name).c_str(), X_OK) == 0) return dir + name;
        return std::nullopt;
    }

    // Mounts another exFAT disk on this disk's mount point in place of this one's volume (the
    // other is unmounted from its own first), as when a card is swapped in the reader; empty
    // when done, else why not.
    std::string swapIn(LoopDisk& other) {
        for (LoopDisk* disk : {this, &other}) {
            if (disk->mounted_ && run({"umount", disk->mountPoint_.string()}).exitCode != 0)
                return "a volume could not be unmounted";
            disk->mounted_ = false;
        }
        const auto mounted = run({"mount.exfat-fuse", other.device(), mountPoint_.string()});
        if (mounted.exitCode != 0) return "the other disk could not be mounted here: " + mounted.errors;
        mounted_ = true;
        return {};
    }

private:
    LoopDisk() = default;

    // One Linux partition from sector 2048 to the end, in 512-byte sectors.
    static void writePartitionTable(const std::filesystem::path& image) {
        const auto sectors = static_cast<std::uint32_t>(std::filesystem::file_size(image) / 512);
        std::string mbr(512, '\0');
        const auto put32 = [&](std::size_t at, std::uint32_t v) {
            for (std::size_t i = 0; i < 4; ++i) mbr[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        };
        mbr[446 + 4] = static_cast<char>(0x83);
        put32(446 + 8, 2048);
        put32(446 + 12, sectors - 2048);
        mbr[510] = static_cast<char>(0x55);
        mbr[511] = static_cast<char>(0xAA);
        std::fstream(image, std::ios::in | std::ios::out | std::ios::binary).write(mbr.data(), 512);
    }

private:
    static ToolRun run(std::vector<std::string> args) {
        if (const auto tool = toolPath(args[0])) args[0] = tool->string();
        return runTool(args, "/");
    }

    TempDir dir_;
    std::string device_;
    std::filesystem::path mountPoint_;
    bool mounted_ = false;
};

}  // namespace marlox::test
