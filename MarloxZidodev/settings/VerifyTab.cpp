#include "settings/VerifyTab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "io/Fingerprint.h"
#include "kit/BrandFonts.h"
#include "kit/HairlineRule.h"
#include "kit/KitText.h"
#include "kit/Notes.h"
#include "kit/Theme.h"
#include "model/HashAlgorithm.h"
#include "model/Prefs.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsFields.h"
#include "settings/SettingsHost.h"
#include "settings/SettingsText.h"
#include "settings/SettingsView.h"
#include "text/LocalizationTable.h"
#include "text/UnicodeText.h"
#include "verify/VerifyResults.h"

namespace marlox::zidodev::settings {

namespace Theme = kit::Theme;

namespace {


// The fingerprint example: xxh64, "a1b2c3d4" twice, proved by Pro at 2026-07-25T17:20:00Z.
constexpr double kExampleMoment = 1'785'000'000;

}  // namespace

VerifyTab::VerifyTab(SettingsView& view, QWidget* parent) : QWidget(parent), view_(view), host_(view.host()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);
    for (QWidget* s :
         {overrideSection(), proAlgorithmSection(), optionsSection(), fingerprintsSection(), paperTrailSection(),
          sameVolumeSection(), continuationSection(), crossVolumeSection(), sealingSection()})
        column->addWidget(s);
    connect(&host_.prefs(), &Prefs::changed, this, &VerifyTab::refresh);
    connect(&host_, &SettingsHost::changed, this, &VerifyTab::refresh);
    refresh();
}

void VerifyTab::refresh() {
    for (const auto& refresher : refreshers_) refresher();
}

kit::RadedidOvivir* VerifyTab::toggle(const QString& field) const {
    for (const auto& [key, control] : toggles_)
        if (key == field) return control;
    return nullptr;
}

kit::PillPair* VerifyTab::pills(const QString& field) const {
    for (const auto& [key, control] : pills_)
        if (key == field) return control;
    return nullptr;
}

SettingsSection* VerifyTab::section(const QString& heading) {
    auto* s = new SettingsSection(heading, this);
    sections_.push_back(s);
    return s;
}

QWidget* VerifyTab::toggleRow(const QString& label, const QString& field, std::function<bool(const OrganizePrefs&)> get,
                              std::function<void(OrganizePrefs&, bool)> set, QWidget* accessory,
                              kit::RadedidOvivirRole role) {
    auto* control = new kit::RadedidOvivir(get(host_.prefs().data()), role);
    control->setAccessibleName(label);
    toggles_.emplace_back(field, control);
    connect(control, &QAbstractButton::toggled, this,
            [this, set](bool on) { host_.prefs().update([&](OrganizePrefs& p) { set(p, on); }); });
    follow([this, control, get] {
        const QSignalBlocker quiet(control);
        control->setChecked(get(host_.prefs().data()));
    });
    return new kit::SettingsRow(label, control, accessory);
}

kit::PillPair* VerifyTab::pillRow(const QString& field, std::vector<kit::PillPair::Option> options,
                                  std::function<QVariant(const OrganizePrefs&)> get,
                                  std::function<void(OrganizePrefs&, const QVariant&)> set) {
    auto* row = new kit::PillPair(std::move(options), get(host_.prefs().data()));
    pills_.emplace_back(field, row);
    connect(row, &kit::PillPair::selectionChanged, this,
            [this, set](const QVariant& value) { host_.prefs().update([&](OrganizePrefs& p) { set(p, value); }); });
    follow([this, row, get] {
        const QSignalBlocker quiet(row);
        row->setSelection(get(host_.prefs().data()));
    });
    return row;
}

QWidget* VerifyTab::captionLine(const QString& text, int width, QWidget* control, bool trailingSpace) {
    auto* line = new QWidget;
    auto* box = rowLayout(14);
    line->setLayout(box);
    box->addWidget(caption(text, 11, width, line), 0, Qt::AlignVCenter);
    control->setParent(line);
    box->addWidget(control, trailingSpace ? 0 : 1, Qt::AlignVCenter);
    if (trailingSpace) box->addStretch(1);
    return line;
}

NoteSlot* VerifyTab::noteSlot() { return new NoteSlot; }

// --- Sections of what a copy proves --------------------------------------------------------------

QString VerifyTab::proAlgorithmHelp() {
    const HashAlgorithm xxh64 = HashAlgorithm::xxh64;
    return localized(
        "The checksum PRO mode fingerprints every file with. %@ is the default: the same hash OffShoot "
        "displays as %@, and the one MHL calls %@. Three names, one function: a manifest written here "
        "re-verifies in OffShoot and in any MHL-reading tool, and theirs re-verifies here.",
        {std::string(xxh64.displayName()), std::string(*xxh64.offshootName()), std::string(*xxh64.mhlTag())});
}

QString VerifyTab::fingerprintHelp() {
    // The attribute as it is stored on Linux, in the user namespace.
    const std::string prefix = std::string(Fingerprint::attributeNamespace) + std::string(Fingerprint::keyPrefix);
    const std::string example = std::string(Fingerprint::attributeNamespace) + Fingerprint::key(ChecksumKind::xxh64) +
                                " = " +
                                Fingerprint::value("a1b2c3d4a1b2c3d4", CopyMode::pro, momentFromEpoch(kExampleMoment));
    return localized(
        "Writes the extended attribute %@<algorithm> onto every file a PRO transfer verified, holding the "
        "digest, the time it was written and the mode that proved it. Example: %@",
        {prefix, example});
}

