#include "io/Fingerprint.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>
#include <linux/magic.h>

#include "ScopedStrings.h"
#include "TempDir.h"
#include "hashing/Hashing.h"

extern char** environ;

namespace {

namespace FP = marlox::Fingerprint;
using marlox::ChecksumKind;
using marlox::CopyMode;
using marlox::EngineText;
using marlox::momentFromEpoch;
using marlox::test::TempDir;
using FP::Inspection;
using FP::SystemCalls;
using FP::VolumeFacts;
using FP::WriteOutcome;

const std::string isolateOpen = "\u2068", isolateClose = "\u2069";

std::string digestOf(ChecksumKind kind, std::string_view bytes) {
    std::unique_ptr<marlox::StreamingHasher> hasher;
    switch (kind.value()) {
    case ChecksumKind::xxh128: hasher = std::make_unique<marlox::XXH3_128>(); break;
    case ChecksumKind::xxh64: hasher = std::make_unique<marlox::XXH64>(); break;
    case ChecksumKind::md5: hasher = std::make_unique<marlox::MD5Hasher>(); break;
    case ChecksumKind::sha1: hasher = std::make_unique<marlox::SHA1Hasher>(); break;
    case ChecksumKind::c4: hasher = std::make_unique<marlox::C4Hasher>(); break;
    }
    hasher->update(bytes);
    return hasher->finalizeHex();
}

// 2026-03-01T12:34:56.789Z
const marlox::Moment kAt = momentFromEpoch(1772368496.789);
const std::string kStamp = "2026-03-01T12:34:56Z";

std::string onDisk(ChecksumKind kind) { return "user." + FP::key(kind); }

std::optional<std::string> attribute(const std::filesystem::path& file, const std::string& name) {
    char buffer[1024];
    const ssize_t n = ::lgetxattr(file.c_str(), name.c_str(), buffer, sizeof buffer);
    if (n < 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
}

void setAttribute(const std::filesystem::path& file, const std::string& name, std::string_view value) {
    ASSERT_EQ(::lsetxattr(file.c_str(), name.c_str(), value.data(), value.size(), 0), 0)
        << name << ": " << std::strerror(errno);
}

// Whether the folder's volume takes user attributes at all.
bool takesUserAttributes(const std::filesystem::path& folder) {
    const auto probe = folder / "probe";
    { std::ofstream(probe) << "x"; }
    const bool ok = ::lsetxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
    std::filesystem::remove(probe);
    return ok;
}

// Real calls, with each call counted and any member replaceable by the test.
struct CountingCalls {
    std::atomic<int> sets{0}, chmods{0}, facts{0}, lists{0};
    SystemCalls calls = SystemCalls::real();

    CountingCalls() {
        const SystemCalls& real = SystemCalls::real();
        calls.setAttribute = [this, &real](const char* p, const char* n, const void* v, std::size_t s) {
            ++sets;
            return real.setAttribute(p, n, v, s);
        };
        calls.chmod = [this, &real](const char* p, mode_t m) {
            ++chmods;
            return real.chmod(p, m);
        };
        calls.volumeFacts = [this, &real](const char* p) {
            ++facts;
            return real.volumeFacts(p);
        };
        calls.listAttributes = [this, &real](const char* p, char* l, std::size_t s) {
            ++lists;
            return real.listAttributes(p, l, s);
        };
    }
};

template <typename T> const T* as(const WriteOutcome& outcome) { return std::get_if<T>(&outcome.value()); }

// ---------------------------------------------------------------------------------------------
// Names and values

TEST(Fingerprint, KeysNameEveryKindAndNothingElse) {
    EXPECT_EQ(FP::keyPrefix.size(), 24u);
    for (ChecksumKind kind : ChecksumKind::allCases()) {
        const std::string key = FP::key(kind);
        EXPECT_EQ(key, "com.marlox.zidodev.hash." + std::string(kind.rawValue()));
        EXPECT_EQ(FP::kind(key), kind);
    }
    for (const char* other : {"com.marlox.zidodev.hash.", "com.marlox.zidodev.hash.blake3",
                              "com.marlox.zidodev.hash.XXH128", "user.com.marlox.zidodev.hash.xxh128",
                              "com.marlox.zidodev.hash.xxh128 ", "com.marlox.zidodev.xxh128", "xxh128", ""})
        EXPECT_FALSE(FP::kind(other)) << other;
}

TEST(Fingerprint, ValueIsDigestUtcSecondsAndMode) {
    const std::string digest = digestOf(ChecksumKind::xxh128, "clip");
    EXPECT_EQ(FP::value(digest, CopyMode::pro, kAt), digest + " " + kStamp + " pro");

    struct Case {
        double epoch;
        std::string stamp;
    };
    // Fractions are dropped towards the past, also before 1970.
    for (const Case& c : {Case{0, "1970-01-01T00:00:00Z"}, Case{-0.5, "1969-12-31T23:59:59Z"},
                          Case{951825600, "2000-02-29T12:00:00Z"}, Case{-11644473600, "1601-01-01T00:00:00Z"},
                          Case{-62135596800, "0001-01-01T00:00:00Z"}, Case{253402300799.9, "9999-12-31T23:59:59Z"},
                          Case{1e300, "9999-12-31T23:59:59Z"}})
        EXPECT_EQ(FP::value("d", CopyMode::verified, momentFromEpoch(c.epoch)), "d " + c.stamp + " verified")
            << c.epoch;
    EXPECT_EQ(FP::value("d", CopyMode::source, kAt), "d " + kStamp + " source");
}

TEST(Fingerprint, ParseTakesTheFirstThreeTokensOfAWellFormedValue) {
    const std::string x = digestOf(ChecksumKind::xxh128, "clip");
    std::string upper = x;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        std::string value;
        std::optional<std::string> digest, writtenAt, mode;
    };
    const std::vector<Case> cases = {
        {x, x, std::nullopt, std::nullopt},
        {x + " " + kStamp, x, kStamp, std::nullopt},
        {x + " " + kStamp + " pro", x, kStamp, "pro"},
        {x + " " + kStamp + " pro later tokens", x, kStamp, "pro"},
        {" \t " + x + "  " + kStamp + "\tpro\n", x, kStamp, "pro"},
        {x + "\n\nwhenever\n\nhow", x, "whenever", "how"},
        {upper + " t m", upper, "t", "m"},
        {x.substr(1) + " " + kStamp + " pro", std::nullopt, std::nullopt, std::nullopt},
        {x + "0", std::nullopt, std::nullopt, std::nullopt},
        {digestOf(ChecksumKind::xxh64, "clip") + " " + kStamp + " pro", std::nullopt, std::nullopt, std::nullopt},
        {kStamp + " " + x, std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {" \t\n ", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto stored = FP::parse(c.value, ChecksumKind::xxh128);
        ASSERT_EQ(stored.has_value(), c.digest.has_value()) << c.value;
        if (!stored) continue;
        EXPECT_EQ(*stored, (FP::Stored{ChecksumKind::xxh128, *c.digest, c.writtenAt, c.mode, c.value}));
    }

    const std::string c4 = digestOf(ChecksumKind::c4, "clip");
    ASSERT_EQ(c4.size(), 90u);
    EXPECT_EQ(FP::parse(c4 + " " + kStamp + " pro", ChecksumKind::c4)->digest, c4);
    EXPECT_FALSE(FP::parse(c4, ChecksumKind::sha1));
    const std::string sha1 = digestOf(ChecksumKind::sha1, "clip");
    EXPECT_EQ(FP::parse(sha1, ChecksumKind::sha1)->digest, sha1);
    EXPECT_FALSE(FP::parse(sha1, ChecksumKind::md5));
}

TEST(Fingerprint, PreferenceOrderAndVolumeRefusals) {
    EXPECT_EQ(std::vector<ChecksumKind>(FP::preferenceOrder.begin(), FP::preferenceOrder.end()),
              (std::vector<ChecksumKind>{ChecksumKind::xxh128, ChecksumKind::xxh64, ChecksumKind::sha1,
                                         ChecksumKind::md5, ChecksumKind::c4}));
    for (int e : {ENOTSUP, EOPNOTSUPP, EINVAL}) EXPECT_TRUE(FP::isVolumeRefusal(e)) << e;
    for (int e : {0, EACCES, EPERM, ENOSPC, E2BIG, ERANGE, EROFS, ENOENT, EIO, ENODATA})
        EXPECT_FALSE(FP::isVolumeRefusal(e)) << e;
}

// ---------------------------------------------------------------------------------------------
// The capability decision

TEST(Fingerprint, VolumeCapabilityFromFacts) {
    struct Case {
        const char* what;
        VolumeFacts facts;
        std::optional<bool> carries;
    };
    const std::vector<Case> cases = {
        {"statfs failed", {std::nullopt, std::nullopt}, std::nullopt},
        {"statfs failed, probe answered", {std::nullopt, 0}, std::nullopt},
        {"FAT driver", {MSDOS_SUPER_MAGIC, std::nullopt}, false},
        {"FAT driver whatever the probe says", {MSDOS_SUPER_MAGIC, 0}, false},
        {"exFAT driver", {EXFAT_SUPER_MAGIC, EOPNOTSUPP}, false},
        {"ext4, probe answered", {EXT4_SUPER_MAGIC, 0}, true},
        {"tmpfs taking user attributes", {TMPFS_MAGIC, 0}, true},
        {"tmpfs of an older kernel", {TMPFS_MAGIC, EOPNOTSUPP}, false},
        {"FUSE exFAT", {FUSE_SUPER_MAGIC, EOPNOTSUPP}, false},
        {"probe not made", {EXT4_SUPER_MAGIC, std::nullopt}, std::nullopt},
        {"probe denied", {NFS_SUPER_MAGIC, EACCES}, std::nullopt},
        {"probe on a vanished file", {EXT4_SUPER_MAGIC, ENOENT}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(FP::nativeAttributes(c.facts), c.carries) << c.what;
}

// ---------------------------------------------------------------------------------------------
// Writing and inspecting on real folders

// Each case runs in a private folder under the temporary folder and under /dev/shm (tmpfs).
class FingerprintOnVolume : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "shm") {
            std::string pattern = "/dev/shm/marlox-test-XXXXXX";
            if (!::mkdtemp(pattern.data())) GTEST_SKIP() << "no /dev/shm folder: " << std::strerror(errno);
            shm_ = pattern;
            folder_ = shm_;
        } else {
            folder_ = dir_.path();
        }
        if (!takesUserAttributes(folder_)) GTEST_SKIP() << folder_ << " takes no user extended attributes";
        file_ = folder_ / "A001C001.mov";
        std::ofstream(file_) << "footage";
    }
    void TearDown() override {
        if (!shm_.empty()) std::filesystem::remove_all(shm_);
    }

    TempDir dir_;
    std::filesystem::path shm_, folder_, file_;
};

INSTANTIATE_TEST_SUITE_P(Folders, FingerprintOnVolume, testing::Values("tmp", "shm"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

TEST_P(FingerprintOnVolume, WrittenFingerprintsReadBackInPreferenceOrder) {
    EXPECT_TRUE(FP::nativeAttributes(SystemCalls::real().volumeFacts(file_.c_str())).value_or(false));
    EXPECT_TRUE(FP::inspect(file_).isNone());

    std::vector<FP::Stored> expected;
    for (ChecksumKind kind : {ChecksumKind::c4, ChecksumKind::md5, ChecksumKind::xxh64, ChecksumKind::sha1}) {
        const std::string digest = digestOf(kind, "footage");
        EXPECT_EQ(FP::write(file_, kind, digest, CopyMode::pro, kAt), WriteOutcome::written()) << kind.rawValue();
        const std::string value = digest + " " + kStamp + " pro";
        EXPECT_EQ(attribute(file_, onDisk(kind)), value);
        expected.push_back({kind, digest, kStamp, "pro", value});
    }
    // xxh64, sha1, md5, c4
    std::swap(expected[0], expected[2]);
    std::swap(expected[1], expected[3]);
    std::swap(expected[2], expected[3]);
    EXPECT_EQ(FP::inspect(file_), Inspection::found(expected));
    EXPECT_EQ(FP::read(file_), expected);

    // A second write replaces the value of its kind.
    const std::string digest = digestOf(ChecksumKind::xxh64, "other");
    EXPECT_TRUE(FP::write(file_, ChecksumKind::xxh64, digest, CopyMode::source, momentFromEpoch(0)).isWritten());
    EXPECT_EQ(FP::read(file_).front().raw, digest + " 1970-01-01T00:00:00Z source");
}

TEST_P(FingerprintOnVolume, MalformedDigestIsRefusedBeforeTheFileIsTouched) {
    CountingCalls counting;
    const auto outcome = FP::write(file_, ChecksumKind::xxh128, digestOf(ChecksumKind::xxh64, "footage"),
                                   CopyMode::pro, kAt, counting.calls);
    const auto* failed = as<WriteOutcome::Failed>(outcome);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->errorNumber, 0);
    EXPECT_EQ(failed->reason.english(), "the digest offered is not a well-formed xxHash128");
    EXPECT_EQ(failed->reason.key(), "the digest offered is not a well-formed %@");
    EXPECT_EQ(counting.facts + counting.sets + counting.chmods, 0);
    EXPECT_TRUE(FP::inspect(file_).isNone());
}

TEST_P(FingerprintOnVolume, LinksAndMissingFilesFailForThemselves) {
    const std::string digest = digestOf(ChecksumKind::md5, "footage");

    // The link itself is asked, never the file it points to.
    const auto link = folder_ / "link.mov";
    std::filesystem::create_symlink(file_, link);
    const auto onLink = FP::write(link, ChecksumKind::md5, digest, CopyMode::pro, kAt);
    ASSERT_TRUE(as<WriteOutcome::Failed>(onLink));
    EXPECT_EQ(as<WriteOutcome::Failed>(onLink)->errorNumber, EPERM);
    EXPECT_EQ(as<WriteOutcome::Failed>(onLink)->reason, EngineText::verbatim("Operation not permitted"));
    EXPECT_TRUE(as<WriteOutcome::Failed>(onLink)->reason.isVerbatim());
    EXPECT_TRUE(FP::inspect(file_).isNone());
    EXPECT_TRUE(FP::inspect(link).isNone());

    const auto missing = FP::write(folder_ / "gone.mov", ChecksumKind::md5, digest, CopyMode::pro, kAt);
    EXPECT_EQ(missing, WriteOutcome::failed(ENOENT, EngineText::verbatim("No such file or directory")));
    EXPECT_EQ(FP::inspect(folder_ / "gone.mov"),
              Inspection::unreadable(
                  EngineText::verbatim("its extended attributes could not be listed (No such file or directory), so "
                                       "whether it carries a fingerprint is unknown")));
}

TEST_P(FingerprintOnVolume, ReadOnlyFileGetsItsFingerprintAndKeepsItsMode) {
    ASSERT_EQ(::chmod(file_.c_str(), 0444), 0);
    const std::string digest = digestOf(ChecksumKind::xxh128, "footage");
    EXPECT_TRUE(FP::write(file_, ChecksumKind::xxh128, digest, CopyMode::pro, kAt).isWritten());
    struct stat info {};
    ASSERT_EQ(::stat(file_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);
    EXPECT_EQ(FP::read(file_).at(0).digest, digest);
}

TEST_P(FingerprintOnVolume, InspectionReportsTheFirstProblem) {
    const std::string xxh128 = digestOf(ChecksumKind::xxh128, "footage") + " " + kStamp + " pro";
    const std::string xxh64 = digestOf(ChecksumKind::xxh64, "footage") + " " + kStamp + " pro";
    const std::string unknown = "user.com.marlox.zidodev.hash.blake3";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> attributes;
        Inspection expected;
    };
    const std::vector<Case> cases = {
        {"other attributes only",
         {{"user.xdg.origin.url", "https://example.com"}, {"user.com.marlox.zidodev", "x"}},
         Inspection::none()},
        {"valid beside malformed",
         {{onDisk(ChecksumKind::xxh128), xxh128}, {onDisk(ChecksumKind::md5), "0123 " + kStamp + " pro"}},
         Inspection::unreadable(EngineText::verbatim("its MD5 fingerprint is not a well-formed MD5 digest"))},
        {"empty value",
         {{onDisk(ChecksumKind::sha1), ""}},
         Inspection::unreadable(EngineText::verbatim("its SHA-1 fingerprint is not a well-formed SHA-1 digest"))},
        {"value not UTF-8",
         {{onDisk(ChecksumKind::xxh64), xxh64 + " \xff"}},
         Inspection::unreadable(EngineText::verbatim("its xxHash64 fingerprint is not a well-formed xxHash64 digest"))},
        {"unknown kind alone",
         {{unknown, "whatever"}},
         Inspection::unreadable(EngineText::verbatim("it carries a fingerprint (" + isolateOpen + unknown +
                                                     isolateClose + ") in a digest kind this build does not know"))},
        {"unknown kind beside a valid one",
         {{unknown, "whatever"}, {onDisk(ChecksumKind::xxh64), xxh64}},
         Inspection::found({*FP::parse(xxh64, ChecksumKind::xxh64)})},
        {"name that is no UTF-8 beside a valid one",
         {{"user.\xff\xfe", "x"}, {onDisk(ChecksumKind::xxh64), xxh64}},
         Inspection::found({*FP::parse(xxh64, ChecksumKind::xxh64)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = folder_ / (std::string(c.what) + ".mov");
        std::ofstream(file) << "footage";
        for (const auto& [name, value] : c.attributes) setAttribute(file, name, value);
        EXPECT_EQ(FP::inspect(file), c.expected);
        const auto* found = c.expected.ifFound();
        EXPECT_EQ(FP::read(file), found ? found->fingerprints : std::vector<FP::Stored>{});
    }
}

// ---------------------------------------------------------------------------------------------
// Failures a real volume will not give on demand

class FingerprintSeams : public testing::Test {
protected:
    void SetUp() override {
        file_ = dir_.write("A001C001.mov", "footage").string();
        if (!takesUserAttributes(dir_.path())) GTEST_SKIP() << dir_.path() << " takes no user extended attributes";
    }
    TempDir dir_;
    std::string file_;
    const std::string digest_ = digestOf(ChecksumKind::xxh128, "footage");
};

TEST_F(FingerprintSeams, FailedSetsBecomeOutcomesByErrno) {
    const std::string refusal =
        " per-file fingerprints (%@). exFAT and FAT32 hold no extended attributes at all, and several network "
        "mounts refuse them. The footage and the manifests are unaffected.";
    struct Case {
        int error;
        bool volume;
        std::string text;
    };
    const std::vector<Case> cases = {
        {ENOSPC, false, "No space left on device"}, {E2BIG, false, "Argument list too long"},
        {ERANGE, false, "Numerical result out of range"}, {EROFS, false, "Read-only file system"},
        {EPERM, false, "Operation not permitted"}, {EDQUOT, false, "Disk quota exceeded"},
        {EIO, false, "Input/output error"}, {EOPNOTSUPP, true, "Operation not supported"},
        {EINVAL, true, "Invalid argument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CountingCalls counting;
        counting.calls.setAttribute = [&](const char*, const char*, const void*, std::size_t) {
            ++counting.sets;
            errno = c.error;
            return -1;
        };
        const auto outcome = FP::write(file_, ChecksumKind::xxh128, digest_, CopyMode::pro, kAt, counting.calls);
        EXPECT_EQ(counting.sets, 1);
        EXPECT_EQ(counting.chmods, 0);
        if (c.volume) {
            const auto* refused = as<WriteOutcome::VolumeCannotCarry>(outcome);
            ASSERT_TRUE(refused);
            EXPECT_EQ(refused->errorNumber, c.error);
            EXPECT_EQ(refused->reason.key(), "this volume cannot carry" + refusal);
            EXPECT_EQ(refused->reason.english(), "this volume cannot carry per-file fingerprints (" + c.text +
                                                     "). exFAT and FAT32 hold no extended attributes at all, and "
                                                     "several network mounts refuse them. The footage and the "
                                                     "manifests are unaffected.");
        } else {
            EXPECT_EQ(outcome, WriteOutcome::failed(c.error, EngineText::verbatim(c.text)));
        }
    }
}

TEST_F(FingerprintSeams, AVolumeThatSaysNoIsNeverAsked) {
    for (std::int64_t magic : {MSDOS_SUPER_MAGIC, EXFAT_SUPER_MAGIC}) {
        CountingCalls counting;
        counting.calls.volumeFacts = [&](const char*) { return VolumeFacts{magic, 0}; };
        const auto outcome = FP::write(file_, ChecksumKind::xxh128, digest_, CopyMode::pro, kAt, counting.calls);
        const auto* refused = as<WriteOutcome::VolumeCannotCarry>(outcome);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->errorNumber, ENOTSUP);
        EXPECT_NE(refused->reason.english().find("(Operation not supported)"), std::string::npos);
        EXPECT_EQ(counting.sets, 0);
    }
    // A volume that cannot be judged is tried.
    CountingCalls counting;
    counting.calls.volumeFacts = [](const char*) { return VolumeFacts{}; };
    EXPECT_TRUE(FP::write(file_, ChecksumKind::xxh128, digest_, CopyMode::pro, kAt, counting.calls).isWritten());
    EXPECT_EQ(counting.sets, 1);
}

// The kernel's check for an unprivileged owner: no write bit, no attribute. Tests run as root,
// who passes it anyway, so the refusal is played here while the permission changes are real.
struct UnprivilegedCalls : CountingCalls {
    std::function<int(int attempt)> secondSet;  // errno of the write after the bit was lent; 0 succeeds
    std::function<int(mode_t)> restore;         // errno of putting the bits back; 0 succeeds

    UnprivilegedCalls() {
        calls.setAttribute = [this](const char* p, const char* n, const void* v, std::size_t s) {
            const int attempt = ++sets;
            struct stat info {};
            if (::lstat(p, &info) == 0 && !(info.st_mode & S_IWUSR)) {
                errno = EACCES;
                return -1;
            }
            if (secondSet && attempt > 1) {
                if (const int e = secondSet(attempt)) {
                    errno = e;
                    return -1;
                }
            }
            return SystemCalls::real().setAttribute(p, n, v, s);
        };
        calls.chmod = [this](const char* p, mode_t m) {
            const int call = ++chmods;
            if (restore && call == 2) {
                if (const int e = restore(m)) {
                    errno = e;
                    return -1;
                }
            }
            return SystemCalls::real().chmod(p, m);
        };
    }
};

mode_t modeOf(const std::string& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST_F(FingerprintSeams, ReadOnlyFileIsLentTheOwnerWriteBitOnce) {
    for (mode_t mode : {0444, 0454, 0555, 04555, 0000}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(file_.c_str(), mode), 0);
        UnprivilegedCalls calls;
        EXPECT_TRUE(FP::write(file_, ChecksumKind::xxh128, digest_, CopyMode::pro, kAt, calls.calls).isWritten());
        EXPECT_EQ(calls.sets, 2);
        EXPECT_EQ(calls.chmods, 2);
        EXPECT_EQ(modeOf(file_), mode);
        EXPECT_EQ(FP::read(file_).at(0).digest, digest_);
        ::lremovexattr(file_.c_str(), onDisk(ChecksumKind::xxh128).c_str());
    }
}

TEST_F(FingerprintSeams, LentBitThatCannotBeTakenBackIsTheOutcome) {
    const std::string why =
        "the file's read-only permissions could not be put back after the fingerprint write (Read-only file system)";
    for (int second : {0, ENOSPC}) {
        SCOPED_TRACE(second);
        ASSERT_EQ(::chmod(file_.c_str(), 0444), 0);
        UnprivilegedCalls calls;
        calls.secondSet = [&](int) { return second; };
        calls.restore = [](mode_t) { return EROFS; };
        const auto outcome = FP::write(file_, ChecksumKind::xxh128, digest_, CopyMode::pro, kAt, calls.calls);
        const auto* failed = as<WriteOutcome::Failed>(outcome);
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->errorNumber, EROFS);
        EXPECT_EQ(failed->reason.english(), why);
        EXPECT_EQ(failed->reason.key(),
                  "the file's read-only permissions could not be put back after the fingerprint write (%@)");
    }
}

TEST_F(FingerprintSeams, SecondWriteFailureIsJudgedLikeAFirst) {
    struct Case {
        int error;
        bool volume;
    };
    for (const Case& c : {Case{EOPNOTSUPP, true}, Case{ENOSPC, false}}) {
        ASSERT_EQ(::chmod(file_.c_str(), 0444), 0);
        UnprivilegedCalls calls;
        calls.secondSet = [&](int) { return c.error; };
        const auto outcome = FP::write(file_, ChecksumKind::xxh128, digest_, CopyMode::pro, kAt, calls.calls);
        if (c.volume) {
            ASSERT_TRUE(as<WriteOutcome::VolumeCannotCarry>(outcome));
            EXPECT_EQ(as<WriteOutcome::VolumeCannotCarry>(outcome)->errorNumber, c.error);
        } else {
            EXPECT_EQ(outcome, WriteOutcome::failed(c.error, EngineText::verbatim("No space left on device")));
        }
        EXPECT_EQ(modeOf(file_), 0444u);
    }
}

TEST_F(FingerprintSeams, PermissionRefusalWithoutAReadOnlyRegularFileStaysARefusal) {
    const auto denied = WriteOutcome::failed(EACCES, EngineText::verbatim("Permission denied"));
    const auto refuseAll = [](UnprivilegedCalls& c) {
        c.calls.setAttribute = [&c](const char*, const char*, const void*, std::size_t) {
            ++c.sets;
            errno = EACCES;
            return -1;
        };
    };
    {
        SCOPED_TRACE("owner may write: the bit is not the cause");
        ASSERT_EQ(::chmod(file_.c_str(), 0644), 0);
        UnprivilegedCalls calls;
        refuseAll(calls);
        EXPECT_EQ(FP::write(file_, ChecksumKind::xxh128, digest_, CopyMode::pro, kAt, calls.calls), denied);
        EXPECT_EQ(calls.chmods, 0);
    }
    {
        SCOPED_TRACE("a folder");
        const auto folder = dir_.path() / "CLIPS";
        std::filesystem::create_directory(folder);
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        UnprivilegedCalls calls;
        refuseAll(calls);
        EXPECT_EQ(FP::write(folder, ChecksumKind::xxh128, digest_, CopyMode::pro, kAt, calls.calls), denied);
        EXPECT_EQ(calls.chmods, 0);
    }
    {
        SCOPED_TRACE("lstat fails");
        ASSERT_EQ(::chmod(file_.c_str(), 0444), 0);
        UnprivilegedCalls calls;
        calls.calls.lstat = [](const char*, struct stat*) {
            errno = EIO;
            return -1;
        };
        EXPECT_EQ(FP::write(file_, ChecksumKind::xxh128, digest_, CopyMode::pro, kAt, calls.calls), denied);
        EXPECT_EQ(calls.chmods, 0);
    }
    {
        SCOPED_TRACE("the bit cannot be lent");
        ASSERT_EQ(::chmod(file_.c_str(), 0444), 0);
        UnprivilegedCalls calls;
        calls.calls.chmod = [&calls](const char*, mode_t) {
            ++calls.chmods;
            errno = EPERM;
            return -1;
        };
        EXPECT_EQ(FP::write(file_, ChecksumKind::xxh128, digest_, CopyMode::pro, kAt, calls.calls), denied);
        EXPECT_EQ(calls.sets, 1);
        EXPECT_EQ(calls.chmods, 1);
        EXPECT_EQ(modeOf(file_), 0444u);
    }
}

TEST_F(FingerprintSeams, ListingAndReadingFailures) {
    const std::string value = digestOf(ChecksumKind::xxh64, "footage") + " " + kStamp + " pro";
    setAttribute(file_, onDisk(ChecksumKind::xxh64), value);
    setAttribute(file_, onDisk(ChecksumKind::md5), "not a digest");

    struct Case {
        int error;
        bool secondCall;  // fail the listing itself, not the size question
        Inspection expected;
    };
    const auto unknown = [](const char* text) {
        return Inspection::unreadable(
            EngineText::verbatim(std::string("its extended attributes could not be listed (") + text +
                                 "), so whether it carries a fingerprint is unknown"));
    };
    for (const Case& c : {Case{EOPNOTSUPP, false, Inspection::none()}, Case{EINVAL, false, Inspection::none()},
                          Case{EIO, false, unknown("Input/output error")},
                          Case{ERANGE, true, unknown("Numerical result out of range")},
                          Case{EACCES, false, unknown("Permission denied")}}) {
        SCOPED_TRACE(c.error);
        SystemCalls calls = SystemCalls::real();
        calls.listAttributes = [&](const char* p, char* l, std::size_t s) -> ssize_t {
            if (!c.secondCall || l) {
                errno = c.error;
                return -1;
            }
            return SystemCalls::real().listAttributes(p, l, s);
        };
        EXPECT_EQ(FP::inspect(file_, calls), c.expected);
        EXPECT_TRUE(FP::read(file_, calls).empty());
    }

    // The xxh64 value cannot be read: that is reported, not the malformed md5 listed after it,
    // whichever order the file system lists them in.
    SystemCalls calls = SystemCalls::real();
    calls.listAttributes = [](const char*, char* l, std::size_t s) -> ssize_t {
        static const std::string names =
            std::string("user.com.marlox.zidodev.hash.xxh64") + '\0' + "user.com.marlox.zidodev.hash.md5" + '\0';
        if (l) std::memcpy(l, names.data(), std::min(s, names.size()));
        return static_cast<ssize_t>(names.size());
    };
    calls.getAttribute = [](const char* p, const char* n, void* v, std::size_t s) -> ssize_t {
        if (v && std::string_view(n).ends_with("xxh64")) {
            errno = EIO;
            return -1;
        }
        return SystemCalls::real().getAttribute(p, n, v, s);
    };
    EXPECT_EQ(FP::inspect(file_, calls),
              Inspection::unreadable(EngineText::verbatim("its xxHash64 fingerprint is there and could not be read")));
}

// ---------------------------------------------------------------------------------------------
// A volume without extended attributes: a FAT or exFAT image on a loop device

int run(const std::vector<std::string>& args, const std::filesystem::path& output = "/dev/null") {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return 127;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return 127;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

class NoAttributeVolume {
public:
    // Mounted, or the reason it cannot be had here.
    static std::variant<std::unique_ptr<NoAttributeVolume>, std::string> make() {
        if (::geteuid() != 0) return std::string("mounting a FAT or exFAT image needs root");
        auto volume = std::unique_ptr<NoAttributeVolume>(new NoAttributeVolume);
        const auto image = volume->dir_ / "card.img";
        std::filesystem::create_directory(volume->mountPoint_);
        const std::string mountPoint = volume->mountPoint_.string();
        std::filesystem::resize_file(std::filesystem::path(volume->dir_.write("card.img", "")), 16 << 20);

        // The kernel's own drivers first, then exFAT through FUSE on a loop device.
        if (run({"mkfs.exfat", image}) == 0 && run({"mount", "-o", "loop", "-t", "exfat", image, mountPoint}) == 0)
            return mounted(std::move(volume));
        if (run({"mkfs.vfat", image}) == 0 && run({"mount", "-o", "loop", "-t", "vfat", image, mountPoint}) == 0)
            return mounted(std::move(volume));
        if (run({"mkfs.exfat", image}) != 0) return std::string("neither mkfs.exfat nor mkfs.vfat could make an image");
        const auto device = volume->dir_ / "device";
        if (run({"losetup", "--find", "--show", image}, device) != 0)
            return std::string("no loop device could be attached (losetup failed)");
        std::string name = volume->dir_.read("device");
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
        volume->loop_ = name;
        if (run({"mount.exfat-fuse", name, mountPoint}) != 0)
            return std::string("the kernel has no FAT or exFAT driver and exfat-fuse could not mount ") + name;
        return mounted(std::move(volume));
    }

    ~NoAttributeVolume() {
        if (mounted_) run({"umount", mountPoint_.string()});
        if (!loop_.empty()) run({"losetup", "-d", loop_});
    }

    const std::filesystem::path& folder() const { return mountPoint_; }

private:
    NoAttributeVolume() = default;
    static std::unique_ptr<NoAttributeVolume> mounted(std::unique_ptr<NoAttributeVolume> volume) {
        volume->mounted_ = true;
        return volume;
    }

    TempDir dir_;
    std::filesystem::path mountPoint_ = dir_ / "card";
    std::string loop_;
    bool mounted_ = false;
};

TEST(FingerprintWithoutAttributes, FatOrExfatVolumeRefusesWithoutAnAttempt) {
    auto made = NoAttributeVolume::make();
    if (auto* why = std::get_if<std::string>(&made)) GTEST_SKIP() << *why;
    const auto& volume = std::get<std::unique_ptr<NoAttributeVolume>>(made);
    const auto file = volume->folder() / "A001C001.mov";
    std::ofstream(file) << "footage";
    ASSERT_TRUE(std::filesystem::exists(file));

    EXPECT_EQ(FP::nativeAttributes(SystemCalls::real().volumeFacts(file.c_str())), false);
    CountingCalls counting;
    const auto outcome = FP::write(file, ChecksumKind::xxh128, digestOf(ChecksumKind::xxh128, "footage"),
                                   CopyMode::pro, kAt, counting.calls);
    const auto* refused = as<WriteOutcome::VolumeCannotCarry>(outcome);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->errorNumber, ENOTSUP);
    EXPECT_EQ(refused->reason.english(),
              "this volume cannot carry per-file fingerprints (Operation not supported). exFAT and FAT32 hold no "
              "extended attributes at all, and several network mounts refuse them. The footage and the manifests "
              "are unaffected.");
    EXPECT_EQ(counting.sets, 0);

    // The volume's own answer when asked anyway is a refusal of the volume, too.
    counting.calls.volumeFacts = [](const char*) { return VolumeFacts{}; };
    const auto asked = FP::write(file, ChecksumKind::xxh128, digestOf(ChecksumKind::xxh128, "footage"),
                                 CopyMode::pro, kAt, counting.calls);
    ASSERT_TRUE(as<WriteOutcome::VolumeCannotCarry>(asked));
    EXPECT_EQ(as<WriteOutcome::VolumeCannotCarry>(asked)->errorNumber, EOPNOTSUPP);
    EXPECT_EQ(counting.sets, 1);

    EXPECT_TRUE(FP::inspect(file).isNone());
    EXPECT_TRUE(FP::read(file).empty());
}

// ---------------------------------------------------------------------------------------------
// The ledger

WriteOutcome failedWith(const char* why) { return WriteOutcome::failed(ENOSPC, EngineText::verbatim(why)); }
WriteOutcome refusedWith(const char* why) { return WriteOutcome::volumeCannotCarry(EOPNOTSUPP, EngineText::verbatim(why)); }

TEST(FingerprintLedger, FailureLinesAreCappedAndTheRestCounted) {
    for (int failures : {0, 1, 50, 51, 60}) {
        SCOPED_TRACE(failures);
        FP::Ledger ledger;
        for (int i = 0; i < failures; ++i)
            ledger.record("CLIP/A" + std::to_string(i) + ".mov", ChecksumKind::xxh128, failedWith("disk full"));
        const auto snapshot = ledger.snapshot();
        EXPECT_EQ(snapshot.failed, failures);
        ASSERT_EQ(snapshot.lines.size(), static_cast<std::size_t>(std::min(failures, 50)));
        EXPECT_TRUE(ledger.shouldAttempt());

        const auto lines = snapshot.warningLines();
        if (failures > 50) {
            ASSERT_EQ(lines.size(), 51u);
            EXPECT_EQ(lines.back().english(), std::to_string(failures - 50) +
                                                  " further file(s) could not be given a per-file fingerprint; "
                                                  "only the first 50 are named.");
            EXPECT_EQ(lines.back().key(), "%lld further file(s) could not be given a per-file fingerprint; only the "
                                          "first %lld are named.");
        } else {
            EXPECT_EQ(lines, snapshot.lines);
        }
        if (failures > 0) {
            EXPECT_EQ(lines.front().english(), "CLIP/A0.mov: the per-file fingerprint could not be written (disk full)");
            EXPECT_EQ(lines.front().app(), isolateOpen + "CLIP/A0.mov" + isolateClose +
                                               ": the per-file fingerprint could not be written (disk full)");
            EXPECT_EQ(lines.front().key(), "%@: the per-file fingerprint could not be written (%@)");
        }
    }
}

TEST(FingerprintLedger, FirstRefusalStopsAttemptsAndCountsEveryFileLeftOut) {
    FP::Ledger ledger;
    EXPECT_TRUE(ledger.shouldAttempt());
    ledger.record("A001.mov", ChecksumKind::md5, refusedWith("no attributes here"));
    EXPECT_FALSE(ledger.shouldAttempt());
    for (int i = 0; i < 98; ++i) ledger.recordSkipped();
    ledger.record("A100.mov", ChecksumKind::xxh128, refusedWith("a later reason"));
    EXPECT_FALSE(ledger.shouldAttempt());

    const auto snapshot = ledger.snapshot();
    EXPECT_EQ(snapshot, (FP::Ledger::Snapshot{0, 0, 100, EngineText::verbatim("no attributes here"), std::nullopt,
                                              ChecksumKind::md5, {}}));
    const auto lines = snapshot.warningLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].english(),
              "No per-file fingerprints were written to this destination: no attributes here 100 file(s) carry none.");
    EXPECT_EQ(lines[0].key(), "No per-file fingerprints were written to this destination: %@ %lld file(s) carry none.");
}

TEST(FingerprintLedger, WarningsComeInOrderAndOnlyWhenThereIsSomethingToSay) {
    FP::Ledger quiet;
    for (int i = 0; i < 5; ++i) quiet.record("a.mov", ChecksumKind::sha1, WriteOutcome::written());
    EXPECT_EQ(quiet.snapshot().written, 5);
    EXPECT_EQ(quiet.snapshot().kind, ChecksumKind::sha1);
    EXPECT_TRUE(quiet.snapshot().warningLines().empty());
    EXPECT_EQ(FP::Ledger().snapshot(), FP::Ledger::Snapshot{});
    EXPECT_TRUE(FP::Ledger().snapshot().warningLines().empty());

    FP::Ledger mixed;
    mixed.record("b.mov", ChecksumKind::c4, WriteOutcome::notApplicable(EngineText::verbatim("buckets carry none")));
    mixed.record("c.mov", ChecksumKind::xxh64, WriteOutcome::notApplicable(EngineText::verbatim("second reason")));
    mixed.record("a.mov", ChecksumKind::xxh64, failedWith("lost"));
    mixed.record("d.mov", ChecksumKind::xxh64, refusedWith("refused"));
    mixed.record("e.mov", ChecksumKind::xxh64, WriteOutcome::written());
    const auto snapshot = mixed.snapshot();
    EXPECT_EQ(snapshot.kind, ChecksumKind::c4);
    EXPECT_EQ(snapshot.written, 1);
    EXPECT_EQ(snapshot.failed, 1);
    EXPECT_EQ(snapshot.skipped, 3);
    EXPECT_EQ(snapshot.notApplicable, EngineText::verbatim("buckets carry none"));
    EXPECT_EQ(marlox::english(snapshot.warningLines()),
              (std::vector<std::string>{
                  "a.mov: the per-file fingerprint could not be written (lost)",
                  "No per-file fingerprints were written to this destination: refused 3 file(s) carry none.",
                  "No per-file fingerprints were written to this destination: buckets carry none 3 file(s) carry "
                  "none."}));
}

TEST(FingerprintLedger, ReasonsRenderInTheLanguageOfTheSentence) {
    marlox::test::ScopedStrings strings(
        {{"en", {}},
         {"fr",
          {{"this volume cannot carry per-file fingerprints (%@). exFAT and FAT32 hold no extended attributes at all, "
            "and several network mounts refuse them. The footage and the manifests are unaffected.",
            "ce volume ne peut pas porter d'empreintes (%@)."},
           {"No per-file fingerprints were written to this destination: %@ %lld file(s) carry none.",
            "Aucune empreinte n'a été écrite : %@ %lld fichier(s) sans empreinte."}}}},
        "fr");
    if (marlox::EngineLocalization::appLanguage() != marlox::Language::fr)
        GTEST_SKIP() << "French could not be made the application language";
    const marlox::ReportLanguage french(marlox::Language::fr);

    const auto outcome = FP::write("/nonexistent", ChecksumKind::xxh128, digestOf(ChecksumKind::xxh128, "x"),
                                   CopyMode::pro, kAt, [] {
                                       SystemCalls calls = SystemCalls::real();
                                       calls.volumeFacts = [](const char*) { return VolumeFacts{MSDOS_SUPER_MAGIC, 0}; };
                                       return calls;
                                   }());
    FP::Ledger ledger;
    ledger.record("A001.mov", ChecksumKind::xxh128, outcome);
    const auto line = ledger.snapshot().warningLines().at(0);
    EXPECT_EQ(line.text(french),
              "Aucune empreinte n'a été écrite : ce volume ne peut pas porter d'empreintes (Operation not supported). "
              "1 fichier(s) sans empreinte.");
    EXPECT_EQ(line.app(), line.text(french));
    EXPECT_TRUE(line.english().starts_with(
        "No per-file fingerprints were written to this destination: this volume cannot carry"));
    // Through the stored form as well.
    EXPECT_EQ(EngineText::fromJson(line.toJson())->text(french), line.text(french));
}

TEST(FingerprintLedger, OutcomesFromManyThreadsAllCount) {
    FP::Ledger ledger;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&ledger, t] {
            for (int i = 0; i < 500; ++i) {
                if (i % 5 == 0) ledger.record("f" + std::to_string(t), ChecksumKind::xxh64, failedWith("x"));
                else ledger.record("w", ChecksumKind::xxh64, WriteOutcome::written());
                if (i % 50 == 0) (void)ledger.snapshot();
            }
        });
    for (auto& thread : threads) thread.join();
    const auto snapshot = ledger.snapshot();
    EXPECT_EQ(snapshot.written, 8 * 400);
    EXPECT_EQ(snapshot.failed, 8 * 100);
    EXPECT_EQ(snapshot.lines.size(), FP::Ledger::cap);
    EXPECT_EQ(snapshot.warningLines().back().english(),
              "750 further file(s) could not be given a per-file fingerprint; only the first 50 are named.");
}

// ---------------------------------------------------------------------------------------------
// The policy

TEST(FingerprintPolicy, OnlyProWritesAndEachModeSaysWhy) {
    struct Case {
        CopyMode mode;
        bool writes;
        const char* sentence;
    };
    for (const Case& c :
         {Case{CopyMode::verified, false, "FAST computes no digest at all, so it writes no fingerprint."},
          Case{CopyMode::source, false,
               "SOURCE fingerprints the card, not the copy. The destination was checked for size only, so writing "
               "that digest onto the copy would certify bytes nobody read back. Its checksum list carries the card's "
               "digests instead, and Verify Folder collects on them."},
          Case{CopyMode::pro, true,
               "PRO reads the delivered file back off the drive and hashes it. That digest describes the bytes it is "
               "attached to, so it is the one written."}}) {
        EXPECT_EQ(marlox::FingerprintPolicy::writesFingerprint(c.mode), c.writes) << c.mode.rawValue();
        EXPECT_EQ(marlox::FingerprintPolicy::reason(c.mode), c.sentence);
    }
}

}  // namespace
