#include "volumes/DiskHealth.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

#include "FakeBlockDevices.h"
#include "LoopDisk.h"
#include "TempDir.h"

using marlox::DiskHealthInfo;
using Status = marlox::DiskHealthInfo::Status;
namespace DiskHealth = marlox::DiskHealth;
using nlohmann::json;

namespace {

std::string fixture(const std::string& name) {
    return marlox::test::readFile(std::filesystem::path(MARLOX_TEST_DATA) / "smartctl" / name);
}

std::vector<std::pair<std::string, std::string>> rows(const DiskHealthInfo& info) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& f : info.rawFields) out.emplace_back(f.label, f.value);
    return out;
}

// An executable shell script in `dir`.
std::string script(const marlox::test::TempDir& dir, const std::string& name, const std::string& body) {
    const auto path = dir.write(name, "#!/bin/sh\n" + body);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
}

}  // namespace

TEST(DiskHealth, SmartMapping) {
    struct Case {
        std::optional<std::string> text;
        Status expected;
    };
    const std::vector<Case> cases{{"Verified", Status::verified},      {"OK", Status::verified},
                                  {"ok ", Status::unknown},            {"Verified, fail later", Status::verified},
                                  {"Failing", Status::failing},        {"Not Supported", Status::notSupported},
                                  {"UNSUPPORTED", Status::notSupported}, {"", Status::unknown},
                                  {"About to explode", Status::unknown}, {std::nullopt, Status::unknown}};
    for (const auto& c : cases) EXPECT_EQ(DiskHealth::smartStatus(c.text), c.expected) << c.text.value_or("(absent)");
}

TEST(DiskHealth, DescriptionRules) {
    struct Case {
        const char* what;
        const char* description;
        Status status;
        std::optional<std::string> rawSMART, model, mediaName;
        std::vector<std::pair<std::string, std::string>> rows;
    };
    const std::vector<Case> cases{
        {"trimmed verified", R"({"SMARTStatus":"  Verified\t"})", Status::verified, "Verified", {}, {},
         {{"SMART Status", "Verified"}}},
        {"blank status", R"({"SMARTStatus":"   "})", Status::unknown, "", {}, {}, {}},
        {"number status", R"({"SMARTStatus":1})", Status::unknown, {}, {}, {}, {}},
        {"registry name fills model and media",
         R"({"IORegistryEntryName":"SD Card Reader","DeviceModel":"  "})", Status::unknown, {}, "SD Card Reader",
         "SD Card Reader", {{"Device Model", "SD Card Reader"}, {"Media Name", "SD Card Reader"}}},
        {"every row in order",
         R"({"DeviceNode":" /dev/sdb ","Internal":false,"RemovableMedia":true,"SolidState":false,"VolumeName":"A001",
             "DeviceProtocol":"ATA","BusProtocol":"USB","MediaName":"Card","DeviceModel":"Reader","SMARTStatus":"Failing"})",
         Status::failing, "Failing", "Reader", "Card",
         {{"SMART Status", "Failing"}, {"Device Model", "Reader"}, {"Media Name", "Card"}, {"Protocol", "USB"},
          {"Volume Name", "A001"}, {"Solid State", "No"}, {"Removable", "Yes"}, {"Internal", "No"},
          {"Device Node", " /dev/sdb "}}},
        {"flags given as text", R"({"SolidState":"Yes","Internal":1,"DeviceNode":5})", Status::unknown, {}, {}, {}, {}},
        {"empty dictionary", "{}", Status::unknown, {}, {}, {}, {}},
        {"not a dictionary", "[1,2]", Status::unknown, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        const auto info = DiskHealth::fromDescription(json::parse(c.description));
        EXPECT_EQ(info.status, c.status) << c.what;
        EXPECT_EQ(info.rawSMART, c.rawSMART) << c.what;
        EXPECT_EQ(info.model, c.model) << c.what;
        EXPECT_EQ(info.mediaName, c.mediaName) << c.what;
        EXPECT_EQ(rows(info), c.rows) << c.what;
        EXPECT_FALSE(info.reader || info.guidance) << c.what;
    }
}

