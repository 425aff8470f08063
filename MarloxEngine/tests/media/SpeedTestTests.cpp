#include "media/SpeedTest.h"

#include <gtest/gtest.h>

#include <cmath>

#include <fmt/format.h>

#include "media/SpeedTestAnalysis.h"

namespace SpeedTest = marlox::SpeedTest;
using nlohmann::json;
using SpeedTest::Curve;
using SpeedTest::Direction;
using SpeedTest::Link;
using SpeedTest::Sample;
using SpeedTest::Window;

TEST(SpeedTest, StoredNames) {
    EXPECT_EQ(Direction(Direction::write).rawValue(), "write");
    EXPECT_EQ(Direction(Direction::read).rawValue(), "read");
    for (Direction d : Direction::allCases()) EXPECT_EQ(Direction::fromRawValue(d.rawValue()), d);
    EXPECT_EQ(Direction::fromRawValue("Write"), std::nullopt);

    ASSERT_EQ(Link::Kind::allCases().size(), 3u);
    EXPECT_EQ(Link::Kind(Link::Kind::usb).rawValue(), "usb");
    EXPECT_EQ(Link::Kind(Link::Kind::thunderbolt).rawValue(), "thunderbolt");
    EXPECT_EQ(Link::Kind(Link::Kind::pcie).rawValue(), "pcie");
    for (Link::Kind k : Link::Kind::allCases()) EXPECT_EQ(Link::Kind::fromRawValue(k.rawValue()), k);
    EXPECT_EQ(Link::Kind::fromRawValue("USB"), std::nullopt);
}

namespace {

// Samples every 0.5 s at `fast` up to `cliffAt` seconds and at `slow` after it, bytes following the rates.
Curve twoRateCurve(double fast, double slow, double cliffAt, double seconds, Direction direction = Direction::write) {
    Curve c;
    c.direction = direction;
    c.elapsed = seconds;
    std::int64_t total = 0;
    for (double at = 0.5; at <= seconds + 1e-9; at += 0.5) {
        const double rate = at <= cliffAt ? fast : slow;
        total += static_cast<std::int64_t>(rate * 0.5);
        c.samples.push_back({at, rate, total});
    }
    c.bytesMoved = total;
    return c;
}

}  // namespace

TEST(SpeedTest, AWriteThatFallsOffItsCache) {
    const Curve c = twoRateCurve(900e6, 90e6, 20, 60);
    EXPECT_EQ(c.burst(), 900e6);
    ASSERT_TRUE(c.cliffEdge());
    EXPECT_EQ(c.cliffEdge()->at, 20.5);
    EXPECT_EQ(c.steadyState(), 90e6);
    const auto cliff = c.cliff();
    ASSERT_TRUE(cliff);
    EXPECT_EQ(cliff->atSeconds, 20.5);
    EXPECT_EQ(cliff->afterBytes, c.cliffEdge()->cumulativeBytes);
    EXPECT_EQ(fmt::format("{:.1f}", cliff->dropFactor()), "10.0");
    const auto window = c.worstWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->startsAt, 20.5);
    EXPECT_EQ(window->seconds, 10);
    EXPECT_NEAR(window->bytesPerSecond, 90e6, 1);
    EXPECT_EQ(c.thermalDecline(), std::nullopt);
    EXPECT_EQ(c.headline(), "900.0 MB/s burst, 90.0 MB/s sustained");
    EXPECT_EQ(cliff->sentence(),
              "The write cache ran out after 18.0 GB (21 s in) and the rate fell to 90.0 MB/s, about 10.0 times slower "
              "than the 900.0 MB/s burst. Plan the day against the sustained figure.");
    EXPECT_EQ(c.sustainedCaveat(), std::nullopt);  // 39.5 s past the edge
}

