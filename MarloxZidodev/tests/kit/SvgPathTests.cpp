#include "kit/SvgPath.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using marlox::kit::addSVGPath;

namespace {

struct Step {
    char kind;  // 'M' move, 'L' line, 'C' cubic (end point only)
    double x, y;
};

QPainterPath parse(std::string_view data) {
    QPainterPath path;
    addSVGPath(path, data);
    return path;
}

// The path as moves, lines and cubic end points, its control points left out.
std::vector<Step> steps(const QPainterPath& path) {
    std::vector<Step> out;
    for (int i = 0; i < path.elementCount(); ++i) {
        const auto e = path.elementAt(i);
        if (e.isMoveTo())
            out.push_back({'M', e.x, e.y});
        else if (e.isLineTo())
            out.push_back({'L', e.x, e.y});
        else if (e.isCurveTo()) {
            i += 2;
            out.push_back({'C', path.elementAt(i).x, path.elementAt(i).y});
        }
    }
    return out;
}

std::string describe(const std::vector<Step>& s) {
    std::string out;
    for (const auto& step : s)
        out += std::string(1, step.kind) + std::to_string(step.x) + "," + std::to_string(step.y) + " ";
    return out;
}

void expectSteps(std::string_view data, const std::vector<Step>& expected) {
    const auto got = steps(parse(data));
    ASSERT_EQ(got.size(), expected.size()) << data << ": " << describe(got);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, expected[i].kind) << data << " step " << i;
        EXPECT_NEAR(got[i].x, expected[i].x, 1e-9) << data << " step " << i;
        EXPECT_NEAR(got[i].y, expected[i].y, 1e-9) << data << " step " << i;
    }
}

}  // namespace

TEST(SvgPath, LinesAndNumberGrammar) {
    struct Case {
        std::string_view data;
        std::vector<Step> expected;
    };
    const std::vector<Case> cases = {
        {"M12 15.6v.5", {{'M', 12, 15.6}, {'L', 12, 16.1}}},
        {"M7 9h.5", {{'M', 7, 9}, {'L', 7.5, 9}}},
        {"M4 4v4.7h4.7", {{'M', 4, 4}, {'L', 4, 8.7}, {'L', 8.7, 8.7}}},
        {" M4,4 ,v4.7,\th4.7\r\n", {{'M', 4, 4}, {'L', 4, 8.7}, {'L', 8.7, 8.7}}},
        // A sign or a second point starts the next number.
        {"M-.06-.06", {{'M', -0.06, -0.06}}},
        {"M1-.06-.06 5", {{'M', 1, -0.06}, {'L', -0.06, 5}}},
        {"M1.5.5", {{'M', 1.5, 0.5}}},
        {"M1e1 2E-1", {{'M', 10, 0.2}}},
        {"M+3-4", {{'M', 3, -4}}},
        // Pairs after a move are lines: absolute after M, relative after m.
        {"M1 1 2 2 3 3", {{'M', 1, 1}, {'L', 2, 2}, {'L', 3, 3}}},
        {"m1 1 2 2 3 3", {{'M', 1, 1}, {'L', 3, 3}, {'L', 6, 6}}},
        {"M1 1L5 5 6 6", {{'M', 1, 1}, {'L', 5, 5}, {'L', 6, 6}}},
        {"M1 1H3V4h-1v-1", {{'M', 1, 1}, {'L', 3, 1}, {'L', 3, 4}, {'L', 2, 4}, {'L', 2, 3}}},
    };
    for (const auto& c : cases) expectSteps(c.data, c.expected);
}

TEST(SvgPath, StopsAtTheFirstTokenThatIsNotPathData) {
    struct Case {
        std::string_view data;
        std::vector<Step> expected;
    };
    const std::vector<Case> cases = {
        {"10 10L5 5", {}},  // no command to repeat
        {"", {}},
        {"L5 5", {{'M', 0, 0}, {'L', 5, 5}}},       // a line from the origin, as Qt starts paths
        {"M1 1L5 5L", {{'M', 1, 1}, {'L', 5, 5}}},  // breaks off: what came before stays
        {"M1 1L5 5X7 7", {{'M', 1, 1}, {'L', 5, 5}}},
        {"M1 1L5", {{'M', 1, 1}, {'L', 5, 0}}},                        // a later number that is missing counts as 0
        {"M1e 5", {{'M', 1, 0}}},                                      // an e without digits is not part of the number
        {"M0 0L10 0Z 5 5", {{'M', 0, 0}, {'L', 10, 0}, {'L', 0, 0}}},  // after a close only a command may follow
        {"M1 1L3 1\xC2\xA0L4 4", {{'M', 1, 1}, {'L', 3, 1}}},          // a no-break space is not a separator
    };
    for (const auto& c : cases) expectSteps(c.data, c.expected);
}

TEST(SvgPath, CloseReturnsToTheSubpathStartAndLaterDrawingStartsThere) {
    const QPainterPath path = parse("M2 2h4v4zl3 0");
    expectSteps("M2 2h4v4zl3 0", {{'M', 2, 2}, {'L', 6, 2}, {'L', 6, 6}, {'L', 2, 2}, {'M', 2, 2}, {'L', 5, 2}});
    EXPECT_EQ(path.currentPosition(), QPointF(5, 2));
    // Relative moves after a close are taken from the subpath's start.
    expectSteps("M2 2h4zm1 1h1", {{'M', 2, 2}, {'L', 6, 2}, {'L', 2, 2}, {'M', 3, 3}, {'L', 4, 3}});
}

