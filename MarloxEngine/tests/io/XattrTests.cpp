#include "io/Xattr.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include "TempDir.h"

namespace {

using marlox::EngineText;
using marlox::SourceReadCounter;
using marlox::XattrWarnings;
using marlox::test::TempDir;
namespace Xattr = marlox::Xattr;

const std::string tags = "user.com.apple.metadata:_kMDItemUserTags";
const std::string comment = "user.com.apple.metadata:kMDItemFinderComment";
const std::string quarantine = "user.com.apple.quarantine";
const std::string isolateOpen = "\u2068", isolateClose = "\u2069";

void setAttribute(const std::filesystem::path& file, const std::string& name, std::string_view value) {
    ASSERT_EQ(::lsetxattr(file.c_str(), name.c_str(), value.data(), value.size(), 0), 0)
        << name << ": " << std::strerror(errno);
}

std::optional<std::string> attribute(const std::filesystem::path& file, const std::string& name) {
    char buffer[1024];
    const ssize_t n = ::lgetxattr(file.c_str(), name.c_str(), buffer, sizeof buffer);
    if (n < 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
}

// Two files in a folder whose volume takes user attributes.
class XattrOnDisk : public testing::Test {
protected:
    void SetUp() override {
        source_ = dir_.write("card/A001.mov", "source");
        dest_ = dir_.write("dest/A001.mov", "copy");
        if (::lsetxattr(source_.c_str(), "user.probe", "1", 1, 0) != 0)
            GTEST_SKIP() << dir_.path() << " takes no user extended attributes";
        ::lremovexattr(source_.c_str(), "user.probe");
    }

    TempDir dir_;
    std::filesystem::path source_, dest_;
};

TEST_F(XattrOnDisk, ListReadAndSet) {
    EXPECT_EQ(Xattr::list(source_), Xattr::Listing::names({}));
    EXPECT_EQ(Xattr::set(source_, tags, "red\nblue"), std::nullopt);
    EXPECT_EQ(Xattr::set(source_, "user.empty", ""), std::nullopt);
    // Not UTF-8: left out of the listing, the other names stay.
    setAttribute(source_, "user.\xff\xfe", "x");

    auto names = Xattr::names(source_);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{tags, "user.empty"}));
    EXPECT_EQ(Xattr::value(source_, tags), "red\nblue");
    // An empty value is a value.
    EXPECT_EQ(Xattr::value(source_, "user.empty"), std::string());
    EXPECT_EQ(Xattr::value(source_, "user.missing"), std::nullopt);

    // Replacing keeps one attribute of the name.
    EXPECT_EQ(Xattr::set(source_, tags, "green"), std::nullopt);
    EXPECT_EQ(attribute(source_, tags), "green");

    const auto gone = dir_ / "gone.mov";
    EXPECT_EQ(Xattr::list(gone), Xattr::Listing::failed(ENOENT));
    EXPECT_TRUE(Xattr::names(gone).empty());
    EXPECT_EQ(Xattr::set(gone, tags, "x"), ENOENT);
    // The system namespace refuses a made-up name.
    EXPECT_TRUE(Xattr::set(source_, "bogus.name", "x").has_value());
}

TEST_F(XattrOnDisk, LinksAreNeverFollowed) {
    const auto link = dir_ / "card/link.mov";
    std::filesystem::create_symlink(source_, link);
    setAttribute(source_, tags, "red");
    EXPECT_EQ(Xattr::value(link, tags), std::nullopt);
    EXPECT_EQ(Xattr::names(link), std::vector<std::string>{});
    // Linux refuses user attributes on a link itself.
    EXPECT_EQ(Xattr::set(link, tags, "x"), EPERM);
    // The volume question follows the link.
    EXPECT_EQ(Xattr::nativeAttributes(link.string()), true);
}

