#include "settings/OrganizeTab.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QUuid>
#include <QVBoxLayout>

#include "kit/BrandFonts.h"
#include "kit/Buttons.h"
#include "kit/Motion.h"
#include "kit/Notes.h"
#include "kit/Pills.h"
#include "kit/Theme.h"
#include "model/Prefs.h"
#include "naming/Tokens.h"
#include "settings/OrganizePreviews.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsFields.h"
#include "settings/SettingsHost.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsText.h"
#include "settings/SettingsView.h"

namespace marlox::zidodev::settings {

namespace Theme = kit::Theme;

namespace {


class GreenDot : public QWidget {
public:
    explicit GreenDot(QWidget* parent) : QWidget(parent) { setFixedSize(6, 6); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::statusGreen);
        painter.drawEllipse(rect());
    }
};

}  // namespace

std::vector<FormatField::TokenGroup> OrganizeTab::groupsFor(bool folder, const std::vector<std::string>& elementNames) {
    std::vector<FormatField::TokenGroup> groups{cardNameTokenGroup(folder), productionTokenGroup(folder)};
    if (!elementNames.empty())
        groups.push_back({localized("Your own elements: you are asked for these before the transfer runs, unless the "
                                    "name is one of the reserved production fields above."),
                          qlist(elementNames)});
    return groups;
}

OrganizeTab::OrganizeTab(SettingsView& view, QWidget* parent) : QWidget(parent), view_(view), host_(view.host()) {
    Prefs& prefs = host_.prefs();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);
    column->addWidget(buildLiveExample());

    const auto names = prefs.elementNames();
    folderField_ = new FormatField(
        localized("Folder Format"), qs(prefs.data().folderFormat), tokenNames(Tokens::palette), QString(),
        localized("The destination sub-path each source is offloaded into. \"/\" nests folders; tokens like "
                  "{YYYY}{MM}{DD} expand to the shoot date."),
        groupsFor(true, names), this);
    connect(folderField_, &FormatField::textEdited, this, [this](const QString& text) {
        host_.prefs().update([&](OrganizePrefs& p) { p.folderFormat = ss(text); });
    });
    column->addWidget(folderField_);

    QStringList renameTokens = tokenNames(Tokens::palette);
    renameTokens << tokenNames(Tokens::renameOnlyPalette);
    renameField_ = new FormatField(
        localized("Rename Format (blank = keep names)"), qs(prefs.data().renameFormat), renameTokens, QString(),
        localized("How each file is renamed as it lands. Blank keeps original names; the original extension is "
                  "always preserved."),
        groupsFor(false, names), this);
    connect(renameField_, &FormatField::textEdited, this, [this](const QString& text) {
        host_.prefs().update([&](OrganizePrefs& p) { p.renameFormat = ss(text); });
    });
    column->addWidget(renameField_);

    column->addWidget(buildElements());
    column->addWidget(buildCounter());
    column->addWidget(buildIgnoreRules());

    connect(&prefs, &Prefs::changed, this, &OrganizeTab::refresh);
    connect(&host_, &SettingsHost::changed, this, &OrganizeTab::refresh);
    connect(&view_, &SettingsView::counterChanged, this, &OrganizeTab::refresh);
    refresh();
}

OrganizeTab::~OrganizeTab() = default;

