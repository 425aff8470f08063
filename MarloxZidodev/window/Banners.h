#pragma once
// The two notice rows between the header bar and the work area: the update banner (a newer
// version, to install in place or to download) and the safe-erase banner (no watched backup
// folders yet). Main thread only.
#include <functional>

#include <QWidget>

#include "model/ModelServices.h"

class QAbstractButton;

namespace marlox::kit {
class KitText;
}

namespace marlox::zidodev {

class UpdateBanner : public QWidget {
    Q_OBJECT
public:
    // `downloadOnly`: the feed offers no safe file to install from.
    UpdateBanner(const UpdateService::Availability& release, bool downloadOnly, std::function<void()> act,
                 std::function<void()> dismiss, QWidget* parent = nullptr);

    kit::KitText* message() const { return message_; }
    QAbstractButton* action() const { return action_; }
    QAbstractButton* dismiss() const { return dismiss_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    kit::KitText* message_;
    QAbstractButton* action_;
    QAbstractButton* dismiss_;
};

class SafeEraseBanner : public QWidget {
    Q_OBJECT
public:
    SafeEraseBanner(std::function<void()> choose, std::function<void()> close, QWidget* parent = nullptr);

    kit::KitText* message() const { return message_; }
    QAbstractButton* chooseButton() const { return choose_; }
    QAbstractButton* closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    kit::KitText* message_;
    QAbstractButton* choose_;
    QAbstractButton* close_;
};

}  // namespace marlox::zidodev
