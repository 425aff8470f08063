#include "ASCMHLFolderCheck.h"
#include "TempDir.h"
#include "hashlists/ASCMHLAppend.h"
#include "hashlists/ASCMHLChain.h"
#include "hashlists/ASCMHLGeneration.h"
#include "hashlists/ASCMHLHistory.h"
#include "hashlists/ASCMHLIgnore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace marlox;
namespace fs = std::filesystem;
using ASCMHL::AppendFailure;
using ASCMHL::ChainRef;

namespace {

// 2024-03-05T14:15:02Z
const Moment kHashDate = momentFromEpoch(1709648102.0);
const std::string kMd5A = "0123456789abcdef0123456789abcdef";
const std::string kMd5B = "fedcba9876543210fedcba9876543210";

const std::vector<ChecksumEntry> kEntries = {
    {"Clips/B.mov", "FEDCBA9876543210FEDCBA9876543210", 2048, 1709600000000},
    {"Clips/A.mov", kMd5A, 1024, 1709600000500},
};

// A delivered folder whose history lists one transfer generation per given sequence number,
// in the given order.
void makeHistory(const fs::path& folder, const std::vector<std::int64_t>& sequences) {
    fs::create_directories(folder / "ascmhl");
    std::vector<ChainRef> refs;
    for (std::int64_t sequence : sequences) {
        const std::string name = ASCMHL::generationFileName(sequence, "Card", momentFromEpoch(1709000000.0));
        const std::string text = ASCMHL::generationBody(HashAlgorithm::md5, kEntries, kHashDate, kHashDate,
                                                        std::nullopt, ASCMHL::ProcessKind::transfer);
        std::ofstream(folder / "ascmhl" / name, std::ios::binary) << text;
        refs.push_back({sequence, name, ASCMHL::c4id(text)});
    }
    // Written in the order given, not sorted.
    std::string chain = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ascmhldirectory xmlns=\"urn:ASC:MHL:DIRECTORY:v2.0\">\n";
    for (const auto& ref : refs)
        chain += "  <hashlist sequencenr=\"" + std::to_string(ref.sequencenr) + "\">\n    <path>" + ref.path +
                 "</path>\n    <c4>" + ref.c4 + "</c4>\n  </hashlist>\n";
    chain += "</ascmhldirectory>\n";
    std::ofstream(folder / "ascmhl" / "ascmhl_chain.xml", std::ios::binary) << chain;
}

// Every file below the folder with its bytes, to show that nothing changed.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        files[fs::relative(item.path(), folder).string()] = item.is_regular_file() ? test::readFile(item.path()) : "/";
    return files;
}

AppendFailure::Case failureOf(const fs::path& folder, const std::vector<ChecksumEntry>& entries,
                              const ASCMHL::HistoryWriter& write = ASCMHL::writeHistoryFile) {
    try {
        ASCMHL::appendVerifiedGeneration(folder, HashAlgorithm::md5, entries, "Card", kHashDate, write);
    } catch (const AppendFailure& failure) {
        return failure.failure();
    }
    ADD_FAILURE() << "the append did not fail";
    return AppendFailure::NothingToRecord{};
}

// A writer that fails the n-th write (counting from 1) and passes the others through.
ASCMHL::HistoryWriter failingWrite(int failing, std::shared_ptr<int> count = std::make_shared<int>(0)) {
    return [failing, count](const fs::path& folder, std::string_view rel, std::string_view bytes) {
        if (++*count == failing) return std::make_error_code(std::errc::io_error);
        return ASCMHL::writeHistoryFile(folder, rel, bytes);
    };
}

// The patterns every generation of ours declares.
std::vector<std::string> ourPatterns() {
    std::vector<std::string> patterns = ASCMHL::defaultIgnorePatterns();
    for (const auto& pattern : ASCMHL::sideFileIgnorePatterns()) patterns.push_back(pattern);
    return patterns;
}

}  // namespace

