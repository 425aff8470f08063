#include "verify/VerifySentences.h"

#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "base/Overloaded.h"
#include "base/PathText.h"
#include "base/Utf8.h"
#include "text/Bidi.h"
#include "verify/FingerprintCheck.h"
#include "verify/FolderSeal.h"

namespace marlox::VerifyFolder {

EngineText failureText(const std::exception& error) {
    const auto* failure = dynamic_cast<const Failure*>(&error);
    if (!failure) return EngineText::fromError(error);
    return std::visit(
        Overloaded{
            [](const Failure::NoManifest& f) {
                return EngineText("No manifest in %@. There is nothing to verify against.",
                                  {Bidi::isolated(PathText::lastComponent(f.folder))});
            },
            [](const Failure::ManifestUnreadable& f) {
                return EngineText("The manifest %@ could not be trusted: %@",
                                  {Bidi::isolated(PathText::lastComponent(f.path)), f.reason});
            },
            [](const Failure::NotADirectory& f) { return EngineText("%@ is not a folder.", {Bidi::isolated(f.path)}); },
            [](const Failure::NoFingerprints& f) {
                return EngineText(
                    "No file in %@ carries a stored fingerprint, so there is nothing to check against. "
                    "Fingerprints are written by PRO offloads only, and only onto volumes that can carry "
                    "extended attributes.",
                    {Bidi::isolated(PathText::lastComponent(f.folder))});
            },
            [](const Failure::NotFound& f) { return EngineText("%@ does not exist.", {Bidi::isolated(f.path)}); },
            [](const Failure::FolderUnreadable& f) {
                return EngineText("The folder %@ could not be read (%@), so whether it carries a manifest is unknown.",
                                  {Bidi::isolated(PathText::lastComponent(f.path)), f.reason});
            },
        },
        failure->failure());
}

std::string failureReason(const std::exception& error) { return failureText(error).app(); }

std::string shortPathList(const std::vector<std::string>& paths) {
    std::string list;
    for (std::size_t i = 0; i < paths.size() && i < 3; ++i) {
        if (i > 0) list += ", ";
        list += Bidi::isolated(paths[i]);
    }
    if (paths.size() > 3) list += "\u2026";
    return list;
}

EngineText damagedHistoryText(std::string_view generationName) {
    return EngineText("No generation was written: the folder's ASC MHL history no longer checks out (%@ is missing or "
                      "changed since the chain recorded it), and a damaged history is never extended.",
                      {Bidi::isolated(generationName)});
}

EngineText sealFailureText(const std::exception& error) {
    const auto* failure = dynamic_cast<const SealFailure*>(&error);
    if (!failure) return EngineText::fromError(error);
    return std::visit(
        Overloaded{
            [](const SealFailure::NotADirectory& f) {
                return EngineText("%@ is not a folder. Nothing was written.", {Bidi::isolated(f.path)});
            },
            [](const SealFailure::UnsupportedDigest& f) {
                return EngineText("A %@ cannot carry a %@ digest. Nothing was written.",
                                  {displayText(f.format), f.kind.displayName()});
            },
            [](const SealFailure::InvalidName& f) {
                return EngineText("%@ cannot name a record in this folder: a record name may not be \".\" or \"..\" "
                                  "and may not hold \"/\". Nothing was written.",
                                  {Bidi::isolated(Utf8::escaped(f.name))});
            },
            [](const SealFailure::IncompleteWalk& f) {
                return EngineText("%lld place(s) in this folder could not be read, so an unknown number of files were "
                                  "never seen. Nothing was written: a record built from a partial walk under-describes "
                                  "the folder for ever.",
                                  {static_cast<std::int64_t>(f.places.size())});
            },
            [](const SealFailure::NothingToSeal&) {
                return EngineText("There is nothing in this folder to record. Nothing was written.", {});
            },
            [](const SealFailure::UnreadableFiles& f) {
                return EngineText("%lld file(s) could not be read: %@. Nothing was written: a record that silently "
                                  "omitted them would certify the folder while saying nothing about the broken parts "
                                  "of it.",
                                  {static_cast<std::int64_t>(f.files.size()), shortPathList(f.files)});
            },
            [](const SealFailure::AlreadySealed& f) {
                return EngineText(
                    "This folder already carries a %@ (%@). Nothing was written. Re-sealing is a "
                    "deliberate act and has to be asked for.",
                    {displayText(f.format), Bidi::isolated(PathText::lastComponent(f.path))});
            },
            [](const SealFailure::ResealNotAvailable& f) { return EngineText("%@. Nothing was written.", {f.why}); },
            [](const SealFailure::ChainUnreadable& f) {
                return EngineText(
                    "The ASC MHL chain at %@ is present and unusable (%@). Nothing was written. A chain "
                    "cannot be appended to unread, and replacing it would orphan every generation "
                    "already in the folder.",
                    {Bidi::isolated(PathText::lastComponent(f.path)), f.reason});
            },
            [](const SealFailure::Canceled&) {
                return EngineText("Canceled. Nothing was written: there is no such thing as a half-sealed folder.", {});
            },
            [](const SealFailure::CouldNotWrite& f) {
                return EngineText("The record could not be written to %@.",
                                  {Bidi::isolated(PathText::lastComponent(f.path))});
            },
            [](const SealFailure::DamagedHistory& f) { return damagedHistoryText(PathText::lastComponent(f.path)); },
        },
        failure->failure());
}

std::string sealFailureReason(const std::exception& error) { return sealFailureText(error).app(); }

EngineText verdictText(const Result& r) {
    if (r.passed()) {
        const auto n = static_cast<std::int64_t>(r.matched.size());
        if (r.algorithms.size() < 2)
            return EngineText("VERIFIED: %lld of %lld recorded files re-read and matched their %@ digest.",
                              {n, n, r.algorithm.displayName()});
        return EngineText("VERIFIED: %lld of %lld recorded files re-read and matched their recorded digests (%@).",
                          {n, n, kindNames(r.algorithms)});
    }
    std::vector<EngineText> parts;
    const auto count = [](const auto& list) { return static_cast<std::int64_t>(list.size()); };
    if (r.canceled) parts.emplace_back("canceled part-way", std::vector<LocalizedPayload::Arg>{});
    if (!r.scanFailures.empty()) parts.emplace_back("%lld place(s) would not read", std::vector<LocalizedPayload::Arg>{count(r.scanFailures)});
    if (!r.corrupted.empty()) parts.emplace_back("%lld corrupted", std::vector<LocalizedPayload::Arg>{count(r.corrupted)});
    if (!r.missing.empty()) parts.emplace_back("%lld missing", std::vector<LocalizedPayload::Arg>{count(r.missing)});
    if (!r.renamed.empty()) parts.emplace_back("%lld renamed", std::vector<LocalizedPayload::Arg>{count(r.renamed)});
    if (!r.unreadable.empty()) parts.emplace_back("%lld unreadable", std::vector<LocalizedPayload::Arg>{count(r.unreadable)});
    if (!r.unlistedGenerations.empty())
        parts.emplace_back("an unlisted record exists in ascmhl/", std::vector<LocalizedPayload::Arg>{});
    // Each part is rendered again in whatever language the verdict is shown in.
    EngineText joined = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) joined = EngineText("%@, %@", {joined, parts[i]});
    return EngineText("NOT VERIFIED: %@.", {joined});
}

