#include "sources/Continuation.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "platform/EngineInfo.h"

namespace C = marlox::Continuation;
using marlox::SentinelFile;
using marlox::SentinelIngest;
using marlox::SafeErase::CardIdentity;
using Record = marlox::Continuation::DestinationRecord;
namespace fs = std::filesystem;

namespace {

const std::string kIsoA = "\u2068";
const std::string kIsoB = "\u2069";

std::string fixture(const char* name) {
    return marlox::test::readFile(fs::path(MARLOX_TEST_DATA) / "cardrecords" / name);
}

CardIdentity card(std::optional<std::string> uuid, std::int64_t size = 64000000000,
                  std::optional<std::string> serial = std::nullopt) {
    CardIdentity id;
    id.volumeUUID = std::move(uuid);
    id.volumeName = "A001";
    id.mediaName = "CFexpress Type B";
    id.mediaSerial = std::move(serial);
    id.diskSizeBytes = size;
    return id;
}

Record::Ingest ingest(std::int64_t total, std::string date = "2026-03-14T09:15:02Z") {
    return Record::Ingest{std::move(date), "/media/ops/A001", total, 0, total, "verified"};
}

Record record(const CardIdentity& id, std::vector<Record::Ingest> ingests = {}) {
    return Record{"9.7.1", id, "A001", std::nullopt, std::nullopt, std::move(ingests), std::nullopt};
}

void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ino_t inode(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

// ---- Destination-folder record -------------------------------------------------------------

TEST(ContinuationRecord, DecodesFixturesOrRefusesThem) {
    struct Case {
        const char* file;
        bool readable;
    };
    const Case cases[] = {
        {"folder-valid.json", true},           {"folder-truncated.json", false},
        {"folder-not-json.json", false},       {"folder-missing-ingests.json", false},
        {"folder-ingest-missing-mode.json", false}, {"folder-card-without-size.json", false},
        {"folder-names-not-text.json", false}, {"folder-count-fraction.json", false},
        {"folder-array.json", false},          {"card-binary.json", false},
        {"card-valid.json", false},
    };
    for (const Case& c : cases) {
        const auto decoded = Record::decode(fixture(c.file));
        EXPECT_EQ(std::holds_alternative<Record>(decoded), c.readable) << c.file;
    }
    const auto r = std::get<Record>(Record::decode(fixture("folder-valid.json")));
    EXPECT_EQ(r.card.volumeUUID, "5E1F-0A2B");
    EXPECT_FALSE(r.card.volumeName);
    EXPECT_EQ(r.camera_brand, "ARRI");
    EXPECT_FALSE(r.camera_model);
    ASSERT_EQ(r.ingests.size(), 1u);
    EXPECT_EQ(r.ingests[0].source_path, "/media/ops/A001");
    EXPECT_EQ(r.names, (C::Names{{"A001/CLIP1.MXF", "A001/CLIP1.MXF"}}));
}

TEST(ContinuationRecord, WritesUnsortedKeysWithEscapedSlashesAndRoundTrips) {
    auto r = record(card("U-1"), {ingest(3)});
    r.camera_model = "ALEXA 35";
    const std::string text = r.encode();
    EXPECT_EQ(text.rfind("{\n  \"marlox_zidodev_version\" : \"9.7.1\",\n  \"card\" : {", 0), 0u) << text;
    EXPECT_LT(text.find("\"card_name\""), text.find("\"ingests\""));
    EXPECT_NE(text.find("\\/media\\/ops\\/A001"), std::string::npos);
    EXPECT_EQ(text.find("camera_brand"), std::string::npos);
    EXPECT_EQ(text.find("names"), std::string::npos);
    EXPECT_EQ(text.find("null"), std::string::npos);
    EXPECT_EQ(std::get<Record>(Record::decode(text)), r);
}

TEST(ContinuationRecord, IdentityOfAMountedCard) {
    const marlox::Volume v{.name = "A001",
                           .path = "/media/ops/A001",
                           .totalBytes = 512,
                           .freeBytes = 0,
                           .usedBytes = 512,
                           .kind = marlox::VolumeKind::sdcard,
                           .isRemovable = true,
                           .isEjectable = true,
                           .volumeUUID = "U-1",
                           .mediaName = "SD",
                           .bsdName = "sdb1"};
    struct Case {
        std::optional<std::string> serial;
        std::optional<std::string> stored;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"   \n", std::nullopt},
        {"AB12", "media:AB12"},
        {" AB12 ", "media: AB12 "},
    };
    for (const Case& c : cases) {
        const auto id = C::identity(v, c.serial);
        EXPECT_EQ(id.mediaSerial, c.stored) << c.serial.value_or("<none>");
        EXPECT_EQ(id.volumeUUID, "U-1");
        EXPECT_EQ(id.volumeName, "A001");
        EXPECT_EQ(id.mediaName, "SD");
        EXPECT_EQ(id.diskSizeBytes, 512);
        EXPECT_EQ(id.wholeDiskNode, "sdb1");
    }
}

TEST(ContinuationRecord, SameCardProof) {
    const std::string noRecordedUUID =
        "the folder's record has no volume UUID, so nothing in it can identify one card rather than another of the "
        "same name";
    const std::string noLiveUUID = "the card in the reader reports no volume UUID, so it cannot be matched against the folder's record";
    const std::string otherUUID = "its volume UUID is not the one recorded for that folder";
    const std::string serial = "its volume UUID matches but the recorded serial does not, so one of the two readings is wrong";
    struct Case {
        const char* what;
        CardIdentity recorded;
        CardIdentity live;
        std::optional<std::string> reason;
    };
    const Case cases[] = {
        {"recorded without UUID", card(std::nullopt), card(std::nullopt), noRecordedUUID},
        {"recorded blank UUID", card(" \n"), card("U"), noRecordedUUID},
        {"live without UUID", card("U"), card(std::nullopt), noLiveUUID},
        {"live blank UUID", card("U"), card("\t"), noLiveUUID},
        {"different UUID", card("U-1"), card("U-2"), otherUUID},
        {"case and blanks", card("abc-def"), card(" ABC-DEF\n"), std::nullopt},
        {"recorded size 0", card("U", 0), card("U", 512), std::nullopt},
        {"live size 0", card("U", 500), card("U", -1), std::nullopt},
        {"sizes differ", card("U", 500), card("U", 512),
         "its volume UUID matches but its size does not (512 bytes vs 500), so one of the two readings is wrong"},
        {"live serial unprefixed", card("U", 1, "media:X1"), card("U", 1, "X2"), std::nullopt},
        {"prefixed, case differs", card("U", 1, "media:ab"), card("U", 1, " MEDIA:AB "), std::nullopt},
        {"prefixed, differ", card("U", 1, "media:ab"), card("U", 1, "media:cd"), serial},
        {"prefix only", card("U", 1, "media:"), card("U", 1, "media:cd"), std::nullopt},
        {"recorded without serial", card("U", 1), card("U", 1, "media:cd"), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(C::provesSameCard(c.recorded, c.live), c.reason) << c.what;
}

TEST(ContinuationRecord, AppendCreatesThenAppendsToTheSameCard) {
    marlox::test::TempDir dir;
    EXPECT_FALSE(Record::read(dir.path()));
    EXPECT_FALSE(Record::mergeNames(dir.path(), card("U"), {{"a", "a"}}).rewritten);
    EXPECT_FALSE(fs::exists(dir / ".marlox-card.json"));

    auto first = Record::appendIngest(dir.path(), card("U"), "A001", std::nullopt, std::nullopt, ingest(10),
                                      {{"DCIM/A.MOV", "A.MOV"}});
    ASSERT_TRUE(std::holds_alternative<Record>(first));
    auto onDisk = Record::read(dir.path());
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(*onDisk, std::get<Record>(first));
    EXPECT_EQ(onDisk->ingests.size(), 1u);
    EXPECT_FALSE(onDisk->camera_brand);

    // The same card under another name and size reading: card and name stay as first recorded.
    auto second = Record::appendIngest(dir.path(), card(" u ", 0), "Other", "Sony", std::nullopt, ingest(12),
                                       {{"DCIM/A.MOV", "A-2.MOV"}, {"DCIM/B.MOV", "B.MOV"}});
    ASSERT_TRUE(std::holds_alternative<Record>(second));
    onDisk = Record::read(dir.path());
    EXPECT_EQ(onDisk->card_name, "A001");
    EXPECT_EQ(onDisk->card, card("U"));
    EXPECT_EQ(onDisk->camera_brand, "Sony");
    EXPECT_EQ(onDisk->ingests.size(), 2u);
    EXPECT_EQ(onDisk->names, (C::Names{{"DCIM/A.MOV", "A-2.MOV"}, {"DCIM/B.MOV", "B.MOV"}}));

    // An absent make keeps the stored one.
    ASSERT_TRUE(std::holds_alternative<Record>(
        Record::appendIngest(dir.path(), card("U"), "A001", std::nullopt, "FX6", ingest(1), {})));
    onDisk = Record::read(dir.path());
    EXPECT_EQ(onDisk->camera_brand, "Sony");
    EXPECT_EQ(onDisk->camera_model, "FX6");
}

TEST(ContinuationRecord, RefusesAnotherCardAndARecordWithoutUUID) {
    marlox::test::TempDir dir;
    const auto file = dir.write(".marlox-card.json", record(card(std::nullopt)).encode());
    const std::string before = marlox::test::readFile(file);
    for (const auto& live : {card("U"), card(std::nullopt), card("other")}) {
        auto result = Record::appendIngest(dir.path(), live, "A001", "ARRI", std::nullopt, ingest(1), {});
        ASSERT_TRUE(std::holds_alternative<C::ProvenanceRefusal>(result));
        EXPECT_EQ(std::get<C::ProvenanceRefusal>(result).reason,
                  "the folder's record has no volume UUID, so nothing in it can identify one card rather than "
                  "another of the same name");
    }
    EXPECT_FALSE(Record::mergeNames(dir.path(), card("U"), {{"a", "b"}}).rewritten);
    EXPECT_EQ(marlox::test::readFile(file), before);
}

TEST(ContinuationRecord, DamagedRecordIsNeverReplaced) {
    for (const char* name : {"folder-not-json.json", "folder-truncated.json", "folder-missing-ingests.json"}) {
        marlox::test::TempDir dir;
        const std::string bytes = fixture(name);
        const auto file = dir.write(".marlox-card.json", bytes);
        EXPECT_FALSE(Record::read(dir.path())) << name;
        auto result = Record::appendIngest(dir.path(), card("U"), "A001", std::nullopt, std::nullopt, ingest(1), {});
        ASSERT_TRUE(std::holds_alternative<marlox::ReadFailure>(result)) << name;
        EXPECT_FALSE(std::get<marlox::ReadFailure>(result).reason.english().empty());
        EXPECT_FALSE(Record::mergeNames(dir.path(), card("U"), {{"a", "b"}}).rewritten);
        EXPECT_EQ(marlox::test::readFile(file), bytes) << name;
    }
}

TEST(ContinuationRecord, VersionIsRewrittenByAppendButNotByMerge) {
    marlox::test::TempDir dir;
    auto old = record(card("U"), {ingest(1)});
    old.marlox_zidodev_version = "9.0.0";
    old.names = C::Names{{"a", "a"}};
    const auto file = dir.write(".marlox-card.json", old.encode());

    // Names already present with the same values: nothing is rewritten.
    const ino_t before = inode(file);
    EXPECT_FALSE(Record::mergeNames(dir.path(), card("U"), {{"a", "a"}}).rewritten);
    EXPECT_EQ(inode(file), before);

    EXPECT_TRUE(Record::mergeNames(dir.path(), card("U"), {{"b", "b"}}).rewritten);
    EXPECT_EQ(Record::read(dir.path())->marlox_zidodev_version, "9.0.0");
    EXPECT_EQ(Record::read(dir.path())->names, (C::Names{{"a", "a"}, {"b", "b"}}));

    ASSERT_TRUE(std::holds_alternative<Record>(
        Record::appendIngest(dir.path(), card("U"), "A001", std::nullopt, std::nullopt, ingest(2), {})));
    EXPECT_EQ(Record::read(dir.path())->marlox_zidodev_version, marlox::EngineInfo::version);
}

TEST(ContinuationRecord, WriteFailureIsPassedOn) {
    marlox::test::TempDir dir;
    auto result = Record::appendIngest(dir / "gone", card("U"), "A001", std::nullopt, std::nullopt, ingest(1), {});
    ASSERT_TRUE(std::holds_alternative<std::error_code>(result));
    EXPECT_TRUE(std::get<std::error_code>(result));
}

// ---- The continuation decision -------------------------------------------------------------

namespace {

SentinelFile sentinelNaming(std::vector<std::pair<std::string, std::optional<CardIdentity>>> ingests) {
    SentinelFile s{"9.7.1", {}};
    for (auto& [dest, id] : ingests) s.ingests.push_back(SentinelIngest{"d", dest, 0, {}, id, std::nullopt, std::nullopt});
    return s;
}

}  // namespace

TEST(ContinuationDecision, RulesInOrder) {
    const std::string folder = "/srv/footage/Day1";
    const std::string shown = kIsoA + "Day1" + kIsoB;
    const auto live = card("U");
    const auto rec = record(card("U"), {ingest(120)});
    const auto naming = sentinelNaming({{folder, card("U")}});
    const std::string turnedOff =
        "continuing an offload into an existing folder is turned off, so \u201C" + shown + "\u201D is left untouched";
    const std::string notMounted = "\u201C" + shown +
                                   "\u201D already exists and this source is not a mounted card with a readable "
                                   "identity, so it cannot be shown to be the card that folder belongs to";
    const std::string noRecord = "\u201C" + shown +
                                 "\u201D already exists but carries no record of which card produced it (it was made "
                                 "by hand, by another tool, or by a build older than this one), so it cannot be "
                                 "shown to be this card's folder";
    const std::string otherCard = "\u201C" + shown +
                                  "\u201D already exists and belongs to a different card: its volume UUID is not the "
                                  "one recorded for that folder";
    const std::string unnamed = "\u201C" + shown +
                                "\u201D names this card, but the card itself holds no record of having been "
                                "offloaded there (it may have been write-protected during the earlier offload, or "
                                "the folder has since been moved), so the two cannot be tied together";
    struct Case {
        const char* what;
        bool exists;
        bool allowed;
        std::optional<CardIdentity> live;
        std::optional<Record> record;
        std::optional<SentinelFile> sentinel;
        std::optional<std::string> refusal;  // none with `continues` false means fresh
        bool continues;
    };
    const Case cases[] = {
        {"missing folder, even when turned off", false, false, live, rec, naming, std::nullopt, false},
        {"turned off", true, false, live, rec, naming, turnedOff, false},
        {"no live identity", true, true, std::nullopt, rec, naming, notMounted, false},
        {"no folder record", true, true, live, std::nullopt, naming, noRecord, false},
        {"another card", true, true, card("V"), rec, naming, otherCard, false},
        {"no card-root record", true, true, live, rec, std::nullopt, unnamed, false},
        {"card-root names another folder", true, true, live, rec, sentinelNaming({{"/srv/footage/Day2", live}}),
         unnamed, false},
        {"card-root ingest without identity, trailing slash", true, true, live, rec,
         sentinelNaming({{folder + "/", std::nullopt}}), std::nullopt, true},
        {"wrong identity then right identity", true, true, live, rec,
         sentinelNaming({{folder, card("V")}, {"/srv/./footage//Day1", live}}), std::nullopt, true},
        {"only a wrong identity", true, true, live, rec, sentinelNaming({{folder, card("V")}}), unnamed, false},
        {"everything agrees", true, true, live, rec, naming, std::nullopt, true},
    };
    for (const Case& c : cases) {
        const auto d = C::decide("Day1", folder, c.exists, c.allowed, c.live, c.record, c.sentinel);
        EXPECT_EQ(d.isContinuation(), c.continues) << c.what;
        EXPECT_EQ(d.refusal(), c.refusal) << c.what;
        if (!c.continues && !c.refusal) {
            EXPECT_EQ(d, C::Decision::fresh()) << c.what;
        }
    }
}

TEST(ContinuationDecision, ProofCountsAndSentence) {
    const std::string folder = "/srv/footage/Day1";
    const auto live = card("U");
    const auto naming = sentinelNaming({{folder, live}});

    auto rec = record(card("U"), {ingest(120, "2026-03-14T09:15:02Z"), ingest(130, "2026-03-15T10:00:00Z")});
    auto d = C::decide("Day1", folder, true, true, live, rec, naming);
    ASSERT_TRUE(d.proof());
    const C::Proof& p = *d.proof();
    EXPECT_EQ(p.priorIngests, 2);
    EXPECT_EQ(p.ingestNumber(), 3);
    EXPECT_EQ(p.priorFiles, 130);
    EXPECT_EQ(p.lastIngestDate, "2026-03-15T10:00:00Z");
    EXPECT_EQ(p.cardLabel, "CFexpress Type B \u00B7 \u201CA001\u201D (64.0 GB)");
    // The stored English carries no isolation marks; the text puts them around the names.
    EXPECT_EQ(p.sentence, "Continuing into \u201CDay1\u201D: ingest 3 of " + p.cardLabel +
                              " (last offload 2026-03-15T10:00:00Z). It already holds 130 files; only files that "
                              "are not already there, proven by content, will be copied.");
    ASSERT_TRUE(p.sentenceText);
    EXPECT_EQ(p.sentenceText->key(),
              "Continuing into \u201C%@\u201D: ingest %@ of %@ (last offload %@). It already holds %lld files; only "
              "files that are not already there, proven by content, will be copied.");
    const auto& args = p.sentenceText->payload().args;
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(*args[0].string(), kIsoA + "Day1" + kIsoB);
    EXPECT_EQ(*args[1].string(), "3");
    EXPECT_EQ(*args[2].string(), kIsoA + p.cardLabel + kIsoB);
    EXPECT_EQ(*args[4].int64(), 130);
    EXPECT_EQ(p.sentenceItem().english(), p.sentence);

    C::Names names;
    for (int i = 0; i < 500; ++i) names.emplace("f" + std::to_string(i), "f" + std::to_string(i));
    rec.names = names;
    EXPECT_EQ(C::decide("Day1", folder, true, true, live, rec, naming).proof()->priorFiles, 500);

    const auto empty = C::decide("Day1", folder, true, true, live, record(card("U")), naming);
    ASSERT_TRUE(empty.proof());
    EXPECT_EQ(empty.proof()->ingestNumber(), 1);
    EXPECT_EQ(empty.proof()->priorFiles, 0);
    EXPECT_FALSE(empty.proof()->lastIngestDate);
    EXPECT_EQ(empty.proof()->sentence.find("last offload"), std::string::npos);
    EXPECT_NE(empty.proof()->sentence.find("ingest 1 of"), std::string::npos);
}

TEST(ContinuationDecision, CardLabel) {
    struct Case {
        const char* what;
        std::optional<std::string> liveName;
        std::string recordName;
        std::optional<std::string> recordedVolumeName;
        std::optional<std::string> liveMedia;
        std::int64_t liveSize;
        std::int64_t recordedSize;
        std::string label;
    };
    const Case cases[] = {
        {"live name", "A001", "REC", "VOL", "CFexpress Type B", 64000000000, 0,
         "CFexpress Type B \u00B7 \u201CA001\u201D (64.0 GB)"},
        {"blank live name", " \n", "REC", "VOL", std::nullopt, 0, 0, "\u201CREC\u201D"},
        {"recorded volume name", std::nullopt, "", "VOL", std::nullopt, 0, 0, "\u201CVOL\u201D"},
        {"empty recorded volume name", std::nullopt, "", "", std::nullopt, 0, 0, "\u201C\u201D"},
        {"nothing", "  ", "", std::nullopt, std::nullopt, 0, 0, "\u201Ccard\u201D"},
        {"blank media", "A", "", std::nullopt, " ", 999, 0, "\u201CA\u201D (999 B)"},
        {"recorded size", "A", "", std::nullopt, std::nullopt, 0, 1500, "\u201CA\u201D (1.5 KB)"},
    };
    for (const Case& c : cases) {
        CardIdentity recorded;
        recorded.volumeName = c.recordedVolumeName;
        recorded.diskSizeBytes = c.recordedSize;
        CardIdentity live;
        live.volumeName = c.liveName;
        live.mediaName = c.liveMedia;
        live.diskSizeBytes = c.liveSize;
        Record r{"9.7.1", recorded, c.recordName, std::nullopt, std::nullopt, {}, std::nullopt};
        EXPECT_EQ(C::cardLabel(r, live), c.label) << c.what;
    }
}

TEST(ContinuationDecision, RecordedFoldersNewestFirst) {
    const auto s = sentinelNaming({{"/ROOT/Day1", std::nullopt},
                                   {"/ROOT/Day2/", std::nullopt},
                                   {"/OTHER/Day3", std::nullopt},
                                   {"/ROOT/Day1", std::nullopt},
                                   {"/ROOT", std::nullopt},
                                   {"/ROOTS/Day4", std::nullopt},
                                   {"/ROOT/x/../../Day5", std::nullopt}});
    EXPECT_EQ(C::recordedFolders(s, "/ROOT/"), (std::vector<std::string>{"Day1", "Day2"}));
    EXPECT_EQ(C::recordedFolders(s, "/"),
              (std::vector<std::string>{"Day5", "ROOTS/Day4", "ROOT", "ROOT/Day1", "OTHER/Day3", "ROOT/Day2"}));
}

TEST(ContinuationDecision, ProofJsonAndFixedWording) {
    auto fixed = C::Proof::make("Day1", "/a/Day1", "“A”", 1, 2, std::nullopt, "ignored",
                                marlox::EngineText::verbatim("Fixed words."));
    EXPECT_EQ(fixed.sentence, "Fixed words.");
    EXPECT_FALSE(fixed.sentenceText);
    EXPECT_TRUE(fixed.sentenceItem().isVerbatim());
    EXPECT_EQ(fixed.sentenceItem().english(), "Fixed words.");

    const auto j = fixed.toJson();
    EXPECT_FALSE(j.contains("lastIngestDate"));
    EXPECT_FALSE(j.contains("sentenceText"));
    EXPECT_EQ(C::Proof::fromJson(j), fixed);

    const auto live = card("U");
    const auto d = C::decide("Day1", "/a/Day1", true, true, live, record(live, {ingest(4)}),
                             sentinelNaming({{"/a/Day1", live}}));
    const auto round = C::Proof::fromJson(nlohmann::json::parse(d.proof()->toJson().dump()));
    ASSERT_TRUE(round);
    EXPECT_EQ(*round, *d.proof());
    ASSERT_TRUE(round->sentenceText);

    auto missing = nlohmann::json::parse(j.dump());
    missing.erase("priorFiles");
    EXPECT_FALSE(C::Proof::fromJson(missing));
}

TEST(ContinuationDecision, OnDisk) {
    marlox::test::TempDir dest;
    marlox::test::TempDir cardRoot;
    const auto live = card("U");
    const std::string root = dest.path().string();

    EXPECT_EQ(C::decideOnDisk("s3://bucket/footage", "Day1", true, live, cardRoot.path()), C::Decision::fresh());
    EXPECT_EQ(C::decideOnDisk(root, "Day1", false, live, cardRoot.path()), C::Decision::fresh());

    dest.write("Plain", "x");
    EXPECT_EQ(C::decideOnDisk(root, "Plain", true, live, cardRoot.path()).refusal(),
              "\u201C" + kIsoA + "Plain" + kIsoB +
                  "\u201D exists at the destination but is not a folder, so nothing can be continued into it");

    // A damaged folder record reads as none.
    dest.write("Day1/.marlox-card.json", "{");
    EXPECT_NE(C::decideOnDisk(root, "Day1", true, live, cardRoot.path()).refusal()->find("carries no record"),
              std::string::npos);

    const auto folder = dest / "Day1";
    dest.write("Day1/.marlox-card.json", record(live, {ingest(7)}).encode());
    // No card-root record, then a damaged one: the card cannot be tied to the folder.
    EXPECT_NE(C::decideOnDisk(root, "Day1", true, live, cardRoot.path()).refusal()->find("names this card, but"),
              std::string::npos);
    cardRoot.write(".marlox-zidodev.json", "not json");
    EXPECT_NE(C::decideOnDisk(root, "Day1", true, live, cardRoot.path()).refusal()->find("names this card, but"),
              std::string::npos);

    cardRoot.write(".marlox-zidodev.json", marlox::Sentinel::encode(sentinelNaming({{folder.string(), live}})));
    const auto d = C::decideOnDisk(root, "Day1", true, live, cardRoot.path());
    ASSERT_TRUE(d.isContinuation()) << d.refusal().value_or("");
    EXPECT_EQ(d.proof()->folderPath, folder.string());
    EXPECT_EQ(d.proof()->priorFiles, 7);
    EXPECT_TRUE(C::decideOnDisk(root, "Day1", true, std::nullopt, cardRoot.path()).refusal());
}

// ---- Marking a finished offload ------------------------------------------------------------

namespace {

const auto kWhen = marlox::momentFromEpoch(1773479702.4);  // 2026-03-14T09:15:02Z

std::vector<std::string> mark(const std::optional<fs::path>& cardRoot, const fs::path& folder, bool marksFolder,
                              const CardIdentity& id = card("U")) {
    return C::recordIngest(cardRoot, id, "A001", "ARRI", "ALEXA 35", folder, marksFolder,
                           Record::Ingest{"2026-03-14T09:15:02Z", "/media/ops/A001", 8, 2, 10, "pro"},
                           {{"DCIM/A.MOV", "A.MOV"}}, kWhen);
}

std::optional<SentinelFile> cardRecord(const fs::path& root) {
    auto loaded = marlox::Sentinel::load(root);
    if (!loaded || !std::holds_alternative<SentinelFile>(*loaded)) return std::nullopt;
    return std::get<SentinelFile>(*loaded);
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

TEST(ContinuationRecordIngest, NothingAskedNothingDone) {
    marlox::test::TempDir dest;
    EXPECT_TRUE(mark(std::nullopt, dest.path(), false).empty());
    EXPECT_TRUE(fs::is_empty(dest.path()));
}

TEST(ContinuationRecordIngest, FirstOffloadMarksFolderAndCard) {
    marlox::test::TempDir dest;
    marlox::test::TempDir cardRoot;
    EXPECT_TRUE(mark(cardRoot.path(), dest.path(), true).empty());

    const auto folder = Record::read(dest.path());
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->camera_brand, "ARRI");
    EXPECT_EQ(folder->ingests.size(), 1u);
    EXPECT_EQ(folder->names, (C::Names{{"DCIM/A.MOV", "A.MOV"}}));

    const auto s = cardRecord(cardRoot.path());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->marlox_zidodev_version, marlox::EngineInfo::version);
    ASSERT_EQ(s->ingests.size(), 1u);
    const auto& in = s->ingests[0];
    EXPECT_EQ(in.date, "2026-03-14T09:15:02Z");
    EXPECT_EQ(in.destination, dest.path().string());
    EXPECT_EQ(in.files_count, 10);
    EXPECT_TRUE(in.files.empty());
    EXPECT_EQ(in.card, card("U"));
    EXPECT_EQ(in.files_copied, 8);
    EXPECT_EQ(in.files_skipped, 2);
    const std::string text = marlox::test::readFile(cardRoot / ".marlox-zidodev.json");
    EXPECT_LT(text.find("marlox_zidodev_version"), text.find("ingests"));

    // The next offload into the same folder continues there.
    const auto d = C::decideOnDisk(dest.path().parent_path().string(), dest.path().filename().string(), true,
                                   card("U"), cardRoot.path());
    EXPECT_TRUE(d.isContinuation()) << d.refusal().value_or("");
}

TEST(ContinuationRecordIngest, CardOnlyWhenTheFolderIsNotTheCards) {
    marlox::test::TempDir dest;
    marlox::test::TempDir cardRoot;
    auto old = sentinelNaming({{"/elsewhere", std::nullopt}});
    old.marlox_zidodev_version = "8.0";
    cardRoot.write(".marlox-zidodev.json", marlox::Sentinel::encode(old));
    EXPECT_TRUE(mark(cardRoot.path(), dest.path(), false).empty());
    EXPECT_FALSE(fs::exists(dest / ".marlox-card.json"));
    const auto s = cardRecord(cardRoot.path());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->ingests.size(), 2u);
    EXPECT_EQ(s->marlox_zidodev_version, marlox::EngineInfo::version);
}

TEST(ContinuationRecordIngest, AnotherCardsFolderLeavesTheCardAlone) {
    marlox::test::TempDir dest;
    marlox::test::TempDir cardRoot;
    dest.write(".marlox-card.json", record(card("V")).encode());
    const auto w = mark(cardRoot.path(), dest.path(), true);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0],
              "The delivered folder could not be marked with the card it came from (its volume UUID is not the one "
              "recorded for that folder), so a later offload of this card will be written to a NEW folder rather "
              "than continuing into this one.");
    EXPECT_FALSE(fs::exists(cardRoot / ".marlox-zidodev.json"));
}

