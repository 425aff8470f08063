#include "presets/PresetTemplate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/TransferSource.h"

using marlox::CopyMode;
using marlox::Preset;
using marlox::ReportDeliveryOverride;
namespace PresetTemplate = marlox::PresetTemplate;

TEST(PresetTemplate, Formats) {
    struct Case {
        const char* what;
        const char* category;
        const char* label;
        bool client;
        bool date;
        const char* clientName;
        const char* folder;
        const char* rename;
    };
    const Case cases[] = {
        {"everything", "Commercial", "C_FX3", true, true, "Client", "Commercial/{YYYY}-{MM}-{DD}/C_FX3",
         "C_FX3_{Client}_{YYYY}-{MM}-{DD}_{Filename}"},
        {"date off", "Commercial", "C_FX3", true, false, "Client", "Commercial/C_FX3", "C_FX3_{Client}_{Filename}"},
        {"blank category and label", " ", "\t", false, false, "Client", "", "{Filename}"},
        {"date alone", "", "", false, true, "", "{YYYY}-{MM}-{DD}", "{YYYY}-{MM}-{DD}_{Filename}"},
        {"client on with a blank name", "Doc", "A", true, false, " \t ", "Doc/A", "A_{Filename}"},
        {"client name trimmed", "Doc", "A", true, false, " Agency ", "Doc/A", "A_{Agency}_{Filename}"},
        {"client off", "Doc", "A", false, true, "Client", "Doc/{YYYY}-{MM}-{DD}/A", "A_{YYYY}-{MM}-{DD}_{Filename}"},
        {"label and category trimmed", "  Music Video ", " C_FX3 ", false, false, "", "Music Video/C_FX3",
         "C_FX3_{Filename}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PresetTemplate::folderFormat(c.category, c.label, c.date), c.folder) << c.what;
        EXPECT_EQ(PresetTemplate::renameFormat(c.label, c.client, c.date, c.clientName), c.rename) << c.what;
        const auto both = PresetTemplate::formats(c.category, c.label, c.client, c.date, c.clientName);
        EXPECT_EQ(both.first, c.folder) << c.what;
        EXPECT_EQ(both.second, c.rename) << c.what;
    }
}

TEST(PresetTemplate, MakePreset) {
    const std::vector<std::string> skip(PresetTemplate::doNotCopyExtensions.begin(),
                                        PresetTemplate::doNotCopyExtensions.end());
    const Preset preset =
        PresetTemplate::makePreset("ID-1", "FX3 days", "Commercial", " C_FX3 ", true, true,
                                   PresetTemplate::defaultClientName, skip, true, CopyMode::pro, "singleSource", "", "");
    EXPECT_EQ(preset.id, "ID-1");
    EXPECT_EQ(preset.name, "FX3 days");
    EXPECT_EQ(preset.folderFormat, "Commercial/{YYYY}-{MM}-{DD}/C_FX3");
    EXPECT_EQ(preset.renameFormat, "C_FX3_{Client}_{YYYY}-{MM}-{DD}_{Filename}");
    EXPECT_TRUE(preset.elements.empty());
    EXPECT_EQ(preset.ignore.skipExtensions.size(), 11u);
    EXPECT_EQ(preset.ignore.skipExtensions.front(), "xml");
    EXPECT_EQ(preset.ignore.skipExtensions.back(), "ind");
    EXPECT_FALSE(preset.ignore.invertExtensions);
    EXPECT_TRUE(preset.ignore.skipFragments.empty());
    EXPECT_FALSE(preset.ignore.skipEmptyFolders);
    EXPECT_TRUE(preset.ignore.flatten);
    EXPECT_EQ(preset.mode, CopyMode::pro);
    EXPECT_EQ(preset.queueMode, "singleSource");
    EXPECT_EQ(preset.cardName, "C_FX3");
    EXPECT_FALSE(preset.modeMigratedFrom.has_value());
    EXPECT_EQ(preset.reports, ReportDeliveryOverride{});
}

TEST(PresetTemplate, ControlCharacterInTheLabel) {
    const std::string label = "A\x01" "CAM";
    // The formats keep the label as typed; only the card name is cleaned.
    EXPECT_EQ(PresetTemplate::folderFormat("", label, false), label);
    const Preset preset = PresetTemplate::makePreset("I", "N", "", label, false, false, "", {}, false, CopyMode::verified,
                                                     "off", "FX3", "A*");
    EXPECT_EQ(preset.renameFormat, label + "_{Filename}");
    EXPECT_EQ(preset.cardName, marlox::SourceLabel::sanitize(label));
    EXPECT_EQ(preset.cameraMatch, "FX3");
    EXPECT_EQ(preset.volumeNameMatch, "A*");
}
