#pragma once
// The application-wide settings record: every choice the user makes once (naming, copy and
// verification switches, paper trail, reports, proxies, safe erase, automation, companion
// switches) and the lists the application keeps by itself. One JSON document holds it; a
// document of any age reads field by field, so one damaged value never costs the user the rest.
// Plain values; any thread (the live copy belongs to the settings store, Prefs).
//
// Secrets are never part of the document: S3 secret keys live in the keyring under each
// bucket's uri, and the loopback API token, held here while the application runs, is written
// as the empty string (the store keeps it in the keyring).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "automation/EventRecord.h"
#include "destinations/s3/S3Config.h"
#include "model/CardIdentity.h"
#include "model/HashAlgorithm.h"
#include "model/QueueTypes.h"
#include "naming/IgnoreRules.h"
#include "naming/TransferElement.h"
#include "presets/Preset.h"
#include "presets/VerificationOverride.h"
#include "proxies/ProxyPreset.h"
#include "text/Clock.h"

#include "model/SavedWorkspace.h"

namespace marlox::zidodev {

// A card this computer fake-formatted, kept so that it can be restored later.
struct FakeFormattedRecord {
    std::string deviceNode;
    std::string volumeName;
    std::int64_t sizeBytes = 0;
    Moment erasedAt;
    std::optional<SafeErase::CardIdentity> identity;

    // "uuid:<volume UUID>", "card:<size>|<media name>|<volume name>", or the device node when
    // there is no identity.
    std::string id() const;

    friend bool operator==(const FakeFormattedRecord&, const FakeFormattedRecord&) = default;
    nlohmann::ordered_json toJson() const;
    // Strict: the four required keys with their types, and a readable identity when present.
    static std::optional<FakeFormattedRecord> fromJson(const nlohmann::json& json);
};

// What a reader had to leave out of a document: one sentence (application language) per
// damaged list, in reading order.
struct PrefsDecodeNotes {
    std::vector<std::string> notices;
};

struct OrganizePrefs {
    // The user-defaults key of the document, and of the copy kept of one that could not be read.
    static constexpr std::string_view defaultsKey = "organizePrefs.v1";
    static constexpr std::string_view unreadableDefaultsKey = "organizePrefs.v1.unreadable";
    // A real settings document is a few tens of kilobytes; larger or deeper ones are not read,
    // and the writer never produces one it would refuse to read back.
    static constexpr std::size_t maxDocumentBytes = 1 << 20;
    static constexpr int maxNesting = 32;

    // Naming and copying.
    std::string folderFormat = "{Source Name}";
    std::string renameFormat;
    std::vector<TransferElement> elements;
    IgnoreRules ignore = IgnoreRules::none;
    QueueStrategy queueMode = QueueStrategy::singleSource;
    EffectiveDatePrefs effectiveDate = EffectiveDatePrefs::live;
    std::vector<Preset> presets;
    HashAlgorithm proAlgo = HashAlgorithm::xxh64;
    bool doubleReadback = false;
    bool reuseManifest = true;
    bool writeHashFile = false;
    bool writeHashFileMigrated = true;
    bool writeClassicMHL = false;
    bool writeASCMHL = true;
    bool writeFingerprints = true;
    bool reportShowLogo = true;
    bool clipAwareness = true;
    bool nativeNotifications = true;
    EventScriptsPrefs eventScripts;
    std::vector<S3Config> s3Configs;
    bool autoSourceMatch = false;
    std::string autoSourcePatterns = "UNTITLED;ARRI UDF;A*_*;B*_*";
    bool moveSameVolume = false;
    bool alsoLegacyChecksum = false;
    ChecksumKind legacyChecksum = ChecksumKind::md5;  // stored under "legacyAlgo"
    std::optional<std::string> reportLogoPath;
    std::vector<std::string> recentDestinationFolders;  // newest first
    VerificationOverride verifyOverride = VerificationOverride::off;
    std::string bundleIgnore;
    std::vector<std::string> hiddenDisks;