TEST(ContinuationRecordIngest, DamagedFolderRecordChangesNothing) {
    marlox::test::TempDir dest;
    marlox::test::TempDir cardRoot;
    const auto file = dest.write(".marlox-card.json", fixture("folder-not-json.json"));
    const auto w = mark(cardRoot.path(), dest.path(), true);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_TRUE(startsWith(w[0], "The delivered folder's record of the card it came from could not be read ("));
    EXPECT_EQ(marlox::test::readFile(file), fixture("folder-not-json.json"));
    EXPECT_FALSE(fs::exists(cardRoot / ".marlox-zidodev.json"));
}

TEST(ContinuationRecordIngest, UnwritableFolderStillMarksTheCard) {
    marlox::test::TempDir cardRoot;
    marlox::test::TempDir scratch;
    const auto folder = scratch / "not-created";
    const auto texts = C::recordIngestText(cardRoot.path(), card("U"), "A001", std::nullopt, std::nullopt, folder,
                                           true, Record::Ingest{"d", "/s", 1, 0, 1, "verified"}, {}, kWhen);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].key(),
              "The delivered folder could not be marked with the card it came from (%@), so a later offload of this "
              "card will be written to a NEW folder rather than continuing into this one.");
    const auto s = cardRecord(cardRoot.path());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->ingests.at(0).destination, folder.string());
}

