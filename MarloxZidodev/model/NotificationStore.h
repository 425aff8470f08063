#pragma once
// The in-app notification box: the live log of notices, whether the box is open, and the keys
// of verification issues already posted to the system this run. Saves the log to its file after
// every change when it persists (never in demo mode). Main thread only.
#include <QObject>

#include <filesystem>

#include "records/Notifications.h"

namespace marlox::zidodev {

class NotificationStore : public QObject {
    Q_OBJECT
public:
    // Reads the file (an unreadable or missing one gives an empty log) when it persists.
    NotificationStore(std::filesystem::path file, bool persists, QObject* parent = nullptr);

    const NotificationLog& log() const { return log_; }
    bool isOpen() const { return isOpen_; }
    bool persists() const { return persists_; }
    const std::filesystem::path& file() const { return file_; }
    NativeNotificationPolicy::IssueKeys& postedIssueKeys() { return postedIssueKeys_; }

    void add(AppNotification notification);
    void setOpen(bool open);
    void markAllRead();
    void clear();
    // Writes the log when the store persists; a failed write keeps the log in memory.
    void save();

signals:
    void changed();

private:
    std::filesystem::path file_;
    bool persists_;
    NotificationLog log_;
    bool isOpen_ = false;
    NativeNotificationPolicy::IssueKeys postedIssueKeys_;
};

}  // namespace marlox::zidodev
