#pragma once
// The pieces the General, Reports and Automation tabs and the preset editor are laid out with:
// the section frame, the divided row, field captions, and the small bound controls of the
// settings pages (link button, choice list, labelled switch, list field, delete button, value
// box, date field, format field). Every control shows a value it is given and reports the
// person's edits through a signal, so a page can refresh it from the settings record at any
// time without the refresh being taken for an edit. Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractButton>
#include <QVariant>
#include <QWidget>

#include "kit/KitText.h"
#include "kit/Notes.h"
#include "text/Clock.h"
#include "text/EngineText.h"

class QBoxLayout;
class QScrollArea;
class QHBoxLayout;
class QVBoxLayout;

namespace marlox::kit {
class PillPair;
class ZidodevTextField;
class RadedidOvivir;
class CautionNote;
}  // namespace marlox::kit

namespace marlox::zidodev::settings {

// A sentence of the interface: `key` is its English wording (with %@ and %lld placeholders),
// rendered in the application language.
QString uiText(const std::string& key, std::vector<LocalizedPayload::Arg> args = {});
inline QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }
inline std::string ss(const QString& text) { return text.toStdString(); }
// Without spaces and tabs at either end; line breaks stay.
std::string trimSpacesAndTabs(std::string_view text);

// A widget that refreshes its controls from the state it shows: pages register one refresher
// per bound control and call refresh() whenever the settings or the model change.
class BoundPage : public QWidget {
    Q_OBJECT
public:
    explicit BoundPage(QWidget* parent = nullptr) : QWidget(parent) {}
    void bind(std::function<void()> refresher);
    void refresh();

private:
    std::vector<std::function<void()>> refreshers_;
};

// A section: the title in capitals (monospaced, 11 points, tracking 0.22, tungsten) and 10
// points under it a column of rows `spacing` apart, the whole as wide as its container.
class Section : public QWidget {
    Q_OBJECT
public:
    Section(const QString& title, int spacing = 12, QWidget* parent = nullptr);
    kit::MonoLabel* title() const { return title_; }
    void add(QWidget* row);
    QVBoxLayout* body() const { return body_; }

private:
    kit::MonoLabel* title_;
    QVBoxLayout* body_;
};

// A vertical scroll area without frame or background of its own around `content`.
QScrollArea* clearScrollArea(QWidget* content, QWidget* parent = nullptr);

// Keeps `widget` covering its parent as the parent is resized.
void coverParent(QWidget* widget);

