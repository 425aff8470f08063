#include "media/RecordingFormats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "text/LocalizationTable.h"

namespace RF = marlox::RecordingFormats;
namespace SpeedTest = marlox::SpeedTest;
using RF::Answer;
using RF::CardClass;
using RF::Format;
using RF::Verdict;
using nlohmann::json;

namespace {

const std::string kDash = "\u2014";

// Every row's id and need in decimal MB/s, in table order, as the makers' rates give them.
struct NeedRow {
    const char* id;
    double needMB;
};
const std::vector<NeedRow> kNeeds = {
    {"sony-a7s3-xavc-hs-4k120", 35},          {"sony-a7s3-xavc-si-4k60", 75},
    {"sony-a7s3-xavc-si-4k-sq120", 150},      {"sony-fx6-xavc-i-4k5994", 75},
    {"canon-r5c-xfavc-intra-4k5994", 101.25}, {"canon-r5c-crm-lt-8k2997", 161.25},
    {"canon-r5c-crm-st-8k2997", 247.5},       {"canon-r5c-crm-hq-8k2997", 265},
    {"canon-r5c-crm-lt-8k5994", 321.25},      {"panasonic-gh6-prores-hq-57k30", 237.5},
    {"prores-422hq-uhd-24", 88.375},          {"prores-422hq-uhd-5994", 221},
    {"prores-4444xq-4kdci-24", 212.125},      {"bmd-umpro12k-braw-12k-5to1-24", 578},
    {"bmd-umpro12k-braw-12k-8to1-24", 361},   {"bmd-umpro12k-braw-12k-12to1-24", 241},
    {"bmd-umpro12k-braw-8k-5to1-24", 257},    {"red-vraptor-8kvv-hq-24", 446.25},
    {"red-vraptor-8kvv-mq-24", 312.5},        {"red-vraptor-8kvv-lq-24", 195},
    {"red-komodo-6k-mq-24", 176.25},          {"red-komodo-6k-lq-24", 110},
};

// A curve whose sampled rate is `steady` throughout and whose bytes grow at `worst`, so its
// analysis finds that sustained rate and that slowest window; no steady state reads as a short
// run, no window as readings that cover too little time.
SpeedTest::Curve curve(std::optional<double> steady, std::optional<double> worst,
                       SpeedTest::Direction direction = SpeedTest::Direction::write) {
    SpeedTest::Curve c;
    c.direction = direction;
    c.elapsed = steady ? (worst ? 40 : 12) : 5;
    const double first = steady && !worst ? 9 : 0.5;
    for (double at = first; at <= c.elapsed - 0.5 + 1e-9; at += 0.5)
        c.samples.push_back({at, steady.value_or(100e6), static_cast<std::int64_t>(worst.value_or(100e6) * at)});
    return c;
}

// A write curve holding `steady` past its cache with `worst` as its slowest window, over a USB
// link whose ceiling is `ceiling` (only 0 or 100 MB/s are asked for).
SpeedTest::Result measured(std::optional<double> steady, std::optional<double> worst,
                           std::optional<double> ceiling = std::nullopt) {
    SpeedTest::Result r;
    r.target.volumeName = "CARD";
    r.write = curve(steady, worst);
    if (steady && worst) {
        EXPECT_EQ(r.write->steadyState(), steady > 0 ? steady : std::nullopt);
        if (steady > 0) EXPECT_NEAR(r.write->worstWindow()->bytesPerSecond, *worst, 1);
    }
    if (ceiling) {
        SpeedTest::Link link;
        if (*ceiling > 0) link.bitsPerSecond = *ceiling * 10;  // a USB link up to 5 Gb/s carries a tenth of its rate
        r.target.link = link;
        EXPECT_EQ(link.ceilingBytesPerSecond(), *ceiling > 0 ? ceiling : std::nullopt);
    }
    return r;
}

}  // namespace

