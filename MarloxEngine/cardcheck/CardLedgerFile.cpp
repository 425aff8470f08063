#include "cardcheck/CardLedger.h"

#include "base/FileIO.h"
#include "base/JsonRead.h"
#include "base/JsonWriter.h"
#include "io/HistoryAppend.h"
#include "text/EngineText.h"

namespace marlox::CardLedger {

namespace {

constexpr int maxNesting = 16;

std::optional<Moment> readDate(const nlohmann::json& v) {
    if (!v.is_number()) return std::nullopt;
    return momentFromEpoch(v.get<double>());
}

std::optional<CheckSample> readCheck(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    JsonRead::Members in(json);
    CheckSample s;
    s.date = momentFromEpoch(in.number("date"));
    s.verdict = in.string("verdict");
    s.blocksVerified = in.int64("blocksVerified");
    s.bytesCovered = in.int64("bytesCovered");
    if (!in.ok()) return std::nullopt;
    return s;
}

std::optional<RateSample::Source> readSource(const nlohmann::json& v) {
    if (v == "cardCheck") return RateSample::Source::cardCheck;
    if (v == "speedTest") return RateSample::Source::speedTest;
    return std::nullopt;
}

std::optional<RateSample> readRate(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    JsonRead::Members in(json);
    RateSample s;
    s.date = momentFromEpoch(in.number("date"));
    const auto number = [](const nlohmann::json& v) {
        return v.is_number() ? std::optional<double>(v.get<double>()) : std::nullopt;
    };
    s.writeMBps = in.optValue("writeMBps", number);
    s.readMBps = in.optValue("readMBps", number);
    const auto source = in.optValue("source", readSource);
    if (!in.ok() || !source) return std::nullopt;
    s.source = *source;
    return s;
}

std::optional<EraseSample> readErase(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    JsonRead::Members in(json);
    EraseSample s;
    s.date = momentFromEpoch(in.number("date"));
    const auto confirmed = in.optBool("ownershipConfirmed");
    s.ownershipConfirmedAt = in.optValue("ownershipConfirmedAt", readDate);
    if (!in.ok() || !confirmed) return std::nullopt;
    s.ownershipConfirmed = *confirmed;
    return s;
}

std::optional<CardRecord> readRecord(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    JsonRead::Members in(json);
    CardRecord r;
    r.key = in.string("key");
    const auto identity = in.optValue("identity", SafeErase::CardIdentity::fromJson);
    r.firstSeen = momentFromEpoch(in.number("firstSeen"));
    r.lastSeen = momentFromEpoch(in.number("lastSeen"));
    r.zidodevCount = in.int64("zidodevCount");
    r.eraseCount = in.int64("eraseCount");
    auto checks = in.optList<CheckSample>("checkSamples", readCheck);
    auto rates = in.optList<RateSample>("rateSamples", readRate);
    r.eraseSamples = in.optList<EraseSample>("eraseSamples", readErase);
    if (!in.ok() || !identity || !checks || !rates) return std::nullopt;
    r.identity = *identity;
    r.checkSamples = std::move(*checks);
    r.rateSamples = std::move(*rates);
    return r;
}

nlohmann::json checkJson(const CheckSample& s) {
    return {{"date", epochSeconds(s.date)},
            {"verdict", s.verdict},
            {"blocksVerified", s.blocksVerified},
            {"bytesCovered", s.bytesCovered}};
}

nlohmann::json rateJson(const RateSample& s) {
    nlohmann::json j{{"date", epochSeconds(s.date)},
                     {"source", s.source == RateSample::Source::cardCheck ? "cardCheck" : "speedTest"}};
    if (s.writeMBps) j["writeMBps"] = *s.writeMBps;
    if (s.readMBps) j["readMBps"] = *s.readMBps;
    return j;
}

nlohmann::json eraseJson(const EraseSample& s) {
    nlohmann::json j{{"date", epochSeconds(s.date)}, {"ownershipConfirmed", s.ownershipConfirmed}};
    if (s.ownershipConfirmedAt) j["ownershipConfirmedAt"] = epochSeconds(*s.ownershipConfirmedAt);
    return j;
}

template <class T, class ToJson>
nlohmann::json listJson(const std::vector<T>& items, ToJson toJson) {
    nlohmann::json out = nlohmann::json::array();
    for (const T& item : items) out.push_back(toJson(item));
    return out;
}

nlohmann::json recordJson(const CardRecord& r) {
    nlohmann::json j{{"key", r.key},
                     {"identity", nlohmann::json(r.identity.toJson())},
                     {"firstSeen", epochSeconds(r.firstSeen)},
                     {"lastSeen", epochSeconds(r.lastSeen)},
                     {"zidodevCount", r.zidodevCount},
                     {"eraseCount", r.eraseCount},
                     {"checkSamples", listJson(r.checkSamples, checkJson)},
                     {"rateSamples", listJson(r.rateSamples, rateJson)}};
    if (r.eraseSamples) j["eraseSamples"] = listJson(*r.eraseSamples, eraseJson);
    return j;
}

}  // namespace

std::filesystem::path defaultPath(const std::filesystem::path& appSupport) { return appSupport / "card-ledger.json"; }

std::optional<CardLedgerFile> decode(std::string_view text) {
    const auto json = JsonRead::document(text, {maxFileBytes, maxNesting});
    if (!json || !json->is_object()) return std::nullopt;
    JsonRead::Members in(*json);
    CardLedgerFile ledger;
    ledger.version = in.int64("version");
    auto cards = in.optList<CardRecord>("cards", readRecord);
    if (!in.ok() || !cards) return std::nullopt;
    ledger.cards = std::move(*cards);
    return ledger;
}

std::optional<std::string> encode(const CardLedgerFile& ledger) {
    const nlohmann::json doc{{"version", ledger.version}, {"cards", listJson(ledger.cards, recordJson)}};
    return writeJson(doc, JsonStyle{true, true, false});
}

CardLedgerFile load(const std::filesystem::path& path) {
    const auto text = FileIO::readWhole(path, maxFileBytes);
    const auto decoded = text ? decode(*text) : std::nullopt;
    return decoded ? migrated(*decoded) : CardLedgerFile{};
}

void save(const CardLedgerFile& ledger, const std::filesystem::path& path) {
    (void)FileIO::makeFolders(path.parent_path(), 0700);
    if (const auto bytes = encode(ledger)) (void)FileIO::writeAtomically(path, *bytes, 0600);
}

std::optional<std::string> mutate(const std::filesystem::path& path,
                                  const std::function<CardLedgerFile(CardLedgerFile)>& transform) {
    return mutate(path, transform, std::chrono::system_clock::now());
}

std::optional<std::string> mutate(const std::filesystem::path& path,
                                  const std::function<CardLedgerFile(CardLedgerFile)>& transform, Moment now) {
    const HistoryAppend::Texts texts{
        [](const std::string& name) {
            return appText("The card history in %@ could not be read or moved aside, so this event was not recorded "
                           "rather than written over it.",
                           {name});
        },
        [](const std::string& name, const std::string& asideName) {
            return appText("The card history in %@ could not be read. It was kept, unchanged, as %@, and a new history "
                           "was started beside it.",
                           {name, asideName});
        }};
    CardLedgerFile current;
    return HistoryAppend::append(
        path, maxFileBytes, now, texts,
        [&](std::string_view text) {
            auto decoded = decode(text);
            if (decoded) current = migrated(*decoded);
            return decoded.has_value();
        },
        [&] {
            CardLedgerFile changed = transform(std::move(current));
            changed.version = currentVersion;
            return encode(changed);
        });
}

}  // namespace marlox::CardLedger