TEST(ASCMHLAppend, AppendsAVerifiedGeneration) {
    test::TempDir dir;
    const fs::path folder = dir / "Card";
    makeHistory(folder, {1});
    const auto appended = ASCMHL::appendVerifiedGeneration(folder, HashAlgorithm::md5, kEntries, "Card", kHashDate);

    EXPECT_EQ(appended.sequence, 2);
    EXPECT_EQ(appended.fileName, "0002_Card_2024-03-05_141502Z.mhl");
    EXPECT_EQ(appended.path, (folder / "ascmhl" / appended.fileName).string());
    EXPECT_EQ(appended.entries, 2);
    const std::string bytes = test::readFile(appended.path);
    EXPECT_EQ(appended.c4, ASCMHL::c4id(bytes));

    // In-place, every record verified and dated with the hash date, digests in lower case, no directory hashes.
    EXPECT_EQ(bytes, ASCMHL::makeGenerationBody(
                         HashAlgorithm::md5,
                         {{"Clips/B.mov", kMd5B, 2048, 1709600000000}, {"Clips/A.mov", kMd5A, 1024, 1709600000500}},
                         kHashDate, kHashDate, std::nullopt, ASCMHL::ProcessKind::inPlace,
                         ASCMHL::EntryAction::verified, {}, ourPatterns())
                         .text);
    EXPECT_NE(bytes.find("<process>in-place</process>"), std::string::npos);
    EXPECT_EQ(bytes.find("roothash"), std::string::npos);
    EXPECT_EQ(bytes.find("directoryhash"), std::string::npos);
    EXPECT_NE(bytes.find("lastmodificationdate=\"2024-03-05T00:53:20Z\""), std::string::npos);
    const auto generation = ASCMHL::parseGeneration(bytes);
    ASSERT_TRUE(generation);
    EXPECT_EQ(generation->entries.at(1).hash, kMd5B);

    const auto chain = ASCMHL::loadChain(folder / "ascmhl" / "ascmhl_chain.xml");
    ASSERT_TRUE(chain.isLoaded());
    ASSERT_EQ(chain.refs()->size(), 2u);
    EXPECT_EQ(chain.refs()->back(), (ChainRef{2, appended.fileName, appended.c4}));
    EXPECT_FALSE(fs::exists(folder / "ascmhl" / ASCMHL::appendLockName));

    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    for (const fs::path& file : {fs::path(appended.path), folder / "ascmhl" / "ascmhl_chain.xml"}) {
        const int status = std::system(("xmllint --noout '" + file.string() + "'").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << file;
    }
}

// After the seal a standard check of the folder knows every file in it: the footage is recorded,
// and what this system left beside it (receipts, records, working names) is declared ignored.
TEST(ASCMHLAppend, TheSealedFolderHoldsNothingUnknownToItsHistory) {
    test::TempDir dir;
    const fs::path folder = dir / "Card";
    makeHistory(folder, {1});
    for (const char* rel :
         {"Clips/A.mov", "Clips/B.mov", "Transfer Log Card_2024-03-05.txt", "Transfer Log Card_2024-03-05.json",
          ".marlox-card.json", "Clips/.marlox-zidodev_writing_0B4D", ".DS_Store"})
        dir.write("Card/" + std::string(rel), "bytes");
    ASCMHL::appendVerifiedGeneration(folder, HashAlgorithm::md5, kEntries, "Card", kHashDate);

    const auto check = test::checkASCMHLFolder(folder);
    if (!check) GTEST_SKIP() << "git and xmllint are needed to check the folder as a standard tool would";
    EXPECT_EQ(check->unknown, std::vector<std::string>{});
    EXPECT_EQ(check->ignoredRecords, std::vector<std::string>{});
    EXPECT_EQ(check->schemaErrors, std::vector<std::string>{});
}

// The newest generation's patterns, another tool's included, come first in the appended one.
TEST(ASCMHLAppend, KeepsTheIgnorePatternsOfTheNewestGeneration) {
    test::TempDir dir;
    const fs::path folder = dir / "Card";
    fs::create_directories(folder / "ascmhl");
    std::vector<ChainRef> refs;
    // The newest is listed first: its number, not its place in the chain, makes it the newest.
    for (const auto& [sequence, patterns] :
         std::vector<std::pair<std::int64_t, std::vector<std::string>>>{{2, {"*.tmp", "Proxies/"}}, {1, {"*.old"}}}) {
        const std::string name = ASCMHL::generationFileName(sequence, "Card", kHashDate);
        const std::string text =
            ASCMHL::makeGenerationBody(HashAlgorithm::md5, kEntries, kHashDate, kHashDate, std::nullopt,
                                       ASCMHL::ProcessKind::transfer, ASCMHL::EntryAction::original, {}, patterns)
                .text;
        std::ofstream(folder / "ascmhl" / name, std::ios::binary) << text;
        refs.push_back({sequence, name, ASCMHL::c4id(text)});
    }
    std::ofstream(folder / "ascmhl" / "ascmhl_chain.xml", std::ios::binary) << ASCMHL::chainBody(refs);
    const auto appended = ASCMHL::appendVerifiedGeneration(folder, HashAlgorithm::md5, kEntries, "Card", kHashDate);

    std::vector<std::string> expected = {"*.tmp", "Proxies/"};
    for (const auto& pattern : ourPatterns()) expected.push_back(pattern);
    EXPECT_EQ(ASCMHL::readIgnorePatterns(test::readFile(appended.path)), expected);
}

// A chain whose generation no longer matches its C4 ID, or is gone, is refused untouched.
TEST(ASCMHLAppend, RefusesAHistoryThatFailsItsOwnCheck) {
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "generation gone" : "generation edited");
        test::TempDir dir;
        const fs::path folder = dir / "Card";
        makeHistory(folder, {1, 2});
        const fs::path damaged =
            folder / "ascmhl" / ASCMHL::generationFileName(1, "Card", momentFromEpoch(1709000000.0));
        if (remove) {
            fs::remove(damaged);
        } else {
            std::string text = test::readFile(damaged);
            text.replace(text.find(kMd5A), kMd5A.size(), kMd5B);
            std::ofstream(damaged, std::ios::binary | std::ios::trunc) << text;
        }
        const auto before = snapshot(folder);
        EXPECT_EQ(failureOf(folder, kEntries), AppendFailure::Case(AppendFailure::DamagedHistory{damaged.string()}));
        EXPECT_EQ(snapshot(folder), before);
    }
}