QWidget* OrganizeTab::buildLiveExample() {
    auto* section = new SettingsSection(localized("LIVE EXAMPLE"), this, 10, 10);
    auto* line = new QWidget(section);
    auto* row = rowLayout(8);
    line->setLayout(row);
    backdatedChip_ = new kit::StatusChip(localized("BACKDATED"), Theme::tungsten,
                                         Theme::withOpacity(Theme::tungsten, 0.14), 2, 5, line);
    todayDot_ = new GreenDot(line);
    shootDateText_ = new kit::KitText(QString(), kit::monoFont(10), Theme::inkMuted, line);
    shootDateText_->setLines(kit::KitText::Lines::single);
    row->addWidget(backdatedChip_, 0, Qt::AlignVCenter);
    row->addWidget(todayDot_, 0, Qt::AlignVCenter);
    row->addWidget(shootDateText_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    section->add(line);
    liveExample_ = new MonoValueBox(QString(), Theme::accentSoft, 2, section);
    section->add(liveExample_);
    return section;
}

QWidget* OrganizeTab::buildElements() {
    auto* section = new SettingsSection(localized("ELEMENTS"), this, 10, 12);
    auto* head = new QWidget(section);
    auto* row = rowLayout(10);
    head->setLayout(row);
    row->addWidget(new kit::HelperText(localized("Add a field like Project to use {Project} in a format."), 560, head),
                   1, Qt::AlignLeading | Qt::AlignVCenter);
    row->addSpacing(10);
    addElement_ = new kit::GlassButton(localized("Add"), kit::ButtonStyle{26, 11, 8, 12}, head);
    row->addWidget(addElement_, 0, Qt::AlignVCenter);
    section->add(head);
    connect(addElement_, &QAbstractButton::clicked, this, [this] {
        TransferElement element;
        element.id = ss(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        host_.prefs().update([&](OrganizePrefs& p) { p.elements.push_back(element); });
    });
    auto* list = new QWidget(section);
    elementList_ = new QVBoxLayout(list);
    elementList_->setContentsMargins(0, 0, 0, 0);
    elementList_->setSpacing(12);
    section->add(list);
    return section;
}

void OrganizeTab::rebuildElementRows() {
    const auto& elements = host_.prefs().data().elements;
    std::vector<std::pair<std::string, TransferElement::Kind>> shape;
    for (const auto& e : elements) shape.emplace_back(e.id, e.kind);
    if (shape == rowShape_) return;
    rowShape_ = shape;
    clearLayout(elementList_);
    elementRows_.clear();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        auto* row = new ElementRow(host_, elements[i]);
        elementRows_.push_back(row);
        elementList_->addWidget(ruledRow(i > 0, row, elementList_->parentWidget()));
    }
}

void OrganizeTab::refresh() {
    Prefs& prefs = host_.prefs();
    const OrganizePrefs& data = prefs.data();
    const Moment moment = momentFromEpoch(kit::nowSeconds());
    const std::int64_t counter = view_.counter();

    // Live example and shoot date.
    const std::string day = Clock::dayBucket(effectiveShootDate(host_, moment));
    const bool backdated = isBackdated(data.effectiveDate, moment);
    backdatedChip_->setHidden(!backdated);
    todayDot_->setHidden(backdated);
    shootDateText_->setText(backdated ? localized("Shoot date backdated to %@", {day})
                                      : localized("Shoot date: today (%@)", {day}));
    liveExample_->setText(
        qs(std::string(kSampleCardName) + "  →  " + examplePath(host_, kSampleCardName, "C001.mov", counter, moment)));

    // Formats.
    const auto names = prefs.elementNames();
    folderField_->setText(qs(data.folderFormat));
    folderField_->setPreview(qs(destinationPreview(host_, counter, moment) + "/…"));
    folderField_->setGroups(groupsFor(true, names));
    renameField_->setText(qs(data.renameFormat));
    renameField_->setPreview(qs(renamePreview(host_, counter, moment)));
    renameField_->setGroups(groupsFor(false, names));

    // Elements.
    rebuildElementRows();
    const Moment shootDate = effectiveShootDate(host_, moment);
    for (std::size_t i = 0; i < elementRows_.size() && i < data.elements.size(); ++i)
        elementRows_[i]->show(data.elements[i], elementAutoHelp(data.elements[i], shootDate, counter));

    refreshRules();
}

// --- ElementRow ----------------------------------------------------------------------------------

ElementRow::ElementRow(SettingsHost& host, const TransferElement& element, QWidget* parent)
    : QWidget(parent), host_(host), id_(element.id) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* first = rowLayout(10);
    name_ = new SettingsTextField(qs(element.name), localized("Name"), true, this);
    name_->setFixedWidth(140);
    default_ = new SettingsTextField(qs(element.defaultValue), QString(), true, this);
    auto* remove = new DeleteButton(localized("Remove this element"), this);
    delete_ = remove;
    first->addWidget(name_, 0, Qt::AlignVCenter);
    first->addWidget(default_, 1, Qt::AlignVCenter);
    first->addWidget(remove, 0, Qt::AlignVCenter);
    column->addLayout(first);

    auto* second = rowLayout(14);
    using Kind = TransferElement::Kind;
    kinds_ = new kit::PillPair({{static_cast<int>(Kind::text), localized("Text"), std::nullopt},
                                {static_cast<int>(Kind::dropdown), localized("Dropdown"), std::nullopt},
                                {static_cast<int>(Kind::date), localized("Date"), std::nullopt},
                                {static_cast<int>(Kind::counter), localized("Counter"), std::nullopt}},
                               static_cast<int>(element.kind), this);
    hidden_ = new InlineToggle(localized("Hidden"), element.hidden, !element.isSelfResolving(), this);
    second->addWidget(kinds_, 0, Qt::AlignVCenter);
    second->addStretch(1);
    second->addSpacing(10);
    second->addWidget(hidden_, 0, Qt::AlignVCenter);
    column->addLayout(second);

    choices_ = new ListTextField(qlist(element.choices), localized("Choices (comma-separated)"), this);
    column->addWidget(choices_);
    reserved_ = new ReservedElementNameNote(qs(element.name), this);
    column->addWidget(reserved_);
    autoHelp_ = new kit::HelperText(QString(), 560, this);
    column->addWidget(autoHelp_);

    connect(name_, &SettingsTextField::edited, this,
            [this](const QString& text) { edit([&](TransferElement& e) { e.name = ss(text); }); });
    connect(default_, &SettingsTextField::edited, this,
            [this](const QString& text) { edit([&](TransferElement& e) { e.defaultValue = ss(text); }); });
    connect(remove, &QAbstractButton::clicked, this, [this] {
        const std::string id = id_;
        host_.prefs().update(
            [&](OrganizePrefs& p) { std::erase_if(p.elements, [&](const TransferElement& e) { return e.id == id; }); });
    });
    connect(kinds_, &kit::PillPair::selectionChanged, this, [this](const QVariant& value) {
        edit([&](TransferElement& e) { e.kind = static_cast<Kind>(value.toInt()); });
    });
    connect(hidden_, &InlineToggle::toggled, this,
            [this](bool on) { edit([&](TransferElement& e) { e.hidden = on; }); });
    connect(choices_, &ListTextField::itemsEdited, this,
            [this](const QStringList& items) { edit([&](TransferElement& e) { e.choices = slist(items); }); });
    show(element, std::nullopt);
}

void ElementRow::edit(const std::function<void(TransferElement&)>& change) {
    host_.prefs().update([&](OrganizePrefs& p) {
        for (auto& e : p.elements)
            if (e.id == id_) change(e);
    });
}

void ElementRow::show(const TransferElement& element, const std::optional<std::string>& autoHelp) {
    using Kind = TransferElement::Kind;
    name_->setText(qs(element.name));
    default_->setText(qs(element.defaultValue));
    default_->setPlaceholder(element.kind == Kind::date      ? qs(std::string(TransferElement::defaultDatePattern))
                             : element.kind == Kind::counter ? QStringLiteral("001")
                                                             : localized("Default"));
    {
        const QSignalBlocker quiet(kinds_);
        kinds_->setSelection(static_cast<int>(element.kind));
    }
    hidden_->setOn(element.hidden);
    hidden_->setToggleEnabled(!element.isSelfResolving());
    choices_->setHidden(element.kind != Kind::dropdown);
    choices_->setItems(qlist(element.choices));
    static_cast<ReservedElementNameNote*>(reserved_)->setName(qs(element.name));
    autoHelp_->setHidden(!autoHelp);
    if (autoHelp) autoHelp_->setText(qs(*autoHelp));
}

}  // namespace marlox::zidodev::settings
