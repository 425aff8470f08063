#include "model/NotificationStore.h"

namespace marlox::zidodev {

NotificationStore::NotificationStore(std::filesystem::path file, bool persists, QObject* parent)
    : QObject(parent), file_(std::move(file)), persists_(persists) {
    if (persists_) log_ = NotificationLog::load(file_);
}

void NotificationStore::add(AppNotification notification) {
    log_.add(std::move(notification));
    save();
    emit changed();
}

void NotificationStore::setOpen(bool open) {
    const bool changedOpen = isOpen_ != open;
    isOpen_ = open;
    // Opening the box reads everything in it (written once, only when something was unread).
    if (open && log_.markAllRead()) {
        save();
        emit changed();
    } else if (changedOpen) {
        emit changed();
    }
}

void NotificationStore::markAllRead() {
    if (!log_.markAllRead()) return;
    save();
    emit changed();
}

void NotificationStore::clear() {
    log_.clear();
    save();
    emit changed();
}

void NotificationStore::save() {
    if (persists_) (void)log_.save(file_);
}

}  // namespace marlox::zidodev