TEST(ASCMHLAppend, RefusesFoldersWithoutAUsableHistory) {
    test::TempDir dir;
    const fs::path folder = dir / "Card";
    fs::create_directories(folder);
    const AppendFailure::Case noChain = AppendFailure::NoChain{folder.string()};

    EXPECT_EQ(failureOf(folder, kEntries), noChain);  // no history folder
    std::ofstream(folder / "ascmhl") << "a file, not a folder";
    EXPECT_EQ(failureOf(folder, kEntries), noChain);
    fs::remove(folder / "ascmhl");
    fs::create_directory(folder / "ascmhl");
    auto before = snapshot(folder);
    EXPECT_EQ(failureOf(folder, kEntries), noChain);  // no chain file
    EXPECT_EQ(snapshot(folder), before);
    std::ofstream(folder / "ascmhl" / "ascmhl_chain.xml") << ASCMHL::chainBody({});
    before = snapshot(folder);
    EXPECT_EQ(failureOf(folder, kEntries), noChain);  // a chain listing nothing
    EXPECT_EQ(snapshot(folder), before);

    std::ofstream(folder / "ascmhl" / "ascmhl_chain.xml") << "<ascmhldirectory><hashlist></hashlist>";
    const auto unreadable = failureOf(folder, kEntries);
    ASSERT_TRUE(std::holds_alternative<AppendFailure::ChainUnreadable>(unreadable));
    EXPECT_EQ(std::get<AppendFailure::ChainUnreadable>(unreadable).reason,
              "the chain file is truncated: no closing </ascmhldirectory>");
}