TEST(RecordingFormats, TheFormatTable) {
    const auto& all = RF::all();
    ASSERT_EQ(all.size(), kNeeds.size());
    std::unordered_set<std::string> ids;
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].id, kNeeds[i].id) << "row " << i + 1;
        EXPECT_DOUBLE_EQ(all[i].needBytesPerSecond(), kNeeds[i].needMB * 1e6) << all[i].id;
        EXPECT_TRUE(ids.insert(all[i].id).second) << all[i].id;
    }

    EXPECT_EQ(all[0], (Format{"sony-a7s3-xavc-hs-4k120", "Sony \u03B17S III / FX3", "XAVC HS 4K 120p", 280}));
    EXPECT_EQ(all[2], (Format{"sony-a7s3-xavc-si-4k-sq120", "Sony \u03B17S III / FX3", "XAVC S-I 4K S&Q 120p", 1200}));
    EXPECT_EQ(all[4], (Format{"canon-r5c-xfavc-intra-4k5994", "Canon EOS R5 C", "XF-AVC Intra 4K 59.94p", 810}));
    EXPECT_EQ(all[11], (Format{"prores-422hq-uhd-5994", "Apple ProRes", "422 HQ UHD 60p", 1768}));
    EXPECT_EQ(all[13], (Format{"bmd-umpro12k-braw-12k-5to1-24", "Blackmagic URSA Mini Pro 12K", "BRAW 12K 5:1 24p", 4624}));
    EXPECT_EQ(all[17], (Format{"red-vraptor-8kvv-hq-24", "RED V-RAPTOR 8K VV", "REDCODE HQ 8K 24p", 3570}));
    EXPECT_EQ(all[21], (Format{"red-komodo-6k-lq-24", "RED KOMODO 6K", "REDCODE LQ 6K 24p", 880}));
    EXPECT_EQ(all[0].title(), "Sony \u03B17S III / FX3 \u00B7 XAVC HS 4K 120p");

    EXPECT_EQ(RF::tableVersion, "2026-09-30.1");
    EXPECT_EQ(RF::okHeadroom, 1.25);
}

TEST(RecordingFormats, LooksFormatsUpById) {
    EXPECT_EQ(RF::format("prores-422hq-uhd-24"), RF::all()[10]);
    EXPECT_EQ(RF::format("red-komodo-6k-lq-24"), RF::all()[21]);
    EXPECT_EQ(RF::format(std::nullopt), std::nullopt);
    EXPECT_EQ(RF::format("RED-KOMODO-6K-LQ-24"), std::nullopt);
    EXPECT_EQ(RF::format(""), std::nullopt);
}

TEST(RecordingFormats, FormatJson) {
    const Format f = RF::all()[2];
    const json j = f.toJson();
    EXPECT_EQ(j, (json{{"id", "sony-a7s3-xavc-si-4k-sq120"}, {"camera", "Sony \u03B17S III / FX3"},
                       {"name", "XAVC S-I 4K S&Q 120p"}, {"megabitsPerSecond", 1200.0}}));
    EXPECT_EQ(Format::fromJson(j), f);
    EXPECT_EQ(Format::fromJson(json{{"id", "x"}, {"camera", "c"}, {"name", "n"}, {"megabitsPerSecond", 88.5}}),
              (Format{"x", "c", "n", 88.5}));

    for (const char* missing : {"id", "camera", "name", "megabitsPerSecond"}) {
        json partial = j;
        partial.erase(missing);
        EXPECT_EQ(Format::fromJson(partial), std::nullopt) << missing;
    }
    json textRate = j;
    textRate["megabitsPerSecond"] = "1200";
    EXPECT_EQ(Format::fromJson(textRate), std::nullopt);
    json numericName = j;
    numericName["name"] = 5;
    EXPECT_EQ(Format::fromJson(numericName), std::nullopt);
    EXPECT_EQ(Format::fromJson(json::array()), std::nullopt);

    EXPECT_EQ(std::hash<Format>{}(f), std::hash<Format>{}(*Format::fromJson(j)));
}

TEST(RecordingFormats, CardClasses) {
    struct Row {
        const char* stored;
        const char* label;
        double promised;
    };
    const std::vector<Row> rows = {{"v30", "V30", 30e6},          {"v60", "V60", 60e6},
                                   {"v90", "V90", 90e6},          {"vpg200", "VPG200", 200e6},
                                   {"vpg400", "VPG400", 400e6},   {"vpg800", "VPG800", 800e6},
                                   {"vpg1600", "VPG1600", 1600e6}};
    ASSERT_EQ(CardClass::allCases().size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CardClass c = CardClass::allCases()[i];
        EXPECT_EQ(c.rawValue(), rows[i].stored);
        EXPECT_EQ(c.label(), rows[i].label);
        EXPECT_EQ(c.promisedBytesPerSecond(), rows[i].promised);
        EXPECT_EQ(CardClass::fromRawValue(rows[i].stored), c);
        EXPECT_EQ(CardClass::fromJson(c.toJson()), c);
    }
    EXPECT_EQ(CardClass::fromRawValue("V30"), std::nullopt);
    EXPECT_EQ(CardClass::fromJson(json(30)), std::nullopt);
}

