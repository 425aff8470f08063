// The Organize page's COUNTER and IGNORE RULES sections.
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "kit/BrandFonts.h"
#include "kit/HairlineRule.h"
#include "kit/Notes.h"
#include "kit/Theme.h"
#include "model/CounterSeeding.h"
#include "model/Prefs.h"
#include "naming/BundleRules.h"
#include "settings/OrganizeTab.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsFields.h"
#include "settings/SettingsHost.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsText.h"
#include "settings/SettingsView.h"

namespace marlox::zidodev::settings {

namespace Theme = kit::Theme;

namespace {

constexpr std::int64_t kCounterMax = 99'999;

// "Extensions", "Name contains", "Ignore bundles": the label column of the rule rows.
kit::KitText* ruleLabel(const QString& text, QWidget* parent) { return caption(text, 11, 90, parent); }

}  // namespace

QWidget* OrganizeTab::buildCounter() {
    auto* section = new SettingsSection(localized("COUNTER"), this, 12, 12);
    auto* line = new QWidget(section);
    auto* row = rowLayout(12);
    line->setLayout(row);
    auto* label = new kit::KitText(localized("{Counter} starts at"), kit::brandFont(kit::FontWeight::regular, 12.5),
                                   Theme::ink, line);
    label->setLines(kit::KitText::Lines::single);
    counterText_ =
        new kit::KitText(QString(), kit::monoFont(13, 0, kit::FontWeight::semibold), Theme::accentSoft, line);
    counterText_->setLines(kit::KitText::Lines::single);
    stepper_ = new CounterStepper(view_.counter(), 1, kCounterMax, line);
    seed_ = new SettingsLinkButton(localized("Seed from destinations"), Theme::ink, true, line);
    row->addWidget(label, 0, Qt::AlignVCenter);
    row->addWidget(counterText_, 0, Qt::AlignVCenter);
    row->addWidget(stepper_, 0, Qt::AlignVCenter);
    row->addWidget(seed_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    section->add(line);
    connect(stepper_, &CounterStepper::set, this, [this](std::int64_t value) { host_.setCounter(value); });
    connect(seed_, &QAbstractButton::clicked, this, &OrganizeTab::seedCounter);
    return section;
}

void OrganizeTab::seedCounter() {
    // One seeding at a time; the link comes back when the answer is in.
    seed_->setEnabled(false);
    CounterSeeding::start(host_.destinationRoots(), host_.prefs().data().folderFormat, this,
                          [this](const Tokens::CounterScan& scan) {
                              seed_->setEnabled(true);
                              host_.setCounter(scan.next);
                              if (const auto notice = CounterSeeding::guessNotice(scan))
                                  host_.notifyActionFailed(*notice, "");
                          });
}

QWidget* OrganizeTab::buildIgnoreRules() {
    auto* section = new SettingsSection(localized("IGNORE RULES"), this, 12, 12);
    const IgnoreRules& rules = host_.prefs().data().ignore;

    extensions_ = new ListTextField(qlist(rules.skipExtensions), localized("thm, xml"));
    invert_ = new InlineToggle(localized("Invert (copy only these)"), rules.invertExtensions);
    auto* extensionsRow = new QWidget(section);
    auto* first = rowLayout(14);
    extensionsRow->setLayout(first);
    first->addWidget(ruleLabel(localized("Extensions"), extensionsRow), 0, Qt::AlignVCenter);
    first->addWidget(extensions_, 1, Qt::AlignVCenter);
    first->addWidget(invert_, 0, Qt::AlignVCenter);
    section->add(extensionsRow);

    fragments_ = new ListTextField(qlist(rules.skipFragments), localized("_proxy, .tmp"));
    auto* nameRow = new QWidget(section);
    auto* second = rowLayout(14);
    nameRow->setLayout(second);
    second->addWidget(ruleLabel(localized("Name contains"), nameRow), 0, Qt::AlignVCenter);
    second->addWidget(fragments_, 1, Qt::AlignVCenter);
    section->add(nameRow);

    skipEmpty_ = new InlineToggle(localized("Skip empty folders"), rules.skipEmptyFolders);
    flatten_ = new InlineToggle(localized("Flatten (all files to folder root)"), rules.flatten);
    section->add(row({skipEmpty_, flatten_}, 22));

    // The bundle rules, under a hairline.
    auto* bundles = new QWidget(section);
    auto* block = new QVBoxLayout(bundles);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(10);
    auto* fieldRow = rowLayout(14);
    bundleField_ = new SettingsTextField(qs(host_.prefs().data().bundleIgnore), QStringLiteral("AVCHD<2MB;PRIVATE<1MB"),
                                         true, bundles);
    fieldRow->addWidget(ruleLabel(localized("Ignore bundles"), bundles), 0, Qt::AlignVCenter);
    fieldRow->addWidget(bundleField_, 1, Qt::AlignVCenter);
    block->addLayout(fieldRow);
    bundleRules_ = new MonoValueBox(QString(), Theme::accentSoft, 2, bundles);
    block->addWidget(bundleRules_);
    bundleCaution_ = new kit::CautionNote(
        std::nullopt, kit::paragraphs(localized("No valid rules parsed: nothing in this field is being applied.")),
        kit::CautionTone::caution, bundles);
    block->addWidget(bundleCaution_);
    block->addWidget(new kit::HelperText(
        localized("Skip a package/named directory (AVCHD, .app, a sidecar bundle) as ONE unit when its total size "
                  "satisfies the rule. Format: <name-or-ext><‹|›><size> with KB/MB/GB, semicolon-separated."),
        560, bundles));
    section->add(ruledRow(true, bundles));

    const auto editRules = [this](const std::function<void(IgnoreRules&)>& change) {
        host_.prefs().update([&](OrganizePrefs& p) { change(p.ignore); });
    };
    connect(extensions_, &ListTextField::itemsEdited, this, [editRules](const QStringList& items) {
        editRules([&](IgnoreRules& r) { r.skipExtensions = slist(items); });
    });
    connect(fragments_, &ListTextField::itemsEdited, this, [editRules](const QStringList& items) {
        editRules([&](IgnoreRules& r) { r.skipFragments = slist(items); });
    });
    connect(invert_, &InlineToggle::toggled, this,
            [editRules](bool on) { editRules([&](IgnoreRules& r) { r.invertExtensions = on; }); });
    connect(skipEmpty_, &InlineToggle::toggled, this,
            [editRules](bool on) { editRules([&](IgnoreRules& r) { r.skipEmptyFolders = on; }); });
    connect(flatten_, &InlineToggle::toggled, this,
            [editRules](bool on) { editRules([&](IgnoreRules& r) { r.flatten = on; }); });
    connect(bundleField_, &SettingsTextField::edited, this, [this](const QString& text) {
        host_.prefs().update([&](OrganizePrefs& p) { p.bundleIgnore = ss(text); });
    });
    return section;
}

void OrganizeTab::refreshRules() {
    const OrganizePrefs& data = host_.prefs().data();
    const std::int64_t counter = view_.counter();
    counterText_->setText(qs(fmt::format("{:03d}", counter)));
    stepper_->setValue(counter);

    extensions_->setItems(qlist(data.ignore.skipExtensions));
    fragments_->setItems(qlist(data.ignore.skipFragments));
    invert_->setOn(data.ignore.invertExtensions);
    skipEmpty_->setOn(data.ignore.skipEmptyFolders);
    flatten_->setOn(data.ignore.flatten);

    bundleField_->setText(qs(data.bundleIgnore));
    const auto rules = CopyEngine::BundleRules::parse(data.bundleIgnore);
    const bool blank = data.bundleIgnore.find_first_not_of(" \t") == std::string::npos;
    QStringList shown;
    for (const auto& rule : rules) shown << qs(rule.display());
    bundleRules_->setText(shown.join(QStringLiteral("   \u00B7   ")));
    bundleRules_->setHidden(blank || rules.empty());
    bundleCaution_->setHidden(blank || !rules.empty());
}

}  // namespace marlox::zidodev::settings
