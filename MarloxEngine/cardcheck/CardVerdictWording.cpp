// The card verdict in words: catalogue keys with their arguments, rendered in any language.
#include "cardcheck/CardVerdict.h"

#include "text/Bidi.h"

namespace marlox::CardVerdict {

namespace {

template <class... F> struct Cases : F... {
    using F::operator()...;
};
template <class... F> Cases(F...) -> Cases<F...>;

EngineText text(std::string key, std::vector<LocalizedPayload::Arg> args = {}) {
    return EngineText(std::move(key), std::move(args));
}

}  // namespace

EngineText shortReason(const Withheld& reason) {
    using K = Withheld::Kind;
    switch (reason.kind) {
    case K::cardUnstable: return text("card failed a second read");
    case K::folderOnly: return text("only a folder was copied");
    case K::scanIncomplete: return text("card not fully read");
    case K::notReadBack: return text("not read back");
    case K::notMounted: return text("card not mounted");
    case K::differentCard: return text("a different card is mounted");
    case K::backup: break;
    }
    using G = BackupGate::Kind;
    switch (reason.backup.kind) {
    case G::missing: return text("%lld files not in a backup folder", {reason.backup.missingFiles});
    case G::ineligible: return text("Safe Erase can't erase this volume");
    case G::verified: return text("checking");
    case G::checking: return text("Safe Erase is checking the backups");
    case G::noBackupFolders: return text("no watched backup folder");
    case G::unusableBackupFolders: return text("backup folders unusable");
    }
    return text("checking");
}

EngineText longReason(const Withheld& reason) {
    using K = Withheld::Kind;
    switch (reason.kind) {
    case K::cardUnstable:
        return text("%lld files on this card came back different on a second read, or could not be read again. The "
                    "copies match the first read, but it is not known which read was right, so this card is not safe "
                    "to erase.",
                    {reason.unstableFiles});
    case K::folderOnly:
        return text("Only the folder \u201c%@\u201d was offloaded; the rest of the card was never copied, so the card "
                    "is not safe to erase on this evidence.",
                    {Bidi::isolated(reason.folderLabel)});
    case K::scanIncomplete:
        return text("Part of the card could not be read during the offload, so the copies are a floor and not the "
                    "whole card. Not safe to erase.");
    case K::notReadBack:
        return text("A copy was placed by a same-volume rename, which reads nothing back, so it is not proven by "
                    "content. Not safe to erase.");
    case K::notMounted:
        return text("Every copy is proven by content. The card is not mounted, so Safe Erase cannot check it against "
                    "the backups.");
    case K::differentCard:
        return text("The card mounted at this path now is not the one these copies were made from.");
    case K::backup: break;
    }
    using G = BackupGate::Kind;
    switch (reason.backup.kind) {
    case G::missing:
        return text("Every copy is proven by content, but Safe Erase did not find %lld files from this card in any "
                    "watched backup folder. Add the folder these copies went to, or check what is missing in Safe "
                    "Erase.",
                    {reason.backup.missingFiles});
    case G::ineligible:
        return text("Every copy is proven by content, but Safe Erase will not erase this volume: %@",
                    {Bidi::isolated(reason.backup.refusal)});
    case G::verified: return text("Safe Erase is checking this card against the watched backup folders.");
    case G::checking:
        return text("Every copy is proven by content. Safe Erase is still checking this card against the watched "
                    "backup folders.");
    case G::noBackupFolders:
        return text("Every copy is proven by content, but Safe Erase has no watched backup folders, so it cannot "
                    "confirm this card is backed up. Add the drives your dailies land on in Safe Erase.");
    case G::unusableBackupFolders:
        return text("Every copy is proven by content, but every watched backup folder overlaps the card itself, so "
                    "Safe Erase cannot use any of them.");
    }
    return text("Safe Erase is checking this card against the watched backup folders.");
}

EngineText headline(const Verdict& verdict) {
    return std::visit(
        Cases{[](const SafeToErase& v) {
                  return text("Safe to erase \u00b7 %lld of %lld copies proven by content", {v.proven, v.of});
              },
              [](const NotYet& v) { return text("%lld of %lld copies proven \u00b7 not yet safe to erase", {v.proven, v.of}); },
              [](const SizeOnly&) { return text("Size-checked only \u00b7 Marlox won't call this safe to erase"); },
              [](const Failed& v) {
                  return text("%lld of %lld copies did not finish \u00b7 not safe to erase", {v.failed, v.of});
              },
              [](const WithheldVerdict& v) {
                  return text("%lld of %lld copies proven \u00b7 %@", {v.proven, v.of, shortReason(v.reason)});
              }},
        verdict);
}

EngineText compact(const Verdict& verdict) {
    return std::visit(Cases{[](const SafeToErase&) { return text("Safe to erase"); },
                            [](const NotYet& v) { return text("%lld of %lld proven", {v.proven, v.of}); },
                            [](const SizeOnly& v) { return text("%@ \u00b7 size only", {v.tier.displayNameText()}); },
                            [](const Failed&) { return text("Copy did not finish"); },
                            [](const WithheldVerdict& v) {
                                return text("%lld of %lld proven \u00b7 not safe yet", {v.proven, v.of});
                            }},
                      verdict);
}

EngineText sentence(const Verdict& verdict) {
    return std::visit(
        Cases{[](const SafeToErase& v) {
                  return text("%lld of %lld copies were read back and matched by content, and Safe Erase found every "
                              "file on this card in a watched backup folder. Erasing still asks you to confirm.",
                              {v.proven, v.of});
              },
              [](const NotYet& v) {
                  return text("%lld of %lld copies are proven by content so far. This card is not safe to erase until "
                              "every copy has been read back and matched.",
                              {v.proven, v.of});
              },
              [](const SizeOnly& v) {
                  if (v.tier == CopyMode::source)
                      return text("Card fingerprinted, copies size-checked only (SOURCE). Nothing was read back from "
                                  "the destinations, so Marlox won't call this card safe to erase. Verify the delivery "
                                  "against its checksum list to prove it.");
                  return text("Copied, size-checked only (FAST). Marlox won't call this card safe to erase.");
              },
              [](const Failed& v) {
                  if (v.reason)
                      return text("%lld of %lld copies did not finish, so this card is not safe to erase: %@",
                                  {v.failed, v.of, *v.reason});
                  return text("%lld of %lld copies did not finish, so this card is not safe to erase.", {v.failed, v.of});
              },
              [](const WithheldVerdict& v) { return longReason(v.reason); }},
        verdict);
}

}  // namespace marlox::CardVerdict
