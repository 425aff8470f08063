#include "model/VerifyIntakeInbox.h"

namespace marlox::zidodev {

VerifyIntakeInbox& VerifyIntakeInbox::shared() {
    static auto* inbox = new VerifyIntakeInbox;
    return *inbox;
}

void VerifyIntakeInbox::setNote(std::optional<std::string> note) {
    if (note && note->empty()) note.reset();
    if (note == note_) return;
    note_ = std::move(note);
    emit changed();
}

}  // namespace marlox::zidodev
