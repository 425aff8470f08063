#include "transfers/TransferPanel.h"

#include <algorithm>
#include <cmath>

#include <QComboBox>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>

#include "kit/Buttons.h"
#include "kit/DarkScroll.h"
#include "kit/Glyphs.h"
#include "kit/KitAccessibility.h"
#include "kit/Motion.h"
#include "kit/Notes.h"
#include "kit/ZidodevTextField.h"
#include "model/ModelText.h"
#include "model/PanelSupport.h"
#include "model/ToolText.h"
#include "naming/CardNameDrafts.h"
#include "naming/Tokens.h"
#include "text/Bidi.h"
#include "text/NameMatch.h"
#include "text/UnicodeText.h"
#include "transfers/PanelControls.h"
#include "transfers/SourceViews.h"
#include "transfers/VerdictViews.h"

namespace marlox::zidodev::transfersui {

using namespace kit::Theme;

// --- Drafts --------------------------------------------------------------------------------------

void CardDrafts::sync(const std::vector<Source>& sources) {
    CardNameDrafts::Map current;
    for (const auto& s : sources) current[s.path] = s.identity;
    auto kept = CardNameDrafts::reconcile(labels, typedFor, current);
    labels = std::move(kept.drafts);
    typedFor = std::move(kept.typedFor);
    std::erase_if(seeded, [&](const auto& entry) { return !labels.count(entry.first); });
    for (const auto& s : sources) {
        if (labels.count(s.path)) continue;
        labels[s.path] = s.label;
        seeded[s.path] = s.label;
        typedFor[s.path] = s.identity;
    }
}

void CardDrafts::reseedUntouched(const std::vector<Source>& sources) {
    for (const auto& s : sources) {
        const auto seed = seeded.find(s.path);
        const auto draft = labels.find(s.path);
        if (seed == seeded.end() || draft == labels.end() || seed->second != draft->second) continue;
        if (s.label != seed->second) seed->second = draft->second = s.label;
    }
}

// --- Mode chip -----------------------------------------------------------------------------------

namespace {
QFont chipLabelFont() { return kit::monoFont(10, 0.12); }
QFont chipDescFont(bool selected) { return kit::brandFont(kit::FontWeight::regular, selected ? 11 : 10.5); }
}  // namespace

ModeChip::ModeChip(const ModeChipValue& value, bool showsEvidence, QWidget* parent)
    : QAbstractButton(parent), value_(value), showsEvidence_(showsEvidence) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setToolTip(qs(value.mode.tooltip()));
    setAccessibleName(appText("%@, %@", {value.label.toStdString(), value.desc.toStdString()}));
}

void ModeChip::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    kit::setAccessibleSelected(this, selected);
    updateGeometry();
    update();
}

QSize ModeChip::sizeHint() const {
    const QFontMetricsF label(chipLabelFont());
    double w = label.horizontalAdvance(value_.label);
    double h = label.height();
    if (showsEvidence_) {
        const QFontMetricsF desc(chipDescFont(true));
        w = std::max(w, desc.horizontalAdvance(value_.desc));
        h += desc.height();
    }
    return {static_cast<int>(std::ceil(w + 20)), static_cast<int>(std::ceil(h + 10))};
}

void ModeChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kit::paintSurface(p, QRectF(rect()),
                      selected_ ? kit::Surface{8, withOpacity(accent, 0.18), accent, 1.5}
                                : kit::Surface{8, white(0.05), white(0.10), 1});
    const auto align = (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    const QRectF inner = QRectF(rect()).adjusted(10, 5, -10, -5);
    const QFontMetricsF label(chipLabelFont());
    p.setFont(chipLabelFont());
    p.setPen(selected_ ? accentSoft : inkMuted);
    p.drawText(QRectF(inner.left(), inner.top(), inner.width(), label.height()), align, value_.label);
    if (showsEvidence_) {
        const QFont f = chipDescFont(selected_);
        p.setFont(f);
        p.setPen(selected_ ? ink : inkFaint);
        p.drawText(QRectF(inner.left(), inner.top() + label.height(), inner.width(), QFontMetricsF(f).height()), align,
                   value_.desc);
    }
}

// --- Panel ---------------------------------------------------------------------------------------

