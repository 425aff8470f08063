#include "cardcheck/CardCheckFindings.h"

#include <cmath>

#include "base/JsonRead.h"
#include "base/Overloaded.h"
#include "text/ByteFormat.h"
#include "text/EngineText.h"

namespace marlox::CardCheck {

std::optional<std::int64_t> Finding::offset() const {
    return std::visit(
        [](const auto& f) -> std::optional<std::int64_t> {
            if constexpr (std::is_same_v<std::decay_t<decltype(f)>, Findings::SetupFailed>) return std::nullopt;
            else return f.offset;
        },
        value);
}

bool Finding::provesCapacityLie() const { return as<Findings::Mismatch>() || as<Findings::Blank>(); }

bool Finding::lostData() const { return provesCapacityLie() || as<Findings::BitErrors>(); }

std::string Finding::sentence() const {
    using ByteFormat::human;
    using namespace Findings;
    return std::visit(
        Overloaded{
            [](const Mismatch& f) {
                if (f.foundOffset)
                    return appText("The test data at %@ read back as the data written at %@. That is a wrap: the card "
                                   "stores two positions in the same place.",
                                   {human(f.offset), human(*f.foundOffset)});
                if (f.firstDifferingByte == 0)
                    return appText("The test data at %@ read back as data this run never wrote anywhere.",
                                   {human(f.offset)});
                return appText("The test data at %@ read back correctly for %@ and then diverged.",
                               {human(f.offset), human(f.firstDifferingByte)});
            },
            [](const Blank& f) {
                return appText("The test data at %@ read back blank, every byte %@: what was written there did not "
                               "stay.",
                               {human(f.offset), f.byte == 0 ? "0x00" : "0xFF"});
            },
            [](const BitErrors& f) {
                return appText("The test data at %@ read back as its own data with %lld bits changed.",
                               {human(f.offset), f.bits});
            },
            [](const Unreadable& f) {
                return appText("The test data at %@ could not be read back: %@. Nothing was proved about it either "
                               "way.",
                               {human(f.offset), f.reason});
            },
            [](const ShortRead& f) {
                return appText("The test data at %@ returned %@ where %@ was written.",
                               {human(f.offset), human(f.got), human(f.expected)});
            },
            [](const WriteFailed& f) {
                return appText("The test data at %@ could not be written: %@.", {human(f.offset), f.reason});
            },
            [](const SetupFailed& f) { return appText("The check could not be set up: %@.", {f.reason}); },
        },
        value);
}

nlohmann::ordered_json OverwriteRun::toJson() const {
    return {{"start", start}, {"end", end}, {"foundStart", foundStart}};
}

std::optional<OverwriteRun> OverwriteRun::fromJson(const nlohmann::json& json) {
    JsonRead::Members in(json);
    OverwriteRun r;
    r.start = in.int64("start");
    r.end = in.int64("end");
    r.foundStart = in.int64("foundStart");
    if (!in.ok()) return std::nullopt;
    return r;
}

void appendOverwrite(std::vector<OverwriteRun>& runs, std::int64_t offset, std::int64_t found, std::int64_t blockSize) {
    if (!runs.empty()) {
        OverwriteRun& last = runs.back();
        if (last.end == offset && last.foundStart + (offset - last.start) == found) {
            last.end = offset + blockSize;
            return;
        }
    }
    runs.push_back({offset, offset + blockSize, found});
}

nlohmann::ordered_json CurvePoint::toJson() const { return {{"bytes", bytes}, {"bytesPerSecond", bytesPerSecond}}; }

std::optional<CurvePoint> CurvePoint::fromJson(const nlohmann::json& json) {
    JsonRead::Members in(json);
    CurvePoint p;
    p.bytes = in.int64("bytes");
    p.bytesPerSecond = in.number("bytesPerSecond");
    if (!in.ok()) return std::nullopt;
    return p;
}

std::vector<CurvePoint> downsample(const std::vector<CurvePoint>& points, int max) {
    if (max < 2 || points.size() <= static_cast<std::size_t>(max)) return points;
    std::vector<CurvePoint> out;
    out.reserve(static_cast<std::size_t>(max));
    const double last = static_cast<double>(points.size() - 1);
    for (int i = 0; i < max; ++i) {
        const auto index = static_cast<std::size_t>(std::round(last * i / (max - 1)));
        out.push_back(points[index]);
    }
    return out;
}

Accounting::Accounting(const BlockMap& map, std::int64_t blockSize) {
    for (const BlockMap::Run& r : map.runs) {
        const std::int64_t bytes = r.count * blockSize;
        switch (r.state) {
        case BlockState::ok: dataOK += bytes; break;
        case BlockState::overwritten: overwritten += bytes; break;
        case BlockState::blank: blank += bytes; break;
        case BlockState::bitErrors: bitErrors += bytes; break;
        case BlockState::foreign: foreign += bytes; break;
        case BlockState::unreadable: unreadable += bytes; break;
        case BlockState::writeFailed: writeFailed += bytes; break;
        case BlockState::notReached:
        case BlockState::awaitingRead: notReached += bytes; break;
        }
    }
}

nlohmann::ordered_json Accounting::toJson() const {
    return {{"dataOK", dataOK},           {"overwritten", overwritten}, {"blank", blank},
            {"bitErrors", bitErrors},     {"foreign", foreign},         {"unreadable", unreadable},
            {"writeFailed", writeFailed}, {"notReached", notReached}};
}

std::optional<Accounting> Accounting::fromJson(const nlohmann::json& json) {
    JsonRead::Members in(json);
    Accounting a;
    a.dataOK = in.int64("dataOK");
    a.overwritten = in.int64("overwritten");
    a.blank = in.int64("blank");
    a.bitErrors = in.int64("bitErrors");
    a.foreign = in.int64("foreign");
    a.unreadable = in.int64("unreadable");
    a.writeFailed = in.int64("writeFailed");
    a.notReached = in.int64("notReached");
    if (!in.ok()) return std::nullopt;
    return a;
}

}  // namespace marlox::CardCheck
