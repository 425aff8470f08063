#include "records/ReceiptSections.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ReceiptTestSupport.h"

using namespace marlox;
using marlox::test::receiptRecord;

namespace {

const ReportLanguage en = ReportLanguage::english();

ChecksumEntry digest(std::string rel, std::string hash, std::int64_t size) { return {std::move(rel), std::move(hash), size, 0}; }

// Also across the line breaks of wrapped notes.
bool contains(const std::string& text, const std::string& part) {
    std::string flat = text;
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    return text.find(part) != std::string::npos || flat.find(part) != std::string::npos;
}

}  // namespace

TEST(ReceiptLookups, FolderPrefix) {
    EXPECT_EQ(Logs::commonFolderPrefix("/Day 1/A001/", {"Day 1/A001/a.mov", "Day 1/A001/sub/b.mov"}), "Day 1/A001");
    EXPECT_FALSE(Logs::commonFolderPrefix("Day 1/A001", {"Day 1/A001/a.mov", "Other/b.mov"}));
    EXPECT_FALSE(Logs::commonFolderPrefix("A001", {"A001/"}));
    EXPECT_FALSE(Logs::commonFolderPrefix("A001", {}));
    EXPECT_FALSE(Logs::commonFolderPrefix("//", {"/a"}));
}

TEST(ReceiptLookups, DigestIndexKeepsOnlyUniqueNames) {
    TransferLog r = receiptRecord();
    r.checksums = {{digest("x/a.mov", "1", 1), digest("y/a.mov", "2", 2), digest("y/b.mov", "3", 3)}};
    const auto index = Logs::digestIndex(r);
    EXPECT_FALSE(index.byName.contains("a.mov"));
    EXPECT_EQ(index.find("z/b.mov", "z/b.mov")->hash, "3");
    EXPECT_EQ(index.find("a.mov", "x/a.mov")->hash, "1");
    EXPECT_EQ(index.find("q/a.mov", "q/a.mov"), nullptr);
}

TEST(ReceiptLookups, SkippedPairsAndExcludedEntries) {
    TransferLog r = receiptRecord();
    r.skipped = {"a", "b", "c"};
    r.skippedDestinations = {{"A001/a", "A001/b"}};
    EXPECT_TRUE(Logs::skippedPairs(r).empty());
    r.skippedDestinations = {{"A001/a", "A001/b", "A001/c"}};
    EXPECT_EQ(Logs::skippedPairs(r).size(), 3u);

    EXPECT_TRUE(Logs::excludedListEntries(r).empty());
    r.excluded = {{"x.tmp"}};
    EXPECT_EQ(Logs::excludedListEntries(r).front().size, std::nullopt);
    r.excludedEntries = {{{"y.tmp", 7}}};
    EXPECT_EQ(Logs::excludedListEntries(r).front().rel, "y.tmp");
    EXPECT_EQ(Logs::excludedListEntries(r).front().size, 7);
}

TEST(ReceiptTransferred, InsideTheFolderAndAtTheRoot) {
    TransferLog r = receiptRecord();
    r.destFolder = "Day 1/A001";
    r.transferred = {"Day 1/A001/clip1.mov", "Day 1/A001/sub/clip2.mov"};
    r.checksums = {{digest("Day 1/A001/clip1.mov", "aaaa", 1500), digest("Day 1/A001/sub/clip2.mov", "bbbb", 2500)}};
    r.deliveredNames = {{{"Day 1/A001/clip1.mov", "clip1.mov"}, {"Day 1/A001/sub/clip2.mov", "CLIP/C0002.MOV"}}};
    std::string s = Logs::transferredFilesSection(r, en);
    EXPECT_TRUE(s.starts_with("\n\nFiles transferred (2)\n---------------------\n\n"));
    EXPECT_TRUE(contains(s, "Paths are relative to the destination folder above, after any rename. Card: is where"));
    EXPECT_TRUE(contains(s, "#1: clip1.mov\n     Size:   1.5 KB (1500 bytes)\n     Hash:   aaaa\n"
                            "     Status: copied and verified by content\n"));
    EXPECT_TRUE(contains(s, "#2: sub/clip2.mov\n     Card:   CLIP/C0002.MOV\n"));
    EXPECT_FALSE(contains(s, "carry no Card line"));

    r.transferred.push_back("Elsewhere/x.mov");
    s = Logs::transferredFilesSection(r, en);
    EXPECT_TRUE(contains(s, "Paths are relative to the destination ROOT"));
    EXPECT_TRUE(contains(s, "#1: Day 1/A001/clip1.mov\n"));
    EXPECT_TRUE(contains(s, "1 of the entries below carry no Card line: this record holds no card name for them."));
    EXPECT_TRUE(contains(s, "The checksum manifest written beside the footage covers EVERY file. 1 of the entries "
                            "below carry no Hash line: this record's digest for them could not be matched"));
}

