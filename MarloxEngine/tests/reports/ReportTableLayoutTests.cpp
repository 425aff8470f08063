#include "reports/ReportTableLayout.h"

#include <gtest/gtest.h>

#include "ScopedStrings.h"

using marlox::Language;
using marlox::ReportLanguage;
namespace Files = marlox::ReportFilesLayout;
namespace Transfer = marlox::ReportTransferLayout;

TEST(ReportTableLayout, FilesTableSharesSpareWidthBetweenNameAndDestinations) {
    const std::vector<double> base{60, 132, 62, 56, 46, 92, 180};
    EXPECT_EQ(Files::floors().inOrder(), base);
    EXPECT_EQ(Files::floors().total(), 628);
    EXPECT_EQ(Files::minimumWidthPtFor(ReportLanguage::english()), Files::minimumWidthPt);
    struct Case {
        double width, name, destinations;
    };
    for (const Case& c : {Case{0, 132, 180}, Case{702, 132, 180}, Case{802, 182, 230}, Case{703, 132.5, 180.5}}) {
        SCOPED_TRACE(c.width);
        const Files::Columns columns = Files::columns(c.width);
        EXPECT_EQ(columns.name, c.name);
        EXPECT_EQ(columns.destinations, c.destinations);
        EXPECT_EQ(columns.frame, 60);
        EXPECT_EQ(columns.width(Files::Column::checksum), 92);
    }
    EXPECT_FALSE(Files::isTrailing(Files::Column::name));
    EXPECT_TRUE(Files::isTrailing(Files::Column::size));
    EXPECT_EQ(Files::heading(Files::Column::duration), "DUR");
    EXPECT_EQ(Files::columnFromRawValue("destinations"), Files::Column::destinations);
    EXPECT_EQ(Files::columnFromRawValue("Destinations"), std::nullopt);
}

TEST(ReportTableLayout, TransferTableGivesAllSpareWidthToTheDestination) {
    EXPECT_EQ(Transfer::floors().total(), 782);
    EXPECT_EQ(Transfer::minimumWidthPtFor(ReportLanguage::english()), Transfer::minimumWidthPt);
    const Transfer::Columns wide = Transfer::columns(900);
    EXPECT_EQ(wide.destination, 288);
    EXPECT_EQ(wide.total(), 900);
    EXPECT_EQ(Transfer::columns(500), Transfer::floors());
    EXPECT_EQ(Transfer::heading(Transfer::Column::duration), "TIME");
    EXPECT_TRUE(Transfer::isTrailing(Transfer::Column::copied));
    EXPECT_FALSE(Transfer::isTrailing(Transfer::Column::checksum));
    EXPECT_EQ(Transfer::rawValue(Transfer::Column::warn), "warn");
}

TEST(ReportTableLayout, WideHeadingsRaiseTheirColumnsFloor) {
    EXPECT_EQ(Transfer::headingWidthPt("SIZE"), 4 * 5.7 + 6);
    EXPECT_EQ(Transfer::headingWidthPt("\u30B5\u30A4\u30BA"), 6 * 5.7 + 6);  // three wide characters
    // A translation longer than the column: its floor and the table's minimum grow with it.
    marlox::test::ScopedStrings strings({{"de", {{"Audio", "Tonspuren und Kan\u00E4le"}, {"Status", "Zustand"}}}});
    const ReportLanguage german(Language::de);
    EXPECT_EQ(Files::heading(Files::Column::audio, german), "TONSPUREN UND KAN\u00C4LE");
    EXPECT_DOUBLE_EQ(Files::floors(german).audio, 20 * 5.7 + 6);
    EXPECT_DOUBLE_EQ(Files::minimumWidthPtFor(german), 702 - 46 + 20 * 5.7 + 6);
    EXPECT_EQ(Transfer::floors(german).status, 74);
}