TEST(SpeedTest, CurveFiguresAtTheirEdges) {
    Curve empty;
    EXPECT_EQ(empty.burst(), std::nullopt);
    EXPECT_EQ(empty.cliffEdge(), std::nullopt);
    EXPECT_EQ(empty.steadyState(), std::nullopt);
    EXPECT_EQ(empty.worstWindow(), std::nullopt);
    EXPECT_EQ(empty.cliff(), std::nullopt);
    EXPECT_EQ(empty.thermalDecline(), std::nullopt);
    EXPECT_EQ(empty.headline(), "not measured burst, sustained rate not measured");
    EXPECT_EQ(empty.steadyStateUnavailableReason(),
              "No write samples were taken, so nothing about a sustained write rate was measured.");

    // Samples only after 3 s: the burst is the largest of the whole run.
    EXPECT_EQ(SpeedTest::openingBurst({{4, 50, 1}, {5, 70, 2}, {6, 0, 3}}), 70);
    // Three slow samples that end the list make an edge; two never do.
    EXPECT_EQ(SpeedTest::cliffEdge({{1, 100, 1}, {4, 100, 2}, {5, 10, 3}, {6, 10, 4}, {7, 10, 5}}), (Sample{5, 10, 3}));
    EXPECT_EQ(SpeedTest::cliffEdge({{1, 100, 1}, {4, 100, 2}, {5, 100, 3}, {6, 10, 4}, {7, 10, 5}}), std::nullopt);

    // 11.9 s states no sustained rate; 12 s with six tail samples does.
    EXPECT_EQ(twoRateCurve(100e6, 100e6, 99, 11.9).steadyState(), std::nullopt);
    EXPECT_EQ(twoRateCurve(100e6, 100e6, 99, 12).steadyState(), 100e6);

    // A re-read of a small file claims nothing, and says why.
    Curve read = twoRateCurve(300e6, 300e6, 99, 30, Direction::read);
    read.passes = 2;
    read.fileBytes = 4'000'000'000;
    EXPECT_EQ(read.steadyState(), 300e6);
    read.fileBytes = 3'999'999'999;
    EXPECT_EQ(read.steadyState(), std::nullopt);
    EXPECT_EQ(read.steadyStateUnavailableReason(),
              "The scratch file was only 4.0 GB, so the read went over it 2 times. A drive can answer a re-read of a "
              "file that small from its own memory, so no sustained read rate is claimed.");

    // Samples covering 9.5 s past the start give no window even with a sustained rate.
    Curve shortTail;
    shortTail.elapsed = 12.5;
    for (double at = 3; at <= 12.5; at += 0.5) shortTail.samples.push_back({at, 50e6, static_cast<std::int64_t>(at * 50e6)});
    EXPECT_TRUE(shortTail.steadyState());
    EXPECT_EQ(shortTail.worstWindow(), std::nullopt);

    // A cliff 14.9 s before the end earns the caveat (its seconds rounded); 15 s does not.
    EXPECT_EQ(twoRateCurve(900e6, 90e6, 20, 35.4).sustainedCaveat(),
              "The run ended 15 s after the cache ran out, so the sustained figure rests on a short stretch. A longer "
              "recording may run slower.");
    EXPECT_EQ(twoRateCurve(900e6, 90e6, 20, 35.5).sustainedCaveat(), std::nullopt);
}

TEST(SpeedTest, DeclineNeedsEightMeasuredSamples) {
    Curve c;
    c.elapsed = 30;
    for (int i = 0; i < 7; ++i) c.samples.push_back({4.0 + i, i < 4 ? 100e6 : 85e6, i});
    EXPECT_EQ(c.thermalDecline(), std::nullopt);
    c.samples.push_back({11, 85e6, 8});
    const auto decline = c.thermalDecline();
    ASSERT_TRUE(decline);
    EXPECT_EQ(decline->from, 100e6);
    EXPECT_EQ(decline->to, 85e6);
    EXPECT_EQ(decline->sentence(),
              "The rate declined 15% across the run, from 100.0 MB/s to 85.0 MB/s. A long write heats a card, so a "
              "longer offload than this test may be slower than this test's own figure.");
    EXPECT_EQ((SpeedTest::Decline{0, 5, Direction::read}).percent(), 0);
    EXPECT_EQ((SpeedTest::Cliff{Direction::write, std::nullopt, std::nullopt, 5, 0}).dropFactor(), 0);
}