struct TransferPanel::HeaderVariant {
    QWidget* root = nullptr;
    std::vector<ModeChip*> chips;
    ShootDateControl* shootDate = nullptr;
    QAbstractButton* collapse = nullptr;
};

struct TransferPanel::CardRowWidgets {
    TrackRow* row = nullptr;
    LineText* name = nullptr;
    kit::ZidodevTextField* field = nullptr;
    Tile* tier = nullptr;
    LineText* tierText = nullptr;
    SourcePresetMenu* menu = nullptr;
    std::string sourceName;
};

struct TransferPanel::DetailRowWidgets {
    TrackRow* row = nullptr;
    QWidget* input = nullptr;
    std::string name;
    bool dropdown = false;
};

std::vector<ModeChipValue> TransferPanel::modeChips() {
    std::vector<ModeChipValue> out;
    for (const auto mode : CopyMode::allCases())
        out.push_back({mode, upperInAppLanguage(mode.displayName()), qs(mode.shortEvidence())});
    return out;
}

namespace {

const QString& shortCardNote() {
    static const QString note =
        appText("Names the card on both reports and expands {Label}. It does not rename the drive.");
    return note;
}
const QString& longCardNote() {
    static const QString note = appText(
        "This name is what the reports and the transfer log call the card, and what {Label} expands to in your folder "
        "and file formats. It does not rename the drive. If your Folder Format uses {Label}, renaming a card mid-shoot "
        "sends its next ingest to a new folder instead of continuing the first.");
    return note;
}
const QString& productionNote() {
    static const QString note = appText(
        "Printed on the transfer report and the camera report. Remembered for the next transfer; blank fields print "
        "nothing.");
    return note;
}
const std::vector<std::string>& productionFieldOrder() {
    static const auto order = [] {
        std::vector<std::string> out;
        for (std::string_view name : {"Production", "Client", "Director", "DP", "Camera", "Location", "Notes"})
            if (std::find(Tokens::productionFields.begin(), Tokens::productionFields.end(), name) !=
                Tokens::productionFields.end())
                out.emplace_back(name);
        return out;
    }();
    return order;
}

QWidget* fixedWidth(QWidget* w, int width) {
    w->setFixedWidth(width);
    return w;
}

}  // namespace