TEST(ReceiptTransferred, AmbiguousNamesGetNoDigest) {
    TransferLog r = receiptRecord();
    r.destFolder = "";
    r.transferred = {"new/a.mov"};
    r.checksums = {{digest("x/a.mov", "1", 1), digest("y/a.mov", "2", 2)}};
    const std::string s = Logs::transferredFilesSection(r, en);
    EXPECT_TRUE(contains(s, "#1: new/a.mov\n     Status: copied and verified by content\n"));
    EXPECT_TRUE(contains(s, "This record does not carry the card's own name per file"));
}

TEST(ReceiptTransferred, CeilingSentencesAtFiveHundred) {
    TransferLog r = receiptRecord();
    r.destFolder = "A001";
    r.transferred.clear();
    r.checksums.emplace();
    r.deliveredNames.emplace();
    for (int i = 0; i < 600; ++i) {
        const std::string rel = "A001/f" + std::to_string(i) + ".dpx";
        r.transferred.push_back(rel);
        if (i < 500) {
            r.checksums->push_back(digest(rel, "h", 1));
            r.deliveredNames->push_back({rel, "f" + std::to_string(i) + ".dpx"});
        }
    }
    r.manifestRequested = false;
    const std::string s = Logs::transferredFilesSection(r, en);
    EXPECT_TRUE(contains(s, "This record stores at most 500 card names, and this transfer delivered more files than "
                            "that, so 100 of the entries below carry no Card line."));
    EXPECT_TRUE(contains(s, "This record stores at most 500 digests, and this transfer delivered more files than that, "
                            "so 100 of the entries below carry no Hash line. The ceiling is on this record's copy"));
}

TEST(ReceiptTransferred, StatusTexts) {
    TransferLog r = receiptRecord();
    const std::set<std::string> failed{"b.mov"}, unstable{"A001/a.mov", "A001/b.mov"};
    EXPECT_EQ(Logs::fileStatusText("A001/b.mov", r, failed, unstable, en), "FAILED: see Failed files above");
    EXPECT_TRUE(Logs::fileStatusText("A001/a.mov", r, failed, unstable, en).starts_with("copied and verified against the first read"));
    const std::pair<std::string, std::string> modes[] = {
        {"verified", "copied; size on the destination checked"},
        {"source", "copied; the card was fingerprinted, the destination size-checked"},
        {"pro", "copied and verified by content"},
        {"turbo", "copied"},
        {"fast", RetiredCopyMode(RetiredCopyMode::fast).fileStatus()},
    };
    for (const auto& [mode, status] : modes) {
        r.mode = mode;
        EXPECT_EQ(Logs::fileStatusText("c.mov", r, {}, {}, en), status) << mode;
    }
    r.mode = "pro";
    r.checksumAlgo.reset();
    EXPECT_EQ(Logs::fileStatusText("c.mov", r, {}, {}, en), "relocated; no digest computed");
}

TEST(ReceiptTransferred, NothingCopied) {
    TransferLog r = receiptRecord();
    r.transferred.clear();
    r.skipped = {"a", "b", "c", "d"};
    EXPECT_EQ(Logs::transferredFilesSection(r, en),
              "\n\nFiles transferred (0)\n---------------------\n\nThis run copied no files. 4 file(s) were already at "
              "the destination and proven\nidentical, so they were not re-delivered. See Skipped above.\n");
    r.skippedDestinations = {{"A001/a", "A001/b", "A001/c", "A001/d"}};
    EXPECT_EQ(Logs::transferredFilesSection(r, en),
              "\n\nFiles transferred (0)\n---------------------\n\nThis run copied no files.\n");
}

TEST(ReceiptAlreadyHeld, Entries) {
    TransferLog r = receiptRecord();
    r.skipped = {"clip1.mov", "CLIP/C0002.MOV"};
    r.skippedDestinations = {{"A001/clip1.mov", "A001/c2.mov"}};
    r.checksums = {{digest("A001/c2.mov", "cccc", 2000)}};
    const std::string s = Logs::alreadyHeldFilesSection(r, en);
    EXPECT_TRUE(contains(s, "Files already at the destination (2)\n------------------------------------\n\n"));
    EXPECT_TRUE(contains(s, "#1: clip1.mov\n#2: c2.mov\n     Card:   CLIP/C0002.MOV\n     Size:   2.0 KB (2000 bytes)\n"
                            "     Hash:   cccc\n"));
    EXPECT_TRUE(contains(s, "1 of the entries below carry no Hash line"));
    r.skippedDestinations->pop_back();
    EXPECT_EQ(Logs::alreadyHeldFilesSection(r, en), "");
}

