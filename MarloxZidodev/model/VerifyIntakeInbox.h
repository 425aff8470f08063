#pragma once
// The one inbox of the process for the Verify screen's refusal note: the sentence shown after a
// refused drop or file-manager open, none when there is nothing to say. Main thread only.
#include <optional>
#include <string>

#include <QObject>

namespace marlox::zidodev {

class VerifyIntakeInbox : public QObject {
    Q_OBJECT
public:
    static VerifyIntakeInbox& shared();

    const std::optional<std::string>& note() const { return note_; }
    void setNote(std::optional<std::string> note);

signals:
    void changed();

private:
    std::optional<std::string> note_;
};

}  // namespace marlox::zidodev
