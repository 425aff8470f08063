#include "volumes/CardReader.h"

#include <gtest/gtest.h>

#include "FakeBlockDevices.h"

using marlox::DeviceNode;
using marlox::DeviceRecord;
using marlox::Volumes::ReaderInfo;
namespace Volumes = marlox::Volumes;
using nlohmann::json;

namespace {

DeviceNode usbDevice(std::int64_t deviceClass, std::int64_t speed = 480'000'000, std::int64_t location = 0x14100000) {
    return DeviceNode{.subsystem = "usb",
                      .usbDevice = true,
                      .properties = {{"bDeviceClass", deviceClass}, {"UsbLinkSpeed", speed}, {"locationID", location}}};
}

DeviceNode pci(std::optional<std::int64_t> status, bool thunderbolt = false) {
    DeviceNode node{.subsystem = "pci", .thunderbolt = thunderbolt};
    if (status) node.properties["IOPCIExpressLinkStatus"] = *status;
    return node;
}

}  // namespace

TEST(CardReader, ReadsTheDeviceTree) {
    const marlox::test::FakeBlockDevices devices;
    const auto registry = devices.registry();

    const auto usb = Volumes::readerInfo("sdb1", registry);
    ASSERT_TRUE(usb);
    EXPECT_EQ(usb->productName, "SD Card Reader");
    EXPECT_EQ(usb->firmwareRevision, "3.00");
    EXPECT_EQ(usb->usbVendorName, "Apple");
    EXPECT_EQ(usb->usbProductName, "Card Reader");
    EXPECT_EQ(usb->usbVendorID, 0x05ac);
    EXPECT_EQ(usb->usbProductID, 0x8406);
    EXPECT_EQ(usb->linkBitsPerSecond, 5'000'000'000);
    EXPECT_EQ(usb->hubDepth, 2);  // the root hub is the controller, not a hub on the path
    EXPECT_EQ(usb->busLocationID, 0x02142000);
    EXPECT_FALSE(usb->pcieLinkStatus);
    EXPECT_FALSE(usb->throughThunderbolt);
    // The disk's serial is the reader's; it is not the card's own.
    EXPECT_EQ(Volumes::mediaSerialNumber("sdb1", registry), "RDR0001234");
    EXPECT_FALSE(Volumes::mediaOwnSerialNumber("sdb1", registry));

    const auto thunderbolt = Volumes::readerInfo("nvme0n1p1", registry);
    ASSERT_TRUE(thunderbolt);
    EXPECT_EQ(thunderbolt->productName, "Samsung SSD 980 PRO 1TB");
    EXPECT_EQ(thunderbolt->firmwareRevision, "5B2QGXA7");
    EXPECT_EQ(thunderbolt->pcieLinkStatus, 0x44);  // 16 GT/s, four lanes: the nearest port
    EXPECT_EQ(thunderbolt->throughThunderbolt, true);
    EXPECT_FALSE(thunderbolt->hubDepth);
    EXPECT_EQ(Volumes::mediaOwnSerialNumber("nvme0n1p1", registry), "S5GXNF0R123456A");

    const auto slot = Volumes::readerInfo("mmcblk0p1", registry);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->productName, "SD64G");
    EXPECT_EQ(slot->pcieLinkStatus, 0x11);
    EXPECT_EQ(slot->throughThunderbolt, false);
    EXPECT_EQ(Volumes::mediaOwnSerialNumber("mmcblk0", registry), "0x1234abcd");

    for (const char* unknown : {"loop0", "sdz9", "", "../sdb", "mapper/vg-home"}) {
        EXPECT_FALSE(Volumes::readerInfo(unknown, registry)) << unknown;
        EXPECT_FALSE(Volumes::mediaSerialNumber(unknown, registry)) << unknown;
        EXPECT_FALSE(Volumes::mediaOwnSerialNumber(unknown, registry)) << unknown;
    }
}

TEST(CardReader, SerialFallsBackToTheUsbDevice) {
    const marlox::test::FakeBlockDevices devices;
    devices.attr("devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1.4/2-1.4.2/2-1.4.2:1.0/host6/target6:0:0/6:0:0:0",
                 "vpd_pg80", std::string("\x00\x80\x00\x04    ", 8));
    EXPECT_EQ(Volumes::mediaSerialNumber("sdb", devices.registry()), "000000000820");
}

