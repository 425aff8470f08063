#include "copy/SourceScan.h"

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "TempDir.h"
#include "text/Bidi.h"

namespace CE = marlox::CopyEngine;
namespace fs = std::filesystem;
using marlox::test::TempDir;

namespace {

// The real listing, except for the folders it is told to refuse and the entries whose facts it
// is told to forget or replace.
class FaultyFileManager : public CE::ScanFileManager {
public:
    std::map<std::string, int> refusedFolders;               // path → errno
    std::set<std::string> unlistedFacts;                     // path: the listing gives no facts
    std::map<std::string, std::optional<CE::EntryFacts>> attributeAnswers;  // path → second read

    Listing list(const std::string& folder, bool followLink) const override {
        if (const auto it = refusedFolders.find(folder); it != refusedFolders.end()) return {{}, it->second};
        Listing listing = CE::ScanFileManager::list(folder, followLink);
        for (CE::ScanEntry& entry : listing.entries)
            if (unlistedFacts.contains(folder + "/" + entry.name)) entry.facts.reset();
        return listing;
    }
    std::optional<CE::EntryFacts> attributes(const std::string& path) const override {
        if (const auto it = attributeAnswers.find(path); it != attributeAnswers.end()) return it->second;
        return CE::ScanFileManager::attributes(path);
    }
};

void sized(const TempDir& dir, const std::string& rel, std::int64_t bytes) {
    const fs::path path = dir.write(rel, "");
    fs::resize_file(path, static_cast<std::uintmax_t>(bytes));
}

std::set<std::string> relsOf(const std::vector<CE::ScanFile>& files) {
    std::set<std::string> rels;
    for (const CE::ScanFile& file : files) rels.insert(file.rel);
    return rels;
}

std::vector<std::pair<std::string, std::string>> failuresOf(const std::vector<CE::ScanFailure>& failures) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const CE::ScanFailure& failure : failures) out.emplace_back(failure.rel, failure.text.english());
    return out;
}

bool makeSocket(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string p = path.string();
    if (p.size() >= sizeof(address.sun_path)) {
        ::close(fd);
        return false;
    }
    std::copy(p.begin(), p.end(), address.sun_path);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

}  // namespace

TEST(SourceScan, BundleEntryBytes) {
    EXPECT_EQ(CE::bundleEntryBytes(std::nullopt, 5), std::nullopt);
    EXPECT_EQ(CE::bundleEntryBytes(true, std::nullopt), std::nullopt);
    EXPECT_EQ(CE::bundleEntryBytes(true, 5), 5);
    EXPECT_EQ(CE::bundleEntryBytes(false, std::nullopt), 0);
    EXPECT_EQ(CE::bundleEntryBytes(false, 5), 0);
}

