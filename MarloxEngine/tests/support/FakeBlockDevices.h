#pragma once
// A stand-in for /sys with the devices behind removable media, laid out and linked as the
// kernel does it: an SD card reader on USB behind two hubs (sdb, partition sdb1), an NVMe
// drive behind a Thunderbolt PCIe port (nvme0n1, partition nvme0n1p1), an SD card in a
// PCIe card slot (mmcblk0, partition mmcblk0p1) and an attached loop device (loop0).
#include <filesystem>
#include <string>

#include <sys/sysmacros.h>

#include "TempDir.h"
#include "volumes/DeviceRegistry.h"

namespace marlox::test {

class FakeBlockDevices {
public:
    FakeBlockDevices() {
        // SD reader on USB: root hub, two hubs, the reader, its interface, the SCSI disk.
        const std::string xhci = "devices/pci0000:00/0000:00:14.0";
        node(xhci, "pci");
        const std::string root = xhci + "/usb2";
        usb(root, "1d6b", "0003", "09", "Linux Foundation", "xHCI Host Controller", "", "5000", "2", "0");
        const std::string hub1 = root + "/2-1", hub2 = hub1 + "/2-1.4", reader = hub2 + "/2-1.4.2";
        usb(hub1, "2109", "0817", "09", "VIA Labs, Inc.", "USB3.0 Hub", "", "5000", "2", "1");
        usb(hub2, "0bda", "0411", "09", "Generic", "4-Port USB 3.0 Hub", "", "5000", "2", "1.4");
        usb(reader, "05ac", "8406", "00", "Apple", "Card Reader", "000000000820", "5000", "2", "1.4.2");
        const std::string iface = reader + "/2-1.4.2:1.0";
        node(iface, "usb");
        const std::string scsi = iface + "/host6/target6:0:0/6:0:0:0";
        node(iface + "/host6", "scsi");
        node(iface + "/host6/target6:0:0", "scsi");
        node(scsi, "scsi");
        attr(scsi, "vendor", "APPLE   \n");
        attr(scsi, "model", "SD Card Reader  \n");
        attr(scsi, "rev", "3.00\n");
        attr(scsi, "vpd_pg80", std::string("\x00\x80\x00\x0c", 4) + "  RDR0001234");
        disk(scsi + "/block/sdb", "1", "1", "../../../6:0:0:0", "8:16");
        part(scsi + "/block/sdb/sdb1", "8:17");

        // NVMe drive in a Thunderbolt enclosure.
        const std::string port = "devices/pci0000:00/0000:00:07.0", bridge = port + "/0000:05:00.0";
        node(port, "pci");
        attr(port, "current_link_speed", "8.0 GT/s PCIe\n");
        attr(port, "current_link_width", "4\n");
        attr(port, "removable", "fixed\n");
        node(bridge, "pci");
        attr(bridge, "current_link_speed", "16.0 GT/s PCIe\n");
        attr(bridge, "current_link_width", "4\n");
        attr(bridge, "removable", "removable\n");
        const std::string nvme = bridge + "/nvme/nvme0";
        node(nvme, "nvme");
        attr(nvme, "model", "Samsung SSD 980 PRO 1TB                 \n");
        attr(nvme, "serial", "S5GXNF0R123456A     \n");
        attr(nvme, "firmware_rev", "5B2QGXA7\n");
        disk(nvme + "/nvme0n1", "0", "0", "../../nvme0", "259:0");
        part(nvme + "/nvme0n1/nvme0n1p1", "259:1");

        // SD card in a PCIe card slot.
        const std::string slot = "devices/pci0000:00/0000:00:1c.0", rtsx = slot + "/0000:02:00.0";
        node(slot, "pci");
        node(rtsx, "pci");
        attr(rtsx, "current_link_speed", "2.5 GT/s PCIe\n");
        attr(rtsx, "current_link_width", "1\n");
        const std::string host = rtsx + "/rtsx_pci_sdmmc.0/mmc_host/mmc0", card = host + "/mmc0:aaaa";
        node(rtsx + "/rtsx_pci_sdmmc.0", "platform");
        node(card, "mmc");
        attr(card, "name", "SD64G\n");
        attr(card, "serial", "0x1234abcd\n");
        attr(card, "fwrev", "0x0\n");
        attr(card, "type", "SD\n");
        disk(card + "/block/mmcblk0", "0", "0", "../../../mmc0:aaaa", "179:0");
        part(card + "/block/mmcblk0/mmcblk0p1", "179:1");

        // A loop device: no hardware at all.
        disk("devices/virtual/block/loop0", "0", "1", "", "7:0");
    }

    std::filesystem::path sys() const { return dir_ / "sys"; }
    DeviceRegistry registry() const { return DeviceRegistry(sys()); }
    // Writes a sysfs attribute below sys/.
    void attr(const std::string& rel, const std::string& name, const std::string& value) const {
        dir_.write("sys/" + rel + "/" + name, value);
    }

private:
    void node(const std::string& rel, const std::string& subsystem) const {
        std::filesystem::create_directories(sys() / rel);
        std::filesystem::create_directories(sys() / "bus" / subsystem);
        std::error_code ec;
        std::filesystem::create_directory_symlink(sys() / "bus" / subsystem, sys() / rel / "subsystem", ec);
    }
    void usb(const std::string& rel, const std::string& vendor, const std::string& product, const std::string& cls,
             const std::string& maker, const std::string& name, const std::string& serial, const std::string& speed,
             const std::string& bus, const std::string& devpath) const {
        node(rel, "usb");
        attr(rel, "idVendor", vendor + "\n");
        attr(rel, "idProduct", product + "\n");
        attr(rel, "bDeviceClass", cls + "\n");
        attr(rel, "manufacturer", maker + "\n");
        attr(rel, "product", name + "\n");
        if (!serial.empty()) attr(rel, "serial", serial + "\n");
        attr(rel, "speed", speed + "\n");
        attr(rel, "busnum", bus + "\n");
        attr(rel, "devpath", devpath + "\n");
    }
    void disk(const std::string& rel, const std::string& removable, const std::string& rotational,
              const std::string& device, const std::string& number) const {
        node(rel, "block");
        attr(rel, "removable", removable + "\n");
        attr(rel, "queue/rotational", rotational + "\n");
        if (!device.empty()) std::filesystem::create_directory_symlink(device, sys() / rel / "device");
        link(rel, number);
    }
    void part(const std::string& rel, const std::string& number) const {
        node(rel, "block");
        attr(rel, "partition", "1\n");
        link(rel, number);
    }
    void link(const std::string& rel, const std::string& number) const {
        const auto name = std::filesystem::path(rel).filename();
        std::filesystem::create_directories(sys() / "class" / "block");
        std::filesystem::create_directory_symlink("../../" + rel, sys() / "class" / "block" / name);
        std::filesystem::create_directories(sys() / "dev" / "block");
        std::filesystem::create_directory_symlink("../../" + rel, sys() / "dev" / "block" / number);
    }

    TempDir dir_;
};

}  // namespace marlox::test
