#pragma once
// The toolbar's bell and the notification box it opens: the bell turns violet while the box is
// open and carries a red badge with the unread count; the box lists the log newest first under
// a header with the number of entries and "Clear". Both follow the notification store. Main
// thread only.
#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include "kit/Glyphs.h"
#include "model/NotificationStore.h"
#include "text/Clock.h"

class QVBoxLayout;

namespace marlox::zidodev {

class LinkAction;

class NotificationBoxView : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 380;
    static constexpr int listMaxHeight = 400;

    // `clock` is the stored clock format: "twentyFourHour" or any other text for twelve hours.
    NotificationBoxView(NotificationStore& store, std::string clock, QWidget* parent = nullptr);

    static kit::Glyph glyph(AppNotification::Kind kind);
    static QColor tint(AppNotification::Kind kind);
    // "14:05" or "2:05 PM" for today, "3 Mar 14:05" for another day (in the current calendar).
    static QString dateText(Moment date, bool twentyFourHour, Moment now);

    LinkAction* clearAction() const { return clear_; }
    QWidget* list() const { return list_; }
    void refresh();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    NotificationStore& store_;
    bool twentyFourHour_;
    QWidget* count_;
    LinkAction* clear_;
    QVBoxLayout* body_;
    QWidget* list_ = nullptr;
};

class NotificationBell : public QAbstractButton {
    Q_OBJECT
public:
    NotificationBell(NotificationStore& store, std::string clock, QWidget* parent = nullptr);

    // The glyph is 17 × 22; the badge reaches 8 points past its trailing edge.
    QSize sizeHint() const override { return {25, 22}; }
    QSize minimumSizeHint() const override { return sizeHint(); }
    QColor bellColor() const;
    // The popup holding the box while it is open.
    QWidget* popup() const { return popup_; }
    NotificationBoxView* box() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void follow();

    NotificationStore& store_;
    std::string clock_;
    QPointer<QWidget> popup_;
};

}  // namespace marlox::zidodev
