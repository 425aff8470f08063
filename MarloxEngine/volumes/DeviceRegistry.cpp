#include "volumes/DeviceRegistry.h"

#include <charconv>
#include <fstream>

#include "base/AsciiText.h"

namespace marlox {
namespace {

namespace fs = std::filesystem;

// sysfs attributes are at most a page; anything longer is not an attribute we understand.
constexpr std::size_t kAttributeCap = 4096;
// A device tree deeper than this is a loop of links, not hardware.
constexpr int kMaxAncestors = 64;

std::optional<std::string> readAttribute(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(kAttributeCap, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

std::optional<std::string> textAttribute(const fs::path& file) {
    const auto raw = readAttribute(file);
    if (!raw) return std::nullopt;
    auto text = DeviceRegistryText::trimmed(*raw);
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::int64_t> hexAttribute(const fs::path& file) {
    const auto text = textAttribute(file);
    if (!text) return std::nullopt;
    std::string_view digits = *text;
    if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (ec != std::errc() || end != digits.data() + digits.size() || value < 0) return std::nullopt;
    return value;
}

std::optional<std::uint32_t> decimal(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::string subsystemOf(const fs::path& dir) {
    std::error_code ec;
    const auto target = fs::read_symlink(dir / "subsystem", ec);
    return ec ? std::string() : target.filename().string();
}

void putText(std::map<std::string, DeviceProperty>& map, const std::string& key, const fs::path& file) {
    if (auto text = textAttribute(file)) map[key] = std::move(*text);
}

DeviceNode nodeOf(const fs::path& dir) {
    DeviceNode node;
    node.subsystem = subsystemOf(dir);
    const std::string name = dir.filename().string();
    auto& p = node.properties;
    // Root hubs ("usb1") stand for the host controller, not a device on the bus.
    if (node.subsystem == "usb" && fs::exists(dir / "idVendor") && !name.starts_with("usb")) {
        node.usbDevice = true;
        putText(p, "USB Vendor Name", dir / "manufacturer");
        putText(p, "USB Product Name", dir / "product");
        putText(p, "USB Serial Number", dir / "serial");
        if (const auto v = hexAttribute(dir / "idVendor")) p["idVendor"] = *v;
        if (const auto v = hexAttribute(dir / "idProduct")) p["idProduct"] = *v;
        if (const auto v = hexAttribute(dir / "bDeviceClass")) p["bDeviceClass"] = *v;
        if (const auto speed = textAttribute(dir / "speed"))
            if (const auto bits = DeviceRegistryText::usbSpeedBitsPerSecond(*speed)) p["UsbLinkSpeed"] = *bits;
        const auto bus = textAttribute(dir / "busnum");
        const auto devpath = textAttribute(dir / "devpath");
        if (bus && devpath)
            if (const auto location = DeviceRegistryText::usbLocationID(*bus, *devpath)) p["locationID"] = *location;
    }
    if (node.subsystem == "pci") {
        const auto speed = textAttribute(dir / "current_link_speed");
        const auto width = textAttribute(dir / "current_link_width");
        if (speed && width)
            if (const auto status = DeviceRegistryText::pcieLinkStatus(*speed, *width))
                p["IOPCIExpressLinkStatus"] = *status;
        // The kernel marks functions behind external-facing (Thunderbolt) ports as removable.
        if (textAttribute(dir / "removable") == "removable") node.thunderbolt = true;
    }
    if (node.subsystem == "thunderbolt") node.thunderbolt = true;
    return node;
}

bool isAtaPort(const std::string& name) {
    return name.size() > 3 && name.starts_with("ata") && decimal(std::string_view(name).substr(3)).has_value();
}

std::optional<std::string> interconnect(const fs::path& disk, const fs::path& devicesRoot,
                                        const std::vector<DeviceNode>& ancestors) {
    bool usb = false, mmc = false, nvme = false, ata = false, virtio = false, scsi = false;
    for (const auto& node : ancestors) {
        usb |= node.usbDevice;
        mmc |= node.subsystem == "mmc";
        nvme |= node.subsystem == "nvme";
        virtio |= node.subsystem == "virtio";
        scsi |= node.subsystem == "scsi";
    }
    for (fs::path dir = disk.parent_path(); dir != devicesRoot && dir.has_relative_path(); dir = dir.parent_path())
        ata |= isAtaPort(dir.filename().string());
    const auto rel = disk.lexically_relative(devicesRoot).string();
    if (mmc) return "Secure Digital";
    if (usb) return "USB";
    if (nvme) return "PCI-Express";
    if (ata) return "SATA";
    if (virtio || rel.starts_with("virtual/")) return "Virtual Interface";
    if (scsi) return "SCSI";
    return std::nullopt;
}

}  // namespace

const DeviceProperty* DeviceRecord::search(std::string_view key) const {
    for (const auto& node : ancestors) {
        const auto it = node.properties.find(std::string(key));
        if (it != node.properties.end()) return &it->second;
    }
    return nullptr;
}

std::optional<DeviceRecord> DeviceRegistry::lookup(std::string_view name) const {
    if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..") return std::nullopt;
    std::error_code ec;
    const fs::path entry = fs::canonical(sysRoot_ / "class" / "block" / std::string(name), ec);
    if (ec) return std::nullopt;
    const fs::path devicesRoot = fs::canonical(sysRoot_ / "devices", ec);
    if (ec) return std::nullopt;
    const fs::path disk = fs::exists(entry / "partition") ? entry.parent_path() : entry;

    DeviceRecord record;
    record.name = std::string(name);
    record.wholeDisk = disk.filename().string();
    record.removable = textAttribute(disk / "removable") == "1";
    const auto rotational = textAttribute(disk / "queue" / "rotational");
    if (rotational == "0") record.deviceCharacteristics["Medium Type"] = std::string("Solid State");
    if (rotational == "1") record.deviceCharacteristics["Medium Type"] = std::string("Rotational");

    const fs::path device = fs::canonical(disk / "device", ec);
    if (!ec) {
        auto& dc = record.deviceCharacteristics;
        const std::string bus = subsystemOf(device);
        if (bus == "mmc") {
            putText(dc, "Product Name", device / "name");
            putText(dc, "Product Revision Level", device / "fwrev");
            putText(dc, "Serial Number", device / "serial");
        } else if (bus == "scsi") {
            putText(dc, "Product Name", device / "model");
            putText(dc, "Vendor Name", device / "vendor");
            putText(dc, "Product Revision Level", device / "rev");
            if (const auto page = readAttribute(device / "vpd_pg80"))
                if (auto serial = DeviceRegistryText::vpdSerial(*page)) dc["Serial Number"] = std::move(*serial);
        } else {
            // NVMe controllers and the like.
            putText(dc, "Product Name", device / "model");
            putText(dc, "Product Revision Level", device / "firmware_rev");
            putText(dc, "Serial Number", device / "serial");
        }
    }

    int steps = 0;
    for (fs::path dir = disk.parent_path(); dir != devicesRoot && dir.has_relative_path() && steps < kMaxAncestors;
         dir = dir.parent_path(), ++steps) {
        if (dir.lexically_relative(devicesRoot).string().starts_with("..")) break;
        record.ancestors.push_back(nodeOf(dir));
    }
    if (auto bus = interconnect(disk, devicesRoot, record.ancestors))
        record.protocolCharacteristics["Physical Interconnect"] = std::move(*bus);
    return record;
}

std::optional<std::string> DeviceRegistry::nameOf(std::uint32_t major, std::uint32_t minor) const {
    std::error_code ec;
    const auto entry = fs::canonical(sysRoot_ / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor)), ec);
    if (ec) return std::nullopt;
    return entry.filename().string();
}

const DeviceRegistry& DeviceRegistry::system() {
    static const DeviceRegistry registry;
    return registry;
}

namespace DeviceRegistryText {

std::string trimmed(std::string_view text) {
    return std::string(AsciiText::trimming(text, std::string_view(" \t\n\r\0", 5)));
}

std::optional<std::int64_t> usbSpeedBitsPerSecond(std::string_view megabits) {
    const auto dot = megabits.find('.');
    const auto whole = decimal(megabits.substr(0, dot));
    if (!whole || *whole > 1'000'000) return std::nullopt;
    std::int64_t bits = static_cast<std::int64_t>(*whole) * 1'000'000;
    if (dot != std::string_view::npos) {
        const auto fraction = megabits.substr(dot + 1);
        if (fraction.empty() || fraction.size() > 6 || !decimal(fraction)) return std::nullopt;
        std::int64_t scale = 100'000;
        for (const char c : fraction) {
            bits += (c - '0') * scale;
            scale /= 10;
        }
    }
    return bits;
}

std::optional<std::int64_t> usbLocationID(std::string_view busnum, std::string_view devpath) {
    const auto bus = decimal(busnum);
    if (!bus || *bus > 0xFF || devpath.empty()) return std::nullopt;
    std::int64_t location = static_cast<std::int64_t>(*bus) << 24;
    int shift = 20;
    while (!devpath.empty()) {
        const auto dot = devpath.find('.');
        const auto port = decimal(devpath.substr(0, dot));
        if (!port || *port > 0xF || shift < 0) return std::nullopt;
        location |= static_cast<std::int64_t>(*port) << shift;
        shift -= 4;
        devpath = dot == std::string_view::npos ? std::string_view() : devpath.substr(dot + 1);
    }
    return location;
}

std::optional<std::int64_t> pcieLinkStatus(std::string_view currentLinkSpeed, std::string_view currentLinkWidth) {
    static const std::pair<std::string_view, int> speeds[] = {{"2.5 GT/s", 1}, {"5.0 GT/s", 2},  {"5 GT/s", 2},
                                                              {"8.0 GT/s", 3}, {"8 GT/s", 3},    {"16.0 GT/s", 4},
                                                              {"16 GT/s", 4},  {"32.0 GT/s", 5}, {"32 GT/s", 5},
                                                              {"64.0 GT/s", 6}, {"64 GT/s", 6}};
    int code = 0;
    for (const auto& [prefix, c] : speeds)
        if (currentLinkSpeed.starts_with(prefix)) {
            code = c;
            break;
        }
    const auto width = decimal(currentLinkWidth);
    if (code == 0 || !width || *width == 0 || *width > 0x3F) return std::nullopt;
    return static_cast<std::int64_t>(code) | (static_cast<std::int64_t>(*width) << 4);
}

std::optional<std::string> vpdSerial(std::string_view page) {
    if (page.size() < 4 || static_cast<unsigned char>(page[1]) != 0x80) return std::nullopt;
    const std::size_t length = (static_cast<unsigned char>(page[2]) << 8) | static_cast<unsigned char>(page[3]);
    if (page.size() < 4 + length) return std::nullopt;
    auto serial = trimmed(page.substr(4, length));
    if (serial.empty()) return std::nullopt;
    return serial;
}

}  // namespace DeviceRegistryText

}  // namespace marlox
