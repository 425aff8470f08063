#pragma once
// A one-point divider across the full width (horizontal) or height (vertical) in the hairline
// colour. Main thread only.
#include <QWidget>

namespace marlox::kit {

class HairlineRule : public QWidget {
    Q_OBJECT
public:
    explicit HairlineRule(Qt::Orientation orientation, QWidget* parent = nullptr);
    Qt::Orientation orientation() const { return orientation_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Qt::Orientation orientation_;
};

}  // namespace marlox::kit
