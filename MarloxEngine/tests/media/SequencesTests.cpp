#include "media/Sequences.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <limits>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "text/LocalizationTable.h"

namespace Sequences = marlox::Sequences;
using marlox::EngineText;
using marlox::Language;
using marlox::ReportLanguage;
using Sequences::FrameRange;
using Sequences::FrameSequence;
using Sequences::Key;
using Sequences::Member;

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

struct NameCase {
    const char* name;
    std::optional<Member> member;
};

const std::vector<NameCase> kNames = {
    {"A001_C002_0001.DPX", Member{"A001_C002_", 1, 4, "dpx"}},
    {"plate.1001.exr", Member{"plate.", 1001, 4, "exr"}},
    {"0001.exr", Member{"", 1, 4, "exr"}},
    {"shot_000.Exr", Member{"shot_", 0, 3, "exr"}},
    {"A_1000.dpx", Member{"A_", 1000, 4, "dpx"}},
    {"x.dpx.exr", std::nullopt},       // "x.dpx" ends in no digits
    {"12345.dpx.exr", std::nullopt},
    {"clip_01.dpx", std::nullopt},     // two digits
    {"frame0042.tif", std::nullopt},   // extension
    {"frame0042", std::nullopt},       // no extension
    {"frame0042.", std::nullopt},
    {".dpx", std::nullopt},
    {"frame0042.dpx ", std::nullopt},  // the extension is "dpx "
    {"frame\u0663\u0664\u0665.dpx", std::nullopt},  // Arabic-Indic digits are no digits here
    {"frame\u0661123.dpx", Member{"frame\u0661", 123, 3, "dpx"}},
    {"A_\u0301123.dpx", Member{"A_\u0301", 123, 3, "dpx"}},
    // U+0600 joins the digit after it into one character.
    {"\u06000001.dpx", Member{"\u06000", 1, 3, "dpx"}},
    {"\u0600001.dpx", std::nullopt},
    {"A_9223372036854775807.dpx", Member{"A_", kMax, 19, "dpx"}},
    {"A_9223372036854775808.dpx", std::nullopt},  // one past the 64-bit range
    {"A_12345678901234567890.dpx", std::nullopt},
    {"A_000000000000000000000042.dpx", Member{"A_", 42, 24, "dpx"}},
};

FrameSequence run(std::vector<std::int64_t> frames, int digits = 4, std::string prefix = "SHOT_",
                  std::string ext = "dpx") {
    return FrameSequence(Key{"", std::move(prefix), digits, std::move(ext)}, std::move(frames), 0);
}

std::vector<std::int64_t> range(std::int64_t from, std::int64_t to) {
    std::vector<std::int64_t> out;
    for (std::int64_t i = from; i <= to; ++i) out.push_back(i);
    return out;
}

}  // namespace

TEST(Sequences, RecognisesFrameFilesByName) {
    for (const NameCase& c : kNames) EXPECT_EQ(Sequences::member(c.name), c.member) << c.name;
}

TEST(Sequences, KeysCarryTheFolder) {
    EXPECT_EQ(Sequences::key("A_0001.DPX", "reel/1"), (Key{"reel/1", "A_", 4, "dpx"}));
    EXPECT_EQ(Sequences::key("reel/1/A_0001.DPX"), (Key{"reel/1", "A_", 4, "dpx"}));
    EXPECT_EQ(Sequences::key("A_0001.dpx"), (Key{"", "A_", 4, "dpx"}));
    EXPECT_EQ(Sequences::key("reel/1/notes.txt"), std::nullopt);
    EXPECT_EQ(Sequences::key("reel/A_01.dpx"), std::nullopt);
}

TEST(Sequences, KeysCompareAsTextButCaseSensitively) {
    const Key composed{"caf\u00E9", "\u00C9_", 4, "dpx"};
    const Key decomposed{"cafe\u0301", "E\u0301_", 4, "dpx"};
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(std::hash<Key>{}(composed), std::hash<Key>{}(decomposed));
    EXPECT_EQ(std::unordered_set<Key>({composed, decomposed}).size(), 1u);

    EXPECT_NE((Key{"", "a_", 4, "dpx"}), (Key{"", "A_", 4, "dpx"}));
    EXPECT_NE((Key{"", "A_", 3, "dpx"}), (Key{"", "A_", 4, "dpx"}));
    EXPECT_NE((Key{"x", "A_", 4, "dpx"}), (Key{"", "A_", 4, "dpx"}));
    // Ill-formed bytes are compared as they are, never through a replacement character.
    EXPECT_NE((Key{"", "A\xFF", 4, "dpx"}), (Key{"", "A\xFE", 4, "dpx"}));
    EXPECT_EQ((Key{"", "A\xFF", 4, "dpx"}), (Key{"", "A\xFF", 4, "dpx"}));
}