std::string verdictSentence(const Result& result) { return verdictText(result).app(); }

std::string headline(const FingerprintResult& r) {
    const auto walked = static_cast<std::int64_t>(r.verified.size() + r.mismatched.size() + r.unreadable.size() +
                                                  r.noFingerprint.size());
    const auto without = static_cast<std::int64_t>(r.noFingerprint.size());
    std::string tail;
    if (without > 0)
        tail = " " + EngineText("%lld file(s) here carry no fingerprint and were NOT checked (%@ of what was walked).",
                                {without, coverageText(walked > 0 ? static_cast<double>(without) / walked : 0)})
                         .app();
    if (!r.canceled && r.scanFailures.empty() && r.mismatched.empty() && r.unreadable.empty() && !r.verified.empty())
        return EngineText("VERIFIED AGAINST STORED FINGERPRINTS: %lld files re-read and matched the digest stored on "
                          "them.",
                          {static_cast<std::int64_t>(r.verified.size())})
                   .app() +
               tail;
    std::vector<std::string> parts;
    if (r.canceled) parts.push_back(EngineText("canceled part-way", {}).app());
    if (!r.scanFailures.empty())
        parts.push_back(EngineText("%lld place(s) would not read", {static_cast<std::int64_t>(r.scanFailures.size())}).app());
    if (!r.mismatched.empty())
        parts.push_back(EngineText("%lld MISMATCHED", {static_cast<std::int64_t>(r.mismatched.size())}).app());
    if (!r.unreadable.empty())
        parts.push_back(EngineText("%lld unreadable", {static_cast<std::int64_t>(r.unreadable.size())}).app());
    if (r.verified.empty() && parts.empty()) parts.push_back(EngineText("nothing could be compared", {}).app());
    std::string joined;
    for (const auto& part : parts) {
        if (!joined.empty()) joined += ", ";
        joined += part;
    }
    return EngineText("NOT VERIFIED: %@.", {joined}).app() + tail;
}

std::string summary(const FingerprintResult& result) {
    return headline(result) + " " + strengthSentence(result.evidence);
}

std::string coverageText(double fraction) {
    if (!(fraction > 0)) return "0%";
    if (fraction < 0.01) return "<1%";
    return fmt::format("{}%", static_cast<std::int64_t>(std::round(fraction * 100)));
}

}  // namespace marlox::VerifyFolder
