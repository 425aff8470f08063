#pragma once
// The settings pages' text fields: the kit's field with its placeholder, a field that edits a
// list as comma-separated text, and a field that edits a moment through a fixed date pattern.
// Each reports what the person typed (never what the program set) and keeps at most a draft
// of its own. Main thread only.
#include <optional>

#include <QStringList>
#include <QWidget>

#include "text/Clock.h"

class QLineEdit;

namespace marlox::kit {
class CautionNote;
class ZidodevTextField;
}  // namespace marlox::kit

namespace marlox::zidodev::settings {

// The kit's single-line field, 30 points high, with its grey monospaced placeholder while empty.
class SettingsTextField : public QWidget {
    Q_OBJECT
public:
    SettingsTextField(const QString& text, const QString& placeholder, bool enabled = true, QWidget* parent = nullptr);

    QString text() const;
    // Shows `text` unless the field already holds it (so the caret stays where the person is typing).
    void setText(const QString& text);
    QString placeholder() const;
    void setPlaceholder(const QString& placeholder);
    // Whether the placeholder is what shows.
    bool showsPlaceholder() const { return text().isEmpty(); }
    void setFieldEnabled(bool enabled);
    kit::ZidodevTextField* field() const { return field_; }
    QLineEdit* lineEdit() const;
    QSize sizeHint() const override;

signals:
    // Each edit made by the person (keystroke or paste).
    void edited(const QString& text);
    // Return was pressed.
    void submitted();

private:
    kit::ZidodevTextField* field_;
};

// Comma-separated entries: "thm, xml". Each edit is kept as typed (the draft) and parsed at once;
// a list that differs from the present one is reported through `itemsEdited`.
class ListTextField : public QWidget {
    Q_OBJECT
public:
    ListTextField(const QStringList& items, const QString& placeholder, QWidget* parent = nullptr);

    // Split at commas and line feeds, each piece trimmed of spaces and tabs, empty pieces dropped.
    static QStringList parse(const QString& text);
    // The entries joined with ", ".
    static QString joined(const QStringList& items);

    const QStringList& items() const { return items_; }
    // The list as stored now. A draft that no longer describes it is dropped.
    void setItems(const QStringList& items);
    const std::optional<QString>& draft() const { return draft_; }
    QString shownText() const;
    SettingsTextField* field() const { return field_; }

signals:
    void itemsEdited(const QStringList& items);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void show(const QString& text);
    QStringList items_;
    std::optional<QString> draft_;
    SettingsTextField* field_;
};

// A moment edited as text in a fixed ICU pattern (en_US_POSIX, the Gregorian calendar, the
// system's zone). Text that does not read leaves the moment alone and shows a caution note.
class MonoDateField : public QWidget {
    Q_OBJECT
public:
    MonoDateField(Moment date, const QString& format, double width, QWidget* parent = nullptr);

    // `text` in the pattern, trimmed of spaces and tabs; none when it does not read as a whole.
    static std::optional<Moment> read(const QString& text, const QString& format);
    static QString write(Moment date, const QString& format);

    Moment date() const { return date_; }
    // The moment changed elsewhere: the text follows and the note goes.
    void setDate(Moment date);
    bool unparsed() const { return unparsed_; }
    QString text() const;
    SettingsTextField* field() const { return field_; }
    kit::CautionNote* note() const { return note_; }

signals:
    void dateEdited(Moment date);

private:
    void typed(const QString& text);
    Moment date_;
    QString format_;
    bool unparsed_ = false;
    SettingsTextField* field_;
    kit::CautionNote* note_;
};

}  // namespace marlox::zidodev::settings
