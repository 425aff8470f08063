#pragma once
// The field a naming format is typed in, with everything that helps to write one: the caption,
// an optional help paragraph, chips that append a token to the format, captioned groups of
// further tokens and a one-line preview the caller computes. Also the two token groups every
// format field offers (the card's name, the production fields) and the note beside a naming
// element named like a reserved production field. Main thread only.
#include <vector>

#include <QAbstractButton>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace marlox::kit {
class CautionNote;
class HelperText;
class KitText;
class MonoLabel;
}  // namespace marlox::kit

namespace marlox::zidodev::settings {

class MonoValueBox;
class SettingsTextField;

// "{name}" on a small chip; a click asks for the token.
class TokenChip : public QAbstractButton {
    Q_OBJECT
public:
    TokenChip(const QString& token, QWidget* parent = nullptr);
    const QString& token() const { return token_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    QString token_;
};

// Chips in as many columns of at least 104 points as fit, 6 points apart each way.
class TokenGrid : public QWidget {
    Q_OBJECT
public:
    TokenGrid(const QStringList& tokens, QWidget* parent = nullptr);
    const std::vector<TokenChip*>& chips() const { return chips_; }
    int columnsFor(int width) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void tokenClicked(const QString& token);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    std::vector<TokenChip*> chips_;
};

class FormatField : public QWidget {
    Q_OBJECT
public:
    struct TokenGroup {
        QString caption;
        QStringList tokens;
        friend bool operator==(const TokenGroup&, const TokenGroup&) = default;
    };

    FormatField(const QString& title, const QString& text, const QStringList& palette, const QString& preview,
                const std::optional<QString>& help, std::vector<TokenGroup> groups, QWidget* parent = nullptr);

    // `text` with "{token}" appended, whatever the caret or selection.
    static QString inserting(const QString& text, const QString& token);

    QString text() const;
    // The stored format; the field keeps the person's typing when it already shows it.
    void setText(const QString& text);
    void setPreview(const QString& preview);
    // Rebuilds the group grids when the groups changed.
    void setGroups(std::vector<TokenGroup> groups);
    const std::vector<TokenGroup>& groups() const { return groups_; }

    kit::MonoLabel* caption() const { return caption_; }
    kit::HelperText* help() const { return help_; }
    SettingsTextField* field() const { return field_; }
    TokenGrid* palette() const { return palette_; }
    const std::vector<TokenGrid*>& groupGrids() const { return groupGrids_; }
    const std::vector<kit::HelperText*>& groupCaptions() const { return groupCaptions_; }
    MonoValueBox* preview() const { return preview_; }

signals:
    // The person typed, or a chip appended a token.
    void textEdited(const QString& text);

private:
    void buildGroups();
    void append(const QString& token);

    kit::MonoLabel* caption_;
    kit::HelperText* help_ = nullptr;
    SettingsTextField* field_;
    TokenGrid* palette_;
    QWidget* groupsBox_;
    std::vector<TokenGroup> groups_;
    std::vector<TokenGrid*> groupGrids_;
    std::vector<kit::HelperText*> groupCaptions_;
    MonoValueBox* preview_;
};

// The sentence appended to a folder field's group captions.
const QString& midShootWarning();
FormatField::TokenGroup cardNameTokenGroup(bool folder);
FormatField::TokenGroup productionTokenGroup(bool folder);

// Nothing, or a caution when the element's name (trimmed of spaces and tabs) is exactly one of
// the reserved production field names.
class ReservedElementNameNote : public QWidget {
    Q_OBJECT
public:
    explicit ReservedElementNameNote(const QString& name, QWidget* parent = nullptr);
    // The note's text for a name; empty when nothing shows.
    static QString message(const QString& name);
    void setName(const QString& name);
    kit::CautionNote* note() const { return note_; }

private:
    QString shown_;
    kit::CautionNote* note_ = nullptr;
};

}  // namespace marlox::zidodev::settings