TEST(SourceScan, FileTimesTruncateTowardZero) {
    struct Case {
        std::int64_t seconds;
        long nanos;
        std::int64_t ms;
    };
    const Case cases[] = {
        {1'700'000'000, 999'999'999, 1'700'000'000'999}, {0, 0, 0}, {-2, 500'000'000, -1500}, {-2, 500'000'001, -1499},
        {-1, 999'999'999, 0},
    };
    for (const Case& c : cases) {
        struct stat info {};
        info.st_mode = S_IFREG;
        info.st_mtim.tv_sec = c.seconds;
        info.st_mtim.tv_nsec = c.nanos;
        EXPECT_EQ(CE::EntryFacts::of(info).mtimeMs, c.ms) << c.seconds << "." << c.nanos;
    }
}

// A camera card as the walk finds it, with every kind of entry the walk must judge.
TEST(SourceScan, WalksACardLikeTree) {
    TempDir outside;
    outside.write("foreign.mov", "not ours");
    TempDir card;
    card.write("DCIM/100CANON/IMG_0001.JPG", "jpeg one");
    card.write("DCIM/100CANON/IMG_0002.JPG", "jpeg two!");
    card.write("DCIM/.DS_Store", "litter");
    card.write(".DS_Store", "litter");
    card.write("DCIM/.marlox-card.json", "{}");
    card.write(".marlox-zidodev.json", "{}");
    card.write(".hedge-enabled", "");
    card.write(".hedge-done", "");
    card.write(".ds_store", "listed: case-sensitive");
    card.write(".cache", "hidden but listed");
    card.write(".marlox-zidodev_writing_0001", "half written");
    card.write(".marlox-zidodev_speedtest/probe.bin", "x");
    card.write(".marlox-zidodev_speedtests/probe.bin", "x");
    card.write(".Trashes/501/old.mov", "x");
    card.write(".fseventsd/log", "x");
    sized(card, "PRIVATE/AVCHD/BDMV/STREAM/00000.MTS", 1'000'000);
    card.write("PRIVATE/AVCHD/BDMV/.hidden", "counts in the bundle");
    sized(card, "PRIVATE/M4ROOT/CLIP/C0001.MP4", 3'000'000);
    fs::create_directories(card / "PRIVATE/EMPTY");
    for (const char* frame : {"SEQ/shot_0001.exr", "SEQ/shot_0002.exr", "SEQ/shot_0003.exr"}) card.write(frame, "exr");
    card.write("Project.app/Contents/Info.plist", "<plist/>");
    card.write("LOCKED/inside.mov", "never listed");
    card.write("LOCKED2/x.mov", "listed");
    ASSERT_EQ(::mkfifo((card / "DCIM/pipe").c_str(), 0600), 0);
    fs::create_symlink(outside / "foreign.mov", card / "DCIM/escape.mov");
    fs::create_directory_symlink(outside.path(), card / "OUTSIDE");
    const bool socketMade = makeSocket(card / "DCIM/sock");
    card.write(std::string("DCIM/bad\xff.mov"), "name is not text");

    FaultyFileManager fm;
    fm.refusedFolders[(card / "LOCKED").string()] = EACCES;
    const auto out = CE::scanSource(card.path().string(), CE::BundleRules::parse("AVCHD<2MB"), fm);

    EXPECT_EQ(relsOf(out.files), (std::set<std::string>{
                                     "DCIM/100CANON/IMG_0001.JPG", "DCIM/100CANON/IMG_0002.JPG", ".ds_store", ".cache",
                                     "PRIVATE/M4ROOT/CLIP/C0001.MP4", "SEQ/shot_0001.exr", "SEQ/shot_0002.exr",
                                     "SEQ/shot_0003.exr", "Project.app/Contents/Info.plist", "LOCKED2/x.mov"}));
    std::set<std::string> dirs;
    for (const std::string& dir : out.directories) {
        ASSERT_TRUE(dir.starts_with(card.path().string() + "/")) << dir;
        dirs.insert(dir.substr(card.path().string().size() + 1));
    }
    EXPECT_EQ(dirs, (std::set<std::string>{"DCIM", "DCIM/100CANON", "PRIVATE", "PRIVATE/M4ROOT", "PRIVATE/M4ROOT/CLIP",
                                           "PRIVATE/EMPTY", "SEQ", "Project.app", "Project.app/Contents", "LOCKED",
                                           "LOCKED2"}));
    EXPECT_EQ(out.ignoredBundles, (std::vector<std::string>{"PRIVATE/AVCHD"}));

    std::map<std::string, std::string> failures;
    for (const auto& [rel, text] : failuresOf(out.failures)) failures[rel] = text;
    std::map<std::string, std::string> expected{
        {"LOCKED", "directory could not be read: Permission denied"},
        {"DCIM/pipe", "named pipe (FIFO): not a regular file, so it was not read"},
        {"DCIM/escape.mov", "symbolic link: not followed, so nothing it points to was copied"},
        {"OUTSIDE", "symbolic link: not followed, so nothing it points to was copied"},
        {"DCIM/bad\\xFF.mov", "the name is not valid UTF-8 text, so the entry was not read"},
    };
    if (socketMade) expected["DCIM/sock"] = "socket: not a regular file, so it was not read";
    EXPECT_EQ(failures, expected);
    EXPECT_EQ(out.failures.size(), expected.size());

    for (const CE::ScanFile& file : out.files) {
        EXPECT_EQ(file.src(), (card / file.rel).string());
        EXPECT_EQ(file.size, static_cast<std::int64_t>(fs::file_size(card / file.rel))) << file.rel;
        struct stat info {};
        ASSERT_EQ(::lstat(file.src().c_str(), &info), 0);
        EXPECT_EQ(file.mtimeMs, info.st_mtim.tv_sec * 1000 + info.st_mtim.tv_nsec / 1'000'000) << file.rel;
    }
}

// A listed file's path is made again from the source folder and its rel: however the source
// folder was named, each path reaches that very file and reads as the walk reached it.
TEST(SourceScan, EachFilePathLeadsBackToItsOwnFile) {
    TempDir top;
    const std::vector<std::string> rels{"top.mov", "DCIM/100MEDIA/IMG_0001.JPG", "DCIM/caf\xc3\xa9/e\xcc\x81.mov",
                                        "A/B/C/D/deep.wav", "space name/x y.mov"};
    for (const std::string& rel : rels) top.write("CARD/" + rel, "bytes of " + rel);
    ASSERT_EQ(::symlink((top / "CARD").c_str(), (top / "LINK").c_str()), 0);
    const std::string card = (top / "CARD").string();
    for (const std::string& given : {card, card + "/", (top / "LINK").string(), (top / "LINK").string() + "/"}) {
        const auto out = CE::scanSource(given, {});
        EXPECT_TRUE(out.failures.empty()) << given;
        ASSERT_EQ(out.files.size(), rels.size()) << given;
        for (const CE::ScanFile& file : out.files) {
            const std::string expected = (given.ends_with('/') ? given : given + "/") + file.rel;
            EXPECT_EQ(file.src(), expected);
            EXPECT_EQ(marlox::test::readFile(file.src()), "bytes of " + file.rel) << file.src();
        }
    }
}

TEST(SourceScan, WalksEachSubtreeWholeBeforeTheNextSibling) {
    TempDir source;
    for (const char* rel : {"A/1/x", "A/1/y", "A/2", "B/z", "B/3/w", "c"}) source.write(rel, "x");
    const auto out = CE::scanSource(source.path().string(), {});
    ASSERT_EQ(out.files.size(), 6u);
    // The files of one folder's subtree form one unbroken run of the list.
    for (const std::string folder : {"A/", "A/1/", "B/", "B/3/"}) {
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < out.files.size(); ++i)
            if (out.files[i].rel.starts_with(folder)) at.push_back(i);
        ASSERT_FALSE(at.empty());
        EXPECT_EQ(at.back() - at.front() + 1, at.size()) << folder;
    }
    EXPECT_EQ(out.directories.size(), 4u);
}

