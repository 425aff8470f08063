#include "model/OrganizePrefs.h"

#include <set>
#include <type_traits>

#include <fmt/format.h>

#include "base/JsonFields.h"
#include "base/JsonRead.h"
#include "base/JsonWriter.h"
#include "base/LossyArray.h"
#include "text/Bidi.h"
#include "text/EngineText.h"

namespace marlox::zidodev {

namespace {

// 2001-01-01 00:00:00 UTC in seconds since 1970.
constexpr double referenceDateEpoch = 978'307'200.0;

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
struct IsMap : std::false_type {};
template <class T>
struct IsMap<std::map<std::string, T>> : std::true_type {};

// The six lists read element by element; what their notices say when something is dropped.
struct LenientList {
    std::string_view key;
    const char* notAList;
    const char* countText;  // follows the number of elements left out
};

constexpr LenientList lenientLists[] = {
    {"elements", "The saved organize elements could not be read at all and were left out.",
     "%lld saved organize elements could not be read and were left out."},
    {"presets", "The saved presets could not be read at all and were left out.",
     "%lld saved presets could not be read and were left out."},
    {"s3Configs", "The saved S3 destinations could not be read at all and were left out.",
     "%lld saved S3 destinations could not be read and were left out."},
    {"proxyPresets", "The saved proxy presets could not be read at all and were left out.",
     "%lld saved proxy presets could not be read and were left out."},
    {"fakeFormattedCards",
     "The Safe Erase restore records could not be read at all and were left out. A card this Mac fake-formatted "
     "may no longer offer Restore.",
     "%lld Safe Erase restore records could not be read and were left out. A card this Mac fake-formatted may no "
     "longer offer Restore."},
    {"workspaces", "The saved workspaces could not be read at all and were left out.",
     "%lld saved workspaces could not be read and were left out."},
};

const LenientList& lenientList(std::string_view key) {
    for (const LenientList& list : lenientLists)
        if (list.key == key) return list;
    throw std::logic_error("not a lenient list");
}

// One value of the document in its stored form, both ways. Values that cannot be read give none.
template <class T>
std::optional<T> readValue(const nlohmann::json& v) {
    if constexpr (std::is_same_v<T, bool>) {
        return v.is_boolean() ? std::optional<bool>(v.get<bool>()) : std::nullopt;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return v.is_string() ? std::optional<std::string>(v.get<std::string>()) : std::nullopt;
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return JsonFields::int64(v);
    } else if constexpr (std::is_same_v<T, Moment>) {
        if (!v.is_number()) return std::nullopt;
        return momentFromReferenceDate(v.get<double>());
    } else if constexpr (IsVector<T>::value) {  // a list of strings, taken whole
        if (!v.is_array()) return std::nullopt;
        T out;
        for (const nlohmann::json& element : v) {
            auto item = readValue<typename T::value_type>(element);
            if (!item) return std::nullopt;
            out.push_back(std::move(*item));
        }
        return out;
    } else if constexpr (IsMap<T>::value) {  // taken whole
        if (!v.is_object()) return std::nullopt;
        T out;
        for (const auto& [key, element] : v.items()) {
            auto item = readValue<typename T::mapped_type>(element);
            if (!item) return std::nullopt;
            out.emplace(key, std::move(*item));
        }
        return out;
    } else {  // enumerations and nested records read themselves
        return T::fromJson(v);
    }
}

template <class T>
nlohmann::ordered_json writeValue(const T& value) {
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string> || std::is_same_v<T, std::int64_t>) {
        return value;
    } else if constexpr (std::is_same_v<T, Moment>) {
        return secondsSinceReferenceDate(value);
    } else if constexpr (IsVector<T>::value) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const auto& element : value) out.push_back(writeValue(element));
        return out;
    } else if constexpr (IsMap<T>::value) {
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        for (const auto& [key, element] : value) out[key] = writeValue(element);
        return out;
    } else {
        return nlohmann::ordered_json(value.toJson());
    }
}

