#include "model/VerifyFolderPhase.h"

namespace marlox::zidodev {

namespace {

using P = VerifyFolderPhase;

bool sameStep(const VerifyFolder::Progress& a, const VerifyFolder::Progress& b) {
    return a.currentFile == b.currentFile && a.filesDone == b.filesDone;
}

bool equal(const P::Discovering& a, const P::Discovering& b) { return a.folder == b.folder; }
bool equal(const P::Discovered& a, const P::Discovered& b) { return a.folder == b.folder && a.manifest == b.manifest; }
bool equal(const P::Running& a, const P::Running& b) {
    return a.folder == b.folder && a.manifest == b.manifest && sameStep(a.progress, b.progress);
}
bool equal(const P::Finished& a, const P::Finished& b) {
    return a.result.folder == b.result.folder && a.result.durationMs == b.result.durationMs;
}
bool equal(const P::Failed& a, const P::Failed& b) { return a.folder == b.folder && a.reason == b.reason; }
bool equal(const P::SurveyingFingerprints& a, const P::SurveyingFingerprints& b) { return a.target == b.target; }
bool equal(const P::DiscoveredFingerprints& a, const P::DiscoveredFingerprints& b) {
    return a.target == b.target && a.survey == b.survey;
}
bool equal(const P::RunningFingerprints& a, const P::RunningFingerprints& b) {
    return a.target == b.target && a.survey == b.survey && sameStep(a.progress, b.progress);
}
bool equal(const P::FinishedFingerprints& a, const P::FinishedFingerprints& b) {
    return a.result.target == b.result.target && a.result.durationMs == b.result.durationMs;
}
bool equal(const P::Idle&, const P::Idle&) { return true; }

}  // namespace

bool VerifyFolderPhase::isBusy() const {
    return is<Discovering>() || is<Running>() || is<SurveyingFingerprints>() || is<RunningFingerprints>();
}

std::optional<std::string> VerifyFolderPhase::currentTarget() const {
    return std::visit(
        [](const auto& p) -> std::optional<std::string> {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, Idle>) return std::nullopt;
            else if constexpr (std::is_same_v<T, Finished>) return p.result.folder;
            else if constexpr (std::is_same_v<T, FinishedFingerprints>) return p.result.target;
            else if constexpr (requires { p.folder; }) return p.folder;
            else return p.target;
        },
        value);
}

bool operator==(const VerifyFolderPhase& a, const VerifyFolderPhase& b) {
    if (a.value.index() != b.value.index()) return false;
    return std::visit(
        [&](const auto& left) {
            using T = std::decay_t<decltype(left)>;
            return equal(left, std::get<T>(b.value));
        },
        a.value);
}

}  // namespace marlox::zidodev
