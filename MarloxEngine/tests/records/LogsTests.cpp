#include "records/Logs.h"

#include <gtest/gtest.h>

#include "text/EngineText.h"

#include "ScopedEnv.h"
#include "ScopedTimeZone.h"
#include "TempDir.h"

using namespace marlox;
using marlox::test::ScopedEnv;
using marlox::test::ScopedTimeZone;

TEST(LogsRoot, UnderTheDataHomeInTheProductFolder) {
    ScopedEnv data("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ(Logs::defaultLogsRoot(), std::filesystem::path("/srv/data/Marlox Vudoduz/logs"));
    EXPECT_EQ(Logs::dataRoot(), std::filesystem::path("/srv/data/Marlox Vudoduz"));
}

TEST(LogsRoot, FallsBackToTheHomeFolder) {
    ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home("HOME", "/home/ana");
    EXPECT_EQ(Logs::defaultLogsRoot(), std::filesystem::path("/home/ana/.local/share/Marlox Vudoduz/logs"));
}

TEST(LogsIso, WholeSecondsInUtcWhateverTheZone) {
    const Moment moment = momentFromEpoch(1714563000.987);  // 2024-05-01 11:30:00.987 UTC
    for (const char* zone : {"UTC", "Asia/Tokyo", "America/Los_Angeles", "Asia/Bangkok"}) {
        ScopedTimeZone tz(zone);
        EXPECT_EQ(Logs::iso(moment), "2024-05-01T11:30:00Z") << zone;
    }
    EXPECT_EQ(Logs::iso(momentFromEpoch(0)), "1970-01-01T00:00:00Z");
    EXPECT_EQ(Logs::iso(momentFromEpoch(-0.5)), "1969-12-31T23:59:59Z");
}

namespace {

TransferLog record(std::string id = "AAAA-1") {
    TransferLog r;
    r.version = "9.7.1";
    r.id = std::move(id);
    r.state = "done";
    r.mode = "pro";
    r.effectiveDate = "2025-03-01T10:00:00Z";
    r.sourceName = "A001";
    r.destFolder = "A001";
    return r;
}

}  // namespace

TEST(LogsTexts, PaperTrailSentenceOnlyWhenTheManifestWasTurnedOff) {
    TransferLog r = record();
    EXPECT_FALSE(Logs::paperTrailSentence(r, std::nullopt));
    r.manifestRequested = true;
    EXPECT_FALSE(Logs::paperTrailSentence(r, std::nullopt));
    r.manifestRequested = false;
    const auto sentence = Logs::paperTrailSentence(r, std::nullopt);
    ASSERT_TRUE(sentence);
    EXPECT_TRUE(sentence->starts_with("No manifest was requested for this transfer"));
    EXPECT_TRUE(sentence->ends_with("Turn the paper trail back on in Settings, Verification, Paper Trail."));
}

TEST(LogsTexts, RecordViews) {
    const std::pair<std::optional<std::string>, Language> languages[] = {
        {std::nullopt, Language::en}, {"en", Language::en}, {"pt", Language::en},     {"zz", Language::en},
        {"EN", Language::en},         {"pt-PT", Language::pt}, {"pt-BR", Language::ptBR}, {"de", Language::de},
    };
    for (const auto& [code, language] : languages) {
        TransferLog r = record();
        r.reportLanguage = code;
        EXPECT_EQ(r.documentLanguage(), ReportLanguage(language)) << code.value_or("<none>");
    }

    TransferLog r = record();
    r.warnings = {"one", "two"};
    const EngineText keyed("Disk %@ is slow.", {"T7"});
    r.warningTexts = std::vector<EngineText>{EngineText::verbatim("uno"), keyed};
    EXPECT_EQ(english(r.warningItems()), (std::vector<std::string>{"uno", "Disk T7 is slow."}));
    r.warningTexts = std::vector<EngineText>{keyed};
    const auto fallback = r.warningItems();
    EXPECT_EQ(english(fallback), r.warnings);
    EXPECT_TRUE(fallback[0].isVerbatim());
    r.warnings.clear();
    EXPECT_TRUE(r.warningItems().empty());

    EXPECT_FALSE(r.fingerprintVolumeNoteItem());
    r.fingerprintVolumeNote = "exFAT keeps no attributes.";
    const auto note = r.fingerprintVolumeNoteItem();
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVerbatim());
    EXPECT_EQ(note->text(ReportLanguage(Language::de)), "exFAT keeps no attributes.");
    r.fingerprintVolumeNoteText = keyed;
    EXPECT_EQ(r.fingerprintVolumeNoteItem(), keyed);
}

