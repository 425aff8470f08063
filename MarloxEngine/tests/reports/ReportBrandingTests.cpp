#include <gtest/gtest.h>

#include "reports/ReportBranding.h"

namespace marlox {
namespace {

const std::vector<std::string> kSheetOrder{"Production", "Client", "Director", "DP", "Camera", "Location", "Notes"};

TransferLog withProduction(std::optional<std::map<std::string, std::string>> production) {
    TransferLog log;
    log.production = std::move(production);
    return log;
}

using Fields = std::vector<ProductionField>;

TEST(ReportBranding, StandardFieldsComeFromAgreeingRecordsAndOthersFromTheSheet) {
    struct Case {
        const char* what;
        std::vector<TransferLog> records;
        std::vector<std::string> order;
        std::map<std::string, std::string> manual;
        Fields expected;
    };
    const std::vector<Case> cases{
        {"records agree once trimmed; an empty manual value is left out",
         {withProduction({{{"Production", "Night Shift "}, {"Client", "ACME"}}}),
          withProduction({{{"Production", "Night Shift"}, {"Client", "ACME"}}})},
         kSheetOrder,
         {{"Camera", "\tA-cam "}, {"Notes", ""}},
         {{"Production", "Night Shift"}, {"Client", "ACME"}, {"Camera", "A-cam"}}},
        {"records that differ drop the field",
         {withProduction({{{"Director", "Ida"}}}), withProduction({{{"Director", "Ola"}}})},
         kSheetOrder,
         {},
         {}},
        {"a record without the field drops it",
         {withProduction({{{"Director", "Ida"}}}), withProduction(std::nullopt)},
         kSheetOrder,
         {},
         {}},
        {"agreeing records never fill a key of the sheet",
         {withProduction({{{"Grip", "Bo"}}}), withProduction({{{"Grip", "Bo"}}})},
         {"Production", "Grip"},
         {},
         {}},
        {"the sheet fills a key of its own",
         {withProduction({{{"Grip", "Bo"}}})},
         {"Grip"},
         {{"Grip", "Al"}},
         {{"Grip", "Al"}}},
        {"the sheet never fills a standard key",
         {},
         kSheetOrder,
         {{"Client", "Sheet"}, {"Notes", "n"}},
         {{"Notes", "n"}}},
        {"an empty order prints nothing", {withProduction({{{"Production", "P"}}})}, {}, {{"Camera", "A"}}, {}},
        {"blanks are left out, line breaks are kept",
         {},
         {"Camera", "Notes", "Notes"},
         {{"Camera", " \t\u3000"}, {"Notes", "two\nlines\n"}},
         {{"Notes", "two\nlines\n"}, {"Notes", "two\nlines\n"}}},
    };
    for (const Case& c : cases) {
        for (const bool logo : {true, false}) {
            const ReportBranding branding = ReportBranding::forRun(c.records, c.order, c.manual, logo);
            EXPECT_EQ(branding.production, c.expected) << c.what;
            EXPECT_EQ(branding.showLogo, logo) << c.what;
        }
    }
}

TEST(ReportBranding, SharedFieldsOrderStandardKeysFirstThenTheOthersAscending) {
    const std::vector<TransferLog> records{
        withProduction({{{"Zeta", "z"}, {"Location", "Set 4"}, {"Alpha", "a"}, {"Production", "P"}}}),
        withProduction({{{"Zeta", "z"}, {"Location", "Set 4"}, {"Alpha", "a"}, {"Production", "P"}}})};
    EXPECT_EQ(Report::sharedProductionFields(records),
              (Fields{{"Production", "P"}, {"Location", "Set 4"}, {"Alpha", "a"}, {"Zeta", "z"}}));
    EXPECT_TRUE(Report::sharedProductionFields({}).empty());
    // The first record's value must be filled: a key every record leaves blank is no field.
    EXPECT_TRUE(
        Report::sharedProductionFields({withProduction({{{"DP", " "}}}), withProduction({{{"DP", ""}}})}).empty());
}

TEST(ReportBranding, JsonRoundTripsAndRefusesMissingKeys) {
    const ReportBranding branding{{{"Production", "Q & \"A\""}, {"Notes", ""}}, false};
    const auto back = ReportBranding::fromJson(nlohmann::json::parse(branding.toJson().dump()));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, branding);
    for (const char* json :
         {R"({"production":[]})", R"({"showLogo":true})", R"({"production":[{"key":"A"}],"showLogo":true})",
          R"({"production":{},"showLogo":true})", R"({"production":[],"showLogo":"yes"})"})
        EXPECT_FALSE(ReportBranding::fromJson(nlohmann::json::parse(json))) << json;
}

}  // namespace
}  // namespace marlox
