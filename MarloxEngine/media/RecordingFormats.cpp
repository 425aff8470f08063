#include "media/RecordingFormats.h"

#include <algorithm>

#include <fmt/format.h>

#include "text/ByteFormat.h"
#include "text/EngineText.h"

namespace marlox::RecordingFormats {

namespace {

// A write held at this share of the link's ceiling may be the link's limit, not the card's.
constexpr double kLinkSaturation = 0.9;

std::vector<Format> makeTable() {
    return {
        {"sony-a7s3-xavc-hs-4k120", "Sony α7S III / FX3", "XAVC HS 4K 120p", 280},
        {"sony-a7s3-xavc-si-4k60", "Sony α7S III / FX3", "XAVC S-I 4K 60p", 600},
        {"sony-a7s3-xavc-si-4k-sq120", "Sony α7S III / FX3", "XAVC S-I 4K S&Q 120p", 1200},
        {"sony-fx6-xavc-i-4k5994", "Sony FX6", "XAVC-I 4K 59.94p", 600},
        {"canon-r5c-xfavc-intra-4k5994", "Canon EOS R5 C", "XF-AVC Intra 4K 59.94p", 810},
        {"canon-r5c-crm-lt-8k2997", "Canon EOS R5 C", "Cinema RAW Light LT 8K 29.97p", 1290},
        {"canon-r5c-crm-st-8k2997", "Canon EOS R5 C", "Cinema RAW Light ST 8K 29.97p", 1980},
        {"canon-r5c-crm-hq-8k2997", "Canon EOS R5 C", "Cinema RAW Light HQ 8K 29.97p", 2120},
        {"canon-r5c-crm-lt-8k5994", "Canon EOS R5 C", "Cinema RAW Light LT 8K 59.94p", 2570},
        {"panasonic-gh6-prores-hq-57k30", "Panasonic GH6", "ProRes 422 HQ 5.7K 30p", 1900},
        {"prores-422hq-uhd-24", "Apple ProRes", "422 HQ UHD 24p", 707},
        // The id says 59.94 while the name says 60p; both are kept as published.
        {"prores-422hq-uhd-5994", "Apple ProRes", "422 HQ UHD 60p", 1768},
        {"prores-4444xq-4kdci-24", "Apple ProRes", "4444 XQ 4K DCI 24p", 1697},
        {"bmd-umpro12k-braw-12k-5to1-24", "Blackmagic URSA Mini Pro 12K", "BRAW 12K 5:1 24p", 4624},
        {"bmd-umpro12k-braw-12k-8to1-24", "Blackmagic URSA Mini Pro 12K", "BRAW 12K 8:1 24p", 2888},
        {"bmd-umpro12k-braw-12k-12to1-24", "Blackmagic URSA Mini Pro 12K", "BRAW 12K 12:1 24p", 1928},
        {"bmd-umpro12k-braw-8k-5to1-24", "Blackmagic URSA Mini Pro 12K", "BRAW 8K 5:1 24p", 2056},
        {"red-vraptor-8kvv-hq-24", "RED V-RAPTOR 8K VV", "REDCODE HQ 8K 24p", 3570},
        {"red-vraptor-8kvv-mq-24", "RED V-RAPTOR 8K VV", "REDCODE MQ 8K 24p", 2500},
        {"red-vraptor-8kvv-lq-24", "RED V-RAPTOR 8K VV", "REDCODE LQ 8K 24p", 1560},
        {"red-komodo-6k-mq-24", "RED KOMODO 6K", "REDCODE MQ 6K 24p", 1410},
        {"red-komodo-6k-lq-24", "RED KOMODO 6K", "REDCODE LQ 6K 24p", 880},
    };
}

template <class E>
std::optional<E> fromRaw(std::string_view stored) {
    for (E e : E::allCases())
        if (e.rawValue() == stored) return e;
    return std::nullopt;
}

template <class E>
std::optional<E> fromJsonString(const nlohmann::json& json) {
    if (!json.is_string()) return std::nullopt;
    return E::fromRawValue(json.get_ref<const std::string&>());
}

std::optional<std::string> stringField(const nlohmann::json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The verdict once a rate was measured and the need is known.
Verdict judged(double ratio, Verdict shortFall) {
    if (ratio >= okHeadroom) return Verdict::ok;
    if (ratio >= 1) return Verdict::tight;
    return shortFall;
}

}  // namespace

std::string Format::title() const { return camera + " \u00B7 " + name; }

nlohmann::json Format::toJson() const {
    return {{"id", id}, {"camera", camera}, {"name", name}, {"megabitsPerSecond", megabitsPerSecond}};
}

std::optional<Format> Format::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    auto id = stringField(json, "id");
    auto camera = stringField(json, "camera");
    auto name = stringField(json, "name");
    const auto rate = json.find("megabitsPerSecond");
    if (!id || !camera || !name || rate == json.end() || !rate->is_number()) return std::nullopt;
    return Format{std::move(*id), std::move(*camera), std::move(*name), rate->get<double>()};
}

const std::vector<Format>& all() {
    static const std::vector<Format> table = makeTable();
    return table;
}

std::optional<Format> format(std::optional<std::string_view> id) {
    if (!id) return std::nullopt;
    for (const Format& f : all())
        if (f.id == *id) return f;
    return std::nullopt;
}

std::string_view CardClass::rawValue() const {
    switch (value_) {
        case v30: return "v30";
        case v60: return "v60";
        case v90: return "v90";
        case vpg200: return "vpg200";
        case vpg400: return "vpg400";
        case vpg800: return "vpg800";
        case vpg1600: return "vpg1600";
    }
    return "v30";
}

std::optional<CardClass> CardClass::fromRawValue(std::string_view stored) { return fromRaw<CardClass>(stored); }
std::optional<CardClass> CardClass::fromJson(const nlohmann::json& json) { return fromJsonString<CardClass>(json); }

std::string_view CardClass::label() const {
    switch (value_) {
        case v30: return "V30";
        case v60: return "V60";
        case v90: return "V90";
        case vpg200: return "VPG200";
        case vpg400: return "VPG400";
        case vpg800: return "VPG800";
        case vpg1600: return "VPG1600";
    }
    return "V30";
}

double CardClass::promisedBytesPerSecond() const {
    switch (value_) {
        case v30: return 30'000'000;
        case v60: return 60'000'000;
        case v90: return 90'000'000;
        case vpg200: return 200'000'000;
        case vpg400: return 400'000'000;
        case vpg800: return 800'000'000;
        case vpg1600: return 1'600'000'000;
    }
    return 0;
}

std::string_view Verdict::rawValue() const {
    switch (value_) {
        case ok: return "ok";
        case tight: return "tight";
        case no: return "no";
        case notMeasured: return "notMeasured";
        case cantTell: return "cantTell";
    }
    return "notMeasured";
}

std::optional<Verdict> Verdict::fromRawValue(std::string_view stored) { return fromRaw<Verdict>(stored); }
std::optional<Verdict> Verdict::fromJson(const nlohmann::json& json) { return fromJsonString<Verdict>(json); }

std::string_view Verdict::chipKey() const {
    switch (value_) {
        case ok: return "OK";
        case tight: return "TIGHT";
        case no: return "NO";
        case notMeasured: return "NOT MEASURED";
        case cantTell: return "CAN'T TELL";
    }
    return "NOT MEASURED";
}

std::string Verdict::chip() const { return EngineText(std::string(chipKey()), {}).app(); }

Verdict verdict(double needBytesPerSecond, std::optional<double> worstWindow, bool linkLimited) {
    if (!worstWindow || !(*worstWindow > 0) || !(needBytesPerSecond > 0)) return Verdict::notMeasured;
    return judged(*worstWindow / needBytesPerSecond, linkLimited ? Verdict::cantTell : Verdict::no);
}

std::optional<double> headroom(double needBytesPerSecond, std::optional<double> worstWindow) {
    if (!worstWindow || !(*worstWindow > 0) || !(needBytesPerSecond > 0)) return std::nullopt;
    return *worstWindow / needBytesPerSecond;
}

std::string headroomLabel(std::optional<double> headroom) {
    if (!headroom) return "\u2014";
    return fmt::format("{:.2f}\u00D7", *headroom);
}

std::vector<Answer> answers(const SpeedTest::Result& result, std::optional<std::string_view> pinned,
                            const std::vector<Format>& formats) {
    std::optional<double> measured;
    std::optional<double> steadyState;
    if (result.write) {
        steadyState = result.write->steadyState();
        const std::optional<SpeedTest::Window> window = result.write->worstWindow();
        if (steadyState && window) {
            const double rate = std::min(*steadyState, window->bytesPerSecond);
            if (rate > 0) measured = rate;
        }
    }

    bool linkLimited = false;
    if (steadyState && *steadyState > 0 && result.target.link) {
        const std::optional<double> ceiling = result.target.link->ceilingBytesPerSecond();
        linkLimited = ceiling && *ceiling > 0 && *steadyState >= kLinkSaturation * *ceiling;
    }
    const Verdict shortFall = linkLimited ? Verdict::cantTell : Verdict::no;

    std::vector<Answer> out;
    out.reserve(formats.size());
    for (const Format& f : formats) {
        const double need = f.needBytesPerSecond();
        if (need > 0 && measured) {
            const double ratio = *measured / need;
            out.push_back({f, judged(ratio, shortFall), ratio});
        } else {
            out.push_back({f, Verdict::notMeasured, std::nullopt});
        }
    }

    if (pinned) {
        const auto it = std::find_if(out.begin(), out.end(), [&](const Answer& a) { return a.format.id == *pinned; });
        if (it != out.end()) std::rotate(out.begin(), it, it + 1);
    }
    return out;
}

std::string pinnedSentence(const Answer& answer, std::optional<double> worstWindow) {
    const std::string need = ByteFormat::perSecond(answer.format.needBytesPerSecond());
    const std::string held = ByteFormat::perSecond(worstWindow.value_or(0));
    switch (answer.verdict.value()) {
        case Verdict::ok:
        case Verdict::tight:
        case Verdict::no:
            return EngineText("At its slowest past the cache this card held %@ of sustained write, against %@ needed.",
                              {held, need})
                .app();
        case Verdict::notMeasured:
            return EngineText("No sustained write was measured, so whether this card keeps up with %@ is not known.",
                              {need})
                .app();
        case Verdict::cantTell:
            return EngineText("At its slowest past the cache this card held %@, below the %@ needed, and that is close "
                              "to all the link to this Mac can carry. The limit may be the reader, so this does not "
                              "say the card is too slow.",
                              {held, need})
                .app();
    }
    return {};
}

std::string classSentence(CardClass cardClass, std::optional<double> worstWindow) {
    const std::string label(cardClass.label());
    const double promised = cardClass.promisedBytesPerSecond();
    const std::string promisedText = ByteFormat::perSecond(promised);
    if (!worstWindow || !(*worstWindow > 0))
        return EngineText("You entered %@ (%@). No sustained write was measured, so it cannot be set against that.",
                          {label, promisedText})
            .app();
    const std::string held = ByteFormat::perSecond(*worstWindow);
    if (*worstWindow >= promised)
        return EngineText("You entered %@ (%@). Through this reader the card held %@ at its slowest past the cache, "
                          "at or above that.",
                          {label, promisedText, held})
            .app();
    return EngineText("You entered %@ (%@). Through this reader the card held %@ at its slowest past the cache, below "
                      "that. A reader or its link can hold a card back, so this is a reading of the path, not proof "
                      "about the card.",
                      {label, promisedText, held})
        .app();
}

}  // namespace marlox::RecordingFormats

std::size_t std::hash<marlox::RecordingFormats::Format>::operator()(const marlox::RecordingFormats::Format& f) const {
    std::size_t h = std::hash<std::string>{}(f.id);
    for (std::size_t part : {std::hash<std::string>{}(f.camera), std::hash<std::string>{}(f.name),
                             std::hash<double>{}(f.megabitsPerSecond)})
        h ^= part + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}