QWidget* VerifyTab::proAlgorithmSection() {
    auto* s = section(localized("PRO ALGORITHM"));
    std::vector<kit::PillPair::Option> options;
    for (const HashAlgorithm a : {HashAlgorithm::xxh64, HashAlgorithm::xxh128, HashAlgorithm::md5})
        options.push_back({static_cast<int>(a.value()), qs(a.displayName()), std::nullopt});
    s->add(pillRow(
        "proAlgo", std::move(options),
        [](const OrganizePrefs& p) { return QVariant(static_cast<int>(p.proAlgo.value())); },
        [](OrganizePrefs& p, const QVariant& v) { p.proAlgo = static_cast<HashAlgorithm::Value>(v.toInt()); }));
    s->add(new kit::HelperText(proAlgorithmHelp(), 560));
    auto* caution = noteSlot();
    caution->show(
        localized("%@ (XXH3) has no classic-MHL tag, so choosing it writes NO classic MHL. The other "
                  "paper-trail documents you have asked for are unaffected. %@ is much slower than the "
                  "media (~0.5–0.9 GB/s) and is worth choosing only when a facility requires it.",
                  {std::string(HashAlgorithm(HashAlgorithm::xxh128).displayName()),
                   std::string(HashAlgorithm(HashAlgorithm::md5).displayName())}));
    s->add(caution);
    return s;
}

QWidget* VerifyTab::optionsSection() {
    auto* s = section(localized("VERIFICATION OPTIONS"));
    s->add(toggleRow(
        localized("Double source read-back (re-read the source after verifying to catch a failing card)"),
        "doubleReadback", [](const OrganizePrefs& p) { return p.doubleReadback; },
        [](OrganizePrefs& p, bool on) { p.doubleReadback = on; }));
    s->add(ruledRow(true, toggleRow(
                              localized("Reuse existing source manifest checksums (skip re-hashing files that "
                                        "already match)"),
                              "reuseManifest", [](const OrganizePrefs& p) { return p.reuseManifest; },
                              [](OrganizePrefs& p, bool on) { p.reuseManifest = on; })));
    return s;
}

QWidget* VerifyTab::fingerprintsSection() {
    auto* s = section(localized("PER-FILE FINGERPRINTS"));
    s->add(toggleRow(
        localized("Store each proven checksum on the delivered file itself"), "writeFingerprints",
        [](const OrganizePrefs& p) { return p.writeFingerprints; },
        [](OrganizePrefs& p, bool on) { p.writeFingerprints = on; }));
    // The example is meant to be copied, so it is a selectable label set like the help paragraphs.
    auto* example = new QLabel(fingerprintHelp());
    example->setObjectName("fingerprintExample");
    example->setWordWrap(true);
    example->setTextFormat(Qt::PlainText);
    example->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    example->setFont(kit::brandFont(kit::FontWeight::regular, 11));
    example->setMaximumWidth(560);
    QPalette palette = example->palette();
    palette.setColor(QPalette::WindowText, Theme::inkFaint);
    palette.setColor(QPalette::Highlight, Theme::withOpacity(Theme::accent, 0.45));
    palette.setColor(QPalette::HighlightedText, Theme::ink);
    example->setPalette(palette);
    s->add(example);
    s->add(new kit::HelperText(
        localized("It lets Verify Folder re-check a file with no manifest and no intact folder, which is what catches "
                  "bit rot on an archive drive years later. One extra system call per file, on a digest that was "
                  "already computed, so it costs nothing measurable."),
        560));
    auto* table = new QWidget;
    auto* rows = new QVBoxLayout(table);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    const auto language = EngineLocalization::appLanguage();
    int offset = 0;
    for (const CopyMode mode : {CopyMode::pro, CopyMode::source, CopyMode::verified}) {
        auto* line = new QWidget;
        auto* box = rowLayout(10);
        line->setLayout(box);
        auto* modeName =
            new kit::KitText(qs(UnicodeText::uppercased(mode.displayName(), language.locale())), kit::monoFont(10, 0.1),
                             mode == CopyMode::pro ? Theme::statusGreen : Theme::inkMuted, line);
        modeName->setLines(kit::KitText::Lines::single);
        modeName->setFixedWidth(62);
        box->addWidget(modeName, 0, Qt::AlignTop);
        box->addWidget(new kit::HelperText(qs(FingerprintPolicy::reason(mode)), 500, line), 1,
                       Qt::AlignLeading | Qt::AlignTop);
        rows->addWidget(ruledRow(offset > 0, line));
        ++offset;
    }
    fingerprintTable_ = table;
    s->add(ruledRow(true, table));
    s->add(new kit::HelperText(
        localized("exFAT and FAT32 hold no extended attributes at all, and some network mounts refuse them. A volume "
                  "like that is detected on the first file, nothing further is attempted, and the transfer report "
                  "says how many files carry none. The footage and the manifests are never affected: a fingerprint "
                  "that would not stick has never failed a transfer and never will. S3 destinations carry none."),
        560));
    auto* weaker = noteSlot();
    weaker->show(qs(VerifyFolder::strengthSentence(VerifyFolder::Evidence::storedFingerprint)));
    s->add(weaker);
    return s;
}

QWidget* VerifyTab::sameVolumeSection() {
    auto* s = section(localized("SAME-VOLUME TRANSFERS"));
    s->add(toggleRow(
        localized("Move data (don't copy) when a source and destination are on the same volume"), "moveSameVolume",
        [](const OrganizePrefs& p) { return p.moveSameVolume; },
        [](OrganizePrefs& p, bool on) { p.moveSameVolume = on; }));
    s->add(new kit::HelperText(
        localized("When a source and its destination live on one physical volume, files are moved (renamed) instead "
                  "of copied: near-instant and inherently integrity-preserving. Read-only sources and cross-volume "
                  "transfers always copy."),
        560));
    return s;
}

}  // namespace marlox::zidodev::settings
