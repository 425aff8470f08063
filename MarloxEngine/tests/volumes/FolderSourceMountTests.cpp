#include "volumes/FolderSourceMount.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace FolderSourceMount = marlox::FolderSourceMount;
using FolderSourceMount::Mount;

namespace {

TEST(FolderSourceMount, EnclosingMount) {
    struct Case {
        const char* folder;
        std::vector<std::string> mounts;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"/Volumes/CARD/DCIM", {"/", "/Volumes/CARD"}, "/Volumes/CARD"},
        {"/Volumes/CARD/DCIM", {"/Volumes/CARD/"}, "/Volumes/CARD/"},
        {"/Volumes/CARD/DCIM", {"/Volumes/CAR"}, std::nullopt},
        {"Volumes/CARD/DCIM", {"/", "/Volumes/CARD"}, std::nullopt},
        {"/Volumes/CARD/../X", {"/Volumes/X"}, "/Volumes/X"},
        {"/Volumes/A/x", {"/Volumes/A", "/Volumes/A/"}, "/Volumes/A"},
        {"/Volumes/A/x", {"/Volumes/A/", "/Volumes/A"}, "/Volumes/A/"},
        {"/Volumes/CARD", {"/Volumes/CARD"}, "/Volumes/CARD"},
        {"/home/me", {"//", "relative"}, "//"},
        {"/Volumes/CARD/DCIM", {}, std::nullopt},
        {"/Volumes/CARD/DCIM", {"/Volumes/./CARD"}, "/Volumes/./CARD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(FolderSourceMount::enclosingMount(c.folder, c.mounts), c.expected);
    }
}

TEST(FolderSourceMount, Survives) {
    struct Case {
        const char* what;
        std::optional<std::string> recordedMount, recordedUUID;
        std::vector<Mount> mounts;
        bool expected;
    };
    const std::vector<Case> cases{
        {"same volume", "/Volumes/CARD", "U", {{"/", "R"}, {"/Volumes/CARD", "U"}}, true},
        {"only root left", "/Volumes/CARD", "U", {{"/", "R"}}, false},
        {"another volume at the place", "/Volumes/CARD", "U", {{"/", "R"}, {"/Volumes/CARD", "V"}}, false},
        {"mounted without UUID", "/Volumes/CARD", "U", {{"/Volumes/CARD", std::nullopt}}, true},
        {"mounted with empty UUID", "/Volumes/CARD", "U", {{"/Volumes/CARD", ""}}, true},
        {"no recorded UUID", "/Volumes/CARD", std::nullopt, {{"/Volumes/CARD", "V"}}, true},
        {"recorded UUID empty", "/Volumes/CARD", "", {{"/Volumes/CARD", "V"}}, true},
        {"trailing slashes compare trimmed", "/Volumes/CARD/", "U", {{"/Volumes/CARD/", "U"}}, true},
        {"moved to another mount", "/Volumes/CARD", "U", {{"/Volumes/CARD/DCIM", "U"}}, false},
        {"no recorded mount, on a volume", std::nullopt, std::nullopt, {{"/", "R"}, {"/Volumes/CARD", "U"}}, true},
        {"no recorded mount, only root", std::nullopt, std::nullopt, {{"/", "R"}}, false},
        {"nothing mounted", "/Volumes/CARD", "U", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FolderSourceMount::survives("/Volumes/CARD/DCIM", c.recordedMount, c.recordedUUID, c.mounts), c.expected);
    }
}

}  // namespace
