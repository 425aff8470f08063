#include "presets/ReportDelivery.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using marlox::CameraReportLocation;
using marlox::ReportDeliveryOverride;
using marlox::ReportFormat;
using nlohmann::json;
namespace ReportDeliveryPolicy = marlox::ReportDeliveryPolicy;

TEST(ReportFormat, StoredNamesAndFiles) {
    for (const ReportFormat format : ReportFormat::allCases())
        EXPECT_EQ(ReportFormat::fromRawValue(format.rawValue()), format);
    EXPECT_EQ(ReportFormat::fromRawValue("PDF"), std::nullopt);
    EXPECT_EQ(ReportFormat::from("html"), ReportFormat::html);
    EXPECT_EQ(ReportFormat::from("both"), ReportFormat::both);
    // Unknown settings strings fall back, matching case-sensitively.
    EXPECT_EQ(ReportFormat::from("PDF"), ReportFormat::pdf);
    EXPECT_EQ(ReportFormat::from("HTML"), ReportFormat::pdf);
    EXPECT_EQ(ReportFormat::from(""), ReportFormat::pdf);
    EXPECT_EQ(ReportFormat(ReportFormat::standard), ReportFormat::pdf);

    EXPECT_EQ(ReportFormat(ReportFormat::both).fileExtensions(), (std::vector<std::string>{"pdf", "html"}));
    EXPECT_EQ(ReportFormat(ReportFormat::html).fileExtensions(), std::vector<std::string>{"html"});
    EXPECT_TRUE(ReportFormat(ReportFormat::pdf).writesPDF());
    EXPECT_FALSE(ReportFormat(ReportFormat::pdf).writesHTML());
    EXPECT_EQ(ReportFormat(ReportFormat::pdf).label(), "PDF");
    EXPECT_EQ(ReportFormat(ReportFormat::both).label(), "PDF and HTML");
}

TEST(CameraReportLocation, StoredNamesLabelsAndFolders) {
    for (const CameraReportLocation location : CameraReportLocation::allCases())
        EXPECT_EQ(CameraReportLocation::fromRawValue(location.rawValue()), location);
    EXPECT_EQ(CameraReportLocation::fromRawValue("Documents"), std::nullopt);
    EXPECT_EQ(CameraReportLocation::from("besideMedia"), CameraReportLocation::besideMedia);
    EXPECT_EQ(CameraReportLocation::from("Documents"), CameraReportLocation::documents);
    EXPECT_EQ(CameraReportLocation::from("destinationX"), CameraReportLocation::documents);

    EXPECT_EQ(CameraReportLocation(CameraReportLocation::documents).label(), "Documents \u203a \u2068Marlox Reports\u2069");
    EXPECT_EQ(CameraReportLocation(CameraReportLocation::custom).label(), "A custom folder\u2026");

    const auto resolve = [](CameraReportLocation location, std::optional<std::string> destination,
                            std::optional<std::string> custom) {
        return CameraReportLocation::resolve(location, destination, custom);
    };
    using L = CameraReportLocation;
    EXPECT_EQ(resolve(L::destination, "", std::nullopt), std::nullopt);
    EXPECT_EQ(resolve(L::destination, std::nullopt, "/C"), std::nullopt);
    EXPECT_EQ(resolve(L::destination, "/Volumes/A/Card/", std::nullopt), "/Volumes/A/Card/Reports");
    EXPECT_EQ(resolve(L::besideMedia, "/Volumes/A/Card", std::nullopt), "/Volumes/A/Card");
    EXPECT_EQ(resolve(L::besideMedia, "", std::nullopt), std::nullopt);
    EXPECT_EQ(resolve(L::documents, "/Volumes/A/Card", "/C"), std::nullopt);
    EXPECT_EQ(resolve(L::custom, "/Volumes/A/Card", " /C "), " /C ");
    EXPECT_EQ(resolve(L::custom, "/Volumes/A/Card", ""), std::nullopt);
    EXPECT_EQ(resolve(L::custom, "/Volumes/A/Card", std::nullopt), std::nullopt);
}

