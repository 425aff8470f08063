#include "media/SpeedTest.h"

#include <gtest/gtest.h>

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

TEST(SpeedTest, CurveFiguresAreTheStoredOnes) {
    Curve curve;
    EXPECT_EQ(curve.steadyState(), std::nullopt);
    EXPECT_EQ(curve.worstWindow(), std::nullopt);

    curve.storedWorstWindow = Window{40e6, 31.5, 10};
    EXPECT_EQ(curve.worstWindow(), std::nullopt);  // never without a steady state

    curve.storedSteadyState = 55e6;
    EXPECT_EQ(curve.steadyState(), 55e6);
    EXPECT_EQ(curve.worstWindow(), (Window{40e6, 31.5, 10}));

    Link link;
    link.bitsPerSecond = 10e9;
    EXPECT_EQ(link.ceilingBytesPerSecond(), std::nullopt);
    link.storedCeilingBytesPerSecond = 1.1e9;
    EXPECT_EQ(link.ceilingBytesPerSecond(), 1.1e9);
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
    b.write->storedSteadyState = 1;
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