TEST(CardReader, WalkRules) {
    struct Case {
        const char* what;
        std::vector<DeviceNode> ancestors;
        std::optional<std::int64_t> hubDepth, pcie, link;
        std::optional<bool> thunderbolt;
    };
    const std::vector<Case> cases{
        {"reader straight on the bus", {DeviceNode{.subsystem = "scsi"}, usbDevice(0)}, 0, {}, 480'000'000, {}},
        {"two hubs above, another class ignored",
         {usbDevice(0, 5'000'000'000), usbDevice(9), usbDevice(0xEF), usbDevice(9)}, 2, {}, 5'000'000'000, {}},
        {"PCIe status below the USB device is ignored", {pci(0x12), usbDevice(0)}, 0, {}, 480'000'000, {}},
        {"nearest PCIe status, Thunderbolt further up", {pci(std::nullopt), pci(0x10042), pci(0x31), DeviceNode{.thunderbolt = true}},
         {}, 0x0042, {}, true},
        {"PCIe without Thunderbolt", {pci(0x23)}, {}, 0x23, {}, false},
        {"Thunderbolt seen but no status", {DeviceNode{.thunderbolt = true}, pci(std::nullopt)}, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        DeviceRecord record{.deviceCharacteristics = {{"Product Name", std::string("Reader")}}, .ancestors = c.ancestors};
        const auto info = Volumes::readerInfo(record);
        ASSERT_TRUE(info) << c.what;
        EXPECT_EQ(info->hubDepth, c.hubDepth) << c.what;
        EXPECT_EQ(info->pcieLinkStatus, c.pcie) << c.what;
        EXPECT_EQ(info->throughThunderbolt, c.thunderbolt) << c.what;
        EXPECT_EQ(info->linkBitsPerSecond, c.link) << c.what;
    }

    // Only blanks found: nothing at all.
    EXPECT_FALSE(Volumes::readerInfo(DeviceRecord{.deviceCharacteristics = {{"Product Name", std::string(" \n\t ")}}}));
    // A property of the wrong type is no value.
    EXPECT_FALSE(Volumes::readerInfo(DeviceRecord{.deviceCharacteristics = {{"Product Name", std::int64_t{7}}}}));
    // Searched values come from the nearest ancestor that has them.
    const DeviceRecord named{.ancestors = {DeviceNode{.properties = {{"USB Product Name", std::string(" Inner ")}}},
                                           DeviceNode{.properties = {{"USB Product Name", std::string("Outer")},
                                                                     {"USB Vendor Name", std::string("Maker")}}}}};
    const auto info = Volumes::readerInfo(named);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->usbProductName, "Inner");
    EXPECT_EQ(info->usbVendorName, "Maker");
}

TEST(CardReader, SerialOwnership) {
    for (const char* bus : {"Secure Digital", "PCI-Express", "pci express", "SATA", "NVMe", "sAtA"})
        EXPECT_TRUE(Volumes::serialBelongsToMedia(std::string(bus))) << bus;
    for (const char* bus : {"USB", " SATA", "SATA ", "Thunderbolt", ""})
        EXPECT_FALSE(Volumes::serialBelongsToMedia(std::string(bus))) << bus;
    EXPECT_FALSE(Volumes::serialBelongsToMedia(std::nullopt));

    DeviceRecord record{.deviceCharacteristics = {{"Serial Number", std::string("  CARD42 ")}},
                        .ancestors = {DeviceNode{.properties = {{"USB Serial Number", std::string("READER")}}}}};
    EXPECT_EQ(Volumes::mediaSerialNumber(record), "CARD42");
    EXPECT_FALSE(Volumes::mediaOwnSerialNumber(record));  // no interconnect known
    record.protocolCharacteristics["Physical Interconnect"] = std::string("Secure Digital");
    EXPECT_EQ(Volumes::mediaOwnSerialNumber(record), "CARD42");
    record.deviceCharacteristics["Serial Number"] = std::string("   ");
    EXPECT_EQ(Volumes::mediaSerialNumber(record), "READER");
    EXPECT_FALSE(Volumes::mediaOwnSerialNumber(record));  // never the USB serial
}

TEST(CardReader, DerivedValuesAndJson) {
    EXPECT_TRUE(ReaderInfo{}.isEmpty());
    const ReaderInfo locationOnly{.busLocationID = 0x14100000};
    EXPECT_TRUE(locationOnly.isEmpty());
    EXPECT_TRUE(locationOnly.reportedStrings().empty());
    EXPECT_FALSE(ReaderInfo{.hubDepth = 0}.isEmpty());
    const ReaderInfo names{.productName = "Reader", .usbProductName = "USB Reader"};
    EXPECT_EQ(names.reportedStrings(), (std::vector<std::string>{"Reader", "USB Reader"}));

    EXPECT_EQ(ReaderInfo{.hubDepth = 0}.toJson().dump(), R"({"hubDepth":0})");
    const ReaderInfo full{"P", "F", "V", "U", 1, 2, 3, 4, 5, 6, true};
    EXPECT_EQ(full.toJson().dump(),
              R"({"productName":"P","firmwareRevision":"F","usbVendorName":"V","usbProductName":"U","usbVendorID":1,)"
              R"("usbProductID":2,"linkBitsPerSecond":3,"hubDepth":4,"busLocationID":5,"pcieLinkStatus":6,)"
              R"("throughThunderbolt":true})");
    EXPECT_EQ(ReaderInfo::fromJson(json::parse(full.toJson().dump())), full);
    EXPECT_EQ(ReaderInfo::fromJson(json::object()), ReaderInfo{});
    EXPECT_EQ(ReaderInfo::fromJson(json::parse(R"({"productName":null,"hubDepth":2.0,"other":[1]})")),
              (ReaderInfo{.hubDepth = 2}));
    for (const char* bad : {R"({"hubDepth":"2"})", R"({"productName":5})", R"({"throughThunderbolt":1})",
                            R"({"linkBitsPerSecond":1.5})", "[]"})
        EXPECT_FALSE(ReaderInfo::fromJson(json::parse(bad))) << bad;
}

TEST(CardReader, VendorGuidance) {
    const std::string prograde = "This device reports itself as ProGrade.";
    const std::string owc = "This device reports itself as OWC.";
    struct Case {
        const char* what;
        std::optional<ReaderInfo> reader;
        std::optional<std::string> media;
        std::string expectedStart;  // empty: no guidance
    };
    const std::vector<Case> cases{
        {"product name", ReaderInfo{.productName = "ProGrade Digital"}, {}, prograde},
        {"media name in capitals", {}, "PROGRADE", prograde},
        {"followed by a digit", ReaderInfo{.usbProductName = "prograde2"}, {}, prograde},
        {"followed by a letter", ReaderInfo{.usbProductName = "progradex"}, {}, ""},
        {"a later occurrence counts", ReaderInfo{.usbProductName = "progradex prograde"}, {}, prograde},
        {"owc inside a word", ReaderInfo{.usbVendorName = "bowc owcs"}, {}, ""},
        {"owc", ReaderInfo{.usbVendorName = "OWC"}, "Atlas", owc},
        {"both words", ReaderInfo{.usbVendorName = "OWC"}, "ProGrade card", prograde},
        {"a letter outside ASCII joins the word", ReaderInfo{.productName = "\u00e9owc"}, {}, ""},
        {"nothing", {}, {}, ""},
        {"empty media name alone", {}, "", ""},
    };
    for (const auto& c : cases) {
        const auto sentence = Volumes::vendorGuidance(c.reader, c.media);
        if (c.expectedStart.empty()) {
            EXPECT_FALSE(sentence) << c.what;
        } else {
            ASSERT_TRUE(sentence) << c.what;
            EXPECT_TRUE(sentence->starts_with(c.expectedStart)) << c.what << ": " << *sentence;
        }
    }
}

TEST(CardReader, SysfsTextForms) {
    namespace T = marlox::DeviceRegistryText;
    EXPECT_EQ(T::usbSpeedBitsPerSecond("480"), 480'000'000);
    EXPECT_EQ(T::usbSpeedBitsPerSecond("1.5"), 1'500'000);
    EXPECT_EQ(T::usbSpeedBitsPerSecond("20000"), 20'000'000'000);
    EXPECT_FALSE(T::usbSpeedBitsPerSecond("fast"));
    EXPECT_FALSE(T::usbSpeedBitsPerSecond("1."));
    EXPECT_EQ(T::usbLocationID("1", "0"), 0x01000000);
    EXPECT_EQ(T::usbLocationID("20", "3.1"), 0x14310000);
    EXPECT_FALSE(T::usbLocationID("1", "16"));
    EXPECT_FALSE(T::usbLocationID("256", "1"));
    EXPECT_EQ(T::pcieLinkStatus("8.0 GT/s PCIe", "4"), 0x43);
    EXPECT_EQ(T::pcieLinkStatus("2.5 GT/s", "16"), 0x101);
    EXPECT_FALSE(T::pcieLinkStatus("Unknown", "4"));
    EXPECT_FALSE(T::pcieLinkStatus("8.0 GT/s PCIe", "0"));
    EXPECT_EQ(T::vpdSerial(std::string("\x00\x80\x00\x06 AB12 ", 10)), "AB12");
    EXPECT_FALSE(T::vpdSerial(std::string("\x00\x80\x00\x09 AB", 7)));  // longer than the page
    EXPECT_FALSE(T::vpdSerial(std::string("\x00\x83\x00\x02" "AB", 6)));   // another page
}
