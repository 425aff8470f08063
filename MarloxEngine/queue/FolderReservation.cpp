#include "queue/FolderReservation.h"

#include "base/PathText.h"
#include "text/Bidi.h"
#include "text/EngineText.h"
#include "text/UnicodeText.h"

#include <filesystem>
#include <fmt/format.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace marlox {

namespace {

bool isBucketRoot(std::string_view root) { return root.find("://") != std::string_view::npos; }

std::string numbered(const std::string& base, std::uint64_t n) { return fmt::format("{} {}", base, n); }

bool existsAt(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::optional<SentinelFile> cardRecord(const ContinuationContext& context) {
    if (!context.cardRoot) return std::nullopt;
    return Sentinel::read(*context.cardRoot);
}

}  // namespace

std::string FolderClaims::normalizedDestRoot(const std::string& root) {
    if (isBucketRoot(root)) {
        std::string out = root;
        const auto scheme = out.find("://") + 3;
        while (out.size() > scheme && out.back() == '/') out.pop_back();
        return out;
    }
    fs::path path = fs::path(root).lexically_normal();
    if (path.is_relative()) {
        std::error_code ec;
        path = (fs::current_path(ec) / path).lexically_normal();
    }
    // Walk up to the part that exists, resolve its links, then put the rest back.
    std::vector<fs::path> missing;
    fs::path existing = path;
    while (!existing.empty() && existing != existing.root_path() && !existsAt(existing)) {
        missing.push_back(existing.filename());
        existing = existing.parent_path();
    }
    std::error_code ec;
    fs::path resolved = fs::canonical(existing, ec);
    if (ec) resolved = existing;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (!it->empty()) resolved /= *it;
    return PathText::withoutTrailingSlashes(resolved.generic_string());
}

std::string FolderClaims::folderKey(const std::string& name, const std::string& root) {
    std::string folder = name.empty() ? std::string() : fs::path(name).lexically_normal().generic_string();
    if (folder == ".") folder.clear();
    while (!folder.empty() && folder.front() == '/') folder.erase(folder.begin());
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    std::string key = normalizedDestRoot(root);
    if (!folder.empty()) {
        if (key.empty() || key.back() != '/') key += '/';
        key += folder;
    }
    return UnicodeText::foldedKey(key);
}

void FolderClaims::claim(const std::string& name, const std::string& destRoot) {
    claimed_[folderKey(name, destRoot)] = std::string();
}

void FolderClaims::bind(const std::string& name, const std::string& destRoot, const std::string& id) {
    claimed_[folderKey(name, destRoot)] = id;
}

void FolderClaims::releaseClaim(const std::string& name, const std::string& destRoot, const std::string& id) {
    auto it = claimed_.find(folderKey(name, destRoot));
    if (it != claimed_.end() && it->second == id) claimed_.erase(it);
}

std::optional<std::string> FolderClaims::folderClaimHolder(const std::string& name, const std::string& destRoot) const {
    auto it = claimed_.find(folderKey(name, destRoot));
    if (it == claimed_.end()) return std::nullopt;
    return it->second;
}

bool FolderClaims::isClaimedByOther(const std::string& name, const std::string& destRoot,
                                    const std::optional<std::string>& except) const {
    auto holder = folderClaimHolder(name, destRoot);
    if (!holder) return false;
    if (holder->empty()) return true;  // a reservation in progress
    if (except && *holder == *except) return false;
    auto state = stateOf_ ? stateOf_(*holder) : std::nullopt;
    return state && (*state == TransferState::queued || state->isActive());
}

std::optional<Continuation::Decision> FolderClaims::judge(const std::string& candidate, const std::string& destRoot,
                                                          const ContinuationContext& context,
                                                          const std::optional<SentinelFile>& sentinel) const {
    if (isBucketRoot(destRoot)) return std::nullopt;
    const fs::path folder = fs::path(destRoot) / candidate;
    std::error_code ec;
    const auto status = fs::symlink_status(folder, ec);
    if (ec || !fs::exists(status) || !fs::is_directory(status)) return std::nullopt;
    auto decision = Continuation::decide(candidate, folder.string(), true, true, context.identity,
                                         Continuation::DestinationRecord::read(folder), sentinel);
    if (!decision.isContinuation()) return std::nullopt;
    return decision;
}

FolderReservation FolderClaims::reserveFolder(const std::string& base, const std::string& destRoot,
                                              const ContinuationContext& context) {
    if (destRoot.starts_with("s3://") && bucket_) return bucket_(base, destRoot);

    std::optional<Continuation::Decision> pending;
    if (!isTaken(base, destRoot)) {
        std::optional<fs::path> cardRoot;
        if (context.cardRoot) cardRoot = fs::path(*context.cardRoot);
        auto decision = Continuation::decideOnDisk(destRoot, base, context.allowed, context.identity, cardRoot);
        if (decision.isContinuation()) {
            claim(base, destRoot);
            return {base, std::move(decision)};
        }
        pending = std::move(decision);
    }

    // An earlier folder of this card, wherever the card's record says it went.
    if (context.allowed && context.identity && context.cardRoot) {
        if (auto sentinel = Sentinel::read(*context.cardRoot)) {
            for (const auto& earlier : Continuation::recordedFolders(*sentinel, destRoot)) {
                if (earlier == base || isTaken(earlier, destRoot)) continue;
                if (auto decision = judge(earlier, destRoot, context, sentinel)) {
                    claim(earlier, destRoot);
                    return {earlier, std::move(*decision)};
                }
            }
        }
    }

    if (pending && pending->kind() == Continuation::Decision::Kind::fresh) {
        claim(base, destRoot);
        return {base, std::move(*pending)};
    }

    for (std::uint64_t n = 2;; ++n) {
        const std::string candidate = numbered(base, n);
        if (isTaken(candidate, destRoot)) continue;
        if (isBucketRoot(destRoot) || !existsAt(fs::path(destRoot) / candidate)) {
            claim(candidate, destRoot);
            if (pending) return {candidate, std::move(*pending)};
            return {candidate, Continuation::Decision::separateFolder(
                                   EngineText("“%@” is already being written by another transfer in this session, "
                                              "so this one goes to “%@”",
                                              {Bidi::isolated(base), Bidi::isolated(candidate)})
                                       .app())};
        }
        if (context.allowed && context.identity) {
            if (auto decision = judge(candidate, destRoot, context, cardRecord(context))) {
                claim(candidate, destRoot);
                return {candidate, std::move(*decision)};
            }
        }
    }
}

std::string FolderClaims::reserveManifestName(const std::string& base, const std::string& destRoot) {
    static const char* const extensions[] = {"xxh3", "xxh", "md5", "sha1", "mhl"};
    auto isFree = [&](const std::string& name) {
        if (isTaken(name, destRoot)) return false;
        if (isBucketRoot(destRoot)) return true;
        for (const char* ext : extensions)
            if (existsAt(fs::path(destRoot) / (name + "." + ext))) return false;
        return true;
    };
    std::string name = base;
    for (std::uint64_t n = 2; !isFree(name); ++n) name = numbered(base, n);
    claim(name, destRoot);
    return name;
}

std::string FolderClaims::reserveFolderName(const std::string& base, const std::string& destRoot) {
    return reserveFolder(base, destRoot, ContinuationContext{}).name;
}

}  // namespace marlox