TEST(ASCMHLAppend, ChecksTheEntriesBeforeWriting) {
    test::TempDir dir;
    const fs::path folder = dir / "Card";
    makeHistory(folder, {1});
    const auto before = snapshot(folder);
    EXPECT_EQ(failureOf(folder, {}), AppendFailure::Case(AppendFailure::NothingToRecord{}));
    const std::vector<ChecksumEntry> bad = {
        {"ok", kMd5A, 1, 0}, {"short", kMd5A.substr(1), 1, 0}, {"nonhex", "0123456789abcdef0123456789abcdeg", 1, 0}};
    EXPECT_EQ(failureOf(folder, bad), AppendFailure::Case(AppendFailure::MalformedDigest{"short"}));
    EXPECT_EQ(failureOf(folder, {bad[0], bad[2], bad[1]}), AppendFailure::Case(AppendFailure::MalformedDigest{"nonhex"}));
    // An xxh64 digest is not an md5 one.
    EXPECT_EQ(failureOf(folder, {{"x", "0123456789abcdef", 1, 0}}), AppendFailure::Case(AppendFailure::MalformedDigest{"x"}));
    EXPECT_EQ(snapshot(folder), before);
}

TEST(ASCMHLAppend, NumbersAfterTheLargestSequence) {
    test::TempDir dir;
    const fs::path folder = dir / "Card";
    makeHistory(folder, {1, 2, 7});
    const auto appended = ASCMHL::appendVerifiedGeneration(folder, HashAlgorithm::md5, kEntries, "Card", kHashDate);
    EXPECT_EQ(appended.sequence, 8);
    EXPECT_EQ(appended.fileName.rfind("0008_", 0), 0u);
}

// A generation file the chain does not list (a crash between naming it and listing it leaves
// one) keeps its number and its bytes: the append numbers past it.
TEST(ASCMHLAppend, NumbersPastAGenerationTheChainDoesNotList) {
    test::TempDir dir;
    const fs::path folder = dir / "Card";
    makeHistory(folder, {1});
    const fs::path taken = folder / "ascmhl" / "0002_Card_2024-03-05_141502Z.mhl";
    std::ofstream(taken) << "someone else's";
    const auto appended = ASCMHL::appendVerifiedGeneration(folder, HashAlgorithm::md5, kEntries, "Card", kHashDate);
    EXPECT_EQ(appended.sequence, 3);
    EXPECT_EQ(appended.fileName, "0003_Card_2024-03-05_141502Z.mhl");
    EXPECT_EQ(test::readFile(taken), "someone else's");
    const auto chain = ASCMHL::loadChain(folder / "ascmhl" / "ascmhl_chain.xml");
    ASSERT_TRUE(chain.refs());
    ASSERT_EQ(chain.refs()->size(), 2u);
    EXPECT_EQ(chain.refs()->back().sequencenr, 3);
}

// Generation numbers as other tools read them from file names.
TEST(ASCMHLAppend, GenerationNumbersOfFileNames) {
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"0002_Card_2024-03-05_141502Z.mhl", 2}, {"0010.mhl", 10}, {"12345_x.mhl", 12345},
        {"002_Card.mhl", std::nullopt},          {"0002_.mhl", std::nullopt}, {"0002-Card.mhl", std::nullopt},
        {"0002_Card.xml", std::nullopt},         {"._0002_Card.mhl", std::nullopt},
        {"ascmhl_chain.xml", std::nullopt},      {"99999999999999999999_x.mhl", std::nullopt},
    };
    for (const auto& [name, number] : cases) EXPECT_EQ(ASCMHL::generationNumberOfName(name), number) << name;
}

TEST(ASCMHLAppend, UndoesAnAppendThatDoesNotValidate) {
    // References stored out of order are rewritten in order, so the chain no longer reloads as read.
    test::TempDir dir;
    const fs::path folder = dir / "Card";
    makeHistory(folder, {2, 1});
    const auto before = snapshot(folder);
    const auto failure = failureOf(folder, kEntries);
    ASSERT_TRUE(std::holds_alternative<AppendFailure::DidNotValidate>(failure));
    const auto& didNotValidate = std::get<AppendFailure::DidNotValidate>(failure);
    EXPECT_EQ(didNotValidate.path, (folder / "ascmhl" / "0003_Card_2024-03-05_141502Z.mhl").string());
    EXPECT_EQ(didNotValidate.reason, "the chain did not reload listing the new generation under the C4 ID of its bytes");
    EXPECT_EQ(snapshot(folder), before);
}

