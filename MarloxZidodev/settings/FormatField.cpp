#include "settings/FormatField.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QVBoxLayout>

#include "kit/BrandFonts.h"
#include "kit/Notes.h"
#include "kit/Surfaces.h"
#include "kit/Theme.h"
#include "naming/Tokens.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsFields.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsText.h"
#include "text/Bidi.h"
#include "text/LocalizationTable.h"
#include "text/UnicodeText.h"

namespace marlox::zidodev::settings {

namespace Theme = kit::Theme;

namespace {

constexpr int kChipPadX = 7, kChipPadY = 4, kColumnMin = 104, kGap = 6;

const QFont& chipFont() {
    static const QFont font = kit::monoFont(9);
    return font;
}

QString upperInAppLanguage(const QString& text) {
    return qs(UnicodeText::uppercased(ss(text), EngineLocalization::appLanguage().locale()));
}

}  // namespace

// --- TokenChip / TokenGrid -----------------------------------------------------------------------

TokenChip::TokenChip(const QString& token, QWidget* parent) : QAbstractButton(parent), token_(token) {
    setText(QStringLiteral("{") + token + QStringLiteral("}"));
    setAccessibleName(text());
    setLayoutDirection(Qt::LeftToRight);
    setCursor(Qt::PointingHandCursor);
}

QSize TokenChip::sizeHint() const {
    const QFontMetricsF metrics(chipFont());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 2 * kChipPadX,
            static_cast<int>(std::ceil(metrics.height())) + 2 * kChipPadY};
}

void TokenChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    kit::paintSurface(painter, rect(), {5, Theme::controlFill, Theme::controlStroke, 1});
    painter.setFont(chipFont());
    painter.setPen(Theme::accentSoft);
    const QRect inner = rect().adjusted(kChipPadX, 0, -kChipPadX, 0);
    painter.drawText(inner, Qt::AlignCenter,
                     QFontMetrics(chipFont()).elidedText(text(), Qt::ElideRight, inner.width()));
}

TokenGrid::TokenGrid(const QStringList& tokens, QWidget* parent) : QWidget(parent) {
    setLayoutDirection(Qt::LeftToRight);
    for (const QString& token : tokens) {
        auto* chip = new TokenChip(token, this);
        chips_.push_back(chip);
        connect(chip, &QAbstractButton::clicked, this, [this, token] { emit tokenClicked(token); });
    }
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int TokenGrid::columnsFor(int width) const { return std::max(1, (width + kGap) / (kColumnMin + kGap)); }

int TokenGrid::heightForWidth(int width) const {
    if (chips_.empty()) return 0;
    const int columns = columnsFor(width);
    const int rows =
        static_cast<int>((chips_.size() + static_cast<std::size_t>(columns) - 1) / static_cast<std::size_t>(columns));
    const int chipHeight = chips_.front()->sizeHint().height();
    return rows * chipHeight + (rows - 1) * kGap;
}

QSize TokenGrid::sizeHint() const { return {560, heightForWidth(560)}; }
QSize TokenGrid::minimumSizeHint() const { return {kColumnMin, heightForWidth(kColumnMin)}; }

void TokenGrid::resizeEvent(QResizeEvent*) {
    if (chips_.empty()) return;
    const int columns = columnsFor(width());
    const double columnWidth = (width() - kGap * (columns - 1)) / static_cast<double>(columns);
    const int chipHeight = chips_.front()->sizeHint().height();
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        const int column = static_cast<int>(i % static_cast<std::size_t>(columns));
        const int row = static_cast<int>(i / static_cast<std::size_t>(columns));
        const int x = static_cast<int>(std::lround(column * (columnWidth + kGap)));
        const int right = static_cast<int>(std::lround(column * (columnWidth + kGap) + columnWidth));
        chips_[i]->setGeometry(x, row * (chipHeight + kGap), right - x, chipHeight);
    }
}

// --- FormatField ---------------------------------------------------------------------------------

FormatField::FormatField(const QString& title, const QString& text, const QStringList& palette, const QString& preview,
                         const std::optional<QString>& help, std::vector<TokenGroup> groups, QWidget* parent)
    : QWidget(parent), groups_(std::move(groups)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    caption_ = new kit::MonoLabel(upperInAppLanguage(title), 11, 0.22, Theme::tungsten, this);
    column->addWidget(caption_);
    if (help) {
        help_ = new kit::HelperText(*help, 560, this);
        column->addWidget(help_);
    }
    field_ = new SettingsTextField(text, localized("format"), true, this);
    column->addWidget(field_);
    column->addWidget(new kit::HelperText(localized("Click a token to insert it"), 560, this));
    palette_ = new TokenGrid(palette, this);
    column->addWidget(palette_);
    groupsBox_ = new QWidget(this);
    auto* groupsColumn = new QVBoxLayout(groupsBox_);
    groupsColumn->setContentsMargins(0, 0, 0, 0);
    groupsColumn->setSpacing(12);
    column->addWidget(groupsBox_);
    preview_ = new MonoValueBox(preview, Theme::ink, 1, this);
    column->addWidget(preview_);
    buildGroups();
    connect(field_, &SettingsTextField::edited, this, &FormatField::textEdited);
    connect(palette_, &TokenGrid::tokenClicked, this, &FormatField::append);
}

