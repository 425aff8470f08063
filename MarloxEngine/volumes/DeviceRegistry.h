#pragma once
// The device behind a block device, read from the kernel's device tree (sysfs) into the shape
// the card reader and volume rules reason about: the medium's own characteristics, how it is
// attached, and its ancestors from the nearest up (USB devices with their identifiers, link
// speed and place on the bus, PCIe functions with their link status). Gathering is kept apart
// from the rules, which take a `DeviceRecord` and are tested with records built by hand.
// Immutable; any thread.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace marlox {

using DeviceProperty = std::variant<std::string, std::int64_t>;

// One ancestor of a medium in the device tree.
struct DeviceNode {
    std::string subsystem{};  // "usb", "pci", "scsi", "mmc", "nvme", "thunderbolt"; empty when unknown
    bool usbDevice = false;    // a USB device (not an interface, not a root hub)
    bool thunderbolt = false;  // on the Thunderbolt bus, or a PCIe port for external devices
    // USB devices: "USB Vendor Name", "USB Product Name", "USB Serial Number" (texts),
    // "idVendor", "idProduct", "bDeviceClass", "UsbLinkSpeed" (bits per second), "locationID"
    // (bus number in the top byte, then one nibble per port). PCIe functions:
    // "IOPCIExpressLinkStatus" (the Link Status register's speed code and width).
    std::map<std::string, DeviceProperty> properties{};

    friend bool operator==(const DeviceNode&, const DeviceNode&) = default;
};

struct DeviceRecord {
    std::string name{};       // the block device asked about, such as "sdb1"
    std::string wholeDisk{};  // its whole disk, such as "sdb"
    // "Product Name", "Vendor Name", "Product Revision Level", "Serial Number" and "Medium Type"
    // ("Solid State" or "Rotational"), each only when the device tells.
    std::map<std::string, DeviceProperty> deviceCharacteristics{};
    // "Physical Interconnect": "USB", "Secure Digital", "PCI-Express", "SATA", "SAS", "SCSI" or
    // "Virtual Interface", when the bus can be told.
    std::map<std::string, DeviceProperty> protocolCharacteristics{};
    std::vector<DeviceNode> ancestors{};  // nearest first
    bool removable = false;             // the kernel's removable-media flag of the whole disk

    // The first value of `key` on the ancestors, nearest first.
    const DeviceProperty* search(std::string_view key) const;
    friend bool operator==(const DeviceRecord&, const DeviceRecord&) = default;
};

class DeviceRegistry {
public:
    explicit DeviceRegistry(std::filesystem::path sysRoot = "/sys") : sysRoot_(std::move(sysRoot)) {}

    // The record of a block device named as under /dev ("sdb1", "nvme0n1", "mmcblk0p1");
    // none when the kernel has no such block device.
    std::optional<DeviceRecord> lookup(std::string_view name) const;
    // The block-device name of a device number ("8:17" → "sdb1"); none for numbers that are no
    // block device.
    std::optional<std::string> nameOf(std::uint32_t major, std::uint32_t minor) const;

    static const DeviceRegistry& system();

private:
    std::filesystem::path sysRoot_;
};

namespace DeviceRegistryText {
// A sysfs attribute's text without surrounding white space and trailing NULs.
std::string trimmed(std::string_view text);
// "5000" (Mbit/s) → 5000000000, "1.5" → 1500000; none for anything else.
std::optional<std::int64_t> usbSpeedBitsPerSecond(std::string_view megabits);
// macOS-style location of a USB device: bus in the top byte, then one nibble per port along
// "devpath" ("1.4" → ports 1 and 4); none when the parts cannot be read or exceed a nibble.
std::optional<std::int64_t> usbLocationID(std::string_view busnum, std::string_view devpath);
// The PCIe Link Status register from sysfs: speed code (2.5 GT/s = 1 … 64 GT/s = 6) in bits
// 0–3, negotiated width in bits 4–9; none when either is unreadable.
std::optional<std::int64_t> pcieLinkStatus(std::string_view currentLinkSpeed, std::string_view currentLinkWidth);
// The serial number inside a SCSI VPD page 0x80 (unit serial number), trimmed; none when the
// page is malformed or empty.
std::optional<std::string> vpdSerial(std::string_view page);
}  // namespace DeviceRegistryText

}  // namespace marlox