TEST(RecordingFormats, VerdictsAndChips) {
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"ok", "OK"}, {"tight", "TIGHT"}, {"no", "NO"}, {"notMeasured", "NOT MEASURED"}, {"cantTell", "CAN'T TELL"}};
    ASSERT_EQ(Verdict::allCases().size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Verdict v = Verdict::allCases()[i];
        EXPECT_EQ(v.rawValue(), rows[i].first);
        EXPECT_EQ(v.chip(), rows[i].second);
        EXPECT_EQ(Verdict::fromRawValue(rows[i].first), v);
        EXPECT_EQ(Verdict::fromJson(v.toJson()), v);
    }
    EXPECT_EQ(Verdict::fromRawValue("OK"), std::nullopt);
    EXPECT_EQ(Verdict::fromRawValue("notmeasured"), std::nullopt);
}

TEST(RecordingFormats, TheVerdictRule) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double need;
        std::optional<double> measured;
        bool linkLimited;
        Verdict verdict;
    };
    const std::vector<Case> cases = {
        {75e6, 93'750'000, false, Verdict::ok},   {75e6, 93'749'999, false, Verdict::tight},
        {75e6, 75e6, false, Verdict::tight},      {75e6, 74'999'999, false, Verdict::no},
        {75e6, 74'999'999, true, Verdict::cantTell}, {75e6, 200e6, true, Verdict::ok},
        {75e6, 80e6, true, Verdict::tight},       {75e6, std::nullopt, true, Verdict::notMeasured},
        {75e6, 0, false, Verdict::notMeasured},   {75e6, -1, false, Verdict::notMeasured},
        {75e6, nan, false, Verdict::notMeasured}, {0, 80e6, false, Verdict::notMeasured},
        {-5, 80e6, false, Verdict::notMeasured},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RF::verdict(c.need, c.measured, c.linkLimited), c.verdict)
            << c.need << " " << c.measured.value_or(-99) << " " << c.linkLimited;
    }
}

TEST(RecordingFormats, HeadroomAndItsLabel) {
    EXPECT_EQ(RF::headroom(75e6, 93'750'000), 1.25);
    EXPECT_EQ(RF::headroom(75e6, 75e6), 1.0);
    EXPECT_EQ(RF::headroom(75e6, std::nullopt), std::nullopt);
    EXPECT_EQ(RF::headroom(75e6, 0), std::nullopt);
    EXPECT_EQ(RF::headroom(0, 75e6), std::nullopt);

    EXPECT_EQ(RF::headroomLabel(1.25), "1.25\u00D7");
    EXPECT_EQ(RF::headroomLabel(1.4), "1.40\u00D7");
    EXPECT_EQ(RF::headroomLabel(80.0 / 35.0), "2.29\u00D7");
    EXPECT_EQ(RF::headroomLabel(0.5), "0.50\u00D7");
    EXPECT_EQ(RF::headroomLabel(12.0), "12.00\u00D7");
    EXPECT_EQ(RF::headroomLabel(std::nullopt), kDash);
}

TEST(RecordingFormats, AnswersJudgeTheSlowestHeldRate) {
    // Steady 120 MB/s, slowest window 80 MB/s: judged on 80.
    const auto answers = RF::answers(measured(120e6, 80e6), std::nullopt, RF::all());
    ASSERT_EQ(answers.size(), RF::all().size());
    for (std::size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i].format, RF::all()[i]);
        ASSERT_TRUE(answers[i].headroom);
        EXPECT_EQ(*answers[i].headroom, 80e6 / RF::all()[i].needBytesPerSecond());
        EXPECT_EQ(answers[i].verdict, RF::verdict(RF::all()[i].needBytesPerSecond(), 80e6, false));
    }
    EXPECT_EQ(answers[0].headroom, 80e6 / 35e6);
    EXPECT_EQ(answers[0].verdict, Verdict::ok);       // 35 MB/s
    EXPECT_EQ(answers[1].verdict, Verdict::tight);    // 75 MB/s
    EXPECT_EQ(answers[10].verdict, Verdict::no);      // 88.375 MB/s
    EXPECT_EQ(answers[0].id(), "sony-a7s3-xavc-hs-4k120");

    // A window faster than the steady state: the steady state is the smaller.
    EXPECT_EQ(RF::answers(measured(70e6, 90e6), std::nullopt, RF::all())[1].verdict, Verdict::no);
}

