#include "media/ACES13.h"

#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace marlox {
namespace {

TEST(ACES13, SelfTestFindsNoDisagreement) {
    const auto lines = ACES13::selfTest();
    for (const auto& line : lines) ADD_FAILURE() << line;
    EXPECT_TRUE(lines.empty());
}

TEST(ACES13, RendersTheAcademysReferencePoints) {
    struct Case {
        ACES13::RGB in;
        float low, high;  // every output channel within
    };
    const Case cases[] = {
        {{0.18f, 0.18f, 0.18f}, 0.386f, 0.396f},
        {{0, 0, 0}, 0.0f, 0.001f},
        {{1, 1, 1}, 0.7001f, 0.9999f},
        {{16.28f, 16.28f, 16.28f}, 0.999f, 0.99999994f},
        {{16.31f, 16.31f, 16.31f}, 1.0f, 1.0f},
        {{65504, 65504, 65504}, 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        const auto out = ACES13::rrtAndRec709ODT(c.in.r, c.in.g, c.in.b);
        for (const float v : {out.r, out.g, out.b}) {
            EXPECT_GE(v, c.low) << c.in.r;
            EXPECT_LE(v, c.high) << c.in.r;
        }
    }
}

TEST(ACES13, HostileInputStaysInRange) {
    const float inf = INFINITY, nan = std::nanf("");
    const ACES13::RGB inputs[] = {{-0.1f, 0.2f, 0.3f}, {-1e30f, 5, 5},         {1e30f, 1e-30f, 0}, {inf, 0, 0},
                                  {-inf, inf, 1},      {nan, 0.18f, 0.18f},    {nan, nan, nan},    {1, 1.0000001f, 0.9999999f}};
    for (const auto& in : inputs) {
        const auto out = ACES13::rrtAndRec709ODT(in.r, in.g, in.b);
        for (const float v : {out.r, out.g, out.b}) {
            EXPECT_TRUE(v >= 0 && v <= 1) << in.r << ", " << in.g << ", " << in.b << " gave " << v;
        }
    }
}

TEST(ACES13, SeveralThreadsReachingTheConstantsFirstAgree) {
    const auto expected = ACES13::rrtAndRec709ODT(0.3f, 0.2f, 0.1f);
    std::vector<ACES13::RGB> got(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&got, i] { got[i] = ACES13::rrtAndRec709ODT(0.3f, 0.2f, 0.1f); });
    for (auto& t : threads) t.join();
    for (const auto& g : got) EXPECT_EQ(g, expected);
}

}  // namespace
}  // namespace marlox
