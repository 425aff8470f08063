#include "catalog/CatalogProof.h"

#include "base/Overloaded.h"
#include "model/CopyMode.h"
#include "text/Bidi.h"
#include "text/EngineText.h"
#include "text/UnicodeText.h"
#include "volumes/MountRebase.h"
#include "volumes/MountedVolumes.h"

namespace marlox {

namespace {

bool hasText(const std::optional<std::string>& text) { return text && !text->empty(); }

CatalogRevealTarget refused(std::string sentence) { return {CatalogRevealTarget::Refused{std::move(sentence)}}; }

std::string noPlaceSentence() {
    return appText(
        "The record does not say where on the drive this delivery went, so the file cannot be found "
        "without guessing.");
}

// Whether a recorded path stays inside the folder it is joined to: relative, without ".." and
// without a NUL, at which the system would cut the path short.
bool staysInside(std::string_view rel) {
    if (rel.empty() || rel.front() == '/' || rel.find('\0') != std::string_view::npos) return false;
    std::size_t at = 0;
    while (at <= rel.size()) {
        const std::size_t slash = std::min(rel.find('/', at), rel.size());
        if (rel.substr(at, slash - at) == "..") return false;
        at = slash + 1;
    }
    return true;
}

}  // namespace

std::string CatalogProof::chip() const {
    return std::visit(Overloaded{
                          [](const Pro& p) { return appText("PRO \u00b7 %@", {p.algorithm}); },
                          [](const NotHashed& n) { return appText("%@ \u00b7 no digest", {n.tier}); },
                          [](const Retired& r) { return r.label; },
                          [](const Source&) { return appText("SOURCE \u00b7 card hashed"); },
                          [](const SizeOnly&) { return appText("FAST \u00b7 size only"); },
                          [](const NotRecorded&) { return appText("proof not recorded"); },
                      },
                      level);
}

namespace Catalog {

CatalogProof proof(const CatalogEntry& entry) {
    const auto& mode = entry.location.mode;
    if (!mode || UnicodeText::trimHorizontal(*mode).empty()) return {CatalogProof::NotRecorded{}};
    const RecordedMode recorded = RecordedMode::read(*mode);
    if (const auto* current = std::get_if<CopyMode>(&recorded.value())) {
        const std::string tier = current->displayName(ReportLanguage::english());
        switch (current->value()) {
        case CopyMode::verified: return {CatalogProof::SizeOnly{}};
        case CopyMode::source:
            if (hasText(entry.digest)) return {CatalogProof::Source{}};
            return {CatalogProof::NotHashed{tier}};
        case CopyMode::pro:
            if (hasText(entry.digest) && hasText(entry.digestAlgorithm))
                return {CatalogProof::Pro{*entry.digestAlgorithm}};
            return {CatalogProof::NotHashed{tier}};
        }
    }
    if (const auto* retired = std::get_if<RetiredCopyMode>(&recorded.value()))
        return {CatalogProof::Retired{retired->tableLabelText().app()}};
    return {CatalogProof::NotRecorded{}};
}

CatalogDriveState driveState(const std::optional<std::string>& uuid, std::string_view name,
                             const std::vector<Volume>& mounted) {
    if (uuid) {
        const std::string wanted = UnicodeText::foldedKey(*uuid);
        for (const Volume& volume : mounted)
            if (volume.volumeUUID && UnicodeText::foldedKey(*volume.volumeUUID) == wanted)
                return {CatalogDriveState::Connected{volume.path}};
        return {CatalogDriveState::NotConnected{}};
    }
    bool twin = false;
    for (const Volume& volume : mounted) twin = twin || volume.name == name;
    return {CatalogDriveState::NameOnly{twin}};
}

CatalogRevealTarget revealTarget(const CatalogEntry& entry, const std::vector<Volume>& mounted,
                                 const std::function<bool(const std::string&)>& exists) {
    return revealTarget(entry, mounted, exists, Volumes::mountRoots());
}

CatalogRevealTarget revealTarget(const CatalogEntry& entry, const std::vector<Volume>& mounted,
                                 const std::function<bool(const std::string&)>& exists,
                                 const std::vector<std::string>& mountRoots) {
    const CatalogLocation& l = entry.location;
    const CatalogDriveState drive = driveState(l.destVolumeUUID, l.destName, mounted);
    if (std::holds_alternative<CatalogDriveState::NameOnly>(drive.state))
        return refused(
            appText("This drive is identified by name only, so nothing proves a connected drive of that name "
                "is the one this file went to. Nothing is opened."));
    const auto* connected = std::get_if<CatalogDriveState::Connected>(&drive.state);
    if (!connected)
        return refused(appText("\u201c%@\u201d is not connected. Connect it and the file can be shown.",
                           {Bidi::isolated(l.destName)}));
    if (!l.destRoot) return refused(noPlaceSentence());
    const auto root = Volumes::rebase(*l.destRoot, connected->mountPath, mountRoots);
    // A damaged or edited record must not lead a reveal or a drag outside the delivery.
    if (!root || !staysInside(entry.rel) || (root->size() > 1 && !staysInside(root->substr(1))))
        return refused(noPlaceSentence());
    const std::string path = (root->ends_with('/') ? *root : *root + "/") + entry.rel;
    if (exists && exists(path)) return {CatalogRevealTarget::File{path}};
    return refused(
        appText("The drive is connected, and there is no file at the recorded path any more. It may have "
            "been moved or deleted since the transfer."));
}

}  // namespace Catalog
}  // namespace marlox