TEST(SpeedTest, HumanSeconds) {
    const std::pair<double, const char*> cases[] = {{5, "5.0 s"},   {45.5, "46 s"},      {89.4, "89 s"},
                                                    {90, "1m 30s"}, {150, "2m 30s"},     {3599.9, "59m 59s"},
                                                    {-1, "0 s"},    {-0.0, "0.0 s"},     {9.96, "10.0 s"},
                                                    {NAN, "0 s"},   {INFINITY, "0 s"}};
    for (const auto& [s, text] : cases) EXPECT_EQ(SpeedTest::humanSeconds(s), text) << s;
}

TEST(SpeedTest, LinkCeilingsAndTexts) {
    const auto usb = [](double bits) {
        Link l;
        l.bitsPerSecond = bits;
        return l;
    };
    EXPECT_EQ(usb(480e6).ceilingBytesPerSecond(), 53'248'000);
    EXPECT_EQ(usb(12e6).ceilingBytesPerSecond(), 1'216'000);
    EXPECT_EQ(usb(5e9).ceilingBytesPerSecond(), 500'000'000);
    EXPECT_NEAR(*usb(10e9).ceilingBytesPerSecond(), 1'212'121'212.12, 0.01);
    EXPECT_TRUE(SpeedTest::isLinkLimited(47'923'200, usb(480e6)));
    EXPECT_FALSE(SpeedTest::isLinkLimited(47'923'199, usb(480e6)));
    EXPECT_FALSE(SpeedTest::isLinkLimited(0, usb(480e6)));
    EXPECT_FALSE(SpeedTest::isLinkLimited(1e9, Link{}));

    EXPECT_NEAR(*Link::pcie(0x3 | (4 << 4), false).ceilingBytesPerSecond(), 3'938'461'538.46, 0.01);
    EXPECT_EQ(Link::pcie(0x1 | (1 << 4), false).ceilingBytesPerSecond(), 250'000'000);
    EXPECT_EQ(Link::pcie(0x2 | (4 << 4), false).ceilingBytesPerSecond(), 2'000'000'000);
    const Link unknownSpeed = Link::pcie(0x7 | (4 << 4), false);
    EXPECT_EQ(unknownSpeed.pcieGigatransfers, std::nullopt);
    EXPECT_EQ(unknownSpeed.linkText(), "PCIe link, speed not reported");
    EXPECT_EQ(unknownSpeed.shortText(), "PCIe");
    EXPECT_EQ(Link::pcie(0x3, true).pcieLanes, std::nullopt);
    EXPECT_EQ(Link::pcie(0x3 | (4 << 4), true).linkText(), "8 GT/s \u00D74 PCIe link through Thunderbolt");

    EXPECT_EQ(Link::usb(std::nullopt, std::nullopt), std::nullopt);
    const auto noRate = Link::usb(0, 1);
    ASSERT_TRUE(noRate);
    EXPECT_EQ(noRate->bitsPerSecond, std::nullopt);
    EXPECT_EQ(noRate->chipText(), "USB link, speed not reported \u00B7 behind 1 hubs");
    Link hubless = usb(480e6);
    hubless.hubDepth = 0;
    EXPECT_EQ(hubless.chipText(), "480 Mb/s USB link \u00B7 no hub");
    EXPECT_EQ(usb(10e9).linkText(), "10 Gb/s USB link");
    EXPECT_EQ(usb(10e9).hubText(), "hubs not reported");
    EXPECT_EQ(Link::chipText(std::nullopt), "Link speed not reported");
}

TEST(SpeedTest, RecordsRoundTripThroughJson) {
    Curve write = twoRateCurve(200e6, 100e6, 5, 20);
    const json w = write.toJson();
    EXPECT_FALSE(w.contains("passes"));
    EXPECT_FALSE(w.contains("fileBytes"));
    EXPECT_EQ(Curve::fromJson(w), write);
    Curve read = write;
    read.direction = Direction::read;
    read.passes = 3;
    read.fileBytes = 2'000'000'000;
    EXPECT_EQ(Curve::fromJson(read.toJson()), read);

    SpeedTest::Result canceled;
    canceled.target.volumeName = "A001";
    canceled.target.volumePath = "/media/a";
    canceled.completion = SpeedTest::Completion::canceled;
    canceled.startedAt = marlox::momentFromEpoch(1'700'000'000);
    canceled.finishedAt = marlox::momentFromEpoch(1'700'000'009);
    const json c = canceled.toJson();
    for (const char* absent : {"write", "read", "writeStop", "failureMessage", "length"}) EXPECT_FALSE(c.contains(absent)) << absent;
    EXPECT_EQ(SpeedTest::Result::fromJson(c), canceled);

    SpeedTest::Result full = canceled;
    full.write = write;
    full.read = read;
    full.length = SpeedTest::Length::customSeconds(90);
    full.writeStop = SpeedTest::WriteStop::timeLimit;
    full.target.link = Link::pcie(0x3 | (4 << 4), true);
    EXPECT_EQ(SpeedTest::Result::fromJson(full.toJson()), full);

    json stopped = c;
    stopped["completion"] = "stopped";
    EXPECT_EQ(SpeedTest::Result::fromJson(stopped), std::nullopt);
    json unplanned = c;
    unplanned.erase("plannedBytesPerDirection");
    EXPECT_EQ(SpeedTest::Result::fromJson(unplanned), std::nullopt);

    EXPECT_EQ(SpeedTest::Length::customSeconds(90).toJson(), json::parse(R"({"customSeconds": {"_0": 90}})"));
    Link usb;
    usb.bitsPerSecond = 480e6;
    EXPECT_EQ(usb.toJson(), json::parse(R"({"kind": "usb", "bitsPerSecond": 480000000.0})"));
}

TEST(SpeedTest, EqualityIsFieldByField) {
    EXPECT_NE((SpeedTest::Sample{1, 2, 3}), (SpeedTest::Sample{1, 2, 4}));
    EXPECT_EQ((SpeedTest::Sample{1, 2, 3}), (SpeedTest::Sample{1, 2, 3}));

    SpeedTest::Result a;
    a.target.volumeName = "A001";
    SpeedTest::Result b = a;
    EXPECT_EQ(a, b);
    Link pcie;
    pcie.kind = Link::Kind::pcie;
    pcie.pcieGigatransfers = 16;
    pcie.pcieLanes = 4;
    b.target.link = pcie;
    EXPECT_NE(a, b);
    a.target.link = b.target.link;
    a.write = Curve{};
    EXPECT_NE(a, b);
    b.write = Curve{};
    EXPECT_EQ(a, b);
    b.write->elapsed = 1;
    EXPECT_NE(a, b);
}

TEST(SpeedTest, LinksFromTheirStoredForm) {
    Link usb;
    usb.bitsPerSecond = 5e9;
    EXPECT_EQ(Link::fromJson(json::parse(R"({"kind": "usb", "bitsPerSecond": 5e9})")), usb);
    Link pcie;
    pcie.kind = Link::Kind::pcie;
    pcie.pcieGigatransfers = 8;
    pcie.pcieLanes = 2;
    EXPECT_EQ(Link::fromJson(json::parse(R"({"kind": "pcie", "pcieGigatransfers": 8, "pcieLanes": 2, "hubDepth": null})")),
              pcie);
    for (const char* bad : {R"({"bitsPerSecond": 5e9})", R"({"kind": "firewire"})", R"({"kind": "usb", "pcieLanes": 1.5})",
                            R"({"kind": "usb", "bitsPerSecond": "fast"})", R"([])"})
        EXPECT_EQ(Link::fromJson(json::parse(bad)), std::nullopt) << bad;
}

TEST(SpeedTest, SamplesFromTheirStoredForm) {
    EXPECT_EQ(Sample::fromJson(json::parse(R"({"at": 0.5, "bytesPerSecond": 0, "cumulativeBytes": 10})")),
              (Sample{0.5, 0, 10}));
    for (const char* bad : {R"({"at": 0.5, "bytesPerSecond": 0})", R"({"at": 0.5, "bytesPerSecond": 0, "cumulativeBytes": 0.5})",
                            R"({"at": null, "bytesPerSecond": 0, "cumulativeBytes": 10})"})
        EXPECT_EQ(Sample::fromJson(json::parse(bad)), std::nullopt) << bad;
}
