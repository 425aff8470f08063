// The display lines of each result list: manifest, compare and stored-fingerprint results.
#include "model/ToolText.h"
#include "text/Bidi.h"
#include "verify/VerifyScreens.h"

namespace marlox::zidodev::verifyui {

namespace {

const std::string middleDot = "  \u00B7  ";

std::vector<std::string> rels(const std::vector<VerifyFolder::FileVerdict>& verdicts) {
    std::vector<std::string> out;
    for (const auto& v : verdicts) out.push_back(v.rel);
    return out;
}

std::string expectedFound(const VerifyFolder::FileVerdict& v) {
    return v.rel + middleDot +
           appString("expected %@ · found %@", {shortDigest(v.expected), shortDigest(v.actual)});
}

std::string unreadableLine(const VerifyFolder::FileVerdict& v) {
    return v.rel + middleDot + (v.detail ? *v.detail : appString("could not be read"));
}

}  // namespace

std::vector<std::string> manifestListLines(ListKind kind, const VerifyFolder::Result& result) {
    std::vector<std::string> out;
    switch (kind) {
    case ListKind::matched: return rels(result.matched);
    case ListKind::missing: return rels(result.missing);
    case ListKind::extra: return rels(result.extra);
    case ListKind::corrupted:
        for (const auto& v : result.corrupted) {
            if (v.expected || !v.detail) out.push_back(expectedFound(v));
            else out.push_back(v.rel + middleDot + Bidi::stripped(*v.detail));
        }
        return out;
    case ListKind::unreadable:
        for (const auto& v : result.unreadable) out.push_back(unreadableLine(v));
        return out;
    case ListKind::renamed:
        for (const auto& r : result.renamed)
            out.push_back(r.from + "  \u2192  " + r.to + "   (" + shortDigest(r.digest) + ")");
        return out;
    case ListKind::scanFailures: return result.scanFailures;
    default: return {};
    }
}

std::vector<std::string> compareListLines(ListKind kind, const VerifyFolder::CompareResult& result) {
    std::vector<std::string> out;
    switch (kind) {
    case ListKind::matched: return rels(result.matched);
    case ListKind::missing: return rels(result.missing);
    case ListKind::extra: return rels(result.extra);
    case ListKind::unreadable:
        for (const auto& v : result.unreadable) out.push_back(unreadableLine(v));
        return out;
    case ListKind::differing:
        for (const auto& v : result.differing)
            out.push_back(v.detail ? v.rel + middleDot + *v.detail : expectedFound(v));
        return out;
    default: return {};
    }
}

std::vector<std::string> fingerprintListLines(ListKind kind, const VerifyFolder::FingerprintResult& result) {
    std::vector<std::string> out;
    switch (kind) {
    case ListKind::fpVerified:
        for (const auto& v : result.verified) out.push_back(v.rel + "  " + v.expected.value_or(""));
        return out;
    case ListKind::fpMismatched:
        for (const auto& v : result.mismatched) {
            std::string entry = v.rel + "\n    stored " + v.expected.value_or("?") + "\n    now    " + v.actual.value_or("?");
            if (v.writtenAt) entry += "\n    written " + *v.writtenAt;
            out.push_back(entry);
        }
        return out;
    case ListKind::fpNoFingerprint:
        for (const auto& v : result.noFingerprint) out.push_back(v.rel);
        return out;
    case ListKind::fpUnreadable:
        for (const auto& v : result.unreadable)
            out.push_back(v.rel + "  " + (v.detail ? *v.detail : appString("could not be read")));
        return out;
    case ListKind::scanFailures: return result.scanFailures;
    default: return {};
    }
}

}  // namespace marlox::zidodev::verifyui
