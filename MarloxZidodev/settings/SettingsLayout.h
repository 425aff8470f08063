#pragma once
// How the settings pages are laid out: the titled section every page is built from, the
// hairline-separated row of settings lists, the tab page's column and the small pieces the
// pages share (captions, caption lines). Main thread only.
#include <initializer_list>
#include <optional>

#include <QString>
#include <QWidget>

class QBoxLayout;
class QLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace marlox::kit {
class CautionNote;
class KitText;
class MonoLabel;
}  // namespace marlox::kit

namespace marlox::zidodev::settings {

// A section: its heading (mono 11, tracking 0.22, accent orange) and, `headingGap` points below,
// the content column, `spacing` points between items; the whole at full width.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    SettingsSection(const QString& heading, QWidget* parent = nullptr, int headingGap = 10, int spacing = 12);
    kit::MonoLabel* heading() const { return heading_; }
    QVBoxLayout* column() const { return column_; }
    // Adds an item at full width, leading-aligned; returns it.
    QWidget* add(QWidget* item);
    void addLayout(QBoxLayout* layout);

private:
    kit::MonoLabel* heading_;
    QVBoxLayout* column_;
};

// The settings list row: with `showsRule`, a one-point hairline and 12 points of space above the
// content; the content at full width.
QWidget* ruledRow(bool showsRule, QWidget* content, QWidget* parent = nullptr);
// A column of widgets with `spacing` points between them.
QWidget* column(std::initializer_list<QWidget*> items, int spacing, QWidget* parent = nullptr);
// A row of widgets, vertically centred, `spacing` apart; with `trailingStretch` a flexible space last.
QHBoxLayout* rowLayout(int spacing);
QWidget* row(std::initializer_list<QWidget*> items, int spacing, bool trailingStretch = true,
             QWidget* parent = nullptr);
// A caption in the brand face, regular, at `size` in grey #A9A6B2, in a box `width` points wide
// (its natural width when width is 0).
kit::KitText* caption(const QString& text, double size = 11, int width = 0, QWidget* parent = nullptr);
// The field row of settings pages and sheets: a caption `width` points wide (11 points) and the
// control, 14 apart, vertically centred; a filling control takes the rest of the line, else a
// flexible space does.
QWidget* captionedRow(const QString& text, int width, QWidget* control, bool fills, QWidget* parent = nullptr);

// A place for a caution note whose presence and wording follow the settings: empty (and taking no
// room) or holding one note, made anew when its text or tone changes.
class NoteSlot : public QWidget {
    Q_OBJECT
public:
    explicit NoteSlot(QWidget* parent = nullptr);
    // `text` split into paragraphs at blank lines; none empties the slot.
    void show(const std::optional<QString>& text, int tone = 0);
    kit::CautionNote* note() const { return note_; }

private:
    std::optional<QString> text_;
    int tone_ = 0;
    kit::CautionNote* note_ = nullptr;
};

// Deletes every item of `layout` and the widgets they hold.
void clearLayout(QLayout* layout);

// Section heading style: mono 11, tracking 0.22, accent orange.
kit::MonoLabel* sectionHeading(const QString& text, QWidget* parent = nullptr);

}  // namespace marlox::zidodev::settings