// Every field with its key, in the order the document is written.
template <class Prefs, class Visitor>
void visitFields(Prefs& p, Visitor&& v) {
    v("folderFormat", p.folderFormat);
    v("renameFormat", p.renameFormat);
    v("elements", p.elements);
    v("ignore", p.ignore);
    v("queueMode", p.queueMode);
    v("effectiveDate", p.effectiveDate);
    v("presets", p.presets);
    v("proAlgo", p.proAlgo);
    v("doubleReadback", p.doubleReadback);
    v("writeClassicMHL", p.writeClassicMHL);
    v("writeASCMHL", p.writeASCMHL);
    v("reuseManifest", p.reuseManifest);
    v("writeFingerprints", p.writeFingerprints);
    v("writeHashFile", p.writeHashFile);
    v("writeHashFileMigrated", p.writeHashFileMigrated);
    v("reportShowLogo", p.reportShowLogo);
    v("clipAwareness", p.clipAwareness);
    v("nativeNotifications", p.nativeNotifications);
    v("eventScripts", p.eventScripts);
    v("s3Configs", p.s3Configs);
    v("autoSourceMatch", p.autoSourceMatch);
    v("autoSourcePatterns", p.autoSourcePatterns);
    v("moveSameVolume", p.moveSameVolume);
    v("alsoLegacyChecksum", p.alsoLegacyChecksum);
    v("legacyAlgo", p.legacyChecksum);
    v("reportLogoPath", p.reportLogoPath);
    v("recentDestinationFolders", p.recentDestinationFolders);
    v("verifyOverride", p.verifyOverride);
    v("bundleIgnore", p.bundleIgnore);
    v("hiddenDisks", p.hiddenDisks);
    v("cameraThumbnailCount", p.cameraThumbnailCount);
    v("cameraLUTPath", p.cameraLUTPath);
    v("cameraLookID", p.cameraLookID);
    v("cameraLookUserSet", p.cameraLookUserSet);
    v("cameraLookAutoMigrated", p.cameraLookAutoMigrated);
    v("cameraReelLookOverrides", p.cameraReelLookOverrides);
    v("cameraModelLookOverrides", p.cameraModelLookOverrides);
    v("cameraModelLUTPaths", p.cameraModelLUTPaths);
    v("cameraProduction", p.cameraProduction);
    v("autoCameraReportAfterZidodev", p.autoCameraReportAfterZidodev);
    v("autoTransferReportAfterZidodev", p.autoTransferReportAfterZidodev);
    v("cameraTablesWithReport", p.cameraTablesWithReport);
    v("checkMediaAfterZidodev", p.checkMediaAfterZidodev);
    v("autoProxiesAfterZidodev", p.autoProxiesAfterZidodev);
    v("proxyCodec", p.proxyCodec);
    v("proxyLongestEdge", p.proxyLongestEdge);
    v("proxyBakeLook", p.proxyBakeLook);
    v("proxyPresets", p.proxyPresets);
    v("proxyOutputFolder", p.proxyOutputFolder);
    v("proxyNameTemplate", p.proxyNameTemplate);
    v("proxyMeasuredRates", p.proxyMeasuredRates);
    v("safeEraseBackupRoots", p.safeEraseBackupRoots);
    v("safeEraseVerifyMode", p.safeEraseVerifyMode);
    v("fakeFormattedCards", p.fakeFormattedCards);
    v("httpApiEnabled", p.httpApiEnabled);
    v("httpApiPort", p.httpApiPort);
    v("httpApiToken", p.httpApiToken);
    v("offerEjectAfterZidodev", p.offerEjectAfterZidodev);
    v("offerSafeEraseAfterZidodev", p.offerSafeEraseAfterZidodev);
    v("autoStartOnCardInsert", p.autoStartOnCardInsert);
    v("offerEjectDefaultOnMigrated", p.offerEjectDefaultOnMigrated);
    v("cameraReportLocation", p.cameraReportLocation);
    v("cameraReportCustomFolder", p.cameraReportCustomFolder);
    v("cameraReportNameFormat", p.cameraReportNameFormat);
    v("transferReportFormat", p.transferReportFormat);
    v("transferReportLocation", p.transferReportLocation);
    v("transferLogEnabled", p.transferLogEnabled);
    v("transferLogLocation", p.transferLogLocation);
    v("cameraReportFormat", p.cameraReportFormat);
    v("reportPageSize", p.reportPageSize);
    v("reportPolicyMigrated", p.reportPolicyMigrated);
    v("clockFormat", p.clockFormat);
    v("reportLanguage", p.reportLanguage);
    v("crossVolumeMove", p.crossVolumeMove);
    v("secondaryLogRoot", p.secondaryLogRoot);
    v("logJSONToDestination", p.logJSONToDestination);
    v("workspaces", p.workspaces);
    v("safeEraseOnboardingSeen", p.safeEraseOnboardingSeen);
    v("continueExistingFolder", p.continueExistingFolder);
    v("sealFormat", p.sealFormat);
    v("sealChecksum", p.sealChecksum);
    v("sealDirectoryHashes", p.sealDirectoryHashes);
    v("compareByContent", p.compareByContent);
    v("reportMailRecipients", p.reportMailRecipients);
    v("remoteDashboard", p.remoteDashboard);
    v("nearbyStatus", p.nearbyStatus);
    v("shareCatalog", p.shareCatalog);
    v("catalogPendingDelete", p.catalogPendingDelete);
    v("catalogRemovedAt", p.catalogRemovedAt);
    v("sendCrashReports", p.sendCrashReports);
    v("acceptedAgreementVersion", p.acceptedAgreementVersion);
    v("acceptedAgreementDate", p.acceptedAgreementDate);
}

