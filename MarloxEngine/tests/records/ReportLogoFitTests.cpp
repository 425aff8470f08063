#include "records/ReportLogoFit.h"

#include <gtest/gtest.h>

using marlox::ReportLogoFit::fittedPixelSize;
using marlox::ReportLogoFit::PixelSize;

TEST(ReportLogoFit, Cases) {
    EXPECT_EQ(marlox::ReportLogoFit::maxLongEdge, 1024);
    struct Case {
        int width, height, edge;
        PixelSize expected;
    };
    const Case cases[] = {
        {4000, 3000, 1024, {1024, 768}},   // landscape
        {3000, 4000, 1024, {768, 1024}},   // portrait
        {1024, 1024, 1024, {1024, 1024}},  // at the edge: unchanged
        {800, 600, 1024, {800, 600}},      // small: unchanged
        {2048, 2048, 1024, {1024, 1024}},  // square
        {5000, 3, 1024, {1024, 1}},        // short side never 0
        {3, 5000, 1024, {1, 1024}},
        {0, 500, 1024, {0, 500}},
        {-5, 500, 1024, {0, 500}},
        {500, -5, 1024, {500, 0}},
        {-5, -6, 1024, {0, 0}},
        {4000, 3000, 0, {4000, 3000}},     // allowed edge 0: unchanged
        {4000, -3, -1, {4000, 0}},
        {3000, 2001, 1000, {1000, 667}},   // 667.0 (2001 / 3)
        {2000, 1001, 1000, {1000, 501}},   // 500.5 rounds away from zero
        {1001, 2000, 1000, {501, 1000}},
        {1025, 1024, 1024, {1024, 1023}},  // 1023.000976…
        {1025, 1025, 1024, {1024, 1024}},
    };
    for (const auto& c : cases) {
        const PixelSize got = fittedPixelSize(c.width, c.height, c.edge);
        EXPECT_EQ(got, c.expected) << c.width << "x" << c.height << " in " << c.edge << " gave " << got.width << "x"
                                   << got.height;
    }
    EXPECT_EQ(fittedPixelSize(4000, 3000), (PixelSize{1024, 768}));
}
