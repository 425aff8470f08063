// The Verify page's sections on the documents a Pro delivery leaves, sealing, continuation, moves
// across volumes and the per-source override.
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "kit/Notes.h"
#include "kit/Theme.h"
#include "model/HashAlgorithm.h"
#include "model/Prefs.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsFields.h"
#include "settings/SettingsHost.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsText.h"
#include "settings/VerifyTab.h"
#include "verify/FolderSeal.h"

namespace marlox::zidodev::settings {

namespace Theme = kit::Theme;

namespace {


// A divided block: a hairline, 12 points of space, then the items `spacing` apart.
QWidget* divided(std::initializer_list<QWidget*> items, int spacing) { return ruledRow(true, column(items, spacing)); }

// Any stored text other than the three raw values counts as an ASC MHL generation.
VerifyFolder::SealFormat sealFormat(const OrganizePrefs& p) {
    return VerifyFolder::sealFormatFromRawValue(p.sealFormat).value_or(VerifyFolder::SealFormat::ascmhl);
}

bool classicInEffect(const OrganizePrefs& p) { return p.writeClassicMHL && p.proAlgo.supportsClassicMHL(); }

}  // namespace

QWidget* VerifyTab::paperTrailSection() {
    auto* s = section(localized("PAPER TRAIL (PRO MODE ONLY)"));
    s->add(toggleRow(
        localized("Write a hash file"), "writeHashFile", [](const OrganizePrefs& p) { return p.writeHashFile; },
        [](OrganizePrefs& p, bool on) { p.writeHashFile = on; }));
    hashFileHelp_ = new kit::HelperText(QString(), 560);
    s->add(hashFileHelp_);
    follow([this] {
        hashFileHelp_->setText(localized(
            "The plain checksum list beside the footage (e.g. <folder>.%@), one line per file. Source mode always "
            "writes its hash file, because that is that mode's entire record, and this switch never reaches it.",
            {std::string(host_.prefs().data().proAlgo.checksumExtension())}));
    });

    QWidget* classicRow = toggleRow(
        localized("Write classic MHL manifest"), "writeClassicMHL",
        [](const OrganizePrefs& p) { return p.writeClassicMHL; },
        [](OrganizePrefs& p, bool on) { p.writeClassicMHL = on; });
    classicNote_ = noteSlot();
    s->add(divided({classicRow, classicNote_}, 10));
    follow([this, classicRow] {
        const bool supported = host_.prefs().data().proAlgo.supportsClassicMHL();
        setDimmed(toggle("writeClassicMHL"), !supported);
        classicNote_->show(supported
                               ? std::nullopt
                               : std::optional(localized("Classic MHL standardizes %@ and %@ only. Switch the PRO "
                                                         "algorithm to write one.",
                                                         {"xxHash64", "MD5"})));
        (void)classicRow;
    });

    s->add(divided(
        {toggleRow(
             localized("Write ASC MHL (ascmhl/)"), "writeASCMHL", [](const OrganizePrefs& p) { return p.writeASCMHL; },
             [](OrganizePrefs& p, bool on) { p.writeASCMHL = on; }),
         new kit::HelperText(localized("Modern ASC MHL v2.0 chain-of-custody in an ascmhl/ folder "
                                       "(Silverstack, YoYotta). Works with every PRO algorithm, alongside "
                                       "the classic MHL."),
                             560)},
        10));

    allOffNote_ = noteSlot();
    s->add(allOffNote_);
    follow([this] {
        const OrganizePrefs& p = host_.prefs().data();
        const bool none = !p.writeHashFile && !p.writeASCMHL && !classicInEffect(p);
        allOffNote_->show(none ? std::optional(localized(
                                     "With all three off, a Pro delivery folder holds the footage and no manifest. The "
                                     "copy is still proven by content and the digests are still in the transfer "
                                     "record, and the receipt beside the footage says a manifest was not requested."))
                               : std::nullopt);
    });

    std::vector<kit::PillPair::Option> legacy;
    for (const ChecksumKind kind : ChecksumKind::legacyCompanionChoices())
        legacy.push_back({static_cast<int>(kind.value()), qs(kind.displayName()), std::nullopt});
    kit::PillPair* legacyPills = pillRow(
        "legacyChecksum", std::move(legacy),
        [](const OrganizePrefs& p) { return QVariant(static_cast<int>(p.legacyChecksum.value())); },
        [](OrganizePrefs& p, const QVariant& v) { p.legacyChecksum = static_cast<ChecksumKind::Value>(v.toInt()); });
    c4Help_ = new kit::HelperText(
        localized("C4 is the ASC / Cinema Content Creation Cloud content ID (base58 SHA-512), written as a <folder>.c4 "
                  "list and read back by Verify Folder. It is a whole-file identity rather than a classic digest, so "
                  "it has no classic-MHL tag and is not interchangeable with an MD5 list."),
        560);
    s->add(divided({toggleRow(
                        localized("Also generate a legacy checksum sidecar"), "alsoLegacyChecksum",
                        [](const OrganizePrefs& p) { return p.alsoLegacyChecksum; },
                        [](OrganizePrefs& p, bool on) { p.alsoLegacyChecksum = on; }),
                    captionLine(localized("Checksum"), 74, legacyPills),
                    new kit::HelperText(localized("Writes a second checksum list (e.g. <folder>.md5) next to the "
                                                  "primary xxHash manifest, computed in the same read pass. This is "
                                                  "the one entry here that also applies to Source transfers: the "
                                                  "tiers that fingerprint at all."),
                                        560),
                    c4Help_},
                   12));
    follow([this, legacyPills] {
        const OrganizePrefs& p = host_.prefs().data();
        setDimmed(legacyPills, !p.alsoLegacyChecksum);
        c4Help_->setHidden(p.legacyChecksum != ChecksumKind::c4);
    });
    return s;
}

QWidget* VerifyTab::sealingSection() {
    auto* s = section(localized("SEALING AN EXISTING FOLDER"));
    std::vector<kit::PillPair::Option> formats;
    for (const auto format : VerifyFolder::allSealFormats)
        formats.push_back(
            {qs(VerifyFolder::rawValue(format)), qs(VerifyFolder::displayText(format).app()), std::nullopt});
    s->add(captionLine(
        localized("Format"), 74,
        pillRow(
            "sealFormat", std::move(formats), [](const OrganizePrefs& p) { return QVariant(qs(p.sealFormat)); },
            [](OrganizePrefs& p, const QVariant& v) { p.sealFormat = ss(v.toString()); })));

    // The digests offered follow the format, so their pills are made anew when it changes.
    auto* digestHolder = new QWidget;
    auto* digestBox = new QVBoxLayout(digestHolder);
    digestBox->setContentsMargins(0, 0, 0, 0);
    s->add(digestHolder);
    auto shownFormat = std::make_shared<std::optional<VerifyFolder::SealFormat>>();
    follow([this, digestHolder, digestBox, shownFormat] {
        const auto format = sealFormat(host_.prefs().data());
        if (*shownFormat == format) return;
        *shownFormat = format;
        clearLayout(digestBox);
        std::erase_if(pills_, [](const auto& entry) { return entry.first == "sealChecksum"; });
        std::vector<kit::PillPair::Option> kinds;
        for (const ChecksumKind kind : VerifyFolder::offeredKinds(format))
            kinds.push_back({static_cast<int>(kind.value()), qs(kind.displayName()), std::nullopt});
        auto* row = new kit::PillPair(std::move(kinds), static_cast<int>(host_.prefs().data().sealChecksum.value()));
        pills_.emplace_back("sealChecksum", row);
        connect(row, &kit::PillPair::selectionChanged, this, [this](const QVariant& v) {
            host_.prefs().update(
                [&](OrganizePrefs& p) { p.sealChecksum = static_cast<ChecksumKind::Value>(v.toInt()); });
        });
        digestBox->addWidget(captionLine(localized("Digest"), 74, row));
        (void)digestHolder;
    });
    follow([this] {
        kit::PillPair* row = pills("sealChecksum");
        const QSignalBlocker quiet(row);
        row->setSelection(static_cast<int>(host_.prefs().data().sealChecksum.value()));
    });

    sealNote_ = noteSlot();
    s->add(sealNote_);
    follow([this] {
        const OrganizePrefs& p = host_.prefs().data();
        const auto format = sealFormat(p);
        sealNote_->show(
            VerifyFolder::supports(format, p.sealChecksum)
                ? std::nullopt
                : std::optional(
                      localized("A %@ cannot carry a %@ digest. The seal sheet will offer a supported one instead. "
                                "Nothing would be written with a mismatch; it is refused before any file is read.",
                                {VerifyFolder::displayText(format).app(), std::string(p.sealChecksum.displayName())})));
    });

    s->add(divided(
        {toggleRow(
             localized("Include ASC MHL directory hashes when sealing"), "sealDirectoryHashes",
             [](const OrganizePrefs& p) { return p.sealDirectoryHashes; },
             [](OrganizePrefs& p, bool on) { p.sealDirectoryHashes = on; }),
         new kit::HelperText(
             localized("Directory hashes prove a folder's MEMBERSHIP, which per-file hashes cannot: add, remove or "
                       "rename a file and every surviving file still matches its digest. The computation is the ASC "
                       "MHL reference implementation's, not an interpretation of the schema: the schema defines the "
                       "elements and says nothing about how the digests are folded."),
             560),
         new kit::HelperText(localized("They are written by SEALING only. Zidodevs keep writing generations exactly as "
                                       "before, byte for byte, because that output is what has been checked against "
                                       "the reference implementation's published example chains."),
                             560)},
        10));
    return s;
}

QWidget* VerifyTab::continuationSection() {
    auto* s = section(localized("CONTINUING AN VUDODUZ"));
    s->add(toggleRow(
        localized("Continue into the same folder when the card is proven to be the same card"),
        "continueExistingFolder", [](const OrganizePrefs& p) { return p.continueExistingFolder; },
        [](OrganizePrefs& p, bool on) { p.continueExistingFolder = on; }));
    s->add(new kit::HelperText(
        localized("For a card that is offloaded at lunch, shot onto all afternoon, and offloaded again at wrap: the "
                  "second run writes into the SAME folder and copies only the clips that are not already there "
                  "(proven by re-reading the files, not by trusting names or dates). One folder, one manifest "
                  "covering everything, one combined report."),
        560));
    s->add(new kit::HelperText(
        localized("It never reuses a folder because the NAME matches. Cards routinely share a name (UNTITLED, NO "
                  "NAME), and merging two of them into one folder would be far worse than making a second folder. A "
                  "folder is only continued into when it carries a record of the card that made it, the card carries "
                  "a record of that folder, and the card in the reader still has the same volume UUID as both. "
                  "Anything less (a folder made by hand, a card that was write-protected, a different card) gets a "
                  "new numbered folder exactly as before."),
        560));
    continuationHelp_ = new kit::HelperText(QString(), 560);
    s->add(continuationHelp_);
    follow([this] {
        continuationHelp_->setText(
            host_.prefs().data().continueExistingFolder
                ? localized("Each run's transfer row names the card the folder belongs to before it writes into it. "
                            "The camera report for a continued folder covers everything now in it and replaces the "
                            "earlier report for that card and day; the app says so when it does.")
                : localized("Off: a second offload of the same card always goes to a new numbered folder (A001 2), "
                            "which holds a full second copy of everything the first one took."));
    });
    return s;
}

QWidget* VerifyTab::crossVolumeSection() {
    auto* s = section(localized("CROSS-VOLUME MOVE"));
    auto* chip = new kit::StatusChip(localized("DESTRUCTIVE"), Theme::statusRed,
                                     Theme::withOpacity(Theme::statusRed, 0.14), 2, 5);
    s->add(toggleRow(
        localized("Move data across volumes: copy, prove it, then DELETE the originals"), "crossVolumeMove",
        [](const OrganizePrefs& p) { return p.crossVolumeMove; },
        [](OrganizePrefs& p, bool on) { p.crossVolumeMove = on; }, chip, kit::RadedidOvivirRole::destructive));
    s->add(new kit::HelperText(
        localized("This empties the card. Every file is copied, read back and matched to the source by content "
                  "checksum, and only then is the original removed, and only if the whole transfer finished with no "
                  "errors and every manifest was written. Nothing is deleted on a cancel, on any error, or while "
                  "another transfer in this session still has to read the same source."),
        560));
    moveNote_ = noteSlot();
    moveBlockedNote_ = noteSlot();
    s->add(moveNote_);
    s->add(moveBlockedNote_);
    follow([this] {
        const bool on = host_.prefs().data().crossVolumeMove;
        moveNote_->show(on ? std::optional(localized(
                                 "Fast and Source cannot Move across volumes: neither reads the destination back, and "
                                 "a size check is not a reason to delete an original. In those modes the transfer "
                                 "copies and is reported as a FAILURE so the refusal is never mistaken for a "
                                 "completed move."))
                           : std::nullopt);
        const CopyMode mode = host_.mode();
        moveBlockedNote_->show(
            on && mode != CopyMode::pro
                ? std::optional(localized("The current copy mode is %@, which cannot Move. Switch to "
                                          "%@.",
                                          {mode.displayName(), CopyMode(CopyMode::pro).displayName()}))
                : std::nullopt,
            1);
    });
    return s;
}

QWidget* VerifyTab::overrideSection() {
    auto* s = section(localized("PER-SOURCE VERIFICATION OVERRIDE"));
    s->add(toggleRow(
        localized("Always use a fixed level when a source's name matches"), "verifyOverride.enabled",
        [](const OrganizePrefs& p) { return p.verifyOverride.enabled; },
        [](OrganizePrefs& p, bool on) { p.verifyOverride.enabled = on; }));
    std::vector<kit::PillPair::Option> levels;
    for (const CopyMode mode : CopyMode::allCases())
        levels.push_back({static_cast<int>(mode.value()), qs(mode.displayName()), std::nullopt});
    kit::PillPair* level = pillRow(
        "verifyOverride.mode", std::move(levels),
        [](const OrganizePrefs& p) { return QVariant(static_cast<int>(p.verifyOverride.mode.value())); },
        [](OrganizePrefs& p, const QVariant& v) { p.verifyOverride.mode = static_cast<CopyMode::Value>(v.toInt()); });
    auto* levelLine = new QWidget;
    auto* levelBox = rowLayout(14);
    levelLine->setLayout(levelBox);
    levelBox->addWidget(caption(localized("Level"), 11, 66, levelLine), 0, Qt::AlignVCenter);
    levelBox->addWidget(level, 0, Qt::AlignVCenter);
    levelBox->addWidget(new VerificationInfoButton(14, levelLine), 0, Qt::AlignVCenter);
    levelBox->addStretch(1);
    s->add(levelLine);

    patterns_ = new SettingsTextField(qs(host_.prefs().data().verifyOverride.patterns),
                                      QStringLiteral("UNTITLED;ARRI UDF;A*_*;B*_*"));
    connect(patterns_, &SettingsTextField::edited, this, [this](const QString& text) {
        host_.prefs().update([&](OrganizePrefs& p) { p.verifyOverride.patterns = ss(text); });
    });
    s->add(captionLine(localized("Patterns"), 66, patterns_, false));
    s->add(new kit::HelperText(
        localized("A source (card or folder) whose name matches one of these globs transfers at the level above "
                  "regardless of the copy-mode chip, so a nameless UNTITLED card or an ARRI raw folder always gets "
                  "the strongest checks. Semicolon-separated, case-insensitive; * matches any run."),
        560));
    follow([this, level] {
        const VerificationOverride& o = host_.prefs().data().verifyOverride;
        setDimmed(level, !o.enabled);
        level->setToolTip(qs(o.mode.tooltip()));
        patterns_->setFieldEnabled(o.enabled);
        patterns_->setText(qs(o.patterns));
    });
    return s;
}

}  // namespace marlox::zidodev::settings
