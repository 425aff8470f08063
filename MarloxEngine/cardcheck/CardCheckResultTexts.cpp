// The sentences a Card Check result explains itself with, in the application's language.
#include "cardcheck/CardCheckResult.h"

#include <algorithm>

#include "base/Overloaded.h"
#include "cardcheck/CardCheckScratch.h"
#include "text/ByteFormat.h"
#include "text/EngineText.h"

namespace marlox::CardCheck {
namespace {

using ByteFormat::human;

std::string duration(const Result& r) { return clock(static_cast<double>(r.durationMs) / 1000.0); }

bool provesNothing(const Finding& f) {
    return f.as<Findings::Unreadable>() || f.as<Findings::ShortRead>() || f.as<Findings::WriteFailed>() ||
           f.as<Findings::SetupFailed>();
}

// The two sentences that count items left out of a list go through an engine text.
std::string counted(const char* key, std::int64_t n) { return EngineText(key, {n}).app(); }

}  // namespace

std::string Result::qualifier() const {
    switch (verdict) {
    case Verdict::mostLikelyGenuine: return CardCheck::qualifier(verdict);
    case Verdict::mostLikelyCounterfeit: {
        const Signature s = signature();
        const auto b = boundary();
        if (s == Signature::wrapAround && b)
            return appText("Data written past %@ landed on top of data written earlier. A genuine card does not do "
                           "this. Do not put footage on it.",
                           {human(*b)});
        if (s == Signature::writesDiscarded && b)
            return appText("Data written from %@ on did not stay on the card: it read back blank or as data this run "
                           "never wrote. A genuine card does not do this. Do not put footage on it.",
                           {human(*b)});
        if (s == Signature::bitErrors)
            return appText("Some data came back with scattered bit errors, not as another position's data. That is "
                           "consistent with failing flash or an unreliable reader as well as with a counterfeit. Either "
                           "way, do not trust this card with footage.");
        return CardCheck::qualifier(verdict);
    }
    case Verdict::couldNotDetermine: break;
    }
    const bool partial = blocksVerified >= 1 && (blocksPlanned < 1 || blocksVerified < blocksPlanned);
    const bool unproven = std::any_of(findings.begin(), findings.end(), provesNothing) || (map && map->hasUnchecked());
    if (partial && !unproven)
        return appText("The check did not reach the top of the free space, so it cannot say this card holds what it "
                       "claims. Nothing it read back was wrong, and that is not the same as passing.");
    return CardCheck::qualifier(verdict);
}

std::string Result::coverageLine() const {
    const std::string d = duration(*this);
    const std::string free = human(claimedFreeBytes);
    if (stop) {
        if (const auto* s = std::get_if<Stops::CheckBackFailed>(&*stop))
            return appText("Full \u00b7 stopped early at %@, once the lie was proven \u00b7 %@", {human(s->writtenAt), d});
        if (const auto* s = std::get_if<Stops::CheckBackUnreadable>(&*stop))
            return appText("Full \u00b7 stopped early at %@, a check-back could not be read \u00b7 %@",
                           {human(s->writtenAt), d});
        if (const auto* s = std::get_if<Stops::Cancelled>(&*stop))
            return appText("Full \u00b7 canceled at %@ of %@ \u00b7 the top was not reached \u00b7 %@",
                           {human(s->writtenAt), free, d});
        if (const auto* s = std::get_if<Stops::NoSpace>(&*stop))
            return appText("Full \u00b7 the card was full at %@ of %@ \u00b7 the top was not reached \u00b7 %@",
                           {human(s->writtenAt), free, d});
    }
    if (blocksPlanned >= 1 && blocksVerified >= blocksPlanned)
        return appText("Full \u00b7 %@ of free space (%@) \u00b7 reached the top \u00b7 %@", {coverageText(), free, d});
    return appText("Full \u00b7 %@ of free space (%@) read back exactly \u00b7 %@", {coverageText(), free, d});
}

std::string Result::freeSpaceCaveat() const {
    if (usedBytes > 0)
        return appText("Verified %@ of free space. The %@ already in use on this card was not written to and could not "
                       "be tested.",
                       {human(bytesCovered), human(usedBytes)});
    return appText("Verified %@ of free space. The card was empty, so nothing was out of reach, but this test only ever "
                   "writes into free space.",
                   {human(bytesCovered)});
}

std::vector<std::string> Result::evidence() const {
    std::vector<std::string> lines;
    const std::string free = human(claimedFreeBytes);
    lines.push_back(appText("Read back %@ of the %@ of free space tested exactly as written, which is %@.",
                            {human(bytesCovered), free, coverageText()}));

    const auto cancelSentence = [&] {
        if (cancelled)
            lines.push_back(appText("This run was canceled. What it had already checked is reported above rather than "
                                    "thrown away; what it had not reached is not claimed."));
    };
    if (!stop) {
        cancelSentence();
    } else {
        std::visit(
            Overloaded{
                [&](const Stops::CheckBackFailed& s) {
                    if (s.lastCleanAt && *s.lastCleanAt >= 1)
                        lines.push_back(appText("At the check-back after %@ had been written, data written earlier no "
                                                "longer read back as written, so writing stopped there. The check-back "
                                                "after %@ was clean.",
                                                {human(s.writtenAt), human(*s.lastCleanAt)}));
                    else
                        lines.push_back(appText("At the check-back after %@ had been written, data written earlier no "
                                                "longer read back as written, so writing stopped there.",
                                                {human(s.writtenAt)}));
                },
                [&](const Stops::CheckBackUnreadable& s) {
                    lines.push_back(appText("At the check-back after %@ had been written, data written earlier could "
                                            "not be read, so writing stopped there. Nothing was compared, so this "
                                            "proves nothing about the card's capacity.",
                                            {human(s.writtenAt)}));
                },
                [&](const Stops::Cancelled& s) {
                    lines.push_back(appText("This run was canceled after %@ had been written. What was written was read "
                                            "back and is reported here; what was not reached is not claimed.",
                                            {human(s.writtenAt)}));
                },
                [&](const Stops::NoSpace& s) {
                    lines.push_back(appText("The card reported itself full after %@, short of the %@ of free space it "
                                            "claimed, so the top was not reached.",
                                            {human(s.writtenAt), free}));
                },
                [&](const Stops::FlushFailed&) {
                    lines.push_back(appText("The written data could not be flushed to the card, so nothing was read "
                                            "back: a read-back that could have come from a cache proves nothing."));
                },
                [&](const Stops::ReachedTop&) {
                    if (checkBacks >= 1)
                        lines.push_back(appText("Writing reached the top of the free space, and every check-back along "
                                                "the way read back exactly."));
                    else
                        cancelSentence();
                },
                [&](const auto&) { cancelSentence(); },
            },
            *stop);
    }

    if (!readsBypassedCache && bytesReadBack > 0)
        lines.push_back(appText("This filesystem could not be read past the system's caches, so what was read back may "
                                "have come from memory instead of the card. A lying card could pass such a read-back, "
                                "so no genuine verdict is given; lost data found here still counts."));

    const bool flushFailed = stop && std::holds_alternative<Stops::FlushFailed>(*stop);
    const std::int64_t unread = bytesWritten - bytesReadBack - accounting().unreadable;
    if (unread >= 1 && bytesWritten >= 1 && !flushFailed)
        lines.push_back(appText("The read-back was stopped before the end, so %@ that was written was never read back "
                                "and is not claimed.",
                                {human(unread)}));

    if (cleanupFailure)
        lines.push_back(appText("The scratch data could not be removed from the card (%@). It is in a hidden folder at "
                                "the top of the card whose name starts with %@, and Marlox Vudoduz removes it when the "
                                "card is next mounted or checked.",
                                {*cleanupFailure, std::string(Scratch::namePrefix)}));

    for (std::size_t i = 0; i < overwriteRuns.size() && i < 3; ++i) {
        const OverwriteRun& r = overwriteRuns[i];
        const std::string foundStart = human(r.foundStart), foundEnd = human(r.foundStart + r.length());
        if (r.start > 0)
            lines.push_back(appText("The test data at %@ to %@ read back as the data written at %@ to %@. That is a "
                                    "wrap: the card stores two positions in the same place.",
                                    {human(r.start), human(r.end), foundStart, foundEnd}));
        else
            lines.push_back(appText("The test data from the start to %@ read back as the data written at %@ to %@. That "
                                    "is a wrap: the card stores two positions in the same place.",
                                    {human(r.end), foundStart, foundEnd}));
    }
    if (overwriteRuns.size() > 3)
        lines.push_back(counted("%lld further overwritten ranges not listed here.",
                                static_cast<std::int64_t>(overwriteRuns.size()) - 3));

    if (overwriteRuns.empty())
        if (const auto first = firstBadOffset())
            lines.push_back(appText("First problem at %@ into the test data.", {human(*first)}));

    std::vector<const Finding*> shown;
    for (const Finding& f : findings) {
        const auto* m = f.as<Findings::Mismatch>();
        if (!overwriteRuns.empty() && m && m->foundOffset) continue;
        shown.push_back(&f);
    }
    for (std::size_t i = 0; i < shown.size() && i < static_cast<std::size_t>(findingsShown); ++i)
        lines.push_back(shown[i]->sentence());
    if (shown.size() > static_cast<std::size_t>(findingsShown))
        lines.push_back(counted("%lld further findings not listed here.",
                                static_cast<std::int64_t>(shown.size()) - findingsShown));

    lines.push_back(appText("Positions are measured in the test data, not physical locations on the card."));
    lines.push_back(freeSpaceCaveat());
    return lines;
}

}  // namespace marlox::CardCheck
