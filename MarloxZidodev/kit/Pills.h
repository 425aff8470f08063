#pragma once
// A row of pills from which one value is chosen: each pill a label with an optional monospaced
// example, the chosen one tinted with the accent. Main thread only.
#include <optional>
#include <vector>

#include <QAbstractButton>
#include <QVariant>

namespace marlox::kit {

class PillChoice : public QAbstractButton {
    Q_OBJECT
public:
    PillChoice(const QString& label, const std::optional<QString>& example, bool isActive, QWidget* parent = nullptr);

    const QString& label() const { return label_; }
    const std::optional<QString>& example() const { return example_; }
    bool isActive() const { return active_; }
    void setActive(bool active);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont labelFont() const;
    void describe();

    QString label_;
    std::optional<QString> example_;
    bool active_;
};

// The pills of `options` in one row; the pill whose value equals the selection is active, and a
// click selects its value (`selectionChanged`). Values must be distinct.
class PillPair : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QVariant value;
        QString label;
        std::optional<QString> example;
    };

    PillPair(std::vector<Option> options, const QVariant& selection, QWidget* parent = nullptr);

    const QVariant& selection() const { return selection_; }
    void setSelection(const QVariant& value);
    const std::vector<PillChoice*>& pills() const { return pills_; }

signals:
    void selectionChanged(const QVariant& value);

private:
    std::vector<Option> options_;
    std::vector<PillChoice*> pills_;
    QVariant selection_;
};

}  // namespace marlox::kit
