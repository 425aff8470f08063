#include "kit/SvgPath.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>

namespace marlox::kit {

namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ','; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isCommand(char c) {
    switch (c) {
    case 'M':
    case 'm':
    case 'L':
    case 'l':
    case 'H':
    case 'h':
    case 'V':
    case 'v':
    case 'C':
    case 'c':
    case 'S':
    case 's':
    case 'Q':
    case 'q':
    case 'T':
    case 't':
    case 'A':
    case 'a':
    case 'Z':
    case 'z': return true;
    default: return false;
    }
}

class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    void skipSeparators() {
        while (pos_ < text_.size() && isSeparator(text_[pos_])) ++pos_;
    }
    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }
    void advance() { ++pos_; }

    // Sign, digits, optional fraction, optional exponent; the cursor stays put when nothing reads.
    std::optional<double> number() {
        skipSeparators();
        std::size_t p = pos_;
        if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) ++p;
        std::size_t digits = 0;
        while (p < text_.size() && isDigit(text_[p])) ++p, ++digits;
        if (p < text_.size() && text_[p] == '.') {
            std::size_t q = p + 1, fraction = 0;
            while (q < text_.size() && isDigit(text_[q])) ++q, ++fraction;
            if (fraction > 0) p = q, digits += fraction;
        }
        if (digits == 0) return std::nullopt;
        if (p < text_.size() && (text_[p] == 'e' || text_[p] == 'E')) {
            std::size_t q = p + 1;
            if (q < text_.size() && (text_[q] == '+' || text_[q] == '-')) ++q;
            std::size_t exponent = 0;
            while (q < text_.size() && isDigit(text_[q])) ++q, ++exponent;
            if (exponent > 0) p = q;
        }
        // from_chars takes no '+' and never looks at the C locale's decimal point.
        std::size_t begin = pos_;
        const bool negative = text_[begin] == '-';
        if (text_[begin] == '+' || negative) ++begin;
        double value = 0;
        std::from_chars(text_.data() + begin, text_.data() + p, value);
        pos_ = p;
        return negative ? -value : value;
    }

    // A flag is one character 0 or 1 (no separator needed after it), else any number.
    bool flag() {
        skipSeparators();
        if (!atEnd() && (peek() == '0' || peek() == '1')) {
            const bool on = peek() == '1';
            advance();
            return on;
        }
        const auto n = number();
        return n && *n != 0;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

bool isFinite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// An elliptical arc from `from` to `to` in the SVG endpoint form, as cubic segments of at most a
// quarter turn each.
void appendArc(QPainterPath& path, QPointF from, double rx, double ry, double rotationDegrees, bool largeArc,
               bool sweep, QPointF to) {
    constexpr double pi = std::numbers::pi;
    if (std::abs(to.x() - from.x()) < 1e-12 && std::abs(to.y() - from.y()) < 1e-12) return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (rx < 1e-12 || ry < 1e-12) {
        path.lineTo(to);
        return;
    }
    const double phi = rotationDegrees * pi / 180;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    const double dx = (from.x() - to.x()) / 2, dy = (from.y() - to.y()) / 2;
    const double x1 = cosPhi * dx + sinPhi * dy;
    const double y1 = -sinPhi * dx + cosPhi * dy;
    if (const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry); lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double rx2 = rx * rx, ry2 = ry * ry;
    const double denominator = rx2 * y1 * y1 + ry2 * x1 * x1;
    double factor =
        denominator > 0 ? std::sqrt(std::max(0.0, rx2 * ry2 - rx2 * y1 * y1 - ry2 * x1 * x1) / denominator) : 0;
    if (largeArc == sweep) factor = -factor;
    const double cx1 = factor * rx * y1 / ry;
    const double cy1 = -factor * ry * x1 / rx;
    const double cx = cosPhi * cx1 - sinPhi * cy1 + (from.x() + to.x()) / 2;
    const double cy = sinPhi * cx1 + cosPhi * cy1 + (from.y() + to.y()) / 2;

    const auto angle = [](double ux, double uy, double vx, double vy) {
        const double dot = ux * vx + uy * vy;
        const double length = std::hypot(ux, uy) * std::hypot(vx, vy);
        const double a = std::acos(std::clamp(dot / length, -1.0, 1.0));
        return ux * vy - uy * vx < 0 ? -a : a;
    };
    const double ux = (x1 - cx1) / rx, uy = (y1 - cy1) / ry;
    const double vx = (-x1 - cx1) / rx, vy = (-y1 - cy1) / ry;
    const double start = angle(1, 0, ux, uy);
    double delta = angle(ux, uy, vx, vy);
    if (sweep && delta < 0) delta += 2 * pi;
    if (!sweep && delta > 0) delta -= 2 * pi;
    // Coordinates or radii near the limit of a double overflow the centre's arithmetic; the chord
    // is all that can be drawn then.
    if (!std::isfinite(rx) || !std::isfinite(ry) || !std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(start) ||
        !std::isfinite(delta)) {
        path.lineTo(to);
        return;
    }

    const int segments = std::max(1, static_cast<int>(std::ceil(std::abs(delta) / (pi / 2 + 1e-9))));
    const double step = delta / segments;
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    // A point of the unrotated ellipse and its derivative, mapped into path space.
    const auto point = [&](double t) {
        const double ex = rx * std::cos(t), ey = ry * std::sin(t);
        return QPointF(cosPhi * ex - sinPhi * ey + cx, sinPhi * ex + cosPhi * ey + cy);
    };
    const auto tangent = [&](double t) {
        const double ex = -rx * std::sin(t), ey = ry * std::cos(t);
        return QPointF(cosPhi * ex - sinPhi * ey, sinPhi * ex + cosPhi * ey);
    };
    double t = start;
    for (int i = 0; i < segments; ++i) {
        const double t2 = t + step;
        const QPointF p1 = point(t), p2 = i + 1 == segments ? to : point(t2);
        const QPointF c1 = p1 + k * tangent(t), c2 = p2 - k * tangent(t2);
        if (!isFinite(c1) || !isFinite(c2) || !isFinite(p2)) {
            path.lineTo(to);  // a point past the double range: Qt would drop the segment and stay behind
            return;
        }
        path.cubicTo(c1, c2, p2);
        t = t2;
    }
}

}  // namespace