TEST(ContinuationRecordIngest, DamagedCardRecordIsLeftAsItWas) {
    marlox::test::TempDir dest;
    marlox::test::TempDir cardRoot;
    const auto file = cardRoot.write(".marlox-zidodev.json", fixture("card-entry-bad-size.json"));
    const auto w = mark(cardRoot.path(), dest.path(), true);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_TRUE(startsWith(w[0], "The card's own record of its offloads could not be read ("));
    EXPECT_EQ(marlox::test::readFile(file), fixture("card-entry-bad-size.json"));
    EXPECT_TRUE(Record::read(dest.path()));  // the folder was marked first
}

// A card mounted read-only: tmpfs written while writable, then remounted read-only.
TEST(ContinuationRecordIngest, WriteProtectedCardKeepsItsRecord) {
    marlox::test::TempDir dest;
    marlox::test::TempDir mountPoint;
    const auto root = mountPoint.path();
    if (::mount("marlox-card", root.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << std::strerror(errno);
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }  // also when an assertion leaves early
    } unmount{root};
    const std::string before = marlox::Sentinel::encode(sentinelNaming({{"/old", std::nullopt}}));
    writeBytes(root / ".marlox-zidodev.json", before);
    const bool remounted = ::mount(nullptr, root.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    std::vector<std::string> w;
    if (remounted) {
        dest.write(".marlox-card.json", "{");  // a folder warning comes first
        w = mark(root, dest.path(), true);
    }
    const std::string after = marlox::test::readFile(root / ".marlox-zidodev.json");
    ::umount2(root.c_str(), MNT_DETACH);
    if (!remounted) GTEST_SKIP() << "cannot remount read-only";
    ASSERT_EQ(w.size(), 1u);  // the damaged folder record stops the recording before the card
    EXPECT_EQ(after, before);

    // Again with a folder that takes its mark: the card warning alone, with the error's description.
    marlox::test::TempDir dest2;
    ASSERT_EQ(::mount("marlox-card", root.c_str(), "tmpfs", 0, "size=1m"), 0);
    writeBytes(root / ".marlox-zidodev.json", before);
    ASSERT_EQ(::mount(nullptr, root.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    w = mark(root, dest2.path(), true);
    const std::string after2 = marlox::test::readFile(root / ".marlox-zidodev.json");
    ::umount2(root.c_str(), MNT_DETACH);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0], "The card could not be marked with this offload (" +
                        std::make_error_code(std::errc::read_only_file_system).message() +
                        "). It may be write-protected. The copy is unaffected, but a later offload of this card "
                        "will be written to a NEW folder rather than continuing into this one.");
    EXPECT_EQ(after2, before);
    EXPECT_TRUE(Record::read(dest2.path()));
}

// A write-protected card that already names the folder (an earlier offload marked it there)
// still lets a later offload continue: the warning must not predict a new folder.
TEST(ContinuationRecordIngest, WriteProtectedCardThatAlreadyNamesTheFolderIsNotToldANewFolder) {
    marlox::test::TempDir dest, mountPoint;
    const auto root = mountPoint.path();
    if (::mount("marlox-card", root.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << std::strerror(errno);
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{root};
    const fs::path folder = dest / "Day1";
    fs::create_directories(folder);
    writeBytes(folder / ".marlox-card.json", record(card("U"), {ingest(7)}).encode());
    writeBytes(root / ".marlox-zidodev.json", marlox::Sentinel::encode(sentinelNaming({{folder.string(), card("U")}})));
    if (::mount(nullptr, root.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        GTEST_SKIP() << "cannot remount read-only";

    const auto w = mark(root, folder, true);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0], "The card could not be marked with this offload (" +
                        std::make_error_code(std::errc::read_only_file_system).message() +
                        "). It may be write-protected. The copy is unaffected, and the card's record of an earlier "
                        "offload into this folder still lets a later offload of this card continue into it.");
    const auto d = C::decideOnDisk(dest.path().string(), "Day1", true, card("U"), root);
    EXPECT_TRUE(d.isContinuation()) << d.refusal().value_or("");
}

// ---- Report replacement notice -------------------------------------------------------------

TEST(ContinuationReplacement, ListsExistingNamesInExtensionOrder) {
    marlox::test::TempDir dir;
    dir.write("Report.pdf", "x");
    EXPECT_EQ(C::filesThatWouldBeReplaced(dir.path(), "Report", {"html", "pdf"}),
              (std::vector<std::string>{"Report.pdf"}));
    fs::create_directory(dir / "Report.html");
    EXPECT_EQ(C::filesThatWouldBeReplaced(dir.path(), "Report", {"pdf", "csv", "html"}),
              (std::vector<std::string>{"Report.pdf", "Report.html"}));
    EXPECT_TRUE(C::filesThatWouldBeReplaced(dir.path(), "Report", {}).empty());
}

TEST(ContinuationReplacement, Notice) {
    EXPECT_FALSE(C::replacementNotice({}));
    EXPECT_EQ(C::replacementNotice({"A.pdf", kIsoA + "B.html" + kIsoB}),
              "replaces the earlier report for this card today (" + kIsoA + "A.pdf" + kIsoB + ", " + kIsoA + "B.html" +
                  kIsoB + "): the new one covers everything now in the folder");
}