TEST(Sequences, GroupsRunsAndKeepsTheRestLooseInInputOrder) {
    const auto g = Sequences::group({
        {"notes.txt", 1},
        {"A/SHOT_0002.dpx", 10},
        {"A/SHOT_0001.dpx", 10},
        {"B/SHOT_0001.dpx", 7},
        {"A/other_0001.exr", 5},
        {"A/SHOT_0003.dpx", 10},
        {"B/SHOT_0002.dpx", 7},
        {"A/other_0002.exr", 5},
        {"B/SHOT_0003.dpx", 7},
        {"B/SHOT_0005.dpx", 7},
        {"readme", 2},
    });
    ASSERT_EQ(g.sequences.size(), 2u);
    EXPECT_EQ(g.sequences[0], FrameSequence(Key{"A", "SHOT_", 4, "dpx"}, {1, 2, 3}, 30));
    EXPECT_EQ(g.sequences[1], FrameSequence(Key{"B", "SHOT_", 4, "dpx"}, {1, 2, 3, 5}, 28));
    EXPECT_EQ(g.loose, (std::vector<std::string>{"notes.txt", "A/other_0001.exr", "A/other_0002.exr", "readme"}));

    const auto empty = Sequences::group({});
    EXPECT_TRUE(empty.sequences.empty());
    EXPECT_TRUE(empty.loose.empty());
}

TEST(Sequences, DigitCountSplitsRuns) {
    const auto one = Sequences::group({{"A_0998.dpx", 1}, {"A_0999.dpx", 1}, {"A_1000.dpx", 1}});
    ASSERT_EQ(one.sequences.size(), 1u);
    EXPECT_EQ(one.sequences[0].first(), 998);
    EXPECT_EQ(one.sequences[0].last(), 1000);
    EXPECT_TRUE(one.loose.empty());

    const auto none = Sequences::group({{"A_998.dpx", 1}, {"A_999.dpx", 1}, {"A_1000.dpx", 1}});
    EXPECT_TRUE(none.sequences.empty());
    EXPECT_EQ(none.loose, (std::vector<std::string>{"A_998.dpx", "A_999.dpx", "A_1000.dpx"}));
}