template <class T>
constexpr bool isLenientList = IsVector<T>::value && !std::is_same_v<T, std::vector<std::string>>;

class FieldReader {
public:
    FieldReader(const nlohmann::json& document, PrefsDecodeNotes* notes) : document_(document), notes_(notes) {}

    template <class T>
    void operator()(std::string_view key, T& field) {
        const nlohmann::json* stored = JsonFields::member(document_, key);
        if constexpr (isLenientList<T>) {
            readList(key, stored, field);
        } else if constexpr (IsOptional<T>::value) {
            field = stored ? readValue<typename T::value_type>(*stored) : std::nullopt;
            if (field) read_.insert(key);
        } else if (stored) {
            if (auto value = readValue<T>(*stored)) {
                field = std::move(*value);
                read_.insert(key);
            }
        }
    }

    bool wasRead(std::string_view key) const { return read_.contains(key); }

private:
    template <class T>
    void readList(std::string_view key, const nlohmann::json* stored, std::vector<T>& field) {
        if (!stored) return;
        const LenientList& texts = lenientList(key);
        const auto list =
            LossyArray<T>::decode(*stored, [](const nlohmann::json& element) { return T::fromJson(element); });
        if (!list) {
            note(EngineText(texts.notAList, {}).app());
            return;
        }
        field = list->elements;
        if (list->dropped == 0) return;
        std::string notice = EngineText(texts.countText, {static_cast<std::int64_t>(list->dropped)}).app();
        if (!list->droppedNames.empty()) {
            std::string names;
            for (const std::string& name : list->droppedNames) {
                if (!names.empty()) names += ", ";
                names += Bidi::isolated(name);
            }
            notice += " " + EngineText("Names: %@.", {names}).app();
        }
        note(std::move(notice));
    }

    void note(std::string notice) {
        if (notes_) notes_->notices.push_back(std::move(notice));
    }

    const nlohmann::json& document_;
    PrefsDecodeNotes* notes_;
    std::set<std::string_view> read_;
};

}  // namespace

double secondsSinceReferenceDate(Moment moment) { return epochSeconds(moment) - referenceDateEpoch; }

Moment momentFromReferenceDate(double seconds) { return momentFromEpoch(seconds + referenceDateEpoch); }

std::string FakeFormattedRecord::id() const {
    if (!identity) return deviceNode;
    if (identity->volumeUUID && !identity->volumeUUID->empty()) return "uuid:" + *identity->volumeUUID;
    return fmt::format("card:{}|{}|{}", identity->diskSizeBytes, identity->mediaName.value_or(""),
                       identity->volumeName.value_or(volumeName));
}

nlohmann::ordered_json FakeFormattedRecord::toJson() const {
    nlohmann::ordered_json json{{"deviceNode", deviceNode},
                                {"volumeName", volumeName},
                                {"sizeBytes", sizeBytes},
                                {"erasedAt", secondsSinceReferenceDate(erasedAt)}};
    if (identity) json["identity"] = identity->toJson();
    return json;
}