TEST(ASCMHLAppend, KeepsTheGenerationWhenTheChainCannotBePutBack) {
    test::TempDir dir;
    const fs::path folder = dir / "Card";
    makeHistory(folder, {2, 1});
    // Writes: the generation, the new chain, then the restore of the old chain, which fails.
    const auto failure = failureOf(folder, kEntries, failingWrite(3));
    ASSERT_TRUE(std::holds_alternative<AppendFailure::RestoreFailed>(failure));
    const auto& restoreFailed = std::get<AppendFailure::RestoreFailed>(failure);
    const fs::path generation = folder / "ascmhl" / "0003_Card_2024-03-05_141502Z.mhl";
    const fs::path chain = folder / "ascmhl" / "ascmhl_chain.xml";
    EXPECT_EQ(restoreFailed.path, generation.string());
    EXPECT_EQ(restoreFailed.chainPath, chain.string());
    EXPECT_EQ(restoreFailed.reason, "the chain did not reload listing the new generation under the C4 ID of its bytes");
    EXPECT_EQ(restoreFailed.restoreError, std::make_error_code(std::errc::io_error).message());

    // The chain names only files that exist.
    const auto refs = ASCMHL::loadChain(chain);
    ASSERT_TRUE(refs.isLoaded());
    for (const auto& ref : *refs.refs()) EXPECT_TRUE(fs::exists(folder / "ascmhl" / ref.path)) << ref.path;
    EXPECT_EQ(refs.refs()->back().c4, ASCMHL::c4id(test::readFile(generation)));
}

TEST(ASCMHLAppend, FailedWritesLeaveTheHistoryAsItWas) {
    test::TempDir dir;
    const fs::path folder = dir / "Card";
    makeHistory(folder, {1});
    const auto before = snapshot(folder);
    const fs::path history = folder / "ascmhl";
    EXPECT_EQ(failureOf(folder, kEntries, failingWrite(1)),
              AppendFailure::Case(AppendFailure::CouldNotWrite{(history / "0002_Card_2024-03-05_141502Z.mhl").string()}));
    EXPECT_EQ(snapshot(folder), before);
    EXPECT_EQ(failureOf(folder, kEntries, failingWrite(2)),
              AppendFailure::Case(AppendFailure::CouldNotWrite{(history / "ascmhl_chain.xml").string()}));
    EXPECT_EQ(snapshot(folder), before);
}

TEST(ASCMHLAppend, ControlCharactersInPathsStillValidate) {
    test::TempDir dir;
    const fs::path folder = dir / "Card";
    makeHistory(folder, {1});
    const auto appended = ASCMHL::appendVerifiedGeneration(
        folder, HashAlgorithm::md5, {{"odd\x01name.mov", kMd5A, 1, 0}, {"tab\tname.mov", kMd5B, 1, 0}}, "Card", kHashDate);
    const std::string bytes = test::readFile(appended.path);
    EXPECT_NE(bytes.find("odd&amp;#x01;name.mov"), std::string::npos);
    EXPECT_EQ(ASCMHL::parseGeneration(bytes)->entries.at(0).rel, "odd\x01name.mov");
}