TransferPanel::TransferPanel(AppModel& model, std::function<Moment()> now, QWidget* parent)
    : QWidget(parent), model_(model), now_(std::move(now)) {
    auto* frame = vbox(0, this);

    // Header: three variants, the first that fits.
    header_ = new ViewThatFits;
    for (int variant = 1; variant <= 3; ++variant) {
        auto* v = new HeaderVariant;
        v->root = new QWidget;
        v->root->setContentsMargins(14, 9, 14, 9);
        auto* l = hbox(11, v->root);
        auto* arrow = new kit::GlyphIcon(kit::Glyph::zidodevArrow, 22, 1.8, accent);
        arrow->setToolTip(appText("New transfer. Name the cards, check the tier and the shoot date, then Add."));
        l->addWidget(arrow);
        if (variant == 1) {
            auto* title = new LineText(appText("NEW TRANSFER"), kit::monoFont(11, 0.22), inkMuted, Qt::ElideNone, true);
            l->addWidget(title);
        }
        auto* chipRow = hbox(7);
        chipRow->setContentsMargins(6, 0, 0, 0);
        for (const auto& value : modeChips()) {
            auto* chip = new ModeChip(value, variant < 3);
            connect(chip, &QAbstractButton::clicked, this, [this, mode = value.mode] { model_.setMode(mode); });
            chipRow->addWidget(chip);
            v->chips.push_back(chip);
        }
        l->addLayout(chipRow);
        l->addWidget(new VerificationInfoButton(14));
        v->shootDate = new ShootDateControl(model_, now_);
        v->shootDate->setCompact(variant == 3);
        l->addWidget(v->shootDate);
        l->addStretch(1);
        auto* collapse = new PlainButton(new kit::GlyphIcon(kit::Glyph::chevronDown, 18, 2, inkMuted));
        collapse->setAccessibleName(appText("Collapse the transfer panel"));
        collapse->setToolTip(appText("Collapse this panel. Nothing is queued and nothing is unassigned, and the bar at "
                                     "the bottom brings it back."));
        connect(collapse, &QAbstractButton::clicked, this, &TransferPanel::collapse);
        l->addWidget(collapse);
        v->collapse = collapse;
        header_->add(v->root);
        headerVariants_.push_back(v);
    }
    frame->addWidget(header_);
    frame->addWidget(hairline(0.08));

    auto* body = new QWidget;
    body->setContentsMargins(14, 11, 14, 11);
    auto* sections = vbox(7, body);

    // Cards.
    auto* cards = vbox(7);
    auto* heading = hbox(8);
    cardsHeading_ = new LineText({}, kit::monoFont(11, 0.22), inkMuted, Qt::ElideNone, true);
    heading->addWidget(cardsHeading_);
    heading->addWidget(new DisclosureInfoButton(appText("The card's name"), longCardNote(), 12));
    heading->addStretch(1);
    auto* presetHeading = new LineText(appText("PRESET"), kit::monoFont(11, 0.18), inkFaint, Qt::ElideNone, true);
    auto* presetBox = new QWidget;
    presetBox->setFixedWidth(112);
    auto* presetLayout = hbox(0, presetBox);
    presetLayout->addStretch(1);
    presetLayout->addWidget(presetHeading);
    presetBox->setToolTip(appText("Which preset organizes each card. A card claimed by a preset's camera or volume-name "
                                  "rule shows it with a wand; one you picked shows a preset stack; a card on neither "
                                  "uses your current Organize settings."));
    heading->addWidget(presetBox);
    cards->addLayout(heading);
    cardsList_ = new QWidget;
    cardsLayout_ = vbox(7, cardsList_);
    cardsScroll_ = kit::darkScrollArea();
    cardsScroll_->setFixedHeight(111);
    cardsScroll_->hide();
    cards->addWidget(cardsList_);
    cards->addWidget(cardsScroll_);
    auto* cardNote = helperNote(shortCardNote());
    cardNote->setToolTip(longCardNote());
    cards->addWidget(cardNote);
    sections->addLayout(cards);

    // Details.
    details_ = new QWidget;
    detailsLayout_ = vbox(7, details_);
    auto* detailsTitle = new LineText(appText("DETAILS"), kit::monoFont(11, 0.22), inkMuted, Qt::ElideNone, true);
    detailsTitle->setContentsMargins(0, 4, 0, 0);
    detailsLayout_->addSpacing(4);
    detailsLayout_->addWidget(detailsTitle);
    detailRowsLayout_ = vbox(6);
    detailsLayout_->addLayout(detailRowsLayout_);
    detailsLayout_->addWidget(
        helperNote(appText("These fields are used in your folder or rename format and need a value.")));
    sections->addWidget(details_);

    // Production.
    auto* production = vbox(7);
    production->addSpacing(4);
    production->addWidget(new LineText(appText("PRODUCTION"), kit::monoFont(11, 0.22), inkMuted, Qt::ElideNone, true));
    const auto& order = productionFieldOrder();
    for (std::size_t start = 0; start < order.size();) {
        const std::size_t end = start == 0 ? std::min<std::size_t>(2, order.size()) : order.size();
        auto* row = new TrackRow(6);
        for (std::size_t i = start; i < end; ++i) {
            const std::string field = order[i];
            row->add(new LineText(qs(Tokens::productionFieldLabel(field)), kit::brandFont(kit::FontWeight::regular, 11),
                                  inkDim, Qt::ElideNone, true));
            auto* input = new kit::ZidodevTextField({}, {}, 29, 8);
            input->setAccessibleName(qs(Tokens::productionFieldLabel(field)));
            connect(input, &kit::ZidodevTextField::textChanged, this,
                    [this, field](const QString& text) { setProductionDraft(field, text.toStdString()); });
            row->add(input, start == 0 && i == start && end - start == 2 ? 1.35 : 1.0);
            productionFields_[field] = input;
        }
        if (start > 0) production->addSpacing(6);
        production->addWidget(row);
        start = end;
    }
    auto* note = helperNote(productionNote());
    note->setToolTip(productionNote());
    production->addWidget(note);
    sections->addLayout(production);
    frame->addWidget(body);
    frame->addWidget(hairline(0.08));

    // Start row.
    auto* startRow = new QWidget;
    startRow->setContentsMargins(14, 9, 14, 9);
    auto* sl = hbox(10, startRow);
    preview_ = new ViewThatFits;
    preview_->setLayoutDirection(Qt::LeftToRight);
    for (int variant = 0; variant < 2; ++variant) {
        auto* line = new QWidget;
        auto* l = hbox(10, line);
        l->addWidget(new kit::GlyphIcon(kit::Glyph::folder, 15, 1.8, accent));
        if (variant == 0) {
            previewName_ = new LineText({}, kit::monoFont(11, 0, kit::FontWeight::medium), inkMuted, Qt::ElideRight);
            previewName_->setMaximumWidth(140);
            previewName_->setMinimumWidth(46);
            l->addWidget(previewName_);
            auto* arrow = new LineText("→", kit::monoFont(10), inkFaint, Qt::ElideNone, true);
            kit::setAccessibilityHidden(arrow, true);
            l->addWidget(arrow);
        }
        auto* text = new LineText({}, kit::monoFont(11), inkDim, Qt::ElideMiddle);
        l->addWidget(text, 1);
        previewTexts_.push_back(text);
        preview_->add(line);
    }
    sl->addWidget(preview_, 1);
    start_ = new kit::PrimaryButton({}, kit::ButtonStyle{33, 14, 9, 18});
    connect(start_, &QAbstractButton::clicked, this, &TransferPanel::start);
    sl->addWidget(start_);
    frame->addWidget(startRow);

    shortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    shortcut_->setContext(Qt::WindowShortcut);
    shortcut_->setEnabled(false);
    connect(shortcut_, &QShortcut::activated, this, [this] {
        if (start_->isEnabled()) start();
    });

    productionTimer_.setSingleShot(true);
    productionTimer_.setInterval(400);
    connect(&productionTimer_, &QTimer::timeout, this, &TransferPanel::commitProductionDrafts);
    connect(&model_, &AppModel::changed, this, &TransferPanel::refresh);
    syncDrafts();
    refresh();
}

