#pragma once
// The record of consent: one record for each time the licence agreement was accepted on this
// computer, kept in an outbox with delivery bookkeeping for the maker's cloud service. The same
// JSON bytes live under the user-defaults key "acceptanceRecord.v1" and in the file
// acceptance/acceptance.json of the application's data folder. Values are plain; the recorder
// lives on the main thread.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/UserDefaults.h"

namespace marlox::zidodev {

using AcceptanceTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::milliseconds>;

struct AcceptanceRecord {
    enum class Source { press, deviceRecord };

    std::string acceptanceID;  // lower-case hyphenated UUID
    std::string agreementVersion;
    std::optional<std::string> privacyVersion;  // never set here; a stored one is kept
    AcceptanceTime acceptedAt;
    std::optional<std::int64_t> tzOffsetMinutes;  // east positive
    std::string appVersion;
    std::optional<std::string> appBuild;
    std::string osVersion;
    std::optional<std::string> hw;  // device hash, 64 lower-case hexadecimal digits
    Source source = Source::press;
    friend bool operator==(const AcceptanceRecord&, const AcceptanceRecord&) = default;
};

struct AcceptanceEntry {
    AcceptanceRecord record;
    std::int64_t attempts = 0;
    std::optional<AcceptanceTime> lastAttemptAt, deliveredAt, linkedAt;
    std::optional<std::string> stopped;
    friend bool operator==(const AcceptanceEntry&, const AcceptanceEntry&) = default;
};

struct AcceptanceOutbox {
    std::vector<AcceptanceEntry> entries;  // oldest first
    std::optional<std::string> lastResult;
    friend bool operator==(const AcceptanceOutbox&, const AcceptanceOutbox&) = default;
};

namespace AcceptanceCodec {
// Pretty-printed with sorted keys, dates as "2026-03-11T09:41:07.250Z"; none when it cannot be encoded.
std::optional<std::string> encode(const AcceptanceOutbox& outbox);
// The whole document or the reason it cannot be read; there is no partial result.
std::variant<AcceptanceOutbox, std::string> decode(std::string_view bytes);
// RFC 3339 date-time with or without fractional seconds, "Z" or a numeric offset.
std::optional<AcceptanceTime> parseDate(std::string_view text);
std::string formatDate(AcceptanceTime time);
}  // namespace AcceptanceCodec

namespace CloudAccount {
// Mixed into every device hash.
inline constexpr std::string_view hardwareSalt = "marlox-cloud/device/hw-salt1";
// SHA-256 of salt, "|" and the trimmed, upper-cased machine ID, in lower-case hexadecimal.
std::string hardwareHash(std::string_view uuid, std::string_view salt);
}  // namespace CloudAccount

// The one place that makes acceptance records: at the agreement screen's button, and at launch
// for an acceptance the settings hold while the outbox is empty. Keeps at most one record per
// agreement version text and at most 8 in all. Delivery to the maker's service is not built:
// `deliverPending` is the step it will fill, and does nothing. Main thread only.
class AcceptanceRecorder {
public:
    struct Storage {
        UserDefaults* defaults = nullptr;
        std::filesystem::path file;
        static Storage live();  // the standard defaults and <data folder>/acceptance/acceptance.json
    };
    // What a record says about this computer; the live ones read the system.
    struct Facts {
        std::function<std::optional<std::string>()> machineID;
        std::function<std::string()> osVersion;
        std::function<std::optional<std::string>()> appBuild;
        std::function<std::string()> newID;
        static Facts live();
    };
    static constexpr std::string_view defaultsKey = "acceptanceRecord.v1";
    static constexpr std::size_t maxEntries = 8;

    static AcceptanceRecorder& shared();
    // Without persisting the recorder starts empty and never touches storage.
    AcceptanceRecorder(bool persists, Storage storage = Storage::live(), Facts facts = Facts::live());

    const AcceptanceOutbox& outbox() const { return outbox_; }
    const std::optional<std::string>& lastResult() const { return lastResult_; }
    // Why the stored outbox could not be read at load, for a log line; none after a clean load.
    const std::optional<std::string>& loadProblem() const { return loadProblem_; }

    void load();
    void persist();
    std::optional<AcceptanceRecord> recordPress(const std::string& agreementVersion, AcceptanceTime at, bool isDemo);
    std::optional<AcceptanceRecord> recordDeviceRecord(const std::optional<std::string>& agreementVersion,
                                                       const std::optional<AcceptanceTime>& acceptedAt, bool isDemo);
    // The delivery step; the maker's service offers no endpoint for these records yet.
    void deliverPending(AcceptanceTime now) { (void)now; }

    // The offset of this computer's time zone from UTC at `at`, in minutes (east positive).
    static std::int64_t timeZoneOffsetMinutes(AcceptanceTime at);

private:
    AcceptanceRecord make(const std::string& version, AcceptanceTime at, std::optional<std::int64_t> offset,
                          AcceptanceRecord::Source source) const;
    AcceptanceRecord append(AcceptanceRecord record);

    bool persists_;
    Storage storage_;
    Facts facts_;
    AcceptanceOutbox outbox_;
    std::optional<std::string> lastResult_;
    std::optional<std::string> loadProblem_;
};

}  // namespace marlox::zidodev
