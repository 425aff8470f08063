#pragma once
// The transfer panel's small controls: the popover frame, the info button beside a heading, the
// verification-tier info button, and the shoot-date pill with its popover. Main thread only.
#include <functional>

#include <QWidget>

#include "text/Clock.h"
#include "transfers/TransfersPieces.h"

class QCalendarWidget;

namespace marlox::kit {
class GlyphIcon;
class PillChoice;
}  // namespace marlox::kit

namespace marlox::zidodev {
class AppModel;
}

namespace marlox::zidodev::transfersui {

// A floating box on the dark panel colour, attached to an anchor widget; closes when the person
// clicks elsewhere. Laid out right to left for right-to-left interface languages.
class Popover : public QWidget {
    Q_OBJECT
public:
    Popover(double width, QWidget* parent = nullptr);
    QVBoxLayout* body() const { return body_; }
    // Below the anchor (above when there is no room), its arrow edge on the anchor's edge.
    void showAt(QWidget* anchor);

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QVBoxLayout* body_;
};

// The info glyph beside a heading: the message as its tooltip; a click opens a popover with the
// title over the message, 300 points wide.
class DisclosureInfoButton : public QAbstractButton {
    Q_OBJECT
public:
    DisclosureInfoButton(const QString& title, const QString& message, double size, QWidget* parent = nullptr);
    bool showing() const { return popover_ && popover_->isVisible(); }
    kit::GlyphIcon* glyph() const { return glyph_; }
    Popover* popover() const { return popover_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    void toggle();
    QString title_, message_;
    double size_;
    kit::GlyphIcon* glyph_;
    Popover* popover_ = nullptr;
};

// What each verification tier proves, behind an info glyph.
class VerificationInfoButton : public DisclosureInfoButton {
    Q_OBJECT
public:
    explicit VerificationInfoButton(double size, QWidget* parent = nullptr);
};

// The shoot-date pill: "Today" or the pinned day, and a popover with Today, Yesterday, a
// calendar and the day the files will be dated. `now` is the clock the texts compare with.
class ShootDateControl : public QAbstractButton {
    Q_OBJECT
public:
    ShootDateControl(AppModel& model, std::function<Moment()> now, QWidget* parent = nullptr);
    void setCompact(bool compact);
    bool compact() const { return compact_; }
    // Re-reads the settings and the clock.
    void refresh();

    QString pillText() const { return pillText_; }
    QString dayKey() const;
    bool backdated() const;
    bool yesterdayActive() const;
    Popover* popover() const { return popover_; }
    void togglePopover();
    // In the popover (built on first opening).
    kit::PillChoice* todayPill() const { return today_; }
    kit::PillChoice* yesterdayPill() const { return yesterday_; }
    QCalendarWidget* calendar() const { return calendar_; }
    LineText* statusText() const { return status_; }
    QAbstractButton* useTodayButton() const { return useToday_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void buildPopover();
    void refreshPopover();

    AppModel& model_;
    std::function<Moment()> now_;
    bool compact_ = false;
    QString pillText_;
    Popover* popover_ = nullptr;
    kit::PillChoice* today_ = nullptr;
    kit::PillChoice* yesterday_ = nullptr;
    QCalendarWidget* calendar_ = nullptr;
    QWidget* dot_ = nullptr;
    LineText* status_ = nullptr;
    QAbstractButton* useToday_ = nullptr;
};

}  // namespace marlox::zidodev::transfersui
