#include "model/SpacePreflight.h"

#include <algorithm>

#include "model/Transfer.h"
#include "text/Bidi.h"
#include "text/ByteFormat.h"

namespace marlox::SpacePreflight {

std::string_view Verdict::Outcome::rawValue() const {
    switch (value_) {
        case notChecked: return "notChecked";
        case fits: return "fits";
        case insufficient: return "insufficient";
        case unknowable: return "unknowable";
    }
    return "notChecked";
}

std::optional<Verdict::Outcome> Verdict::Outcome::fromRawValue(std::string_view stored) {
    for (Outcome o : {notChecked, fits, insufficient, unknowable})
        if (o.rawValue() == stored) return o;
    return std::nullopt;
}

std::int64_t margin(std::int64_t forNeeded) {
    if (forNeeded < 1) return 0;
    if (forNeeded < 100 * minimumMarginBytes) return minimumMarginBytes;
    return std::min(forNeeded / 100, maximumMarginBytes);
}

std::string humanBytes(std::int64_t bytes) { return ByteFormat::human(bytes); }

Verdict verdict(std::int64_t neededBytes, std::int64_t alreadyPresentBytes, const DestinationCapacity& capacity,
                std::string_view destination) {
    Verdict v;
    v.neededBytes = std::max<std::int64_t>(neededBytes, 0);
    v.alreadyPresentBytes = alreadyPresentBytes;
    switch (capacity.kind()) {
        case DestinationCapacity::Kind::unprobed:
            v.outcome = Verdict::Outcome::notChecked;
            return v;
        case DestinationCapacity::Kind::unknowable:
            v.outcome = Verdict::Outcome::unknowable;
            if (neededBytes >= 1) {
                // The reason travels as a text of its own, so it renders in the reader's language.
                const EngineText reason = capacity.reason().value_or(EngineText::verbatim(""));
                v.messageText = EngineText(
                    "Destination free space could not be checked before starting (%@), so this offload was NOT "
                    "pre-flighted for space. It needs %@. Nothing is wrong; this is stated rather than assumed.",
                    {reason, humanBytes(v.neededBytes)});
            }
            return v;
        case DestinationCapacity::Kind::free: break;
    }

    const std::int64_t free = *capacity.freeBytes();
    v.marginBytes = margin(neededBytes);
    v.freeBytes = free;
    // Need plus margin can pass the 64-bit limit; subtracting from the free figure cannot.
    const bool fits = free >= v.marginBytes && free - v.marginBytes >= v.neededBytes;
    if (fits) {
        v.outcome = Verdict::Outcome::fits;
        return v;
    }
    v.outcome = Verdict::Outcome::insufficient;
    const std::string where = Bidi::isolated(destination);
    if (alreadyPresentBytes >= 1) {
        v.messageText = EngineText(
            "NOT ENOUGH SPACE: nothing was copied. %@ has %@ free; this offload needs %@ (%@ of it is already there "
            "and was not counted) plus %@ for manifests and filesystem overhead. Refused before writing anything "
            "rather than filling the drive and failing part way through. Free up space or choose another "
            "destination, then run it again.",
            {where, humanBytes(free), humanBytes(v.neededBytes), humanBytes(alreadyPresentBytes),
             humanBytes(v.marginBytes)});
    } else {
        v.messageText = EngineText(
            "NOT ENOUGH SPACE: nothing was copied. %@ has %@ free; this offload needs %@ plus %@ for manifests and "
            "filesystem overhead. Refused before writing anything rather than filling the drive and failing part "
            "way through. Free up space or choose another destination, then run it again.",
            {where, humanBytes(free), humanBytes(v.neededBytes), humanBytes(v.marginBytes)});
    }
    return v;
}

std::vector<DomainClaim> claimsByDomain(const std::vector<Claim>& claims, const DomainOf& domainOf) {
    std::vector<DomainClaim> groups;
    for (const Claim& claim : claims) {
        const std::optional<std::string> domain = domainOf(claim.destRoot);
        auto group =
            std::find_if(groups.begin(), groups.end(), [&](const DomainClaim& g) { return g.domain == domain; });
        if (group == groups.end())
            group = groups.insert(groups.end(), DomainClaim{.domain = domain, .bytes = 0, .destRoots = {}});
        group->bytes = saturatingAdd(group->bytes, claim.bytes);
        group->destRoots.push_back(claim.destRoot);
    }
    return groups;
}

std::int64_t otherClaimsSharingDomain(const std::string& destRoot, const std::vector<Claim>& claims,
                                      const DomainOf& domainOf) {
    const std::optional<std::string> domain = domainOf(destRoot);
    if (!domain) return 0;
    std::int64_t sum = 0;
    for (const Claim& claim : claims)
        if (claim.destRoot != destRoot && domainOf(claim.destRoot) == domain)
            sum = saturatingAdd(sum, std::max<std::int64_t>(claim.bytes, 0));
    return sum;
}

}  // namespace marlox::SpacePreflight