QString FormatField::inserting(const QString& text, const QString& token) {
    return text + QStringLiteral("{") + token + QStringLiteral("}");
}

QString FormatField::text() const { return field_->text(); }
void FormatField::setText(const QString& text) { field_->setText(text); }
void FormatField::setPreview(const QString& preview) { preview_->setText(preview); }

void FormatField::setGroups(std::vector<TokenGroup> groups) {
    if (groups == groups_) return;
    groups_ = std::move(groups);
    buildGroups();
}

void FormatField::buildGroups() {
    auto* column = static_cast<QVBoxLayout*>(groupsBox_->layout());
    clearLayout(column);
    groupGrids_.clear();
    groupCaptions_.clear();
    for (const TokenGroup& group : groups_) {
        auto* caption = new kit::HelperText(group.caption, 560, groupsBox_);
        caption->setContentsMargins(0, 2, 0, 0);
        auto* grid = new TokenGrid(group.tokens, groupsBox_);
        connect(grid, &TokenGrid::tokenClicked, this, &FormatField::append);
        column->addSpacing(2);
        column->addWidget(caption);
        column->addWidget(grid);
        groupCaptions_.push_back(caption);
        groupGrids_.push_back(grid);
    }
    groupsBox_->setHidden(groups_.empty());
}

void FormatField::append(const QString& token) {
    const QString next = inserting(field_->text(), token);
    field_->setText(next);
    emit textEdited(next);
}

// --- Token groups --------------------------------------------------------------------------------

const QString& midShootWarning() {
    static const QString warning = localized(
        "Changing one mid-shoot changes the folder name, so a second ingest of the same card lands beside the first "
        "instead of continuing it.");
    return warning;
}

FormatField::TokenGroup cardNameTokenGroup(bool folder) {
    QString caption = localized(
        "The card's name: what you type on the source card and in the transfer panel, and what the reports and the "
        "transfer log call it. An unnamed card falls back to the volume's own name, so {Label} and {Source Name} "
        "then read the same. Anything that cannot be part of a folder name (a slash, a “..”) is dropped from the "
        "path but kept on the paperwork.");
    if (folder) caption += QStringLiteral(" ") + midShootWarning();
    return {caption, tokenNames(Tokens::cardNamePalette)};
}

FormatField::TokenGroup productionTokenGroup(bool folder) {
    QString caption = localized(
        "From the production fields you fill in when a transfer starts. These names are reserved: an element called "
        "Client is ignored in favour of the field. A blank field expands to nothing; in a folder path its whole "
        "segment disappears.");
    if (folder) caption += QStringLiteral(" ") + midShootWarning();
    return {caption, tokenNames(Tokens::productionPalette)};
}

// --- ReservedElementNameNote ---------------------------------------------------------------------

ReservedElementNameNote::ReservedElementNameNote(const QString& name, QWidget* parent) : QWidget(parent) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    setName(name);
}

QString ReservedElementNameNote::message(const QString& name) {
    qsizetype start = 0, end = name.size();
    while (start < end && (name[start] == u' ' || name[start] == u'\t')) ++start;
    while (end > start && (name[end - 1] == u' ' || name[end - 1] == u'\t')) --end;
    const std::string trimmed = ss(name.mid(start, end - start));
    if (!Tokens::isProductionToken(trimmed)) return {};
    const std::string isolated = Bidi::isolated(trimmed);
    return localized(
        "“%@” is a production field, entered when a transfer starts. {%@} always reads that field, so "
        "this element is never used in a format and you will not be asked for it. Rename it to use it.",
        {isolated, isolated});
}

void ReservedElementNameNote::setName(const QString& name) {
    const QString text = message(name);
    if (text == shown_ && (note_ != nullptr) == !text.isEmpty()) return;
    shown_ = text;
    delete note_;
    note_ = nullptr;
    if (!text.isEmpty()) {
        note_ = new kit::CautionNote(std::nullopt, kit::paragraphs(text), kit::CautionTone::caution, this);
        layout()->addWidget(note_);
    }
    setHidden(text.isEmpty());
}

}  // namespace marlox::zidodev::settings