TEST(ASCMHLAppend, ConcurrentAppendsAllReachTheChain) {
    test::TempDir dir;
    const fs::path folder = dir / "Card";
    makeHistory(folder, {1});
    constexpr int kWriters = 8;
    std::latch start(kWriters);
    std::vector<std::string> errors(kWriters);
    std::vector<std::thread> writers;
    for (int i = 0; i < kWriters; ++i) {
        writers.emplace_back([&, i] {
            start.arrive_and_wait();
            try {
                ASCMHL::appendVerifiedGeneration(folder, HashAlgorithm::md5, kEntries, "Card", kHashDate);
            } catch (const std::exception& e) {
                errors[static_cast<std::size_t>(i)] = e.what();
            }
        });
    }
    for (auto& writer : writers) writer.join();
    for (const auto& error : errors) EXPECT_EQ(error, "");

    const auto chain = ASCMHL::loadChain(folder / "ascmhl" / "ascmhl_chain.xml");
    ASSERT_TRUE(chain.isLoaded());
    ASSERT_EQ(chain.refs()->size(), static_cast<std::size_t>(kWriters + 1));
    for (std::size_t i = 0; i < chain.refs()->size(); ++i) {
        const auto& ref = chain.refs()->at(i);
        EXPECT_EQ(ref.sequencenr, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(ref.c4, ASCMHL::c4id(test::readFile(folder / "ascmhl" / ref.path))) << ref.path;
    }
    EXPECT_FALSE(fs::exists(folder / "ascmhl" / ASCMHL::appendLockName));
}

TEST(ASCMHLAppend, ConcurrentAppendsFromTwoProcesses) {
    test::TempDir dir;
    const fs::path folder = dir / "Card";
    makeHistory(folder, {1});
    constexpr int kRounds = 10;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int status = 0;
        for (int i = 0; i < kRounds; ++i) {
            try {
                ASCMHL::appendVerifiedGeneration(folder, HashAlgorithm::md5, kEntries, "Child", kHashDate);
            } catch (...) {
                status = 1;
            }
        }
        ::_exit(status);
    }
    for (int i = 0; i < kRounds; ++i)
        EXPECT_NO_THROW(ASCMHL::appendVerifiedGeneration(folder, HashAlgorithm::md5, kEntries, "Parent", kHashDate));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto chain = ASCMHL::loadChain(folder / "ascmhl" / "ascmhl_chain.xml");
    ASSERT_TRUE(chain.isLoaded());
    EXPECT_EQ(chain.refs()->size(), static_cast<std::size_t>(2 * kRounds + 1));
}

TEST(ASCMHLAppend, NoSequenceNumberLeft) {
    test::TempDir dir;
    const fs::path folder = dir / "Card";
    fs::create_directories(folder / "ascmhl");
    std::ofstream(folder / "ascmhl" / "ascmhl_chain.xml")
        << ASCMHL::chainBody({{std::numeric_limits<std::int64_t>::max(), "last.mhl", ""}});
    const auto failure = failureOf(folder, kEntries);
    ASSERT_TRUE(std::holds_alternative<AppendFailure::ChainUnreadable>(failure));
    EXPECT_FALSE(fs::exists(folder / "ascmhl" / ASCMHL::appendLockName));
}

TEST(ASCMHLAppend, ReadOnlyVolumesAreRefusedBeforeWriting) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a read-only file system";
    test::TempDir dir;
    const fs::path mountPoint = dir / "volume";
    fs::create_directories(mountPoint);
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    const fs::path folder = mountPoint / "Card";
    makeHistory(folder, {1});
    const bool remounted = ::mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=4m") == 0;
    if (remounted) {
        const auto before = snapshot(folder);
        EXPECT_EQ(failureOf(folder, kEntries),
                  AppendFailure::Case(AppendFailure::NotWritable{(folder / "ascmhl").string(), "the volume is read-only"}));
        EXPECT_EQ(snapshot(folder), before);
    }
    ::umount2(mountPoint.c_str(), MNT_DETACH);
    if (!remounted) GTEST_SKIP() << "cannot remount read-only here";
}

TEST(ASCMHLAppend, FailuresCompareByCaseAndPayload) {
    EXPECT_EQ(AppendFailure(AppendFailure::NameTaken{"/a"}), AppendFailure(AppendFailure::NameTaken{"/a"}));
    EXPECT_FALSE(AppendFailure(AppendFailure::NameTaken{"/a"}) == AppendFailure(AppendFailure::CouldNotWrite{"/a"}));
    EXPECT_FALSE(AppendFailure(AppendFailure::NameTaken{"/a"}) == AppendFailure(AppendFailure::NameTaken{"/b"}));
    EXPECT_STRNE(AppendFailure(AppendFailure::NothingToRecord{}).what(), "");
}