TEST_F(XattrOnDisk, CarryTakesTheMetadataKindsAndNothingElse) {
    setAttribute(source_, tags, "red");
    setAttribute(source_, quarantine, "0081;5f0;Safari;");
    setAttribute(source_, "user.xdg.comment", "wide shot");
    setAttribute(source_, "user.other", "stays");
    XattrWarnings warnings;
    Xattr::carry(source_, dest_, "A001.mov", &warnings);
    auto names = Xattr::names(dest_);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{tags, "user.xdg.comment"}));
    EXPECT_EQ(attribute(dest_, tags), "red");
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_TRUE(warnings.warningLines().empty());

    // Nothing to carry, no collector: fine either way.
    Xattr::carry(dir_ / "gone.mov", dest_, "gone.mov", &warnings);
    Xattr::carry(source_, dest_, "A001.mov", nullptr);
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(XattrOnDisk, EveryAttributeThatCannotBeCarriedCostsOneWarning) {
    setAttribute(source_, tags, "red");
    setAttribute(source_, comment, "wide");
    Xattr::SystemCalls calls = Xattr::SystemCalls::real();
    // The comment cannot be read; the destination refuses the tags.
    calls.getAttribute = [](const char* p, const char* n, void* v, std::size_t s) -> ssize_t {
        if (std::string_view(n) == comment) {
            errno = EIO;
            return -1;
        }
        return Xattr::SystemCalls::real().getAttribute(p, n, v, s);
    };
    calls.setAttribute = [](const char*, const char*, const void*, std::size_t) {
        errno = ENOTSUP;
        return -1;
    };
    XattrWarnings warnings;
    Xattr::carry(source_, dest_, "CLIPS/A001.mov", &warnings, calls);
    auto lines = warnings.warningLines();
    ASSERT_EQ(lines.size(), 2u);
    std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.english() < b.english(); });
    // "_kMDItemUserTags" sorts before "kMDItemFinderComment".
    EXPECT_EQ(lines[0].english(), "CLIPS/A001.mov: could not carry " + tags + " (errno " + std::to_string(ENOTSUP) + ")");
    EXPECT_EQ(lines[1].english(), "CLIPS/A001.mov: could not carry " + comment + " (could not be read from the source)");
    EXPECT_EQ(lines[0].key(), "%@: could not carry %@ (%@)");
    EXPECT_EQ(lines[0].app(), isolateOpen + "CLIPS/A001.mov" + isolateClose + ": could not carry " + isolateOpen + tags +
                                  isolateClose + " (errno " + std::to_string(ENOTSUP) + ")");
    // The reason travels as a text of its own, rendered wherever the line is.
    EXPECT_TRUE(lines[0].payload().args.at(2).text()->isVerbatim());
    const auto* reason = lines[1].payload().args.at(2).text();
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->key(), "could not be read from the source");
}

TEST(XattrCapability, VolumeFactsDecide) {
    struct Case {
        const char* what;
        Xattr::VolumeFacts facts;
        std::optional<bool> carries;
    };
    for (const Case& c : {Case{"statfs failed", {std::nullopt, 0}, std::nullopt},
                          Case{"exFAT driver", {0x2011BAB0, std::nullopt}, false},
                          Case{"probe answered", {0xEF53, 0}, true},
                          Case{"probe refused", {0x65735546, EOPNOTSUPP}, false},
                          Case{"probe denied", {0x6969, EACCES}, std::nullopt}})
        EXPECT_EQ(Xattr::nativeAttributes(c.facts), c.carries) << c.what;
    Xattr::SystemCalls calls = Xattr::SystemCalls::real();
    calls.volumeFacts = [](const char*) { return Xattr::VolumeFacts{0x4d44, std::nullopt}; };  // FAT
    EXPECT_EQ(Xattr::nativeAttributes("/anything", calls), false);
    EXPECT_EQ(Xattr::nativeAttributes("/no/such/path/at/all"), std::nullopt);
}

