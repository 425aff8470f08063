#pragma once
// Records the file manager asks the program to open: an ".mhl" file or an ASC MHL chain opens
// the Verify sheet on the folder it describes; anything else opens the sheet with the refusal
// in its inbox. The sheet opens only where the model lets a tool open: while another tool or a
// dialog of the window (a disk sheet, a pending confirmation) is open, the person is told to
// open the record again later and nothing changes. Looking at the file happens on a worker.
// Main thread only.
#include <functional>
#include <string>

#include <QObject>

#include "verify/DropIntake.h"

namespace marlox::zidodev {

class AppModel;
class VerifyFlow;

class FinderIntake : public QObject {
    Q_OBJECT
public:
    // The informational alert with one default button.
    struct Alert {
        std::string message;
        std::string information;
        friend bool operator==(const Alert&, const Alert&) = default;
    };
    struct Hooks {
        std::function<void()> activate;  // brings the window to the front
        std::function<void(const Alert&)> alert;
    };

    FinderIntake(AppModel& model, VerifyFlow& flow, Hooks hooks, QObject* parent = nullptr);

    // A file URL ("file:///…") or an absolute path.
    void openFromFinder(const std::string& item);
    // Starts an accepted target by its kind, or notes that a check is running.
    void startVerification(const DropIntake::VerifyTarget& target);

signals:
    // The file has been looked at and its answer applied.
    void settled();

private:
    AppModel& model_;
    VerifyFlow& flow_;
    Hooks hooks_;
};

}  // namespace marlox::zidodev
