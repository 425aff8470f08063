#include "records/Receipt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "naming/CopyEngine.h"
#include "records/Logs.h"
#include "records/ReceiptFrame.h"
#include "text/DisplayWidth.h"

#include "ReceiptTestSupport.h"
#include "ScopedStrings.h"
#include "ScopedTimeZone.h"
#include "TempDir.h"

using namespace marlox;
using marlox::test::readFile;
using marlox::test::receiptRecord;
using marlox::test::ScopedStrings;
using marlox::test::ScopedTimeZone;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) out.push_back(text.substr(from, at - from));
    return out;
}

}  // namespace

// One reviewed receipt per interesting case. MARLOX_UPDATE_GOLDEN=1 rewrites the .txt files
// from the current renderer; review every changed line before committing them.
TEST(ReceiptGolden, MatchesReviewedFixtures) {
    ScopedTimeZone tz("UTC");
    const std::filesystem::path folder = std::filesystem::path(MARLOX_TEST_DATA) / "receipts";
    const bool update = std::getenv("MARLOX_UPDATE_GOLDEN") != nullptr;
    for (const char* name : {"done-pro-full", "failed-errors", "fanout-group", "excluded-files", "arabic-rtl",
                             "japanese-wrap"}) {
        const auto log = TransferLog::decode(readFile(folder / (std::string(name) + ".json")));
        ASSERT_TRUE(log) << name;
        const std::string text = Logs::renderText(*log);
        const auto golden = folder / (std::string(name) + ".txt");
        if (update) std::ofstream(golden, std::ios::binary) << text;
        EXPECT_EQ(text, readFile(golden)) << name;
    }
}

TEST(ReceiptDocument, TitleAndRecordLine) {
    const std::string text = Logs::renderText(receiptRecord("ID-1"));
    EXPECT_TRUE(text.starts_with("Marlox Vudoduz: Transfer Log\n=============================\n\nState:        DONE: "));
    EXPECT_TRUE(text.ends_with("\n\nRecord:       ID-1\n"));
}

TEST(ReceiptDocument, WrittenByAndManifests) {
    TransferLog r = receiptRecord();
    EXPECT_TRUE(contains(Logs::renderText(r), "\nWritten by:   Marlox Vudoduz 9.7.1 \u00B7 Debian 12\n"));
    r.os.reset();
    EXPECT_TRUE(contains(Logs::renderText(r), "\nWritten by:   Marlox Vudoduz 9.7.1\n"));
    r.version.clear();
    EXPECT_FALSE(contains(Logs::renderText(r), "Written by:"));
    for (std::optional<bool> requested : {std::optional<bool>(), std::optional<bool>(true)}) {
        r.manifestRequested = requested;
        EXPECT_FALSE(contains(Logs::renderText(r), "Manifests:"));
    }
    r.manifestRequested = false;
    EXPECT_TRUE(contains(Logs::renderText(r), "\nManifests:    No manifest was requested for this transfer"));
}

TEST(ReceiptDocument, ModeLine) {
    TransferLog r = receiptRecord();
    r.moved = true;
    EXPECT_TRUE(contains(Logs::renderText(r), "\nMode:         " + r.recordedMode().documentLabel(ReportLanguage::english()) +
                                                  " \u00B7 MOVED\n"));
    r.movedAcrossVolumes = false;
    r.legacyChecksumAlgo = "c4";
    EXPECT_TRUE(contains(Logs::renderText(r), " \u00B7 MOVED (same-volume rename) \u00B7 legacy c4\n"));
}

TEST(ReceiptDocument, ProductionAndElementsOrder) {
    TransferLog r = receiptRecord();
    r.production = std::map<std::string, std::string>{{"Location", "Porto"}, {"Client", "Acme"}, {"Zeta", "z"}, {"Alpha", "a"}};
    r.elements = {{"b", "2"}, {"a", "1"}};
    const std::string text = Logs::renderText(r);
    EXPECT_TRUE(contains(text, "\nProduction:   Client=Acme, Location=Porto, Alpha=a, Zeta=z\n"));
    EXPECT_TRUE(contains(text, "\nElements:     a=1, b=2\n"));
}