// A row the full width; with `divider`, a one-point hairline and 12 points of space above it.
QWidget* dividedRow(QWidget* row, bool divider, QWidget* parent = nullptr);
// The items in a row `spacing` apart, vertically centred, with a trailing stretch when asked.
QWidget* hRow(const std::vector<QWidget*>& items, int spacing, bool trailingStretch = true, QWidget* parent = nullptr);
// A column of items `spacing` apart, leading-aligned.
QWidget* vColumn(const std::vector<QWidget*>& items, int spacing, QWidget* parent = nullptr);
// A caption before a control: brand face 11 points in `color`, `width` points wide.
kit::KitText* fieldCaption(const QString& text, int width, QWidget* parent = nullptr);
// One line of text (values, paths), cut in the middle when it does not fit and laid out left to
// right in every interface language.
class MonoLine : public QWidget {
    Q_OBJECT
public:
    MonoLine(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    void setText(const QString& text);
    const QColor& color() const { return color_; }
    void setColor(const QColor& color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QColor color_;
};
MonoLine* monoLine(const QString& text, double size, const QColor& color, QWidget* parent = nullptr);

// Holds one replaceable child: pages swap notes and lists in and out of a fixed place.
class Slot : public QWidget {
    Q_OBJECT
public:
    explicit Slot(QWidget* parent = nullptr);
    QWidget* content() const { return content_; }
    // Replaces the child (null empties the slot, which then takes no room).
    void setContent(QWidget* content);

private:
    QWidget* content_ = nullptr;
};

// A caution note that shows the paragraphs of `text` and takes no room while `text` is empty.
class NoteSlot : public Slot {
    Q_OBJECT
public:
    NoteSlot(kit::CautionTone tone, std::optional<QString> title = std::nullopt, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return text_; }
    kit::CautionNote* note() const;

private:
    kit::CautionTone tone_;
    std::optional<QString> title_;
    QString text_;
};

// A text button drawn as a link in `tint`, underlined while hovered, at 45 % while disabled.
class LinkButton : public QAbstractButton {
    Q_OBJECT
public:
    LinkButton(const QString& title, const QColor& tint, QWidget* parent = nullptr);
    const QColor& tint() const { return tint_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QColor tint_;
    bool hovering_ = false;
};

// The small remove button: the close glyph in a circle, its help as tooltip and accessible name.
class DeleteButton : public QAbstractButton {
    Q_OBJECT
public:
    DeleteButton(const QString& help, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

// One choice among options listed one under the other; a click chooses its value
// (`chosen`), also when it is the shown one. A value matching no option selects none.
class ChoiceList : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QVariant value;
        QString label;
    };
    ChoiceList(std::vector<Option> options, QWidget* parent = nullptr);
    void setSelection(const QVariant& value);
    const QVariant& selection() const { return selection_; }
    const std::vector<QAbstractButton*>& rows() const { return rows_; }
    // The option shown selected, or -1.
    int selectedIndex() const;

signals:
    void chosen(const QVariant& value);

private:
    std::vector<Option> options_;
    std::vector<QAbstractButton*> rows_;
    QVariant selection_;
};

// A switch with its label after it; `toggled` reports the person's flips only.
class InlineToggle : public QWidget {
    Q_OBJECT
public:
    InlineToggle(const QString& label, QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const;
    kit::RadedidOvivir* control() const { return switch_; }
    kit::KitText* label() const { return label_; }

signals:
    void toggled(bool on);

protected:
    void changeEvent(QEvent* event) override;

private:
    kit::RadedidOvivir* switch_;
    kit::KitText* label_;
};

// A switch as the control of a settings row; `toggled` reports the person's flips only.
kit::RadedidOvivir* boundSwitch(QWidget* parent = nullptr, bool destructive = false);
void showSwitch(kit::RadedidOvivir* control, bool on);

// Shows a value on a pill row without reporting it as the person's choice.
void showPill(kit::PillPair* pills, const QVariant& value);

// A single-line field whose edits come through `edited`; setText from a refresh keeps the
// caret when the text is already the one shown.
class TextField : public QWidget {
    Q_OBJECT
public:
    TextField(const QString& placeholder, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;
    kit::ZidodevTextField* field() const { return field_; }
    // Types `text` as the person would (tests and token chips): one edit.
    void typeText(const QString& text);

signals:
    void edited(const QString& text);

private:
    kit::ZidodevTextField* field_;
};

// A field for a list of texts shown joined by ", ". While the person types, the draft stays on
// screen and every edit that parses to a different list is reported; the draft goes when focus
// leaves or the list shown changes to one the draft does not give.
class ListField : public TextField {
    Q_OBJECT
public:
    ListField(const QString& placeholder, QWidget* parent = nullptr);
    void setList(const std::vector<std::string>& items);
    // Split at commas, each piece trimmed of spaces and tabs, empty pieces dropped.
    static std::vector<std::string> parse(const QString& text);

signals:
    void listEdited(const std::vector<std::string>& items);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<std::string> items_;
    std::optional<QString> draft_;
};

// A borderless menu button: its title (and, when asked, the chevron-down glyph) on a rounded
// surface; a click opens the menu of its options, and picking one reports its value. Options with
// an empty label are dividers.
class MenuButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Style {
        QFont font;
        QColor color;
        double height = 30;
        double horizontalPadding = 11;
        bool chevron = true;
        double cornerRadius = 8;
        QColor fill;
        QColor stroke = Qt::transparent;
    };
    struct Option {
        QVariant value;
        QString label;  // empty: a divider
        bool checked = false;
    };
    MenuButton(const QString& title, Style style, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    void setStyle(Style style);
    const Style& style() const { return style_; }
    void setOptions(std::vector<Option> options);
    const std::vector<Option>& options() const { return options_; }
    // Picks an option as the person would from the menu.
    void choose(const QVariant& value);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void chosen(const QVariant& value);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void popUp();

    Style style_;
    std::vector<Option> options_;
};

// Read-only monospaced text on the field surface, selectable, left to right.
class MonoValueBox : public QWidget {
    Q_OBJECT
public:
    MonoValueBox(const QColor& tint, int lineLimit = 0, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;
    kit::KitText* textView() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    kit::KitText* text_;
};

// A date typed in a fixed pattern (en_US_POSIX, the current calendar and time zone); an edit
// that reads is reported at once, one that does not shows "Not a <pattern>: …" under the field
// and leaves the date alone.
class MonoDateField : public QWidget {
    Q_OBJECT
public:
    MonoDateField(std::string pattern, int width, QWidget* parent = nullptr);
    void setDate(Moment date);
    TextField* field() const { return field_; }
    bool showsError() const;
    QString errorText() const;
    static std::string format(Moment date, std::string_view pattern);
    static std::optional<Moment> parse(const std::string& text, std::string_view pattern);

signals:
    void dateEdited(Moment date);

private:
    std::string pattern_;
    TextField* field_;
    NoteSlot* error_;
};

// A naming-format field: caption, optional help, the field, the token palette (a click appends
// "{token}"), captioned token groups and a one-line preview.
class FormatField : public QWidget {
    Q_OBJECT
public:
    struct TokenGroup {
        QString caption;
        std::vector<std::string> tokens;
    };
    FormatField(const QString& title, std::vector<std::string> palette, const std::optional<QString>& help,
                QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return field_->text(); }
    void setPreview(const QString& preview);
    void setGroups(const std::vector<TokenGroup>& groups);
    TextField* field() const { return field_; }
    MonoValueBox* preview() const { return preview_; }
    const std::vector<TokenGroup>& groups() const { return groups_; }
    // Every token chip, palette first, in order.
    std::vector<QAbstractButton*> chips() const;

    static TokenGroup cardNameGroup(bool folder);
    static TokenGroup productionGroup(bool folder);

signals:
    void edited(const QString& text);

private:
    QWidget* tokenGrid(const std::vector<std::string>& tokens);

    TextField* field_;
    QWidget* palette_;
    Slot* groupsSlot_;
    MonoValueBox* preview_;
    std::vector<TokenGroup> groups_;
};

}  // namespace marlox::zidodev::settings