TEST(Sequences, ExtensionCaseSharesARunAndDuplicatesCountPerFile) {
    const auto mixed = Sequences::group({{"B_0001.DPX", 1}, {"B_0002.dpx", 2}, {"B_0003.Dpx", 4}});
    ASSERT_EQ(mixed.sequences.size(), 1u);
    EXPECT_EQ(mixed.sequences[0].displayName(), "B_[0001-0003].dpx");

    // Two spellings of frame 1 and frame 2: three files, two numbers, all bytes.
    const auto twice = Sequences::group({{"C_0001.dpx", 100}, {"C_0001.DPX", 20}, {"C_0002.dpx", 3}});
    ASSERT_EQ(twice.sequences.size(), 1u);
    EXPECT_EQ(twice.sequences[0].frames, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(twice.sequences[0].totalBytes, 123);
    EXPECT_EQ(twice.sequences[0].fileCount(), 2);
    EXPECT_TRUE(twice.loose.empty());

    const auto prefixCase = Sequences::group({{"d_0001.dpx", 1}, {"D_0002.dpx", 1}, {"d_0003.dpx", 1}});
    EXPECT_TRUE(prefixCase.sequences.empty());
    EXPECT_EQ(prefixCase.loose.size(), 3u);
}

TEST(Sequences, CanonicallyEquivalentNamesShareARun) {
    const auto g = Sequences::group({{"caf\u00E9_0001.exr", 1}, {"cafe\u0301_0002.exr", 1}, {"caf\u00E9_0003.exr", 1}});
    ASSERT_EQ(g.sequences.size(), 1u);
    EXPECT_EQ(g.sequences[0].key.prefix, "caf\u00E9_");  // as the first file spells it
    EXPECT_EQ(g.sequences[0].fileCount(), 3);
}

TEST(Sequences, ShortRunsGiveTheirFilesBackInPlace) {
    const auto g = Sequences::group({
        {"a.txt", 1}, {"X_0001.dpx", 1}, {"b.txt", 1}, {"Y_0001.exr", 1}, {"X_0002.dpx", 1}, {"Y_0002.exr", 1},
        {"Y_0003.exr", 1},
    });
    ASSERT_EQ(g.sequences.size(), 1u);
    EXPECT_EQ(g.sequences[0].key.prefix, "Y_");
    EXPECT_EQ(g.loose, (std::vector<std::string>{"a.txt", "X_0001.dpx", "b.txt", "X_0002.dpx"}));

    // A path listed twice takes the place of its later listing.
    const auto repeated = Sequences::group({{"a.txt", 1}, {"b.txt", 1}, {"a.txt", 1}});
    EXPECT_EQ(repeated.loose, (std::vector<std::string>{"b.txt", "a.txt", "a.txt"}));
}

TEST(Sequences, NumericNamesAndOversizedNumbers) {
    std::vector<Sequences::File> files;
    for (int i = 1; i <= 100; ++i) files.push_back({fmt::format("{:04}.exr", i), 1000});
    files.push_back({"A_12345678901234567890.exr", 1});
    const auto g = Sequences::group(files);
    ASSERT_EQ(g.sequences.size(), 1u);
    EXPECT_EQ(g.sequences[0].displayName(), "[0001-0100].exr");
    EXPECT_EQ(g.sequences[0].totalBytes, 100'000);
    EXPECT_EQ(g.loose, (std::vector<std::string>{"A_12345678901234567890.exr"}));

    const auto huge = Sequences::group({{"H_9223372036854775807.dpx", kMax}, {"H_9223372036854775806.dpx", kMax},
                                        {"H_9223372036854775805.dpx", 1}});
    ASSERT_EQ(huge.sequences.size(), 1u);
    EXPECT_EQ(huge.sequences[0].totalBytes, kMax);  // saturates
}

TEST(Sequences, FiguresOfARun) {
    const FrameSequence holes = run({9, 5, 1, 5});
    EXPECT_EQ(holes.frames, (std::vector<std::int64_t>{1, 5, 9}));
    EXPECT_EQ(holes.first(), 1);
    EXPECT_EQ(holes.last(), 9);
    EXPECT_EQ(holes.fileCount(), 3);
    EXPECT_EQ(holes.expectedCount(), 9);
    EXPECT_EQ(holes.gaps(), (std::vector<FrameRange>{{2, 4}, {6, 8}}));
    EXPECT_FALSE(holes.isComplete());
    EXPECT_TRUE(holes.isWhole({1, 2, 3, 4, 5, 6, 7, 8, 9}));

    const FrameSequence whole = run(range(1, 120));
    EXPECT_TRUE(whole.isComplete());
    EXPECT_EQ(whole.displayName(), "SHOT_[0001-0120].dpx");
    EXPECT_EQ(whole.coverageSentence(), "120 frames, complete");

    const FrameSequence wide = run({kMin, kMax}, 3);
    EXPECT_EQ(wide.expectedCount(), kMax);
    EXPECT_EQ(run({kMin, -1}).expectedCount(), kMax);
    EXPECT_EQ(run({kMin + 1, -1}).expectedCount(), kMax);
    EXPECT_EQ(run({kMin + 2, -1}).expectedCount(), kMax - 1);

    const FrameSequence empty = run({});
    EXPECT_EQ(empty.first(), 0);
    EXPECT_EQ(empty.last(), 0);
    EXPECT_EQ(empty.expectedCount(), 0);
    EXPECT_EQ(empty.displayName(), "SHOT_[0000-0000].dpx");
    EXPECT_TRUE(empty.gaps().empty());
    EXPECT_TRUE(empty.gaps({1, 2}).empty());
    EXPECT_TRUE(empty.isComplete());
    EXPECT_EQ(empty.coverageSentence({1, 2}), "0 frames, complete");
}

TEST(Sequences, PaddedNumbers) {
    const FrameSequence four = run({1}, 4);
    EXPECT_EQ(four.padded(7), "0007");
    EXPECT_EQ(four.padded(0), "0000");
    EXPECT_EQ(four.padded(12345), "12345");
    EXPECT_EQ(four.padded(-5), "-0005");
    EXPECT_EQ(four.padded(kMin), "-9223372036854775808");
    EXPECT_EQ(run({1}, 0).padded(3), "3");

    // The padded form of a parsed frame reproduces its digits as written.
    for (const char* name : {"A_0001.dpx", "A_000.dpx", "A_000000000000000000000042.dpx", "A_9223372036854775807.dpx"}) {
        const auto m = Sequences::member(name);
        ASSERT_TRUE(m) << name;
        EXPECT_EQ("A_" + run({m->frame}, m->digits).padded(m->frame) + ".dpx", name);
    }
}

TEST(Sequences, GapsAgainstDeliveredFrames) {
    const FrameSequence ten = run(range(1, 10));
    EXPECT_EQ(ten.gaps({1, 2, 3, 7, 10}), (std::vector<FrameRange>{{4, 6}, {8, 9}}));
    EXPECT_EQ(ten.gaps({}), (std::vector<FrameRange>{{1, 10}}));
    EXPECT_EQ(ten.gaps({2, 9}), (std::vector<FrameRange>{{1, 1}, {3, 8}, {10, 10}}));
    // Numbers outside the span neither count nor make gaps; numbers inside count even when not frames.
    EXPECT_EQ(ten.gaps({-4, 0, 11, 500}), (std::vector<FrameRange>{{1, 10}}));
    EXPECT_TRUE(run({1, 3}).gaps({1, 2, 3}).empty());
    EXPECT_EQ(ten.coverageSentence({0, 1, 2, 3, 7, 10, 11}), "5 of 10 frames, missing 0004\u20130006, 0008\u20130009");

    // Spans at the edges of the 64-bit range.
    const FrameSequence top = run({kMax - 3, kMax});
    EXPECT_EQ(top.gaps(), (std::vector<FrameRange>{{kMax - 2, kMax - 1}}));
    EXPECT_EQ(top.gaps({kMax - 3}), (std::vector<FrameRange>{{kMax - 2, kMax}}));
    const FrameSequence bottom = run({kMin, kMin + 3});
    EXPECT_EQ(bottom.gaps(), (std::vector<FrameRange>{{kMin + 1, kMin + 2}}));
}

TEST(Sequences, CoverageTexts) {
    const FrameSequence ten = run(range(1, 10));
    const EngineText partial = ten.coverageText({1, 2, 3, 7, 10});
    EXPECT_EQ(partial.key(), "%lld of %@ frames, missing %@");
    ASSERT_EQ(partial.payload().args.size(), 3u);
    EXPECT_EQ(*partial.payload().args[0].int64(), 5);
    EXPECT_EQ(*partial.payload().args[1].string(), "10");
    EXPECT_EQ(*partial.payload().args[2].string(), "0004\u20130006, 0008\u20130009");
    EXPECT_EQ(partial.english(), "5 of 10 frames, missing 0004\u20130006, 0008\u20130009");
    EXPECT_EQ(ten.coverageSentence({1, 2, 3, 7, 10}), partial.english());

    const EngineText single = run({1, 5, 9}, 3).coverageText({1, 3, 5, 9});
    EXPECT_EQ(single.english(), "4 of 9 frames, missing 002, 004, 006\u2013008");

    const EngineText complete = ten.coverageText({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    EXPECT_EQ(complete.key(), "%lld frames, complete");
    EXPECT_EQ(complete.english(), "10 frames, complete");

    // The retired wording of the first key reads back as today's.
    const auto stored = EngineText::fromJson(
        {{"english", "5 of 10 frames \u2014 missing 4"}, {"key", "%lld of %@ frames \u2014 missing %@"},
         {"arguments", nlohmann::json::array({{{"int64", {{"_0", 5}}}}, {{"string", {{"_0", "10"}}}},
                                              {{"string", {{"_0", "4"}}}}})}});
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->key(), "%lld of %@ frames, missing %@");
}

TEST(Sequences, CoverageInAReportLanguage) {
    marlox::test::TempDir resources;
    resources.write("de.lproj/Localizable.strings",
                    "\"%lld frames, complete\" = \"%lld Frames, vollständig\";\n"
                    "\"%lld of %@ frames, missing %@\" = \"%lld von %@ Frames, es fehlen %@\";\n");
    marlox::test::ScopedEnv env("MARLOX_RESOURCES", resources.path().string());
    marlox::EngineLocalization::reloadTables();
    const ReportLanguage german(Language::de);
    const FrameSequence ten = run(range(1, 10));
    EXPECT_EQ(ten.coverageSentence({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, german), "10 Frames, vollständig");
    EXPECT_EQ(ten.coverageSentence({1, 10}, german), "2 von 10 Frames, es fehlen 0002\u20130009");
    EXPECT_EQ(ten.coverageSentence({1, 10}, ReportLanguage(Language::ja)), "2 of 10 frames, missing 0002\u20130009");
    EXPECT_EQ(ten.coverageSentence({1, 10}), "2 of 10 frames, missing 0002\u20130009");
    marlox::EngineLocalization::reloadTables();
}
