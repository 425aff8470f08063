#include "desktop/Notifier.h"

#include <QPointer>

#include "model/ModelText.h"

namespace marlox::zidodev {

Notifier::Notifier(std::shared_ptr<NotificationPoster> poster, QObject* parent)
    : QObject(parent), poster_(poster ? std::move(poster) : std::make_shared<NotificationPoster>()) {}

std::string Notifier::sentence(const NotificationPoster::Problem& problem) const {
    if (problem.noService || problem.message.empty()) return say(unavailableSentence);
    return problem.message;
}

void Notifier::setProblem(const std::optional<NotificationPoster::Problem>& problem) {
    auto text = problem ? std::optional(sentence(*problem)) : std::nullopt;
    const bool noService = problem && problem->noService;
    if (text == lastProblem_ && noService == noService_) return;
    lastProblem_ = std::move(text);
    noService_ = noService;
    emit changed();
}

void Notifier::requestAuthorizationIfNeeded() {
    if (requested_ || !poster_->reachable()) return;
    // Set before the answer arrives, so a second call meanwhile asks nothing.
    requested_ = true;
    QPointer<Notifier> self(this);
    poster_->probe([self](std::optional<NotificationPoster::Problem> problem) {
        if (!self) return;
        self->setProblem(problem);
    });
}

void Notifier::post(const std::string& title, const std::string& body) {
    if (!poster_->reachable()) return setProblem(NotificationPoster::Problem{true, {}});
    requestAuthorizationIfNeeded();
    QPointer<Notifier> self(this);
    // A post that goes through clears nothing: only the service's answer to the probe does.
    poster_->post(title, body, [self](std::optional<NotificationPoster::Problem> problem) {
        if (self && problem) self->setProblem(problem);
    });
}

}  // namespace marlox::zidodev
