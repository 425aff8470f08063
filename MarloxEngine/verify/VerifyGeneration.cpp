#include "verify/VerifyGeneration.h"

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "base/Overloaded.h"
#include "base/PathText.h"
#include "copy/SourceScan.h"
#include "hashlists/ASCMHLChain.h"
#include "hashlists/ASCMHLHistory.h"
#include "text/Bidi.h"
#include "text/EngineText.h"
#include "text/UnicodeText.h"
#include "verify/FolderWalk.h"
#include "verify/VerifySentences.h"

namespace marlox::VerifyGeneration {

namespace fs = std::filesystem;

namespace {

std::string say(std::string key, std::vector<LocalizedPayload::Arg> args = {}) {
    return EngineText(std::move(key), std::move(args)).app();
}

std::string last(std::string_view path) { return Bidi::isolated(PathText::lastComponent(path)); }

}  // namespace

Eligibility eligibility(const VerifyFolder::Result& r) {
    if (!r.passed()) return Ineligible{say("Only a verification that passed can be recorded in the chain.")};
    if (r.manifestKind != VerifyFolder::ManifestKind::ascmhl)
        return Ineligible{say("This folder's record is a %@, not an ASC MHL chain, so there is no chain to add a "
                              "generation to.",
                              {VerifyFolder::displayName(r.manifestKind)})};
    if (r.algorithms.size() > 1) {
        std::string names;
        for (ChecksumKind k : r.algorithms) names += (names.empty() ? "" : ", ") + std::string(k.displayName());
        return Ineligible{say("This chain records its files in more than one algorithm (%@), and one generation is in "
                              "one algorithm, so no generation can record this check.",
                              {names})};
    }
    const auto algorithm = r.algorithm.hashAlgorithm();
    if (!algorithm)
        return Ineligible{say("This check was made in %@, which an ASC MHL generation from this app cannot carry.",
                              {std::string(r.algorithm.displayName())})};
    if (r.matched.empty() || std::any_of(r.matched.begin(), r.matched.end(), [](const auto& v) { return !v.actual; }))
        return Ineligible{say("Nothing was re-read, so there is nothing to record.")};
    const fs::path history = fs::path(r.folder) / ASCMHL::dirName;
    const auto chain = ASCMHL::loadChain(history / ASCMHL::chainFileName);
    if (const auto* failure = chain.failure())
        return Ineligible{say("The folder's ASC MHL chain can no longer be read (%@), so nothing can be added to it.",
                              {failure->reason})};
    if (chain.isAbsent())
        return Ineligible{say("The folder's ASC MHL chain is no longer there, so there is nothing to add a generation to.")};
    struct statvfs volume {};
    if (::statvfs(history.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY))
        return Ineligible{say("This folder is on a read-only volume, so nothing can be added to its chain.")};
    if (::access(history.c_str(), W_OK) != 0)
        return Ineligible{say("This Mac may not write to the folder's ascmhl/ directory, so nothing can be added to its chain.")};
    const auto next = ASCMHL::nextGenerationNumber(history, *chain.refs());
    if (!next) return Ineligible{say("The folder's ASC MHL chain leaves no sequence number for a new generation.")};
    return Eligible{*algorithm, *next};
}

ASCMHL::AppendedGeneration append(const VerifyFolder::Result& r, Moment finishedAt) {
    const Eligibility test = eligibility(r);
    if (const auto* no = std::get_if<Ineligible>(&test)) throw Refusal(Refusal::NotEligible{no->why});
    const HashAlgorithm algorithm = std::get<Eligible>(test).algorithm;
    const fs::path folder(r.folder);
    // Whole milliseconds since 1970, toward zero, as the file dates are read.
    const double started = epochSeconds(r.startedAt) * 1000;
    std::vector<ChecksumEntry> entries;
    std::vector<std::string> changed;
    for (const auto& v : r.matched) {
        struct stat info {};
        if (::lstat((folder / v.rel).c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != v.size) {
            changed.push_back(v.rel);
            continue;
        }
        const auto mtimeMs = CopyEngine::EntryFacts::of(info).mtimeMs.value_or(0);
        // Dates are compared to the nanosecond: a file touched in the same millisecond after the
        // start still counts as later.
        const double modified = static_cast<double>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1e6;
        if (modified > started) {
            changed.push_back(v.rel);
            continue;
        }
        entries.push_back({v.rel, *v.actual, v.size, mtimeMs});
    }
    if (!changed.empty()) {
        std::sort(changed.begin(), changed.end(),
                  [](const auto& a, const auto& b) { return UnicodeText::nfc(a) < UnicodeText::nfc(b); });
        throw Refusal(Refusal::ChangedSinceVerified{changed});
    }
    return ASCMHL::appendVerifiedGeneration(folder, algorithm, entries, folder.filename().string(), finishedAt);
}

std::string failureSentence(const std::exception& error) {
    if (const auto* refusal = dynamic_cast<const Refusal*>(&error))
        return std::visit(Overloaded{[](const Refusal::NotEligible& n) { return n.why; },
                                     [](const Refusal::ChangedSinceVerified& c) {
                                         return say("%lld files carry a modification date later than the moment this "
                                                    "verification began (the first is %@): they may have changed after "
                                                    "it read them, or their dates were set ahead. No generation was "
                                                    "written.",
                                                    {static_cast<std::int64_t>(c.paths.size()),
                                                     c.paths.empty() ? std::string() : Bidi::isolated(c.paths.front())});
                                     }},
                          refusal->refusal());
    const auto* failure = dynamic_cast<const ASCMHL::AppendFailure*>(&error);
    if (!failure) return say("No generation was written: %@", {std::string(error.what())});
    using F = ASCMHL::AppendFailure;
    return std::visit(
        Overloaded{
            [](const F::NoChain&) { return say("No generation was written: this folder carries no ASC MHL chain to add one to."); },
            [](const F::ChainUnreadable& f) {
                return say("No generation was written: the folder's ASC MHL chain could not be read (%@).", {f.reason});
            },
            [](const F::NotWritable& f) {
                return say("No generation was written: %@ cannot be written to (%@).", {last(f.path), f.reason});
            },
            [](const F::DamagedHistory& f) {
                return VerifyFolder::damagedHistoryText(PathText::lastComponent(f.path)).app();
            },
            [](const F::NameTaken& f) {
                return say("No generation was written: a file called %@ is already in ascmhl/, and nothing already "
                           "there is ever replaced.",
                           {last(f.path)});
            },
            [](const F::MalformedDigest& f) {
                return say("No generation was written: the digest for %@ is not one the chain can carry.",
                           {Bidi::isolated(f.rel)});
            },
            [](const F::CouldNotWrite& f) {
                return say("No generation was written: %@ could not be written, and the chain is as it was.", {last(f.path)});
            },
            [](const F::DidNotValidate& f) {
                return say("No generation was kept: %@. It was removed and the chain restored as it was.", {f.reason});
            },
            [](const F::NothingToRecord&) { return say("Nothing was re-read, so there is nothing to record."); },
            [](const F::RestoreFailed& f) {
                return say("The new generation did not read back as written (%@), and the chain could not be put back "
                           "(%@): the generation was kept so that the chain names no missing file.",
                           {f.reason, f.restoreError});
            },
        },
        failure->failure());
}

}  // namespace marlox::VerifyGeneration