TEST(SvgPath, SmoothCurvesReflectOnlyAfterTheirOwnKind) {
    const QPainterPath smooth = parse("M0 0C0 10 10 10 10 0S20 -10 20 0");
    ASSERT_EQ(smooth.elementCount(), 7);
    EXPECT_EQ(QPointF(smooth.elementAt(4)), QPointF(10, -10));  // reflection of (10, 10) about (10, 0)
    const QPainterPath afterLine = parse("M0 0L10 0S20 -10 20 0");
    EXPECT_EQ(QPointF(afterLine.elementAt(2)), QPointF(10, 0));  // no cubic before: the current point
    const QPainterPath afterQuadratic = parse("M0 0Q5 10 10 0S20 -10 20 0");
    // Qt stores a quadratic as a cubic; S after Q does not reflect.
    EXPECT_EQ(QPointF(afterQuadratic.elementAt(4)), QPointF(10, 0));

    // T reflects the previous quadratic's control point; a quadratic is stored as a cubic whose
    // controls lie two thirds of the way towards it.
    const QPainterPath t = parse("M0 0Q5 10 10 0T20 0");
    ASSERT_EQ(t.elementCount(), 7);
    EXPECT_NEAR(t.elementAt(4).x, 10 + 2.0 / 3.0 * 5, 1e-9);
    EXPECT_NEAR(t.elementAt(4).y, 2.0 / 3.0 * -10, 1e-9);
    const QPainterPath tAlone = parse("M0 0T20 0");
    EXPECT_NEAR(tAlone.elementAt(1).y, 0, 1e-9);  // control point at the current point: a straight curve
}

TEST(SvgPath, ArcsFollowTheEndpointConversion) {
    // A half circle from (0, 10) to (20, 10) with the sweep flag set runs over the top.
    const QPainterPath half = parse("M0 10A10 10 0 0 1 20 10");
    EXPECT_EQ(steps(half).size(), 3u);  // two quarter segments after the move
    EXPECT_NEAR(half.pointAtPercent(0.5).x(), 10, 1e-6);
    EXPECT_NEAR(half.pointAtPercent(0.5).y(), 0, 1e-3);
    EXPECT_NEAR(parse("M0 10A10 10 0 0 0 20 10").pointAtPercent(0.5).y(), 20, 1e-3);

    // Radii too small to reach are scaled up: a half circle of radius 5.
    const QPainterPath scaled = parse("M0 0A1 1 0 0 1 10 0");
    EXPECT_NEAR(scaled.pointAtPercent(0.5).y(), -5, 1e-3);
    EXPECT_EQ(scaled.currentPosition(), QPointF(10, 0));

    // The large arc of a radius-10 circle through two points 10 apart turns 300 degrees, clockwise
    // on screen, round a centre above the chord; the 60 degrees below the centre are left out.
    const QPainterPath large = parse("M0 0a10 10 0 1 1 10 0");
    EXPECT_EQ(steps(large).size(), 5u);  // four segments
    const QRectF box = large.boundingRect();
    EXPECT_NEAR(box.width(), 20, 0.05);
    EXPECT_NEAR(box.bottom(), 0, 1e-9);
    EXPECT_NEAR(box.top(), -(10 + 10 * std::sqrt(3.0) / 2), 0.05);

    // Flags need no separator: "011 2" is large-arc 0, sweep 1, end (1, 2).
    EXPECT_EQ(steps(parse("M0 0a5 5 0 011 2")).back().x, 1);
    const auto packed = steps(parse("M0 0a5 5 0 011 2"));
    const auto spaced = steps(parse("M0 0a5 5 0 0 1 1 2"));
    EXPECT_EQ(describe(packed), describe(spaced));

    // Zero radius: a straight line; the same point: nothing.
    expectSteps("M0 0A0 5 0 0 1 10 0", {{'M', 0, 0}, {'L', 10, 0}});
    expectSteps("M3 3A5 5 0 0 1 3 3", {{'M', 3, 3}});
    // Rotation turns the ellipse: turned a quarter, its long axis stands across the chord (and is
    // scaled up to reach it), so the bulge is the long radius.
    EXPECT_NEAR(parse("M0 0A10 5 0 0 1 20 0").pointAtPercent(0.5).y(), -5, 1e-3);
    EXPECT_NEAR(parse("M0 0A10 5 90 0 1 20 0").pointAtPercent(0.5).y(), -20, 1e-3);
}

TEST(SvgPath, ArcsWhoseArithmeticOverflowsEndAtTheirEndPoint) {
    struct Case {
        std::string_view data;
        std::optional<QPointF> end;  // none: Qt itself refuses a point that far out (1e128 and more)
    };
    const std::vector<Case> cases = {
        {"M0 0A1e200 1e200 0 0 1 10 0", QPointF(10, 0)},
        {"M0 0A1e300 1e-300 30 1 0 10 10", QPointF(10, 10)},
        {"M0 0A1 1 0 0 0 1e100 0", QPointF(1e100, 0)},
        {"M0 0A1e100 1e100 0 1 1 -1e100 1e100", QPointF(-1e100, 1e100)},
        // The centre's arithmetic overflows to NaN here; no step of it may reach the path.
        {"A1 1 0 0 0 1e308 0", std::nullopt},
        {"M-1e308 0A1 1 45 1 1 1e308 1e308", std::nullopt},
    };
    for (const auto& c : cases) {
        const QPainterPath path = parse(c.data);
        if (c.end) EXPECT_EQ(path.currentPosition(), *c.end) << c.data;
        for (int i = 0; i < path.elementCount(); ++i)
            EXPECT_TRUE(std::isfinite(path.elementAt(i).x) && std::isfinite(path.elementAt(i).y)) << c.data << " element " << i;
    }
}
