#include "platform/EngineInfo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace EngineInfo = marlox::EngineInfo;
namespace AgreementVersion = marlox::AgreementVersion;

TEST(EngineInfo, Identity) {
    EXPECT_EQ(EngineInfo::mhlTool, std::string(EngineInfo::productName) + " " + std::string(EngineInfo::version));
}

TEST(EngineInfo, MachineReadableEnvironment) {
    const auto english = EngineInfo::machineReadableEnvironment(
        {{"LANG", "fr_FR.UTF-8"}, {"LC_ALL", "de_DE"}, {"PATH", "/usr/bin"}, {"LC_TIME", "fr_FR"}, {"HOME", ""}});
    const EngineInfo::Environment expected = {{"LANG", "en_US.UTF-8"}, {"LC_ALL", "en_US.UTF-8"},
                                              {"LC_MESSAGES", "en_US.UTF-8"}, {"PATH", "/usr/bin"},
                                              {"LC_TIME", "fr_FR"}, {"HOME", ""}};
    EXPECT_EQ(english, expected);
    const EngineInfo::Environment onlyThree = {
        {"LANG", "en_US.UTF-8"}, {"LC_ALL", "en_US.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}};
    EXPECT_EQ(EngineInfo::machineReadableEnvironment({}), onlyThree);
    EXPECT_EQ(EngineInfo::processEnvironment().count("PATH"), 1u);
}

TEST(EngineInfo, SystemVersionTexts) {
    struct Case {
        int major, minor, patch;
        std::optional<std::string> build;
        const char* text;
    };
    const std::vector<Case> cases = {
        {14, 5, 0, std::nullopt, "Version 14.5"},
        {14, 5, 0, "", "Version 14.5"},
        {14, 5, 1, "23F79", "Version 14.5.1 (Build 23F79)"},
        {14, 0, 0, "23A344", "Version 14.0 (Build 23A344)"},
        {12, 0, 0, "6.1.0-18-amd64", "Version 12.0 (Build 6.1.0-18-amd64)"},
    };
    for (const auto& c : cases) EXPECT_EQ(EngineInfo::englishSystemVersion(c.major, c.minor, c.patch, c.build), c.text);

    EXPECT_EQ(EngineInfo::osVersionString("Version 14.5 (Build 23F79)", "macOS"), "macOS 14.5 (Build 23F79)");
    EXPECT_EQ(EngineInfo::osVersionString("Version 12.0 (Build 6.1.0-18-amd64)", "Debian GNU/Linux"),
              "Debian GNU/Linux 12.0 (Build 6.1.0-18-amd64)");
    for (const char* unchanged : {"macOS 14.5", "Debian GNU/Linux 12.0", "version 14.5", "Version", " Version 1", ""})
        EXPECT_EQ(EngineInfo::osVersionString(unchanged, "Debian GNU/Linux"), unchanged);
}

TEST(EngineInfo, OsReleaseFields) {
    const auto fields = EngineInfo::parseOsRelease(
        "# written by the distribution\n"
        "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
        "NAME=\"Debian GNU/Linux\"\n"
        "VERSION_ID=\"12\"\r\n"
        "ID=debian\n"
        "\n"
        "QUOTED='single $quoted'\n"
        "ESCAPED=\"say \\\"hi\\\" \\\\ \\$HOME\"\n"
        "BROKEN=\"unterminated\n"
        "not a field\n"
        "BAD KEY=x\n"
        "EMPTY=\n"
        "LAST=no newline");
    const std::map<std::string, std::string> expected = {
        {"PRETTY_NAME", "Debian GNU/Linux 12 (bookworm)"},
        {"NAME", "Debian GNU/Linux"},
        {"VERSION_ID", "12"},
        {"ID", "debian"},
        {"QUOTED", "single $quoted"},
        {"ESCAPED", "say \"hi\" \\ $HOME"},
        {"EMPTY", ""},
        {"LAST", "no newline"},
    };
    EXPECT_EQ(fields, expected);

    using V = EngineInfo::SystemVersion;
    struct Case {
        std::optional<std::string> versionId;
        V version;
    };
    const std::vector<Case> cases = {
        {"12", {12, 0, 0}}, {"22.04", {22, 4, 0}}, {"3.19.1", {3, 19, 1}}, {"3.19.1.7", {3, 19, 1}},
        {"9.2rc", {9, 2, 0}}, {"rolling", {}},   {std::nullopt, {}},    {"", {}},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> osRelease;
        if (c.versionId) osRelease["VERSION_ID"] = *c.versionId;
        EXPECT_EQ(EngineInfo::systemVersion(osRelease), c.version) << c.versionId.value_or("(absent)");
    }
    EXPECT_EQ(EngineInfo::systemName(fields), "Debian GNU/Linux");
    EXPECT_EQ(EngineInfo::systemName({}), "Linux");
}

TEST(EngineInfo, RunningSystem) {
    const auto build = EngineInfo::systemBuild();
    ASSERT_TRUE(build);
    std::ifstream proc("/proc/sys/kernel/osrelease");
    if (proc) {
        std::string release;
        std::getline(proc, release);
        EXPECT_EQ(*build, release);
    }
    const std::string text = EngineInfo::currentSystemVersion();
    EXPECT_EQ(text.rfind(EngineInfo::systemName(EngineInfo::readOsRelease()) + " ", 0), 0u) << text;
    if (!build->empty()) {
        EXPECT_TRUE(text.ends_with(" (Build " + *build + ")")) << text;
    }
}

TEST(AgreementVersion, FirstNumber) {
    struct Case {
        const char* version;
        std::optional<std::int64_t> number;
    };
    const std::vector<Case> cases = {
        {"1.1", 1}, {"2", 2}, {"10.0.3", 10}, {"007.2", 7}, {"9223372036854775807.1", 9223372036854775807},
        {"1.1a", std::nullopt}, {"v1.1", std::nullopt}, {"1.1 ", std::nullopt}, {"", std::nullopt},
        {"1..2", std::nullopt}, {".1", std::nullopt}, {"1.", std::nullopt}, {"-1.0", std::nullopt},
        {"\u0661.\u0661", std::nullopt}, {"9223372036854775808", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(AgreementVersion::firstNumber(c.version), c.number) << '"' << c.version << '"';
}

TEST(AgreementVersion, NeedsAcceptanceOnlyWhenTheLeadingNumberChanges) {
    struct Case {
        std::optional<std::string> accepted;
        const char* bundled;
        bool needed;
    };
    const std::vector<Case> cases = {
        {"1.0", "1.1", false}, {"1.4", "2.0", true},  {"1.0 ", "1.1", true}, {std::nullopt, "1.1", true},
        {"1", "1.9.9", false}, {"1.0", "v1.1", true}, {"01.0", "1.1", false}, {"", "1.1", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AgreementVersion::needsAcceptance(c.accepted, c.bundled), c.needed)
            << c.accepted.value_or("(none)") << " against " << c.bundled;
    EXPECT_FALSE(AgreementVersion::needsAcceptance(std::string(AgreementVersion::shipped), AgreementVersion::shipped));
}

TEST(AgreementVersion, TheShippedAgreementIsTheThirdSoEarlierAcceptancesAreAskedAgain) {
    EXPECT_EQ(AgreementVersion::firstNumber(AgreementVersion::shipped), 3);
    for (const char* accepted : {"3.0", "3.1", "3.9.2"})
        EXPECT_FALSE(AgreementVersion::needsAcceptance(std::string(accepted), AgreementVersion::shipped)) << accepted;
    for (const char* accepted : {"1.1", "2.9", "4.0"})
        EXPECT_TRUE(AgreementVersion::needsAcceptance(std::string(accepted), AgreementVersion::shipped)) << accepted;
}