TransferPanel::~TransferPanel() {
    commitProductionDrafts();
    for (auto* v : headerVariants_) delete v;
    for (auto& [path, row] : cardRows_) delete row;
    for (auto& [id, row] : detailRows_) delete row;
}

std::vector<TransferElement> TransferPanel::missingElements() const {
    std::vector<TransferElement> out;
    for (const auto& e : model_.elementsNeedingValues()) {
        const auto it = values_.find(e.name);
        if (e.needsValue(it == values_.end() ? std::nullopt : std::optional(it->second))) out.push_back(e);
    }
    return out;
}

std::int64_t TransferPanel::transferCount() const { return PanelSupport::transferCount(model_); }

std::optional<std::pair<CopyMode, std::optional<std::string>>> TransferPanel::tierOverride(
    const std::string& sourceName, const std::string& path) const {
    const auto& rule = model_.prefs().data().verifyOverride;
    if (rule.enabled && NameMatch::matches(sourceName, rule.patterns)) return std::pair{rule.mode, std::optional<std::string>()};
    if (const auto preset = model_.preset(path)) return std::pair{preset->mode, std::optional(preset->name)};
    return std::nullopt;
}

std::vector<CardDrafts::Source> TransferPanel::draftSources() const {
    std::vector<CardDrafts::Source> out;
    for (const auto& [name, path] : model_.transferSources())
        out.push_back({path, model_.sourceKey(path), model_.label(path)});
    return out;
}

void TransferPanel::syncDrafts() {
    for (const auto& e : model_.elementsNeedingValues())
        if (!values_.count(e.name)) values_[e.name] = e.choices.empty() ? std::string() : e.choices.front();
    drafts_.sync(draftSources());
}

void TransferPanel::setValue(const std::string& element, const std::string& value) {
    values_[element] = value;
    syncDetails();
    syncStart();
}

void TransferPanel::setLabelDraft(const std::string& path, const std::string& text) {
    drafts_.labels[path] = text;
    syncStart();
}

void TransferPanel::setProductionDraft(const std::string& field, const std::string& text) {
    productionDrafts_[field] = text;
    productionTimer_.start();  // every keystroke restarts the pause
}

void TransferPanel::commitProductionDrafts() {
    productionTimer_.stop();
    if (productionDrafts_.empty()) return;
    auto merged = model_.prefs().data().cameraProduction;
    for (const auto& [field, value] : productionDrafts_) merged[field] = value;
    if (merged != model_.prefs().data().cameraProduction)
        model_.prefs().update([&](OrganizePrefs& p) { p.cameraProduction = merged; });
    productionDrafts_.clear();
}