TEST(RecordingFormats, NothingMeasured) {
    SpeedTest::Result readOnly;
    readOnly.read = curve(300e6, 300e6, SpeedTest::Direction::read);

    const std::vector<SpeedTest::Result> results = {
        readOnly,
        measured(std::nullopt, 80e6),   // a stored window without a steady state counts for nothing
        measured(120e6, std::nullopt),
        measured(0, 0),
        measured(120e6, 0),
        measured(-3, 80e6),
    };
    for (const auto& r : results) {
        for (const Answer& a : RF::answers(r, std::nullopt, RF::all())) {
            EXPECT_EQ(a.verdict, Verdict::notMeasured) << a.id();
            EXPECT_EQ(a.headroom, std::nullopt);
            EXPECT_EQ(RF::headroomLabel(a.headroom), kDash);
        }
    }

    // A row without a usable need is not measured whatever the card did.
    const auto odd = RF::answers(measured(120e6, 100e6), std::nullopt,
                                 {Format{"zero", "c", "n", 0}, Format{"small", "c", "n", 8}});
    EXPECT_EQ(odd[0].verdict, Verdict::notMeasured);
    EXPECT_EQ(odd[0].headroom, std::nullopt);
    EXPECT_EQ(odd[1].verdict, Verdict::ok);
    EXPECT_EQ(odd[1].headroom, 100.0);
    EXPECT_TRUE(RF::answers(measured(120e6, 100e6), std::nullopt, {}).empty());
}

TEST(RecordingFormats, ANearlySaturatedLinkCannotTell) {
    const auto atNinetyPercent = RF::answers(measured(90e6, 90e6, 100e6), std::nullopt, RF::all());
    const auto belowNinetyPercent = RF::answers(measured(89'999'999, 89'999'999, 100e6), std::nullopt, RF::all());
    for (std::size_t i = 0; i < RF::all().size(); ++i) {
        const double need = RF::all()[i].needBytesPerSecond();
        if (90e6 >= need) {
            EXPECT_NE(atNinetyPercent[i].verdict, Verdict::cantTell) << atNinetyPercent[i].id();
            EXPECT_EQ(atNinetyPercent[i].verdict, RF::verdict(need, 90e6, false));
        } else {
            EXPECT_EQ(atNinetyPercent[i].verdict, Verdict::cantTell) << atNinetyPercent[i].id();
            EXPECT_EQ(atNinetyPercent[i].headroom, 90e6 / need);
        }
        if (89'999'999 < need) {
            EXPECT_EQ(belowNinetyPercent[i].verdict, Verdict::no) << belowNinetyPercent[i].id();
        }
    }
    EXPECT_EQ(atNinetyPercent[0].verdict, Verdict::ok);
    EXPECT_EQ(atNinetyPercent[1].verdict, Verdict::tight);

    // The link test reads the steady state, not the slower window.
    EXPECT_EQ(RF::answers(measured(95e6, 50e6, 100e6), std::nullopt, RF::all())[1].verdict, Verdict::cantTell);
    // No link, a link of unknown speed or a ceiling of 0: a plain short fall.
    EXPECT_EQ(RF::answers(measured(95e6, 50e6), std::nullopt, RF::all())[1].verdict, Verdict::no);
    SpeedTest::Result unknownLink = measured(95e6, 50e6);
    unknownLink.target.link = SpeedTest::Link{};
    EXPECT_EQ(RF::answers(unknownLink, std::nullopt, RF::all())[1].verdict, Verdict::no);
    EXPECT_EQ(RF::answers(measured(95e6, 50e6, 0), std::nullopt, RF::all())[1].verdict, Verdict::no);
}