    // Camera reports and looks.
    std::int64_t cameraThumbnailCount = 6;
    std::optional<std::string> cameraLUTPath;
    std::string cameraLookID = "auto";
    bool cameraLookUserSet = false;
    bool cameraLookAutoMigrated = true;
    std::map<std::string, std::string> cameraReelLookOverrides;
    std::map<std::string, std::string> cameraModelLookOverrides;
    std::map<std::string, std::string> cameraModelLUTPaths;
    std::map<std::string, std::string> cameraProduction;
    bool autoCameraReportAfterZidodev = true;
    bool autoTransferReportAfterZidodev = true;
    bool cameraTablesWithReport = false;
    bool checkMediaAfterZidodev = false;

    // Proxies.
    bool autoProxiesAfterZidodev = false;
    std::string proxyCodec = "proresProxy";
    std::int64_t proxyLongestEdge = 1920;
    bool proxyBakeLook = true;
    std::vector<ProxyPreset> proxyPresets;
    std::string proxyOutputFolder;
    std::string proxyNameTemplate = "{Source Name}";
    std::map<std::string, ProxyMeasuredRate> proxyMeasuredRates;  // by rate key

    // Safe erase and the prompts after an offload.
    std::vector<std::string> safeEraseBackupRoots;
    std::string safeEraseVerifyMode = "checksum";
    std::vector<FakeFormattedRecord> fakeFormattedCards;
    bool offerEjectAfterZidodev = true;
    bool offerSafeEraseAfterZidodev = false;
    bool offerEjectDefaultOnMigrated = true;
    bool autoStartOnCardInsert = false;

    // Report delivery.
    std::string cameraReportLocation = "destination";
    std::optional<std::string> cameraReportCustomFolder;
    std::string cameraReportNameFormat;
    std::string transferReportFormat = "pdf";
    std::string transferReportLocation = "destination";
    bool transferLogEnabled = true;
    std::string transferLogLocation = "destination";
    std::string cameraReportFormat = "pdf";
    std::string reportPageSize = "usLetter";
    std::string clockFormat = "twelveHour";
    std::string reportLanguage = "en";
    bool reportPolicyMigrated = true;

    // Automation.
    bool httpApiEnabled = false;
    std::int64_t httpApiPort = 8765;
    std::string httpApiToken;  // in memory only: always written empty
    bool crossVolumeMove = false;
    bool continueExistingFolder = true;
    std::optional<std::string> secondaryLogRoot;
    bool logJSONToDestination = false;
    std::vector<SavedWorkspace> workspaces;  // in the order they were saved

    // Verify, seal and compare.
    bool safeEraseOnboardingSeen = false;
    std::string sealFormat = "ascmhl";
    ChecksumKind sealChecksum = ChecksumKind::xxh128;
    bool sealDirectoryHashes = true;
    bool compareByContent = true;

    // Cloud companion, consent and agreement.
    bool remoteDashboard = true;
    bool nearbyStatus = true;
    bool shareCatalog = false;
    bool catalogPendingDelete = false;
    std::optional<Moment> catalogRemovedAt;
    bool sendCrashReports = true;
    std::optional<std::string> acceptedAgreementVersion;
    std::optional<Moment> acceptedAgreementDate;
    std::string reportMailRecipients;

    friend bool operator==(const OrganizePrefs&, const OrganizePrefs&) = default;

    // Reads a document of any age: unreadable values fall back one by one, damaged lists keep
    // their readable elements (with one notice per list in `notes`), older documents migrate.
    // None only when `json` is not an object.
    static std::optional<OrganizePrefs> fromJson(const nlohmann::json& json, PrefsDecodeNotes* notes = nullptr);
    // The same from the document's bytes; none as well for text that is not JSON, or that is
    // larger or nests deeper than a settings document ever does.
    static std::optional<OrganizePrefs> decode(std::string_view bytes, PrefsDecodeNotes* notes = nullptr);

    // Every key in its fixed order; unset optional values left out; "httpApiToken" empty.
    nlohmann::ordered_json toJson() const;
    // The document's bytes: compact, keys in that order, "/" escaped. None when it holds a number
    // that JSON cannot carry or it would be larger than a reader accepts.
    std::optional<std::string> encode() const;
};

// Dates in the document: seconds, with fraction, since 2001-01-01 00:00:00 UTC.
double secondsSinceReferenceDate(Moment moment);
Moment momentFromReferenceDate(double seconds);

}  // namespace marlox::zidodev