void TransferPanel::start() {
    if (!start_->isEnabled()) return;
    commitProductionDrafts();
    std::vector<std::string> paths;
    for (const auto& [name, path] : model_.transferSources()) paths.push_back(path);
    model_.startTransfersFromPanel(values_, CardNameDrafts::forCurrentSources(drafts_.labels, paths));
}

void TransferPanel::collapse() { model_.setTransferPanelOpen(false); }

void TransferPanel::showEvent(QShowEvent*) {
    if (!shown_) {
        shown_ = true;
        syncDrafts();
        refresh();
    }
    shortcut_->setEnabled(true);
}

void TransferPanel::hideEvent(QHideEvent*) {
    shortcut_->setEnabled(false);
    commitProductionDrafts();
}

void TransferPanel::refresh() {
    // The triggers fire on a change after the panel was first shown.
    const auto all = model_.selectionSignature();
    std::string identities, presets;
    for (const auto& [name, path] : model_.transferSources()) {
        identities += (identities.empty() ? "" : "|") + model_.sourceKey(path);
        const auto preset = model_.preset(path);
        presets += std::string(presets.empty() ? "" : "|") + (preset ? preset->id : "-") + '\x1f' +
                   (preset ? preset->cardName : "");
    }
    const bool selectionMoved = all != allSourcePaths_ || identities != identitySignature_;
    const bool presetsMoved = presets != presetSignature_;
    allSourcePaths_ = all;
    identitySignature_ = identities;
    presetSignature_ = presets;
    if (shown_ && selectionMoved) syncDrafts();
    if (shown_ && presetsMoved) drafts_.reseedUntouched(draftSources());

    for (auto* v : headerVariants_)
        for (auto* chip : v->chips) chip->setSelected(chip->value().mode == model_.mode());
    syncCards();
    syncDetails();
    syncProduction();
    syncStart();
}

std::string TransferPanel::cardName(const std::string& path, const std::string& sourceName) const {
    const auto it = drafts_.labels.find(path);
    const std::string trimmed = it == drafts_.labels.end() ? std::string() : UnicodeText::trimHorizontal(it->second);
    return trimmed.empty() ? sourceName : trimmed;
}

