#pragma once
// Where the verification of one folder (against its records) or one target (against its stored
// fingerprints) stands: the one value the Verify screens follow. Equality ignores what the screens
// must not react to: bytes moving inside one file, and everything of a result but its target and
// duration. Plain value; crosses threads by copy.
#include <optional>
#include <string>
#include <variant>

#include "verify/FingerprintCheck.h"
#include "verify/VerifyResults.h"

namespace marlox::zidodev {

struct VerifyFolderPhase {
    struct Discovering {
        std::string folder;
    };
    struct Discovered {
        std::string folder;
        VerifyFolder::DiscoveredManifest manifest;
    };
    struct Running {
        std::string folder;
        VerifyFolder::DiscoveredManifest manifest;
        VerifyFolder::Progress progress;
    };
    struct Finished {
        VerifyFolder::Result result;
    };
    struct Failed {
        std::string folder;
        std::string reason;  // a finished sentence, interface language
    };
    struct SurveyingFingerprints {
        std::string target;
    };
    struct DiscoveredFingerprints {
        std::string target;
        VerifyFolder::DiscoveredFingerprints survey;
    };
    struct RunningFingerprints {
        std::string target;
        VerifyFolder::DiscoveredFingerprints survey;
        VerifyFolder::Progress progress;
    };
    struct FinishedFingerprints {
        VerifyFolder::FingerprintResult result;
    };
    struct Idle {};

    using Case = std::variant<Discovering, Discovered, Running, Finished, Failed, SurveyingFingerprints,
                              DiscoveredFingerprints, RunningFingerprints, FinishedFingerprints, Idle>;
    Case value = Idle{};

    VerifyFolderPhase() = default;
    template <class T>
    VerifyFolderPhase(T phase) : value(std::move(phase)) {}

    template <class T> const T* as() const { return std::get_if<T>(&value); }
    template <class T> bool is() const { return std::holds_alternative<T>(value); }
    // Discovering, running, surveying or running fingerprints: the tool counts as running.
    bool isBusy() const;
    // The path the phase is about; none when idle.
    std::optional<std::string> currentTarget() const;

    friend bool operator==(const VerifyFolderPhase& a, const VerifyFolderPhase& b);
};

}  // namespace marlox::zidodev