TEST(LogsNames, BaseNameFromLabelSourceOrFolder) {
    ScopedTimeZone tz("Etc/GMT-2");  // two hours east of UTC
    TransferLog r = record();
    r.sourceLabel = "  A001 \t";
    r.effectiveDate = "2025-03-01T23:30:00Z";
    EXPECT_EQ(Logs::deliveredLogBaseName(r), "Transfer Log A001_2025-03-02");
    EXPECT_EQ(Logs::deliveredTextName(r), "Transfer Log A001_2025-03-02.txt");
    EXPECT_EQ(Logs::deliveredJSONName(r), "Transfer Log A001_2025-03-02.json");

    r.sourceLabel = "A/B:C*?\"<>|\\";
    r.effectiveDate = "2025-03-01 10:00";
    EXPECT_EQ(Logs::deliveredLogBaseName(r), "Transfer Log A-B-C-------_2025-03-01");
    r.sourceLabel = "   ";
    r.sourceName = "Card 7";
    r.effectiveDate = "2025";
    EXPECT_EQ(Logs::deliveredLogBaseName(r), "Transfer Log Card 7_2025");
    r.sourceName = "";
    r.destFolder = "Shoot/Day 1";
    r.effectiveDate = "";
    EXPECT_EQ(Logs::deliveredLogBaseName(r), "Transfer Log Day 1_");
}

TEST(LogsNames, FixedNames) {
    EXPECT_EQ(Logs::destinationTextName("/media/t7/Day 1"), "Marlox Vudoduz \u2014 Day 1.txt");
    EXPECT_EQ(Logs::destinationJSONName("Day 1"), "Marlox Vudoduz \u2014 Day 1.json");
    EXPECT_EQ(Logs::receiptRecordLine("ID-1"), "Record:       ID-1");
    EXPECT_EQ(Logs::receiptRecordLine("").size(), 14u);
    EXPECT_EQ(Logs::numberedName("B", "txt", 1), "B.txt");
    EXPECT_EQ(Logs::numberedName("B", "txt", 2), "B 2.txt");
    EXPECT_EQ(Logs::numberedName("B", "json", 9999), "B 9999.json");
}

TEST(LogsNames, NumberedNameTest) {
    const std::pair<const char*, bool> cases[] = {
        {"Base.txt", true},    {"Base 2.txt", true},   {"Base 007.txt", true}, {"Base (2).txt", false},
        {"Base 2a.txt", false}, {"Base .txt", false},  {"Base2.txt", false},   {"base.txt", false},
        {"Base 2.json", false}, {"Other 2.txt", false}, {"Base 2.TXT", false}, {"Base  2.txt", false},
    };
    for (const auto& [name, numbered] : cases) EXPECT_EQ(Logs::isNumberedName(name, "Base", "txt"), numbered) << name;
}