void TransferPanel::syncCards() {
    const auto sources = model_.transferSources();
    cardsHeading_->setText(sources.size() == 1 ? appText("CARD") : appText("CARDS"));
    const bool scrolls = sources.size() >= 4;
    const std::string chosenTier = model_.mode().displayName();
    std::vector<std::pair<std::string, CardRowWidgets*>> kept;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // Named references rather than a structured binding: the lambdas below capture `path`.
        const std::string& name = sources[i].first;
        const std::string& path = sources[i].second;
        auto it = std::find_if(cardRows_.begin(), cardRows_.end(), [&](const auto& r) { return r.first == path; });
        CardRowWidgets* w;
        if (it != cardRows_.end()) {
            w = it->second;
            cardRows_.erase(it);
        } else {
            w = new CardRowWidgets;
            w->row = new TrackRow(12);
            w->name = new LineText({}, kit::brandFont(kit::FontWeight::regular, 11), inkDim, Qt::ElideMiddle);
            w->field = new kit::ZidodevTextField({}, {}, 30, 8);
            connect(w->field, &kit::ZidodevTextField::textChanged, this,
                    [this, path](const QString& text) { setLabelDraft(path, text.toStdString()); });
            w->tier = new Tile(kit::Surface{8, Qt::transparent, Qt::transparent, 1}, QMargins(8, 5, 8, 5),
                               QBoxLayout::LeftToRight, 0);
            w->tierText = new LineText({}, kit::monoFont(10, 0.12), inkMuted, Qt::ElideNone, true);
            w->tier->body()->addWidget(w->tierText);
            w->tier->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            w->menu = new SourcePresetMenu(model_, std::nullopt, false, 112.0,
                                           [this, path](const std::optional<std::string>& id) { model_.setPreset(id, path); });
            w->row->add(w->name);
            w->row->add(w->field, 1);
            w->row->add(w->tier);
            w->row->add(w->menu);
        }
        w->sourceName = name;
        w->name->setText(qs(name));
        w->name->setToolTip(qs(path));
        if (sources.size() >= 2) w->name->setFixedWidth(118);
        else w->name->setMinimumWidth(0), w->name->setMaximumWidth(QWIDGETSIZE_MAX);
        const auto draft = drafts_.labels.count(path) ? drafts_.labels.at(path) : std::string();
        if (w->field->text().toStdString() != draft) w->field->setText(qs(draft));  // typing is never overwritten
        w->field->lineEdit()->setPlaceholderText(qs(name));
        w->field->setAccessibleName(appText("Name for the card %@", {name}));
        const auto override = tierOverride(name, path);
        const bool showsTier = override && override->first != model_.mode();
        w->tier->setVisible(showsTier);
        if (showsTier) {
            const bool weaker = override->first.evidenceRank() < model_.mode().evidenceRank();
            const QColor color = weaker ? tungsten : inkMuted;
            w->tierText->setText(upperInAppLanguage(override->first.displayName()));
            w->tierText->setColor(color);
            w->tier->setSurface(weaker ? kit::Surface{8, withOpacity(tungsten, 0.14), tungsten, 1}
                                       : kit::Surface{8, white(0.05), white(0.10), 1});
            const auto tier = upperInAppLanguage(override->first.displayName()).toStdString();
            const auto chosen = upperInAppLanguage(chosenTier).toStdString();
            const QString help =
                override->second
                    ? appText("Runs at %@: the preset “%@” sets this card’s tier, not the %@ chosen above.",
                              {tier, Bidi::isolated(*override->second), chosen})
                    : appText("Runs at %@: a verification rule for this card name sets its tier, not the %@ chosen above.",
                              {tier, chosen});
            w->tier->setToolTip(help);
            w->tier->setAccessibleName(help);
        }
        w->menu->setChoice(model_.preset(path), model_.autoMatchedSourcePaths().count(path) > 0);
        kept.emplace_back(path, w);
    }
    for (auto& [path, w] : cardRows_) {
        delete w->row;
        delete w;
    }
    cardRows_ = std::move(kept);
    // Rows live in the plain list below four sources, in the scrolling box from four on.
    QWidget* host = scrolls ? (cardsScroll_->widget() ? cardsScroll_->widget() : nullptr) : cardsList_;
    if (scrolls && !host) {
        host = new QWidget;
        vbox(7, host);
        cardsScroll_->setWidget(host);
    }
    auto* layout = static_cast<QVBoxLayout*>(host->layout());
    for (std::size_t i = 0; i < cardRows_.size(); ++i) {
        auto* row = cardRows_[i].second->row;
        if (row->parentWidget() != host) {
            row->setParent(host);
            layout->insertWidget(static_cast<int>(i), row);
        } else if (layout->indexOf(row) != static_cast<int>(i)) {
            layout->removeWidget(row);
            layout->insertWidget(static_cast<int>(i), row);
        }
        row->show();
    }
    cardsList_->setVisible(!scrolls);
    cardsScroll_->setVisible(scrolls);
}