TEST(DiskHealth, RecordedSmartctlAnswers) {
    struct Case {
        const char* file;
        Status status;
        std::vector<std::pair<std::string, std::string>> rows;
    };
    const std::vector<Case> cases{
        {"sata-ssd-passed.json", Status::verified,
         {{"SMART Status", "Verified"}, {"Device Model", "Samsung SSD 870 EVO 1TB"}, {"Protocol", "ATA"},
          {"Solid State", "Yes"}, {"Device Node", "/dev/sda"}}},
        {"hdd-failing.json", Status::failing,
         {{"SMART Status", "Failing"}, {"Device Model", "WDC WD40EFRX-68N32N0"}, {"Protocol", "ATA"},
          {"Solid State", "No"}, {"Device Node", "/dev/sdc"}}},
        {"nvme-passed.json", Status::verified,
         {{"SMART Status", "Verified"}, {"Device Model", "Samsung SSD 980 PRO 1TB"}, {"Protocol", "NVMe"},
          {"Solid State", "Yes"}, {"Device Node", "/dev/nvme0n1"}}},
        {"usb-unknown-bridge.json", Status::notSupported, {{"SMART Status", "Not Supported"}}},
        {"scsi-reader-no-smart.json", Status::notSupported,
         {{"SMART Status", "Not Supported"}, {"Device Model", "Generic- SD/MMC"}, {"Protocol", "SCSI"},
          {"Device Node", "/dev/sdb"}}},
        {"open-failed.json", Status::unknown, {}},
    };
    for (const auto& c : cases) {
        const auto info = DiskHealth::parse(fixture(c.file));
        EXPECT_EQ(info.status, c.status) << c.file;
        EXPECT_EQ(rows(info), c.rows) << c.file;
    }
    for (const char* junk : {"", "not json", "[]", "{\"smart_status\":", "\xff\xfe"})
        EXPECT_EQ(DiskHealth::parse(junk), DiskHealthInfo{}) << junk;
}

TEST(DiskHealth, StatusFieldsAndJson) {
    EXPECT_EQ(Status::fromRawValue("notSupported"), Status::notSupported);
    EXPECT_FALSE(Status::fromRawValue("Verified"));
    EXPECT_EQ(Status(Status::notSupported).label(), "Not Supported");
    EXPECT_EQ((DiskHealthInfo::Field{"Firmware", "Yes"}.displayLabel()), "Firmware");
    EXPECT_EQ((DiskHealthInfo::Field{"Temperature", "No"}.displayValue()), "No");
    EXPECT_EQ((DiskHealthInfo::Field{"Temperature", "41 C"}.displayLabel()), "Temperature");
    EXPECT_EQ((DiskHealthInfo::Field{"Temperature", "41 C"}.displayValue()), "41 C");

    const DiskHealthInfo built(Status::verified, "Model", std::nullopt, "A001", "USB", "Verified",
                               std::vector<std::pair<std::string, std::string>>{{"SMART Status", "Verified"}},
                               marlox::Volumes::ReaderInfo{.hubDepth = 0}, "Advice.");
    EXPECT_EQ(built.rawFields, (std::vector<DiskHealthInfo::Field>{{"SMART Status", "Verified"}}));
    EXPECT_EQ(built.toJson().dump(),
              R"({"status":"verified","model":"Model","volumeName":"A001","protocolName":"USB","rawSMART":"Verified",)"
              R"("rawFields":[{"label":"SMART Status","value":"Verified"}],"reader":{"hubDepth":0},"guidance":"Advice."})");
    EXPECT_EQ(DiskHealthInfo::fromJson(json::parse(built.toJson().dump())), built);
    EXPECT_EQ(DiskHealthInfo::fromJson(json::parse(R"({"status":"unknown","rawFields":[]})")), DiskHealthInfo{});
    for (const char* bad : {R"({"status":"Verified","rawFields":[]})", R"({"status":"unknown"})",
                            R"({"rawFields":[]})", R"({"status":"unknown","rawFields":[{"label":"x"}]})",
                            R"({"status":"unknown","rawFields":[],"model":3})",
                            R"({"status":"unknown","rawFields":[],"reader":{"hubDepth":"0"}})"})
        EXPECT_FALSE(DiskHealthInfo::fromJson(json::parse(bad))) << bad;
}