TEST(RecordingFormats, APinnedFormatComesFirst) {
    const auto r = measured(120e6, 80e6);
    const auto pinned = RF::answers(r, "red-komodo-6k-lq-24", RF::all());
    ASSERT_EQ(pinned.size(), 22u);
    EXPECT_EQ(pinned[0].id(), "red-komodo-6k-lq-24");
    for (std::size_t i = 1; i < pinned.size(); ++i) EXPECT_EQ(pinned[i].format, RF::all()[i - 1]);

    const auto middle = RF::answers(r, "prores-422hq-uhd-24", RF::all());
    EXPECT_EQ(middle[0].id(), "prores-422hq-uhd-24");
    EXPECT_EQ(middle[1].id(), "sony-a7s3-xavc-hs-4k120");
    EXPECT_EQ(middle[11].id(), "prores-422hq-uhd-5994");

    EXPECT_EQ(RF::answers(r, "no-such-format", RF::all()), RF::answers(r, std::nullopt, RF::all()));

    // The first of two rows with the pinned id moves; the other stays in place.
    const std::vector<Format> twice = {Format{"a", "c", "1", 100}, Format{"b", "c", "2", 100},
                                       Format{"b", "c", "3", 100}};
    const auto moved = RF::answers(r, "b", twice);
    EXPECT_EQ(moved[0].format.name, "2");
    EXPECT_EQ(moved[1].format.name, "1");
    EXPECT_EQ(moved[2].format.name, "3");
}

TEST(RecordingFormats, PinnedSentences) {
    const Answer tight{RF::all()[1], Verdict::tight, 1.0};
    EXPECT_EQ(RF::pinnedSentence(tight, 75e6),
              "At its slowest past the cache this card held 75.0 MB/s of sustained write, against 75.0 MB/s needed.");
    const Answer no{RF::all()[1], Verdict::no, 0.5};
    EXPECT_EQ(RF::pinnedSentence(no, std::nullopt),
              "At its slowest past the cache this card held " + kDash + " of sustained write, against 75.0 MB/s needed.");
    const Answer unknown{RF::all()[0], Verdict::notMeasured, std::nullopt};
    EXPECT_EQ(RF::pinnedSentence(unknown, std::nullopt),
              "No sustained write was measured, so whether this card keeps up with 35.0 MB/s is not known.");
    const Answer cantTell{RF::all()[21], Verdict::cantTell, 0.9};
    EXPECT_EQ(RF::pinnedSentence(cantTell, 99e6),
              "At its slowest past the cache this card held 99.0 MB/s, below the 110.0 MB/s needed, and that is "
              "close to all the link to this computer can carry. The limit may be the reader, so this does not say the "
              "card is too slow.");
}

TEST(RecordingFormats, ClassSentences) {
    const CardClass v90 = CardClass::v90;
    EXPECT_EQ(RF::classSentence(v90, 90e6),
              "You entered V90 (90.0 MB/s). Through this reader the card held 90.0 MB/s at its slowest past the "
              "cache, at or above that.");
    EXPECT_EQ(RF::classSentence(v90, 89'999'999),
              "You entered V90 (90.0 MB/s). Through this reader the card held 90.0 MB/s at its slowest past the "
              "cache, below that. A reader or its link can hold a card back, so this is a reading of the path, not "
              "proof about the card.");
    const std::string unmeasured =
        "You entered V90 (90.0 MB/s). No sustained write was measured, so it cannot be set against that.";
    EXPECT_EQ(RF::classSentence(v90, std::nullopt), unmeasured);
    EXPECT_EQ(RF::classSentence(v90, 0), unmeasured);
    EXPECT_EQ(RF::classSentence(CardClass::vpg1600, 2e9),
              "You entered VPG1600 (1.6 GB/s). Through this reader the card held 2.0 GB/s at its slowest past the "
              "cache, at or above that.");
}

TEST(RecordingFormats, InterfaceTextsComeFromTheCatalogue) {
    marlox::test::TempDir resources;
    resources.write("en.lproj/Localizable.strings",
                    "\"CAN'T TELL\" = \"UNSURE\";\n"
                    "\"You entered %@ (%@). No sustained write was measured, so it cannot be set against that.\" = "
                    "\"%@ at %@: not measured.\";\n");
    marlox::test::ScopedEnv env("MARLOX_RESOURCES", resources.path().string());
    marlox::EngineLocalization::reloadTables();
    EXPECT_EQ(Verdict(Verdict::cantTell).chip(), "UNSURE");
    EXPECT_EQ(Verdict(Verdict::ok).chip(), "OK");
    EXPECT_EQ(RF::classSentence(CardClass::v30, std::nullopt), "V30 at 30.0 MB/s: not measured.");
    marlox::EngineLocalization::reloadTables();
}