TEST(SourceScan, UnreadableSourceGivesOneFailureAndNothingElse) {
    TempDir source;
    source.write("a.mov", "a");
    FaultyFileManager fm;
    fm.refusedFolders[source.path().string()] = EACCES;
    const auto out = CE::scanSource(source.path().string(), {}, fm);
    EXPECT_TRUE(out.files.empty());
    EXPECT_TRUE(out.directories.empty());
    EXPECT_EQ(failuresOf(out.failures), (std::vector<std::pair<std::string, std::string>>{
                                            {".", "directory could not be read: Permission denied"}}));

    const auto missing = CE::scanSource((source / "nowhere").string(), {});
    EXPECT_EQ(failuresOf(missing.failures), (std::vector<std::pair<std::string, std::string>>{
                                                {".", "directory could not be read: No such file or directory"}}));
}

TEST(SourceScan, BundleRulesMeasureAndDrop) {
    struct Case {
        const char* name;
        std::string rules;
        std::int64_t bytes;  // split over two files
        bool dropped;
    };
    const Case cases[] = {
        {"AVCHD", "AVCHD<2MB", 1'999'999, true},   {"AVCHD", "AVCHD<2MB", 2'000'000, false},
        {"avchd", "AVCHD<2MB", 10, true},          {"Tool.app", ".app>0", 1, true},
        {"Tool.app", ".app>0", 0, false},          {"EMPTY", "empty<1", 0, true},
        {"AVCHD", "AVCHD<2MB;AVCHD>1GB", 2'000'000'001, true},
        {"DCIM", "AVCHD<2MB", 1, false},
    };
    for (const Case& c : cases) {
        TempDir source;
        fs::create_directories(source / c.name / "sub");
        if (c.bytes > 0) {
            sized(source, std::string(c.name) + "/a.bin", c.bytes / 2);
            sized(source, std::string(c.name) + "/sub/.hidden", c.bytes - c.bytes / 2);
        }
        const auto out = CE::scanSource(source.path().string(), CE::BundleRules::parse(c.rules));
        EXPECT_TRUE(out.failures.empty()) << c.name;
        if (c.dropped) {
            EXPECT_EQ(out.ignoredBundles, std::vector<std::string>{c.name}) << c.name << " " << c.bytes;
            EXPECT_TRUE(out.files.empty()) << c.name;
            EXPECT_TRUE(out.directories.empty()) << c.name;
        } else {
            EXPECT_TRUE(out.ignoredBundles.empty()) << c.name << " " << c.bytes;
            EXPECT_EQ(out.directories.size(), 2u) << c.name;
        }
    }
}

TEST(SourceScan, SourceFolderItselfIsNeverABundle) {
    TempDir parent;
    parent.write("AVCHD/a.mts", "small");
    const auto out = CE::scanSource((parent / "AVCHD").string(), CE::BundleRules::parse("AVCHD<2MB"));
    EXPECT_EQ(relsOf(out.files), std::set<std::string>{"a.mts"});
    EXPECT_TRUE(out.ignoredBundles.empty());
}

TEST(SourceScan, IncompleteBundleMeasurementWalksTheFolder) {
    TempDir source;
    source.write("AVCHD/ok.mts", "small");
    source.write("AVCHD/LOCKED/x.mts", "hidden from view");
    FaultyFileManager fm;
    fm.refusedFolders[(source / "AVCHD/LOCKED").string()] = EACCES;
    const auto out = CE::scanSource(source.path().string(), CE::BundleRules::parse("AVCHD<2MB"), fm);
    EXPECT_TRUE(out.ignoredBundles.empty());
    EXPECT_EQ(relsOf(out.files), std::set<std::string>{"AVCHD/ok.mts"});
    EXPECT_EQ(failuresOf(out.failures),
              (std::vector<std::pair<std::string, std::string>>{
                  {"AVCHD", "bundle size could not be measured completely; not applying the bundle-ignore rule"},
                  {"AVCHD/LOCKED", "directory could not be read: Permission denied"}}));

    // An entry the measurement cannot read makes it incomplete as well.
    FaultyFileManager forgetful;
    forgetful.unlistedFacts.insert((source / "AVCHD/ok.mts").string());
    EXPECT_FALSE(CE::bundleSize((source / "AVCHD").string(), forgetful).complete);
    EXPECT_EQ(CE::bundleSize((source / "AVCHD").string(), CE::ScanFileManager::shared()).totalBytes,
              static_cast<std::int64_t>(std::string("small").size() + std::string("hidden from view").size()));
    FaultyFileManager refusing;
    refusing.refusedFolders[(source / "AVCHD").string()] = EIO;
    const auto measured = CE::bundleSize((source / "AVCHD").string(), refusing);
    EXPECT_FALSE(measured.complete);
    EXPECT_EQ(measured.totalBytes, 0);
}

TEST(SourceScan, FactsMissingFromTheListingAreReadAgain) {
    TempDir source;
    const std::string root = source.path().string();
    source.write("size-later.mov", "12345");
    source.write("no-date.mov", "1234");
    source.write("nothing.mov", "123");
    source.write("pipe-later", "");
    FaultyFileManager fm;
    for (const char* name : {"size-later.mov", "no-date.mov", "nothing.mov", "pipe-later"})
        fm.unlistedFacts.insert(root + "/" + name);
    fm.attributeAnswers[root + "/size-later.mov"] =
        CE::EntryFacts{CE::EntryFacts::Kind::regularFile, 5, 1'700'000'000'000, 0, 0};
    fm.attributeAnswers[root + "/no-date.mov"] =
        CE::EntryFacts{CE::EntryFacts::Kind::regularFile, 4, std::nullopt, 0, 0};
    fm.attributeAnswers[root + "/nothing.mov"] = std::nullopt;
    fm.attributeAnswers[root + "/pipe-later"] = CE::EntryFacts{CE::EntryFacts::Kind::namedPipe, 0, 0, 0, 0};

    const auto out = CE::scanSource(root, {}, fm);
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> listed;
    for (const CE::ScanFile& file : out.files) listed[file.rel] = {file.size, file.mtimeMs};
    EXPECT_EQ(listed, (std::map<std::string, std::pair<std::int64_t, std::int64_t>>{
                          {"size-later.mov", {5, 1'700'000'000'000}}, {"no-date.mov", {4, 0}}, {"nothing.mov", {0, 0}}}));
    const std::string unknown = "file attributes could not be read (size/modification date unknown)";
    std::set<std::pair<std::string, std::string>> failures;
    for (const auto& f : failuresOf(out.failures)) failures.insert(f);
    EXPECT_EQ(failures, (std::set<std::pair<std::string, std::string>>{
                            {"no-date.mov", unknown},
                            {"nothing.mov", unknown},
                            {"pipe-later", "named pipe (FIFO): not a regular file, so it was not read"}}));
}

TEST(SourceScan, SortsByCodePointsOfComposedForms) {
    std::vector<CE::ScanFile> files;
    for (const char* rel : {"clip2.mov", "a.mov", "A/B.mov", "A.mov", "Z.mov", "clip10.mov", "A-1.mov", "e\xcc\x81.mov",
                            "\xc3\xa9" "a.mov", "f.mov"})
        files.push_back({nullptr, rel, 1, 0});
    CE::sortByRel(files);
    std::vector<std::string> order;
    for (const auto& file : files) order.push_back(file.rel);
    EXPECT_EQ(order, (std::vector<std::string>{"A-1.mov", "A.mov", "A/B.mov", "Z.mov", "a.mov", "clip10.mov",
                                               "clip2.mov", "f.mov", "e\xcc\x81.mov", "\xc3\xa9" "a.mov"}));
    // "é." (decomposed) and "éa" (composed) compare by their composed forms: "." before "a".
}

TEST(SourceScan, SelectsRequestedFilesAndTheirFolders) {
    const std::string root = "/card";
    const CE::SourceRoot listed = CE::sourceRoot(root);
    std::vector<CE::ScanFile> files{
        {listed, "A/B/c.mov", 10, 0},
        {listed, "A/d.mov", 20, 0},
        {listed, "C/caf\xc3\xa9.mov", 30, 0},
        {listed, "top.mov", 40, 0},
    };
    const std::vector<std::string> dirs{"/card/A", "/card/A/B", "/card/A/B/E", "/card/C", "/card/D"};

    const auto all = CE::selectScanned(files, dirs, root, std::nullopt, std::nullopt);
    EXPECT_EQ(all.totalFiles, 4);
    EXPECT_EQ(all.totalBytes, 100);
    EXPECT_EQ(all.directories, dirs);
    EXPECT_TRUE(all.onlyMissing.empty());

    const auto one = CE::selectScanned(files, dirs, root, std::set<std::string>{"A/B/c.mov"}, std::nullopt);
    ASSERT_EQ(one.files.size(), 1u);
    EXPECT_EQ(one.files[0].rel, "A/B/c.mov");
    EXPECT_EQ(one.directories, (std::vector<std::string>{"/card/A", "/card/A/B"}));
    EXPECT_EQ(one.totalBytes, 10);

    // A decomposed request matches the composed name; a missing request is reported, sorted.
    const auto some = CE::selectScanned(files, dirs, root + "/",
                                        std::set<std::string>{"C/cafe\xcc\x81.mov", "zz.mov", "Top.mov", "top.mov"},
                                        std::nullopt);
    EXPECT_EQ(relsOf(some.files), (std::set<std::string>{"C/caf\xc3\xa9.mov", "top.mov"}));
    EXPECT_EQ(some.onlyMissing, (std::vector<std::string>{"Top.mov", "zz.mov"}));
    EXPECT_EQ(some.directories, (std::vector<std::string>{"/card/C"}));
}

TEST(SourceScan, IgnoreRulesCountEveryExclusionAndListTheFirst500) {
    std::vector<CE::ScanFile> files;
    std::int64_t excludedBytes = 0;
    for (int i = 0; i < 700; ++i) {
        const bool thumbnail = i % 7 != 0;  // 600 of 700
        const std::string rel = fmt::format("DCIM/{:04}.{}", 699 - i, thumbnail ? "THM" : "MOV");
        files.push_back({CE::sourceRoot("/card"), rel, i, 0});
        if (thumbnail) excludedBytes += i;
    }
    marlox::OrganizeSpec organize;
    organize.ignore.skipExtensions = {" .thm"};
    const auto selected = CE::selectScanned(files, {}, "/card", std::nullopt, organize);
    EXPECT_EQ(selected.excludedFiles, 600);
    EXPECT_EQ(selected.excludedBytes, excludedBytes);
    ASSERT_EQ(selected.excludedEntries.size(), 500u);
    EXPECT_EQ(selected.excludedEntries.front().rel, "DCIM/0698.THM");  // walk order, not sorted
    EXPECT_EQ(selected.totalFiles, 100);
    EXPECT_EQ(selected.files.front().rel, "DCIM/0006.MOV");

    // Without organize settings nothing is excluded.
    EXPECT_EQ(CE::selectScanned(files, {}, "/card", std::nullopt, std::nullopt).totalFiles, 700);
}

TEST(SourceScan, FailuresBecomeScanErrorsAndIncompleteWarnings) {
    const std::vector<CE::ScanFailure> failures{
        {"DCIM/pipe", marlox::EngineText("named pipe (FIFO): not a regular file, so it was not read", {})},
        {".", marlox::EngineText("directory could not be read: %@", {"Permission denied"})},
    };
    const auto records = CE::scanFailureRecords(failures);
    ASSERT_EQ(records.errors.size(), 2u);
    EXPECT_EQ(records.errors[0].file, "DCIM/pipe");
    EXPECT_EQ(records.errors[0].phase, "scan");
    EXPECT_EQ(records.errors[1].message(), "directory could not be read: Permission denied");
    ASSERT_EQ(records.warnings.size(), 2u);
    EXPECT_EQ(records.warnings[1].english(),
              "Source could not be fully read. Vudoduz is INCOMPLETE: . (directory could not be read: Permission denied)");
    // The path stands isolated; the reason is the failure's own text, rendered in the reader's language.
    const auto& args = records.warnings[0].payload().args;
    ASSERT_EQ(args.size(), 2u);
    ASSERT_TRUE(args[0].string());
    EXPECT_EQ(*args[0].string(), marlox::Bidi::isolated("DCIM/pipe"));
    ASSERT_TRUE(args[1].text());
    EXPECT_EQ(*args[1].text(), failures[0].text);
}