void TransferPanel::syncDetails() {
    const auto elements = model_.elementsNeedingValues();
    details_->setVisible(!elements.empty());
    std::vector<std::pair<std::string, DetailRowWidgets*>> kept;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const auto& e = elements[i];
        auto it = std::find_if(detailRows_.begin(), detailRows_.end(), [&](const auto& r) { return r.first == e.id; });
        DetailRowWidgets* w;
        const bool dropdown = e.kind == TransferElement::Kind::dropdown && !e.choices.empty();
        if (it != detailRows_.end() && it->second->dropdown == dropdown) {
            w = it->second;
            detailRows_.erase(it);
        } else {
            w = new DetailRowWidgets;
            w->dropdown = dropdown;
            w->row = new TrackRow(12);
            w->row->add(fixedWidth(new LineText(qs(e.name), kit::brandFont(kit::FontWeight::regular, 11), inkDim), 118));
            const std::string name = e.name;
            if (dropdown) {
                auto* combo = new QComboBox;
                for (const auto& choice : e.choices) combo->addItem(qs(choice));
                connect(combo, &QComboBox::textActivated, this,
                        [this, name](const QString& text) { setValue(name, text.toStdString()); });
                w->input = combo;
            } else {
                auto* field = new kit::ZidodevTextField({}, appText("value"), 29, 8);
                connect(field, &kit::ZidodevTextField::textChanged, this,
                        [this, name](const QString& text) { setValue(name, text.toStdString()); });
                w->input = field;
            }
            w->input->setAccessibleName(qs(e.name));
            w->row->add(w->input, 1);
        }
        w->name = e.name;
        const auto value = values_.count(e.name) ? values_.at(e.name) : std::string();
        if (auto* combo = qobject_cast<QComboBox*>(w->input)) {
            const auto shown = value.empty() ? e.choices.front() : value;
            if (combo->currentText().toStdString() != shown) combo->setCurrentText(qs(shown));
        } else if (auto* field = qobject_cast<kit::ZidodevTextField*>(w->input); field && field->text().toStdString() != value) {
            field->setText(qs(value));
        }
        if (detailRowsLayout_->indexOf(w->row) != static_cast<int>(i)) {
            detailRowsLayout_->removeWidget(w->row);
            detailRowsLayout_->insertWidget(static_cast<int>(i), w->row);
        }
        kept.emplace_back(e.id, w);
    }
    for (auto& [id, w] : detailRows_) {
        delete w->row;
        delete w;
    }
    detailRows_ = std::move(kept);

    std::vector<std::string> missing;
    for (const auto& e : missingElements()) missing.push_back(e.name);
    if (missing != missingShown_) {
        missingShown_ = missing;
        delete missingNote_;
        missingNote_ = nullptr;
        if (!missing.empty()) {
            std::string names;
            for (const auto& n : missing) names += (names.empty() ? "" : ", ") + n;
            missingNote_ = new kit::CautionNote(std::nullopt,
                                                kit::paragraphs(appText("Add is unavailable until these have a value: ") +
                                                                qs(names)),
                                                kit::CautionTone::caution);
            detailsLayout_->addWidget(missingNote_);
        }
    }
}

void TransferPanel::syncProduction() {
    const auto& stored = model_.prefs().data().cameraProduction;
    for (const auto& [field, input] : productionFields_) {
        if (productionDrafts_.count(field)) continue;  // a draft shows as typed
        const auto it = stored.find(field);
        const auto value = it == stored.end() ? std::string() : it->second;
        if (input->text().toStdString() != value) {
            const QSignalBlocker block(input);
            input->setText(qs(value));
        }
    }
}

QString TransferPanel::preview(const std::string& path) const {
    const auto it = drafts_.labels.find(path);
    const auto label = it == drafts_.labels.end() ? std::nullopt : std::optional(it->second);
    return qs(PanelSupport::destinationPreview(model_, values_, label, path, now_())) + "/…";
}

QString TransferPanel::previewTooltip() const {
    const auto sources = model_.transferSources();
    if (sources.empty()) return {};
    if (sources.size() < 2)
        return appText("Where this card's files will land: ") + qs(Bidi::isolated(preview(sources.front().second).toStdString()));
    QStringList lines;
    for (const auto& [name, path] : sources) {
        const auto preset = model_.preset(path);
        lines << qs(cardName(path, name)) + " · " + (preset ? qs(preset->name) : appText("current settings")) + " · " +
                     preview(path);
    }
    return appText("The line beside the folder icon is the FIRST card's. Each card lands where its own preset says:") +
           "\n\n" + lines.join("\n");
}

void TransferPanel::syncStart() {
    const auto sources = model_.transferSources();
    const auto n = transferCount();
    start_->setText(appText("Add %lld Transfers", {n}));
    start_->setToolTip(appText("Start %lld transfers: this is the only step; there is nothing to confirm afterwards.", {n}));
    start_->updateGeometry();
    start_->setEnabled(missingElements().empty());
    if (!sources.empty()) {
        const auto text = preview(sources.front().second);
        for (auto* t : previewTexts_) t->setText(text);
        previewName_->setText(qs(cardName(sources.front().second, sources.front().first)));
    }
    previewName_->setVisible(sources.size() >= 2);
    if (auto* arrow = previewName_->parentWidget()->layout()->itemAt(2)->widget()) arrow->setVisible(sources.size() >= 2);
    preview_->setToolTip(previewTooltip());
}

void TransferPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kit::paintSurface(p, QRectF(rect()), kit::Surface{16, rgb(0x17161D, 0.97), white(0.12), 1});
}