TEST(ReportDeliveryPolicy, Folders) {
    EXPECT_EQ(ReportDeliveryPolicy::reportsFolder("/Volumes/SSD/Day01"), "/Volumes/SSD/Day01/Reports");
    EXPECT_EQ(ReportDeliveryPolicy::reportsFolder("/Volumes/SSD/Day01/"), "/Volumes/SSD/Day01/Reports");
    EXPECT_EQ(ReportDeliveryPolicy::reportsFolder("/Volumes/SSD/Day01//"), "/Volumes/SSD/Day01//Reports");
    EXPECT_EQ(ReportDeliveryPolicy::reportsFolder("/"), "//Reports");

    ReportDeliveryOverride blank;
    blank.customFolder = "   ";
    ReportDeliveryOverride padded;
    padded.customFolder = " /B ";
    EXPECT_EQ(ReportDeliveryPolicy::customFolder("/A", blank), "/A");
    EXPECT_EQ(ReportDeliveryPolicy::customFolder("/A", padded), " /B ");
    EXPECT_EQ(ReportDeliveryPolicy::customFolder("/A", std::nullopt), "/A");
    EXPECT_EQ(ReportDeliveryPolicy::customFolder(std::nullopt, ReportDeliveryOverride{}), std::nullopt);
}

TEST(ReportDeliveryOverride, SilenceAndJson) {
    EXPECT_TRUE(ReportDeliveryOverride{}.isSilent());
    EXPECT_EQ(ReportDeliveryOverride{}.toJson(), json::object());

    ReportDeliveryOverride blankFolder;
    blankFolder.customFolder = "";
    EXPECT_FALSE(blankFolder.isSilent());

    ReportDeliveryOverride onlyFolder;
    onlyFolder.customFolder = "/Volumes/Shuttle";
    EXPECT_EQ(onlyFolder.toJson(), (json{{"customFolder", "/Volumes/Shuttle"}}));

    ReportDeliveryOverride full{true, ReportFormat::both, CameraReportLocation::besideMedia, false,
                                CameraReportLocation::documents, false, ReportFormat::html,
                                CameraReportLocation::custom, "/R"};
    const json written = full.toJson();
    EXPECT_EQ(written.size(), 9u);
    EXPECT_EQ(written.at("transferReportLocation"), "besideMedia");
    EXPECT_EQ(ReportDeliveryOverride::fromJson(written), full);
}

TEST(ReportDeliveryOverride, ReadingIsTolerantFieldByField) {
    const json stored = {
        {"transferReportFormat", "html"},
        {"transferReportLocation", "the moon"},
        {"transferLogEnabled", "yes"},
        {"cameraReportEnabled", false},
        {"cameraReportFormat", nullptr},
        {"customFolder", 12},
        {"pageSize", "a4"},
    };
    ReportDeliveryOverride expected;
    expected.transferReportFormat = ReportFormat::html;
    expected.cameraReportEnabled = false;
    EXPECT_EQ(ReportDeliveryOverride::fromJson(stored), expected);

    EXPECT_EQ(ReportDeliveryOverride::fromJson(json::array()), std::nullopt);
    EXPECT_EQ(ReportDeliveryOverride::fromJson("pdf"), std::nullopt);
    EXPECT_EQ(ReportDeliveryOverride::fromJson(nullptr), std::nullopt);
}

TEST(ReportDeliveryPolicy, ReceiptPlacementFollowsTheTransferLogPlan) {
    using marlox::ReceiptPlacement;
    const std::string documents = "/home/dit/Documents/Marlox Reports";
    struct Case {
        bool enabled;
        CameraReportLocation location;
        std::optional<std::string> custom;
        ReceiptPlacement expected;
    };
    for (const Case& c : std::vector<Case>{
             {false, CameraReportLocation::destination, std::nullopt, ReceiptPlacement::off()},
             {false, CameraReportLocation::custom, "/R", ReceiptPlacement::off()},
             {true, CameraReportLocation::destination, std::nullopt, ReceiptPlacement::inSubfolder("Reports")},
             {true, CameraReportLocation::besideMedia, "/R", ReceiptPlacement::besideFootage()},
             {true, CameraReportLocation::documents, "/R", ReceiptPlacement::fixedFolder(documents)},
             {true, CameraReportLocation::custom, " \t/Volumes/Shuttle/Paper \t", ReceiptPlacement::fixedFolder("/Volumes/Shuttle/Paper")},
             {true, CameraReportLocation::custom, " \t ", ReceiptPlacement::fixedFolder(documents)},
             {true, CameraReportLocation::custom, std::nullopt, ReceiptPlacement::fixedFolder(documents)},
         })
        EXPECT_EQ(ReportDeliveryPolicy::receiptPlacement(c.enabled, c.location, c.custom, documents), c.expected)
            << c.location.rawValue() << " " << c.custom.value_or("(none)");
}
