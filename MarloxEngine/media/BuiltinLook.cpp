#include "media/BuiltinLook.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "media/ACES13.h"

namespace marlox {
namespace {

namespace CM = ColourMatrices;

struct Row {
    BuiltinLook look;
    std::string_view raw, displayName, reportName;
    CM::Chromaticity red, green, blue;
};

constexpr CM::Chromaticity d65 = CM::rec709.white;

constexpr std::array<Row, 6> rows{{
    {BuiltinLook::sonySLog3, "sonySLog3", "Sony S-Log3", "Sony S-Log3 / S-Gamut3.Cine → Rec.709",
     {0.766, 0.275}, {0.225, 0.800}, {0.089, -0.087}},
    {BuiltinLook::arriLogC3, "arriLogC3", "ARRI LogC3", "ARRI LogC3 (EI800) / AWG → Rec.709",
     {0.684, 0.313}, {0.221, 0.848}, {0.0861, -0.102}},
    {BuiltinLook::panasonicVLog, "panasonicVLog", "Panasonic V-Log", "Panasonic V-Log / V-Gamut → Rec.709",
     {0.730, 0.280}, {0.165, 0.840}, {0.100, -0.030}},
    {BuiltinLook::canonCLog3, "canonCLog3", "Canon C-Log3", "Canon C-Log3 / Cinema Gamut → Rec.709",
     {0.740, 0.270}, {0.170, 1.140}, {0.080, -0.100}},
    {BuiltinLook::redLog3G10, "redLog3G10", "RED Log3G10", "RED Log3G10 / REDWideGamutRGB → Rec.709",
     {0.780308, 0.304253}, {0.121595, 1.493994}, {0.095612, -0.084589}},
    {BuiltinLook::blackmagicGen5, "blackmagicGen5", "Blackmagic Gen5", "Blackmagic Film Gen5 → Rec.709",
     {0.7177215, 0.3171181}, {0.228041, 0.861569}, {0.1005841, -0.0820452}},
}};

const Row& row(BuiltinLook look) {
    for (const Row& r : rows)
        if (r.look == look) return r;
    return rows.front();
}

CM::Matrix cameraToXYZ(BuiltinLook look) {
    const Row& r = row(look);
    return CM::normalisedPrimaryMatrix({r.red, r.green, r.blue, d65});
}

// The curve once per axis value, shared by all three axes.
std::vector<double> axis(BuiltinLook look, std::int64_t n) {
    std::vector<double> lin(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i)
        lin[static_cast<std::size_t>(i)] = BuiltinLooks::decode(look, static_cast<double>(i) / static_cast<double>(n - 1));
    return lin;
}

// Walks the lattice in .cube order (red fastest, then green, then blue).
template <typename Entry>
CubeLUT bake(BuiltinLook look, std::int64_t size, std::string title, const CM::Matrix& m, Entry entry) {
    const std::int64_t n = std::max<std::int64_t>(size, 2);
    const std::vector<double> lin = axis(look, n);
    CubeLUT cube;
    cube.title = std::move(title);
    cube.size = n;
    cube.table.reserve(static_cast<std::size_t>(n * n * n));
    for (const double b : lin)
        for (const double g : lin)
            for (const double r : lin) cube.table.push_back(entry(CM::apply(m, {r, g, b})));
    return cube;
}

double manufacturerChannel(double x) {
    x = x > 0 ? x : 0.0;  // NaN too
    if (x > 0.7) x = std::exp((x - 0.7) / (0.7 - 1)) * (0.7 - 1) + 1;
    x = std::clamp(x, 0.0, 1.0);
    x = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 0.4166666666666667) - 0.055;
    x = std::clamp(x, 0.0, 1.0);
    x = x + 0.22 * (x * x * x * (6 * x * x - 15 * x + 10) - x);
    return std::clamp(x, 0.0, 1.0);
}

}  // namespace

std::string_view rawValue(BuiltinLook look) { return row(look).raw; }

std::optional<BuiltinLook> builtinLookFromRawValue(std::string_view raw) {
    for (const Row& r : rows)
        if (r.raw == raw) return r.look;
    return std::nullopt;
}

namespace BuiltinLooks {

std::string_view displayName(BuiltinLook look) { return row(look).displayName; }
std::string_view reportName(BuiltinLook look) { return row(look).reportName; }

double decode(BuiltinLook look, double x) {
    switch (look) {
    case BuiltinLook::sonySLog3:
        if (x >= 171.2102946929 / 1023) return std::pow(10.0, (1023 * x - 420) / 261.5) * 0.19 - 0.01;
        return (1023 * x - 95) * 0.01125 / (171.2102946929 - 95);
    case BuiltinLook::arriLogC3:
        if (x > 0.149657834105) return (std::pow(10.0, (x - 0.385537) / 0.24719) - 0.052272) / 5.555556;
        return (x - 0.092809) / 5.367655;
    case BuiltinLook::panasonicVLog:
        if (x < 0.181) return (x - 0.125) / 5.6;
        return std::pow(10.0, (x - 0.598206) / 0.241514) - 0.00873;
    case BuiltinLook::canonCLog3:
        if (x <= 0.097465473) return (std::pow(10.0, (0.12783901 - x) / 0.36726845) - 1) / -14.98325;
        if (x < 0.15277891) return (x - 0.12512219) / 1.9754798;
        return (std::pow(10.0, (x - 0.12240537) / 0.36726845) - 1) / 14.98325;
    case BuiltinLook::redLog3G10:
        if (x < 0) return x / 15.1927 - 0.01;
        return (std::pow(10.0, x / 0.224282) - 1) / 155.975327 - 0.01;
    case BuiltinLook::blackmagicGen5:
        if (x < 0.13388378308667) return (x - 0.09246575342465753) / 8.283605932402494;
        return std::exp((x - 0.5300133392291939) / 0.08692876065491224) - 0.005494072432257808;
    }
    return 0;
}

CM::Matrix rec709Matrix(BuiltinLook look) {
    return CM::product(CM::inverse(CM::normalisedPrimaryMatrix(CM::rec709)), cameraToXYZ(look));
}

CM::Matrix acesMatrix(BuiltinLook look) {
    const CM::Matrix adapt = CM::bradford(CM::whiteXYZ(d65), CM::whiteXYZ(CM::ap0.white));
    return CM::product(CM::inverse(CM::normalisedPrimaryMatrix(CM::ap0)), CM::product(adapt, cameraToXYZ(look)));
}

CubeLUT makeCube(BuiltinLook look, std::int64_t size) {
    return bake(look, size, std::string(reportName(look)), rec709Matrix(look), [](const CM::Vector& v) {
        return CubeLUT::RGB{static_cast<float>(manufacturerChannel(v[0])), static_cast<float>(manufacturerChannel(v[1])),
                            static_cast<float>(manufacturerChannel(v[2]))};
    });
}

CubeLUT makeACESCube(BuiltinLook look, std::int64_t size) {
    std::string title = std::string(displayName(look)) + " → " + std::string(ACES13::transformName);
    return bake(look, size, std::move(title), acesMatrix(look), [](const CM::Vector& v) {
        const ACES13::RGB out =
            ACES13::rrtAndRec709ODT(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
        return CubeLUT::RGB{out.r, out.g, out.b};
    });
}

}  // namespace BuiltinLooks

}  // namespace marlox
