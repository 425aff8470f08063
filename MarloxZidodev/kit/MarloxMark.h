#pragma once
// The brand mark: two bars leaning right, the second in the accent, that can rise and sink gently
// (`breathes`) once every 3.2 s, still with reduced motion. Hidden from accessibility. Main thread.
#include <array>
#include <optional>

#include <QColor>
#include <QPainterPath>
#include <QWidget>

namespace marlox::kit {

class MarloxMark : public QWidget {
    Q_OBJECT
public:
    struct Ink {
        QColor light;
        QColor accent;
        friend bool operator==(const Ink&, const Ink&) = default;
    };
    static Ink defaultInk();

    MarloxMark(double size, const std::optional<Ink>& ink = std::nullopt, bool breathes = false,
               QWidget* parent = nullptr);

    // Breathing phase 0 … 1 at `seconds` after the mark first appeared.
    static double phase(double seconds);
    // The two bars (light, then accent) fitted into `size` at `phase`, as rounded-rectangle paths.
    static std::array<QPainterPath, 2> bars(const QSizeF& size, double phase);
    // The phase the mark draws now.
    double currentPhase() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double size_;
    Ink ink_;
    bool breathes_;
    mutable std::optional<double> appeared_;  // set the first time the mark is drawn
};

}  // namespace marlox::kit