void addSVGPath(QPainterPath& path, std::string_view data) {
    Cursor in(data);
    QPointF current, subpathStart, lastCubicControl, lastQuadControl;
    char previous = 0;
    bool reopen = false;  // after a close, drawing starts a new subpath at the closed one's start

    const auto ensureOpen = [&] {
        if (reopen) path.moveTo(current);
        reopen = false;
    };

    for (;;) {
        in.skipSeparators();
        if (in.atEnd()) return;
        char command;
        if (isCommand(in.peek())) {
            command = in.peek();
            in.advance();
        } else if (previous == 0) {
            return;
        } else {
            command = previous == 'M' ? 'L' : previous == 'm' ? 'l' : previous;
        }
        const bool relative = command >= 'a' && command <= 'z';
        const char upper = static_cast<char>(relative ? command - 'a' + 'A' : command);

        if (upper == 'Z') {
            path.closeSubpath();
            current = subpathStart;
            reopen = true;
            previous = 0;
            continue;
        }

        const auto first = in.number();
        if (!first) return;
        const auto next = [&] { return in.number().value_or(0); };
        const QPointF base = relative ? current : QPointF();
        // Reads a coordinate pair; the statements keep x before y (argument order is unspecified).
        const auto nextPoint = [&] {
            const double x = next();
            const double y = next();
            return QPointF(x, y) + base;
        };
        const auto pointStartingWith = [&](double x) { return QPointF(x, next()) + base; };

        switch (upper) {
        case 'M': {
            current = pointStartingWith(*first);
            path.moveTo(current);
            subpathStart = current;
            reopen = false;
            break;
        }
        case 'L': {
            ensureOpen();
            current = pointStartingWith(*first);
            path.lineTo(current);
            break;
        }
        case 'H': {
            ensureOpen();
            current.setX(*first + (relative ? current.x() : 0));
            path.lineTo(current);
            break;
        }
        case 'V': {
            ensureOpen();
            current.setY(*first + (relative ? current.y() : 0));
            path.lineTo(current);
            break;
        }
        case 'C': {
            ensureOpen();
            const QPointF c1 = pointStartingWith(*first);
            const QPointF c2 = nextPoint();
            const QPointF end = nextPoint();
            path.cubicTo(c1, c2, end);
            lastCubicControl = c2;
            current = end;
            break;
        }
        case 'S': {
            ensureOpen();
            const bool follows = previous == 'C' || previous == 'c' || previous == 'S' || previous == 's';
            const QPointF c1 = follows ? 2 * current - lastCubicControl : current;
            const QPointF c2 = pointStartingWith(*first);
            const QPointF end = nextPoint();
            path.cubicTo(c1, c2, end);
            lastCubicControl = c2;
            current = end;
            break;
        }
        case 'Q': {
            ensureOpen();
            const QPointF control = pointStartingWith(*first);
            const QPointF end = nextPoint();
            path.quadTo(control, end);
            lastQuadControl = control;
            current = end;
            break;
        }
        case 'T': {
            ensureOpen();
            const bool follows = previous == 'Q' || previous == 'q' || previous == 'T' || previous == 't';
            const QPointF control = follows ? 2 * current - lastQuadControl : current;
            const QPointF end = pointStartingWith(*first);
            path.quadTo(control, end);
            lastQuadControl = control;
            current = end;
            break;
        }
        case 'A': {
            ensureOpen();
            const double rx = *first;
            const double ry = next();
            const double rotation = next();
            const bool largeArc = in.flag();
            const bool sweep = in.flag();
            const QPointF end = nextPoint();
            appendArc(path, current, rx, ry, rotation, largeArc, sweep, end);
            current = end;
            break;
        }
        default: return;
        }
        previous = command;
    }
}

}  // namespace marlox::kit