TEST(XattrPolicy, CarriedNamesAreExact) {
    for (const auto& name : marlox::XattrPolicy::carried) EXPECT_TRUE(marlox::XattrPolicy::carries(name)) << name;
    EXPECT_EQ(marlox::XattrPolicy::carried.front(), tags);
    for (const auto& refusal : marlox::XattrPolicy::refused) {
        EXPECT_FALSE(marlox::XattrPolicy::carries(refusal.name)) << refusal.name;
        EXPECT_FALSE(refusal.why.empty());
    }
    for (const char* other : {"com.apple.metadata:_kMDItemUserTags", "user.com.apple.metadata:_kmditemusertags",
                              "user.xdg.tags ", "user.xdg", ""})
        EXPECT_FALSE(marlox::XattrPolicy::carries(other)) << other;
}

TEST(XattrWarnings, FiftyLinesThenACount) {
    for (int recorded : {0, 1, 50, 51, 53}) {
        SCOPED_TRACE(recorded);
        XattrWarnings warnings;
        for (int i = 0; i < recorded; ++i)
            warnings.record("A" + std::to_string(i) + ".mov", tags, EngineText::verbatim("errno 95"));
        const auto [lines, total] = warnings.snapshot();
        EXPECT_EQ(total, recorded);
        EXPECT_EQ(lines.size(), static_cast<std::size_t>(std::min(recorded, 50)));
        EXPECT_EQ(warnings.isEmpty(), recorded == 0);
        const auto shown = warnings.warningLines();
        if (recorded <= 50) {
            EXPECT_EQ(shown, lines);
            continue;
        }
        ASSERT_EQ(shown.size(), 51u);
        EXPECT_EQ(shown.back().english(), std::to_string(recorded - 50) +
                                              " more file tags or comments could not be carried to the destination "
                                              "either, and are not listed one by one.");
        EXPECT_EQ(shown.back().key(), "%lld more Finder tags or comments could not be carried to the destination "
                                      "either, and are not listed one by one.");
        EXPECT_EQ(shown[49].english(), "A49.mov: could not carry " + tags + " (errno 95)");
    }
}

TEST(XattrWarnings, ThreadsRecordIntoOneCollector) {
    XattrWarnings warnings;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&warnings, t] {
            for (int i = 0; i < 40; ++i) warnings.record(std::to_string(t) + "/" + std::to_string(i), tags,
                                                         EngineText::verbatim("errno 5"));
        });
    for (auto& thread : threads) thread.join();
    const auto [lines, total] = warnings.snapshot();
    EXPECT_EQ(total, 160);
    EXPECT_EQ(lines.size(), 50u);
    EXPECT_EQ(warnings.warningLines().back().english().substr(0, 4), "110 ");
}

TEST(SourceReadCounter, CountsOpensPerPath) {
    SourceReadCounter counter;
    EXPECT_EQ(counter.total(), 0);
    EXPECT_EQ(counter.maxOpensOfAnyFile(), 0);
    EXPECT_EQ(counter.distinctFiles(), 0);

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&counter] {
            for (int i = 0; i < 100; ++i) counter.record("/card/A001.mov");
            counter.record("/card/A002.mov");
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter.total(), 404);
    EXPECT_EQ(counter.opens("/card/A001.mov"), 400);
    EXPECT_EQ(counter.opens("/card/A002.mov"), 4);
    EXPECT_EQ(counter.opens("/card/A003.mov"), 0);
    EXPECT_EQ(counter.maxOpensOfAnyFile(), 400);
    EXPECT_EQ(counter.distinctFiles(), 2);

    counter.reset();
    EXPECT_EQ(counter.total(), 0);
    EXPECT_EQ(counter.maxOpensOfAnyFile(), 0);
    EXPECT_EQ(counter.distinctFiles(), 0);
    EXPECT_EQ(counter.opens("/card/A001.mov"), 0);
}

}  // namespace