TEST(ReceiptExcluded, CapAndOlderRecords) {
    TransferLog r = receiptRecord();
    EXPECT_EQ(Logs::excludedFilesSection(r, en), "");
    r.excludedFiles = 1200;
    r.excludedEntries = {{{"DCIM/.tmp1", 1500}, {"DCIM/.tmp2", 12}}};
    std::string s = Logs::excludedFilesSection(r, en);
    EXPECT_TRUE(contains(s, "Files excluded by the preset's ignore rules (1200)\n"));
    EXPECT_TRUE(contains(s, "This record caps the LIST at 500 entries, so 1198 excluded file(s) are not named here."));
    EXPECT_TRUE(contains(s, "#1: DCIM/.tmp1  \u2014  1.5 KB (1500 bytes)\n#2: DCIM/.tmp2  \u2014  12 B (12 bytes)\n"));
    EXPECT_FALSE(contains(s, "predates"));

    r.excludedFiles.reset();
    r.excludedEntries.reset();
    r.excluded = {{"a.tmp", "b.tmp", "c.tmp"}};
    s = Logs::excludedFilesSection(r, en);
    EXPECT_TRUE(contains(s, "(3)\n"));
    EXPECT_TRUE(contains(s, "This record predates per-file sizes for exclusions"));
    EXPECT_TRUE(s.ends_with("\n#1: a.tmp\n#2: b.tmp\n#3: c.tmp\n"));
}

TEST(ReceiptDestinations, OutcomesAndWarning) {
    TransferLog r = receiptRecord("OWN");
    EXPECT_EQ(Logs::destinationsSection(r, en), "");
    r.zidodev = ZidodevGroup{"G", {ZidodevDestination::make("OWN", "/media/ana/T7", "/media/ana/T7/A001", "T7", "ssd",
                                                            std::nullopt, "done"),
                                   ZidodevDestination::make("B", "/media/ana/B", "/media/ana/B/A001", "  ", "ssd",
                                                            std::nullopt, "failed"),
                                   ZidodevDestination::make("C", "/mnt/nas", "/mnt/nas/A001", "NAS", "tape")}};
    // A name of blanks read from a file is kept; built ones are dropped, so set it directly.
    r.zidodev->destinations[1].volumeName = "  ";
    r.zidodev->destinations[1].volumeKind = "ssd";
    const std::string s = Logs::destinationsSection(r, en);
    EXPECT_TRUE(s.starts_with("Destinations (3)\n----------------\n\nOne offload, 3 destinations:"));
    EXPECT_TRUE(contains(s, "every copy of this receipt names all 3. [THIS DRIVE] marks the one you are holding;"));
    EXPECT_TRUE(contains(s, "\n!! NOT EVERY DESTINATION OF THIS VUDODUZ DELIVERED.\n   1 of the 3 destinations below did not deliver."));
    EXPECT_TRUE(contains(s, "\n#1: T7  [THIS DRIVE]\n    Path:     /media/ana/T7/A001\n    Outcome:  DONE: the transfer "
                            "to this destination completed.\n"));
    EXPECT_TRUE(contains(s, "\n\n#2: " + VolumeKind(VolumeKind::ssd).phrase() + "\n"));
    EXPECT_TRUE(contains(s, "\n\n#3: /mnt/nas\n"));
    EXPECT_TRUE(contains(s, "    Outcome:  NOT RECORDED HERE: that copy had not reached a result"));
    EXPECT_TRUE(s.ends_with("\n\n") || s.ends_with(".\n\n"));
}

TEST(ReceiptDestinations, OutcomeSentences) {
    auto d = ZidodevDestination::make("X", "/r", "/r/p");
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, "NOT RECORDED HERE:"}, {"", "NOT RECORDED HERE:"},
        {"running", "NOT A RESULT: that copy was still \u201Crunning\u201D when"},
        {"done", "DONE:"}, {"failed", "FAILED:"}, {"canceled", "CANCELED:"},
        {"Done", "DONE. This build does not recognize that result"},
    };
    for (const auto& [state, start] : cases) {
        d.state = state;
        EXPECT_TRUE(Logs::destinationOutcome(d, en).starts_with(start)) << state.value_or("<none>");
    }
}
