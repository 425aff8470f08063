#include "settings/SettingsFields.h"

#include <cmath>

#include <QLineEdit>
#include <QVBoxLayout>
#include <unicode/parsepos.h>
#include <unicode/unistr.h>

#include "base/AsciiText.h"
#include "kit/Notes.h"
#include "kit/ZidodevTextField.h"
#include "settings/SettingsText.h"

namespace marlox::zidodev::settings {

// --- SettingsTextField ---------------------------------------------------------------------------

SettingsTextField::SettingsTextField(const QString& text, const QString& placeholder, bool enabled, QWidget* parent)
    : QWidget(parent), field_(new kit::ZidodevTextField(text, placeholder, 30, 8, this)) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(field_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(field_);
    lineEdit()->setPlaceholderText(placeholder);
    connect(lineEdit(), &QLineEdit::textEdited, this, &SettingsTextField::edited);
    connect(field_, &kit::ZidodevTextField::submitted, this, &SettingsTextField::submitted);
    setFieldEnabled(enabled);
}

QString SettingsTextField::text() const { return field_->text(); }

void SettingsTextField::setText(const QString& text) {
    if (field_->text() != text) field_->setText(text);
}

QString SettingsTextField::placeholder() const { return lineEdit()->placeholderText(); }

void SettingsTextField::setPlaceholder(const QString& placeholder) {
    lineEdit()->setPlaceholderText(placeholder);
    lineEdit()->setAccessibleName(placeholder);
}

void SettingsTextField::setFieldEnabled(bool enabled) { field_->setEnabled(enabled); }

QLineEdit* SettingsTextField::lineEdit() const { return field_->lineEdit(); }

QSize SettingsTextField::sizeHint() const { return field_->sizeHint(); }

// --- ListTextField -------------------------------------------------------------------------------

ListTextField::ListTextField(const QStringList& items, const QString& placeholder, QWidget* parent)
    : QWidget(parent), items_(items), field_(new SettingsTextField(joined(items), placeholder, true, this)) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(field_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(field_);
    connect(field_, &SettingsTextField::edited, this, [this](const QString& text) {
        draft_ = text;
        const QStringList parsed = parse(text);
        if (parsed != items_) {
            items_ = parsed;
            emit itemsEdited(items_);
        }
    });
    connect(field_, &SettingsTextField::submitted, this, [this] {
        draft_.reset();
        show(joined(items_));
    });
}

QStringList ListTextField::parse(const QString& text) {
    QStringList out;
    QString piece;
    const auto flush = [&] {
        if (const std::string entry(AsciiText::trimmingSpacesAndTabs(ss(piece))); !entry.empty()) out << qs(entry);
        piece.clear();
    };
    for (const QChar c : text) {
        if (c == u',' || c == u'\n')
            flush();
        else
            piece += c;
    }
    flush();
    return out;
}

QString ListTextField::joined(const QStringList& items) { return items.join(QStringLiteral(", ")); }

void ListTextField::setItems(const QStringList& items) {
    items_ = items;
    if (draft_ && parse(*draft_) == items_) return;  // the change came from the draft itself
    draft_.reset();
    show(joined(items_));
}

QString ListTextField::shownText() const { return field_->text(); }

void ListTextField::show(const QString& text) { field_->setText(text); }

void ListTextField::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (draft_) {
        draft_.reset();
        show(joined(items_));
    }
}

// --- MonoDateField -------------------------------------------------------------------------------

std::optional<Moment> MonoDateField::read(const QString& text, const QString& format) {
    const std::string typed = ss(text);
    const std::string_view trimmed = AsciiText::trimmingSpacesAndTabs(typed);
    auto formatter = Clock::formatter(format.toStdString(), icu::Locale("en_US_POSIX"));
    if (!formatter || trimmed.empty()) return std::nullopt;
    formatter->setLenient(false);
    const icu::UnicodeString input =
        icu::UnicodeString::fromUTF8(icu::StringPiece(trimmed.data(), static_cast<std::int32_t>(trimmed.size())));
    icu::ParsePosition position(0);
    const UDate parsed = formatter->parse(input, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    return momentFromEpoch(parsed / 1000.0);
}

QString MonoDateField::write(Moment date, const QString& format) {
    auto formatter = Clock::formatter(format.toStdString(), icu::Locale("en_US_POSIX"));
    if (!formatter) return {};
    icu::UnicodeString out;
    formatter->format(epochSeconds(date) * 1000.0, out);
    std::string utf8;
    out.toUTF8String(utf8);
    return QString::fromStdString(utf8);
}

MonoDateField::MonoDateField(Moment date, const QString& format, double width, QWidget* parent)
    : QWidget(parent), date_(date), format_(format) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    field_ = new SettingsTextField(write(date, format), format, true, this);
    field_->setLayoutDirection(Qt::LeftToRight);
    field_->setFixedWidth(static_cast<int>(std::lround(width)));
    column->addWidget(field_, 0, Qt::AlignLeading);
    note_ = new kit::CautionNote(
        std::nullopt, kit::paragraphs(localized("Not a %@: the pinned value has not changed.", {format.toStdString()})),
        kit::CautionTone::caution, this);
    note_->setHidden(true);
    column->addWidget(note_);
    connect(field_, &SettingsTextField::edited, this, &MonoDateField::typed);
}

QString MonoDateField::text() const { return field_->text(); }

void MonoDateField::typed(const QString& text) {
    const auto moment = read(text, format_);
    unparsed_ = !moment;
    note_->setHidden(!unparsed_);
    if (!moment) return;
    date_ = *moment;
    emit dateEdited(date_);
    // A text that reads but is written differently shows in the pattern's own form.
    const QString formatted = write(date_, format_);
    if (formatted != field_->text()) field_->setText(formatted);
}

void MonoDateField::setDate(Moment date) {
    date_ = date;
    const QString formatted = write(date_, format_);
    if (formatted != field_->text()) {
        field_->setText(formatted);
        unparsed_ = false;
        note_->setHidden(true);
    }
}

}  // namespace marlox::zidodev::settings
