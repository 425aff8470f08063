#pragma once
// Posts desktop notifications (banners and the notification list) for what the application
// model forwards, asks the notification service once per run whether it answers, and keeps the
// last problem met as a sentence the settings screens show. It does not choose what is worth a
// notification: the model does. Main thread only; the service's answers come back on it.
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace marlox::zidodev {

// The desktop's notification service. Inert: there is none to reach.
class NotificationPoster {
public:
    struct Problem {
        bool noService = false;  // nothing answers for notifications
        std::string message;     // the service's or the bus's own words
    };
    using Done = std::function<void(std::optional<Problem>)>;

    virtual ~NotificationPoster() = default;
    // Whether there is a session bus to ask at all.
    virtual bool reachable() const { return false; }
    // Asks whether the service answers; `done` on the main thread.
    virtual void probe(Done done) { done(Problem{true, {}}); }
    // Shows one notification that replaces no earlier one; `done` on the main thread.
    virtual void post(const std::string& title, const std::string& body, Done done) {
        (void)title;
        (void)body;
        done(Problem{true, {}});
    }
};

class Notifier : public QObject {
    Q_OBJECT
public:
    // The sentence for a desktop without a notification service (a catalogue key).
    static constexpr const char* unavailableSentence =
        "This build is not running from an application bundle, so macOS notifications are unavailable. The in-app "
        "notification box still records everything.";

    explicit Notifier(std::shared_ptr<NotificationPoster> poster, QObject* parent = nullptr);

    // Asks the service once per run; later calls, and calls without a bus, do nothing.
    void requestAuthorizationIfNeeded();
    // Posts at once; callers pass a body of one space when they have none.
    void post(const std::string& title, const std::string& body);
    // None when the service answered and nothing failed since.
    const std::optional<std::string>& lastProblem() const { return lastProblem_; }
    // Nothing answers for notifications: there is no session bus, or the service did not answer.
    bool serviceMissing() const { return !poster_->reachable() || noService_; }
    bool requested() const { return requested_; }

signals:
    void changed();

private:
    void setProblem(const std::optional<NotificationPoster::Problem>& problem);
    std::string sentence(const NotificationPoster::Problem& problem) const;

    std::shared_ptr<NotificationPoster> poster_;
    std::optional<std::string> lastProblem_;
    bool noService_ = false;
    bool requested_ = false;
};

}  // namespace marlox::zidodev