TEST(LogsNames, EarlierFilesAreFoundAgainAndOthersGetTheNextNumber) {
    test::TempDir dir;
    TransferLog a = record("AAAA");
    TransferLog b = record("BBBB");
    const std::string base = Logs::deliveredLogBaseName(a);

    EXPECT_EQ(Logs::sharedFolderReceiptName(a, dir.path()), base + ".txt");
    dir.write(base + ".txt", "Marlox Vudoduz: Transfer Log\n\n" + Logs::receiptRecordLine("AAAA") + "\n");
    EXPECT_EQ(Logs::sharedFolderReceiptName(b, dir.path()), base + " 2.txt");
    dir.write(base + " 2.txt", "…\n" + Logs::receiptRecordLine("BBBB") + "\n");
    EXPECT_EQ(Logs::sharedFolderReceiptName(a, dir.path()), base + ".txt");
    EXPECT_EQ(Logs::sharedFolderReceiptName(b, dir.path()), base + " 2.txt");
    std::filesystem::remove(dir / (base + ".txt"));
    EXPECT_EQ(Logs::sharedFolderReceiptName(b, dir.path()), base + " 2.txt");
    // A record line that only begins with the id does not match.
    EXPECT_EQ(Logs::sharedFolderReceiptName(record("BBB"), dir.path()), base + ".txt");

    EXPECT_EQ(Logs::destinationJSONFileName(a, dir.path()), base + ".json");
    dir.write(base + ".json", R"({"id":"BBBB","other":1})");
    dir.write(base + " 2.json", "not json");
    dir.write(base + " 3.json", R"({"id":"AAAA"})");
    EXPECT_EQ(Logs::destinationJSONFileName(a, dir.path()), base + " 3.json");
    EXPECT_EQ(Logs::destinationJSONFileName(record("CCCC"), dir.path()), base + " 4.json");
    EXPECT_EQ(Logs::existingDestinationJSON(b, dir.path()), dir / (base + ".json"));
    EXPECT_FALSE(Logs::existingReceipt(a, dir / "missing"));
}

TEST(LogsNames, AllNumbersTakenAnswersTheUnnumberedName) {
    test::TempDir dir;
    const TransferLog r = record();
    const std::string base = Logs::deliveredLogBaseName(r);
    for (int n = 1; n <= Logs::maxNumberedNames; ++n) dir.write(Logs::numberedName(base, "txt", n), "");
    EXPECT_EQ(Logs::sharedFolderReceiptName(r, dir.path()), base + ".txt");
}

TEST(LogsNames, ExpectedFileNames) {
    test::TempDir dir;
    const auto delivered = dir / "A001";
    const auto missing = dir / "gone";
    std::filesystem::create_directories(delivered);
    const TransferLog r = record();
    const std::string txt = Logs::deliveredTextName(r);
    const std::string json = Logs::deliveredJSONName(r);
    using P = ReceiptPlacement;
    using Names = std::vector<std::string>;

    EXPECT_EQ(Logs::expectedFileNames(r, std::nullopt, std::nullopt, false, P::off()), Names{});
    EXPECT_EQ(Logs::expectedFileNames(r, delivered, dir / "second", false, P::off()), Names{});
    EXPECT_EQ(Logs::expectedFileNames(r, missing, std::nullopt, true, P::inSubfolder("Logs")), Names{});
    EXPECT_EQ(Logs::expectedFileNames(r, delivered, std::nullopt, true, P::inSubfolder("Logs")), (Names{txt, json}));
    EXPECT_EQ(Logs::expectedFileNames(r, delivered, std::nullopt, true, P::fixedFolder("")), Names{json});
    EXPECT_EQ(Logs::expectedFileNames(r, missing, std::nullopt, true, P::fixedFolder((dir / "receipts").string())),
              Names{txt});
    EXPECT_EQ(Logs::expectedFileNames(r, delivered, std::nullopt, false, P::besideFootage()), Names{txt});
    EXPECT_EQ(Logs::expectedFileNames(r, missing, std::nullopt, true, P::besideFootage()), Names{});

    // Another record's receipt beside the footage pushes this one to number 2.
    dir.write("A001/" + txt, "x\n" + Logs::receiptRecordLine("OTHER") + "\n");
    EXPECT_EQ(Logs::expectedFileNames(r, delivered, std::nullopt, true, P::besideFootage()),
              (Names{Logs::numberedName(Logs::deliveredLogBaseName(r), "txt", 2), json}));
}