TEST(ReceiptDocument, SummaryLines) {
    ScopedTimeZone tz("UTC");
    TransferLog r = receiptRecord();
    r.durationMs = 12345;
    r.copyMs = 0.04;
    r.verifyMs = 1050;
    std::string text = Logs::renderText(r);
    EXPECT_TRUE(contains(text, "\nDuration:     12.3s (copying 0.0s, then 1.1s to finish verifying)\n"));
    EXPECT_TRUE(contains(text, "\nFiles:        2 copied of 2\nBytes:        3.0 MB of 3.0 MB  (3000000 of 3000000 bytes)\n"
                               "Skipped:      0\nRenamed:      0\nFailed:       0\nWarnings:     0\n\nNot counted:\n"));
    EXPECT_FALSE(contains(text, "Excluded:"));
    EXPECT_FALSE(contains(text, "Reused:"));
    r.excludedFiles = 3;
    r.reused = 1;
    text = Logs::renderText(r);
    EXPECT_TRUE(contains(text, "\nExcluded:     3 file(s) removed by the preset's ignore rules\n"
                               "              These were NOT copied and are NOT counted above. They are\n"
                               "              still on the source.\nRenamed:"));
    EXPECT_TRUE(contains(text, "\nReused:       1\n"));
}

TEST(ReceiptDocument, NotCountedNoteNamesEverySkippedName) {
    const std::string note = Logs::droppedDuringScanNote(ReportLanguage::english());
    EXPECT_TRUE(note.starts_with("Not counted:\n              Dropped during the scan"));
    std::string flat;
    for (const auto& line : lines(note)) flat += line.substr(std::min<std::size_t>(14, line.size())) + " ";
    for (const auto& name : CopyEngine::skipNames()) EXPECT_TRUE(contains(flat, "\u2068" + name + "\u2069")) << name;
}

TEST(ReceiptDocument, TranslatedLabelsMoveTheValueColumn) {
    ScopedStrings strings({{"de", {{"Fingerprints:", "Fingerabdrücke:"}, {"Marlox Vudoduz: Transfer Log", "Übertragungsprotokoll"}}}});
    const std::string text = Logs::renderText(receiptRecord(), ReportLanguage(Language::de));
    EXPECT_TRUE(text.starts_with("Übertragungsprotokoll\n======================\n\nState:          DONE"));
    EXPECT_TRUE(contains(text, "\nLabel:          \n"));
}

TEST(ReceiptDocument, WrappedLinesStayWithinTheWidth) {
    ScopedTimeZone tz("UTC");
    for (const char* name : {"done-pro-full", "failed-errors", "fanout-group", "japanese-wrap"}) {
        const auto log = TransferLog::decode(readFile(std::filesystem::path(MARLOX_TEST_DATA) / "receipts" /
                                                      (std::string(name) + ".json")));
        ASSERT_TRUE(log);
        for (const auto& line : lines(Logs::renderText(*log))) {
            // Plain field lines, file entries and bullet lists are never wrapped.
            bool plain = line.starts_with("#") || line.starts_with("     ") || line.starts_with("    Path:") ||
                         line.starts_with("  \u2022 ");
            for (std::size_t i = 0; i < Logs::receiptLabelCount; ++i) {
                const auto label = static_cast<Logs::ReceiptLabel>(i);
                if (label != Logs::ReceiptLabel::state && label != Logs::ReceiptLabel::verified &&
                    label != Logs::ReceiptLabel::fingerprints && label != Logs::ReceiptLabel::manifests &&
                    line.starts_with(Logs::englishText(label)))
                    plain = true;
            }
            if (plain) continue;
            EXPECT_LE(DisplayWidth::of(line), 78) << name << ": " << line;
        }
    }
}