std::optional<FakeFormattedRecord> FakeFormattedRecord::fromJson(const nlohmann::json& json) {
    auto deviceNode = JsonFields::requiredString(json, "deviceNode");
    auto volumeName = JsonFields::requiredString(json, "volumeName");
    const auto sizeBytes = JsonFields::requiredInt64(json, "sizeBytes");
    const nlohmann::json* erasedAt = JsonFields::member(json, "erasedAt");
    if (!deviceNode || !volumeName || !sizeBytes || !erasedAt || !erasedAt->is_number()) return std::nullopt;
    FakeFormattedRecord record{std::move(*deviceNode), std::move(*volumeName), *sizeBytes,
                               momentFromReferenceDate(erasedAt->get<double>()), std::nullopt};
    if (const nlohmann::json* identity = JsonFields::member(json, "identity"); identity && !identity->is_null()) {
        record.identity = SafeErase::CardIdentity::fromJson(*identity);
        if (!record.identity) return std::nullopt;
    }
    return record;
}

std::optional<OrganizePrefs> OrganizePrefs::fromJson(const nlohmann::json& json, PrefsDecodeNotes* notes) {
    if (!json.is_object()) return std::nullopt;
    OrganizePrefs prefs;
    // A marker that does not read as true means the document predates its migration.
    prefs.writeHashFileMigrated = prefs.cameraLookAutoMigrated = false;
    prefs.offerEjectDefaultOnMigrated = prefs.reportPolicyMigrated = false;

    FieldReader reader(json, notes);
    visitFields(prefs, reader);

    // Fallbacks that depend on other fields.
    const bool hadLUT = prefs.cameraLUTPath.has_value();
    if (!reader.wasRead("cameraLookID")) prefs.cameraLookID = hadLUT ? "custom" : "auto";
    if (!reader.wasRead("cameraLookUserSet")) prefs.cameraLookUserSet = hadLUT;
    if (!reader.wasRead("nativeNotifications")) {
        const nlohmann::json* legacy = JsonFields::member(json, "notifyOnFinish");
        prefs.nativeNotifications = legacy && legacy->is_boolean() ? legacy->get<bool>() : true;
    }
    if (!reader.wasRead("transferReportLocation")) prefs.transferReportLocation = prefs.cameraReportLocation;

    // One-time migrations of older documents.
    if (!prefs.writeHashFileMigrated) {
        prefs.writeHashFile = true;
        prefs.writeHashFileMigrated = true;
    }
    if (!prefs.cameraLookAutoMigrated) {
        if (prefs.cameraLookID == "none") prefs.cameraLookID = "auto";
        prefs.cameraLookAutoMigrated = true;
    }
    if (!prefs.offerEjectDefaultOnMigrated) {
        prefs.offerEjectAfterZidodev = true;
        prefs.offerEjectDefaultOnMigrated = true;
    }
    if (!prefs.reportPolicyMigrated) {
        prefs.autoCameraReportAfterZidodev = true;
        prefs.reportPolicyMigrated = true;
    }
    return prefs;
}

std::optional<OrganizePrefs> OrganizePrefs::decode(std::string_view bytes, PrefsDecodeNotes* notes) {
    const auto document = JsonRead::document(bytes, {maxDocumentBytes, maxNesting});
    if (!document) return std::nullopt;
    return fromJson(*document, notes);
}

nlohmann::ordered_json OrganizePrefs::toJson() const {
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    visitFields(*this, [&document](std::string_view key, const auto& field) {
        using T = std::remove_cvref_t<decltype(field)>;
        if constexpr (IsOptional<T>::value) {
            if (field) document[std::string(key)] = writeValue(*field);
        } else {
            document[std::string(key)] = writeValue(field);
        }
    });
    document["httpApiToken"] = "";
    return document;
}

std::optional<std::string> OrganizePrefs::encode() const {
    auto text = writeJson(toJson(), JsonStyle{.pretty = false, .sortedKeys = false, .escapeSlashes = true});
    if (!text || text->size() > maxDocumentBytes) return std::nullopt;
    return text;
}

}  // namespace marlox::zidodev