TEST(DiskHealth, CheckRunsTheToolOnTheWholeDisk) {
    const marlox::test::FakeBlockDevices devices;
    const auto registry = devices.registry();
    marlox::test::TempDir dir;
    // Stands in for smartctl: answers with the recorded reader answer and notes its arguments
    // and locale.
    const auto answer = dir.write("answer.json", fixture("usb-unknown-bridge.json"));
    const auto tool = script(dir, "smartctl",
                             "echo \"$@\" > '" + (dir / "args").string() + "'\necho \"$LC_ALL\" >> '" +
                                 (dir / "args").string() + "'\ncat '" + answer.string() + "'\necho noise >&2\nexit 1\n");
    DiskHealth::CheckOptions options{.executables = {(dir / "missing").string(), tool}, .registry = &registry,
                                     .devRoot = (dir / "dev").string()};

    const auto info = DiskHealth::check("/media/dit/A001", std::string("sdb1"), options);
    EXPECT_EQ(dir.read("args"), "--json --info --health " + (dir / "dev" / "sdb").string() + "\nen_US.UTF-8\n");
    EXPECT_EQ(info.status, Status::notSupported);
    EXPECT_EQ(rows(info), (std::vector<std::pair<std::string, std::string>>{{"SMART Status", "Not Supported"},
                                                                            {"Media Name", "APPLE SD Card Reader"},
                                                                            {"Protocol", "USB"},
                                                                            {"Solid State", "No"},
                                                                            {"Removable", "Yes"},
                                                                            {"Internal", "No"}}));
    ASSERT_TRUE(info.reader);
    EXPECT_EQ(info.reader->usbVendorName, "Apple");
    EXPECT_FALSE(info.guidance);

    // No BSD name: no reader; the volume is not mounted from a known device, so no tool run.
    std::filesystem::remove(dir / "args");
    const auto anonymous = DiskHealth::check(dir.path().string(), std::string(""), options);
    EXPECT_EQ(anonymous, DiskHealthInfo{});

    // A tool that overruns its time: unknown, the reader still described.
    options.executables = {script(dir, "hang", "exec sleep 1000\n")};
    options.timeoutSeconds = 0.2;
    const auto overran = DiskHealth::check("/media/dit/A001", std::string("sdb1"), options);
    EXPECT_EQ(overran.status, Status::unknown);
    EXPECT_TRUE(overran.rawFields.empty());
    EXPECT_TRUE(overran.reader);

    // No tool at all: unknown, but the reader is still described.
    options.executables = {(dir / "missing").string()};
    const auto noTool = DiskHealth::check("/media/dit/A001", std::string("sdb1"), options);
    EXPECT_EQ(noTool.status, Status::unknown);
    EXPECT_TRUE(noTool.rawFields.empty());
    EXPECT_TRUE(noTool.reader);
}

TEST(DiskHealth, ToolThatNeverExitsIsKilled) {
    marlox::test::TempDir dir;
    const auto pidFile = dir / "pid";
    const auto tool = script(dir, "hang", "echo $$ > '" + pidFile.string() + "'\necho '{\"smart_status\":{\"passed\":true}}'\nexec sleep 1000\n");
    const auto output = DiskHealth::runTool({tool}, marlox::EngineInfo::processEnvironment(), 0.3);
    EXPECT_FALSE(output);
    const auto pidText = dir.read("pid");
    ASSERT_FALSE(pidText.empty());
    const pid_t pid = std::stoi(pidText);
    EXPECT_NE(::kill(pid, 0), 0);  // killed and reaped
    EXPECT_EQ(errno, ESRCH);

    EXPECT_FALSE(DiskHealth::runTool({(dir / "missing").string()}, {}, 1));
    EXPECT_FALSE(DiskHealth::runTool({script(dir, "silent", "exit 0\n")}, {}, 5));
    EXPECT_EQ(DiskHealth::runTool({script(dir, "fails", "echo answer\nexit 3\n")}, {}, 5), "answer\n");
}

TEST(DiskHealth, LoopDeviceWithTheRealTool) {
    if (!std::filesystem::exists("/usr/sbin/smartctl") && !std::filesystem::exists("/usr/bin/smartctl"))
        GTEST_SKIP() << "smartctl is not installed (package smartmontools)";
    auto made = marlox::test::LoopDisk::make(marlox::test::LoopDisk::Volume::ext4, "CARD");
    if (auto* why = std::get_if<std::string>(&made)) GTEST_SKIP() << *why;
    const auto& disk = *std::get<std::unique_ptr<marlox::test::LoopDisk>>(made);

    // A disk image has no SMART and no reader; the device tree still describes it.
    const auto info = DiskHealth::check(disk.mountPoint().string(), disk.name());
    EXPECT_NE(info.status, Status::verified);
    EXPECT_NE(info.status, Status::failing);
    EXPECT_FALSE(info.reader);
    EXPECT_FALSE(info.guidance);
    const auto shown = rows(info);
    EXPECT_NE(std::find(shown.begin(), shown.end(), std::pair<std::string, std::string>{"Removable", "No"}), shown.end());

    // Found through the mount alone as well.
    EXPECT_EQ(DiskHealth::check(disk.mountPoint().string(), std::nullopt).rawFields, info.rawFields);
}
