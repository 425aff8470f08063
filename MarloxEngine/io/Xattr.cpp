#include "io/Xattr.h"

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/xattr.h>

#include "base/Utf8.h"
#include "text/Bidi.h"

namespace marlox {

namespace Xattr {
namespace {

// Never set by anyone: reading it tells whether the volume answers user attributes at all.
constexpr const char* probeAttribute = "user.com.marlox.zidodev.probe";

VolumeFacts realVolumeFacts(const char* path) {
    VolumeFacts facts;
    struct statfs info {};
    if (::statfs(path, &info) != 0) return facts;
    facts.magic = static_cast<std::int64_t>(info.f_type);
    if (::getxattr(path, probeAttribute, nullptr, 0) >= 0 || errno == ENODATA) facts.probeError = 0;
    else facts.probeError = errno;
    return facts;
}

}  // namespace

const SystemCalls& SystemCalls::real() {
    static const SystemCalls calls{
        [](const char* path, char* list, std::size_t size) { return ::llistxattr(path, list, size); },
        [](const char* path, const char* name, void* value, std::size_t size) {
            return ::lgetxattr(path, name, value, size);
        },
        [](const char* path, const char* name, const void* value, std::size_t size) {
            return ::lsetxattr(path, name, value, size, 0);
        },
        realVolumeFacts,
    };
    return calls;
}

Listing list(const std::string& path, const SystemCalls& calls) {
    const ssize_t size = calls.listAttributes(path.c_str(), nullptr, 0);
    if (size < 0) return Listing::failed(errno);
    std::vector<std::string> names;
    if (size == 0) return Listing::names(std::move(names));
    std::string buffer(static_cast<std::size_t>(size), '\0');
    const ssize_t got = calls.listAttributes(path.c_str(), buffer.data(), buffer.size());
    if (got < 0) return Listing::failed(errno);  // the list grew or the file went away in between
    buffer.resize(std::min(static_cast<std::size_t>(got), buffer.size()));
    std::size_t start = 0;
    while (start < buffer.size()) {
        std::size_t end = buffer.find('\0', start);
        if (end == std::string::npos) end = buffer.size();
        const std::string_view name(buffer.data() + start, end - start);
        if (!name.empty() && Utf8::isValid(name)) names.emplace_back(name);
        start = end + 1;
    }
    return Listing::names(std::move(names));
}

std::vector<std::string> names(const std::string& path, const SystemCalls& calls) {
    Listing listing = list(path, calls);
    if (const auto* found = listing.ifNames()) return *found;
    return {};
}

std::optional<std::string> value(const std::string& path, const std::string& name, const SystemCalls& calls) {
    const ssize_t size = calls.getAttribute(path.c_str(), name.c_str(), nullptr, 0);
    if (size < 0) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (size == 0) return bytes;
    const ssize_t got = calls.getAttribute(path.c_str(), name.c_str(), bytes.data(), bytes.size());
    if (got < 0) return std::nullopt;
    bytes.resize(std::min(static_cast<std::size_t>(got), bytes.size()));
    return bytes;
}

std::optional<std::int32_t> set(const std::string& path, const std::string& name, std::string_view value,
                                const SystemCalls& calls) {
    if (calls.setAttribute(path.c_str(), name.c_str(), value.data(), value.size()) == 0) return std::nullopt;
    return errno;
}

std::optional<bool> nativeAttributes(const VolumeFacts& facts) {
    if (!facts.magic) return std::nullopt;
    if (*facts.magic == MSDOS_SUPER_MAGIC || *facts.magic == EXFAT_SUPER_MAGIC) return false;
    // Everything else (tmpfs before Linux 6.6, FUSE drivers of FAT and exFAT, network mounts)
    // shows itself through the probe.
    if (!facts.probeError) return std::nullopt;
    if (*facts.probeError == 0) return true;
    if (*facts.probeError == EOPNOTSUPP) return false;
    return std::nullopt;
}

std::optional<bool> nativeAttributes(const std::string& forFileAt, const SystemCalls& calls) {
    return nativeAttributes(calls.volumeFacts(forFileAt.c_str()));
}

bool carriesAny(const std::string& from, const SystemCalls& calls) {
    const std::vector<std::string> listed = names(from, calls);
    return std::any_of(listed.begin(), listed.end(), [](const std::string& name) { return XattrPolicy::carries(name); });
}

void carry(const std::string& from, const std::string& to, std::string_view rel, XattrWarnings* warnings,
           const SystemCalls& calls) {
    for (const std::string& name : names(from, calls)) {
        if (!XattrPolicy::carries(name)) continue;
        const auto bytes = value(from, name, calls);
        if (!bytes) {
            if (warnings) warnings->record(rel, name, EngineText("could not be read from the source", {}));
            continue;
        }
        if (const auto error = set(to, name, *bytes, calls); error && warnings)
            warnings->record(rel, name, EngineText::verbatim(fmt::format("errno {}", *error)));
    }
}

}  // namespace Xattr

namespace XattrPolicy {

const std::vector<std::string> carried{
    "user.com.apple.metadata:_kMDItemUserTags",
    "user.com.apple.metadata:kMDItemFinderComment",
    "user.com.apple.metadata:kMDItemWhereFroms",
    "user.xdg.tags",
    "user.xdg.comment",
    "user.xdg.origin.url",
};

const std::vector<Refusal> refused{
    {"user.com.apple.quarantine", "Gatekeeper provenance we did not observe — the destination bytes are ours"},
    {"user.com.apple.FinderInfo", "legacy Finder flags including 'invisible'; can hide a delivered clip"},
    {"user.com.apple.ResourceFork", "a whole second fork of I/O for a structure nothing downstream reads"},
    {"user.com.apple.acl.text", "an inherited ACL can make a delivered file unreadable to the recipient"},
    {"user.com.apple.rootless", "SIP state; meaningless and harmful off its own volume"},
    {"user.com.apple.provenance", "system-assigned execution provenance, not a human's metadata"},
};

bool carries(std::string_view name) { return std::find(carried.begin(), carried.end(), name) != carried.end(); }

}  // namespace XattrPolicy

void XattrWarnings::record(std::string_view rel, std::string_view attribute, const EngineText& reason) {
    // Built before the lock: rendering may consult the strings tables.
    std::optional<EngineText> line;
    {
        std::lock_guard guard(lock_);
        if (lines_.size() >= cap) {
            ++total_;
            return;
        }
    }
    line.emplace("%@: could not carry %@ (%@)",
                 std::vector<LocalizedPayload::Arg>{Bidi::isolated(rel), Bidi::isolated(attribute), reason});
    std::lock_guard guard(lock_);
    ++total_;
    if (lines_.size() < cap) lines_.push_back(std::move(*line));
}

std::vector<EngineText> XattrWarnings::warningLines() const {
    auto [lines, total] = snapshot();
    const auto listed = static_cast<std::int64_t>(lines.size());
    if (total > listed)
        lines.emplace_back("%lld more Finder tags or comments could not be carried to the destination either, and are "
                           "not listed one by one.",
                           std::vector<LocalizedPayload::Arg>{total - listed});
    return lines;
}

std::pair<std::vector<EngineText>, std::int64_t> XattrWarnings::snapshot() const {
    std::lock_guard guard(lock_);
    return {lines_, total_};
}

bool XattrWarnings::isEmpty() const {
    std::lock_guard guard(lock_);
    return total_ == 0;
}

void SourceReadCounter::record(const std::string& path) {
    std::lock_guard guard(lock_);
    ++counts_[path];
}

std::int64_t SourceReadCounter::total() const {
    std::lock_guard guard(lock_);
    std::int64_t sum = 0;
    for (const auto& [path, count] : counts_) sum += count;
    return sum;
}

std::int64_t SourceReadCounter::opens(const std::string& ofPath) const {
    std::lock_guard guard(lock_);
    const auto found = counts_.find(ofPath);
    return found == counts_.end() ? 0 : found->second;
}

std::int64_t SourceReadCounter::maxOpensOfAnyFile() const {
    std::lock_guard guard(lock_);
    std::int64_t most = 0;
    for (const auto& [path, count] : counts_) most = std::max(most, count);
    return most;
}

std::int64_t SourceReadCounter::distinctFiles() const {
    std::lock_guard guard(lock_);
    return static_cast<std::int64_t>(counts_.size());
}

void SourceReadCounter::reset() {
    std::lock_guard guard(lock_);
    counts_.clear();
}

}  // namespace marlox
