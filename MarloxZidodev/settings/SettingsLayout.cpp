#include "settings/SettingsLayout.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "kit/BrandFonts.h"
#include "kit/HairlineRule.h"
#include "kit/Notes.h"
#include "kit/Theme.h"

namespace marlox::zidodev::settings {

kit::MonoLabel* sectionHeading(const QString& text, QWidget* parent) {
    auto* label = new kit::MonoLabel(text, 11, 0.22, kit::Theme::tungsten, parent);
    label->setLines(kit::KitText::Lines::single);
    return label;
}

SettingsSection::SettingsSection(const QString& heading, QWidget* parent, int headingGap, int spacing)
    : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(headingGap);
    heading_ = sectionHeading(heading, this);
    outer->addWidget(heading_, 0, Qt::AlignLeading);
    column_ = new QVBoxLayout;
    column_->setSpacing(spacing);
    column_->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(column_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QWidget* SettingsSection::add(QWidget* item) {
    item->setParent(this);
    column_->addWidget(item);
    return item;
}

void SettingsSection::addLayout(QBoxLayout* layout) { column_->addLayout(layout); }

QWidget* ruledRow(bool showsRule, QWidget* content, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* box = new QVBoxLayout(holder);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    if (showsRule) {
        box->addWidget(new kit::HairlineRule(Qt::Horizontal, holder));
        box->addSpacing(12);
    }
    content->setParent(holder);
    box->addWidget(content);
    holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return holder;
}

QWidget* column(std::initializer_list<QWidget*> items, int spacing, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* box = new QVBoxLayout(holder);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    for (QWidget* item : items) {
        item->setParent(holder);
        box->addWidget(item);
    }
    return holder;
}

QHBoxLayout* rowLayout(int spacing) {
    auto* box = new QHBoxLayout;
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    return box;
}

QWidget* row(std::initializer_list<QWidget*> items, int spacing, bool trailingStretch, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* box = rowLayout(spacing);
    holder->setLayout(box);
    for (QWidget* item : items) {
        item->setParent(holder);
        box->addWidget(item, 0, Qt::AlignVCenter);
    }
    if (trailingStretch) box->addStretch(1);
    return holder;
}

QWidget* captionedRow(const QString& text, int width, QWidget* control, bool fills, QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* box = rowLayout(14);
    line->setLayout(box);
    box->addWidget(caption(text, 11, width, line), 0, Qt::AlignVCenter);
    control->setParent(line);
    box->addWidget(control, fills ? 1 : 0, Qt::AlignVCenter);
    if (!fills) box->addStretch(1);
    return line;
}

NoteSlot::NoteSlot(QWidget* parent) : QWidget(parent) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    setHidden(true);
}

void NoteSlot::show(const std::optional<QString>& text, int tone) {
    if (text == text_ && tone == tone_) return;
    text_ = text;
    tone_ = tone;
    delete note_;
    note_ = nullptr;
    if (text) {
        note_ = new kit::CautionNote(std::nullopt, kit::paragraphs(*text),
                                     tone ? kit::CautionTone::blocking : kit::CautionTone::caution, this);
        layout()->addWidget(note_);
    }
    setHidden(!text);
}

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

kit::KitText* caption(const QString& text, double size, int width, QWidget* parent) {
    auto* label = new kit::KitText(text, kit::brandFont(kit::FontWeight::regular, size), kit::Theme::inkDim, parent);
    label->setLines(kit::KitText::Lines::single);
    if (width > 0) label->setFixedWidth(width);
    return label;
}

}  // namespace marlox::zidodev::settings