int TransferPanel::headerVariant() const { return header_->chosen(); }
std::vector<ModeChip*> TransferPanel::chips() const { return headerVariants_[static_cast<std::size_t>(headerVariant())]->chips; }
ShootDateControl* TransferPanel::shootDate() const {
    return headerVariants_[static_cast<std::size_t>(headerVariant())]->shootDate;
}
QAbstractButton* TransferPanel::collapseButton() const {
    return headerVariants_[static_cast<std::size_t>(headerVariant())]->collapse;
}
QWidget* TransferPanel::cardRow(const std::string& path) const {
    for (const auto& [p, w] : cardRows_)
        if (p == path) return w->row;
    return nullptr;
}
kit::ZidodevTextField* TransferPanel::nameField(const std::string& path) const {
    for (const auto& [p, w] : cardRows_)
        if (p == path) return w->field;
    return nullptr;
}
QWidget* TransferPanel::tierChip(const std::string& path) const {
    for (const auto& [p, w] : cardRows_)
        if (p == path) return w->tier->isHidden() ? nullptr : w->tier;
    return nullptr;
}
SourcePresetMenu* TransferPanel::presetMenu(const std::string& path) const {
    for (const auto& [p, w] : cardRows_)
        if (p == path) return w->menu;
    return nullptr;
}
QString TransferPanel::cardsHeading() const { return cardsHeading_->text(); }
QWidget* TransferPanel::detailInput(const std::string& elementName) const {
    for (const auto& [id, w] : detailRows_)
        if (w->name == elementName) return w->input;
    return nullptr;
}
kit::ZidodevTextField* TransferPanel::productionField(const std::string& field) const {
    const auto it = productionFields_.find(field);
    return it == productionFields_.end() ? nullptr : it->second;
}
std::vector<std::string> TransferPanel::productionFieldNames() const { return productionFieldOrder(); }
int TransferPanel::previewVariant() const { return preview_->chosen(); }
QString TransferPanel::previewText() const { return previewTexts_.front()->text(); }
QString TransferPanel::previewCardName() const { return previewName_->text(); }

// --- Panel bar -----------------------------------------------------------------------------------

TransferPanelBar::TransferPanelBar(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setFixedHeight(46);
    setContentsMargins(16, 0, 16, 0);
    auto* l = hbox(12, this);
    l->addWidget(new kit::GlyphIcon(kit::Glyph::zidodevArrow, 22, 1.8, accent));
    l->addWidget(new LineText(appText("NEW TRANSFER"), kit::monoFont(11, 0.22), inkMuted, Qt::ElideNone, true));
    count_ = new LineText({}, kit::monoFont(11, 0.06), accentSoft, Qt::ElideNone, true);
    l->addWidget(count_);
    l->addStretch(1);
    show_ = new PlainButton(new kit::GlyphIcon(kit::Glyph::chevronUp, 18, 2, inkMuted));
    show_->setAccessibleName(appText("Show the transfer panel"));
    connect(show_, &QAbstractButton::clicked, this, &TransferPanelBar::showPanel);
    l->addWidget(show_);
    shortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    shortcut_->setContext(Qt::WindowShortcut);
    shortcut_->setEnabled(false);
    connect(shortcut_, &QShortcut::activated, this, &TransferPanelBar::showPanel);
    connect(&model_, &AppModel::changed, this, &TransferPanelBar::refresh);
    refresh();
}

QString TransferPanelBar::countText() const { return count_->text(); }

void TransferPanelBar::refresh() {
    const auto n = PanelSupport::transferCount(model_);
    count_->setText(appText("%lld ready", {n}));
    show_->setToolTip(appText("Show the transfer panel. %lld transfers ready.", {n}));
}

void TransferPanelBar::showPanel() { PanelSupport::requestPanel(model_); }

QSize TransferPanelBar::sizeHint() const { return {QWidget::sizeHint().width(), 46}; }

void TransferPanelBar::showEvent(QShowEvent*) { shortcut_->setEnabled(true); }
void TransferPanelBar::hideEvent(QHideEvent*) { shortcut_->setEnabled(false); }

void TransferPanelBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kit::paintSurface(p, QRectF(rect()), kit::Surface{14, rgb(0x17161D, 0.97), white(0.12), 1});
}

}  // namespace marlox::zidodev::transfersui
