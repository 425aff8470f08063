#pragma once
// Handing a composed report e-mail to the person's own mail client: `xdg-email` run from an
// argument vector (never a shell) with the summary and the saved records attached, else the
// message's mailto: link opened with `xdg-open`, which carries no files. The application sends
// nothing and stores no credentials. Names reach the client as plain values: a quote, a comma,
// "&", "?" or the text "attachment=" in a folder or file name cannot add a recipient, a header or
// an attachment. Blocking (waits for the helper): call it from a background thread.
#include <optional>
#include <string>
#include <vector>

#include "verify/ReportMail.h"

namespace marlox::zidodev {

struct MailHandoffOutcome {
    enum class Kind { composed, composedWithoutAttachments, notComposed };
    enum class Reason { noRecipient, noMailClient };
    Kind kind = Kind::notComposed;
    int count = 0;  // attachments carried (composed) or left behind (composedWithoutAttachments)
    Reason reason = Reason::noMailClient;
    friend bool operator==(const MailHandoffOutcome&, const MailHandoffOutcome&) = default;
};

// An accepted address that is also safe to hand to a helper program: no quote, "&", "?", "=",
// "%", angle bracket, control character or leading "-".
bool isHandoffSafeAddress(std::string_view address);
// The argument vector for xdg-email (without the program): subject, body, attachments, recipients.
std::vector<std::string> xdgEmailArguments(const ReportMail::Message& message,
                                           const std::vector<std::string>& recipients,
                                           const std::vector<std::string>& attachments);

MailHandoffOutcome handOffMail(const ReportMail::Message& message);
// The note shown after a hand-off (interface language).
std::string mailNoteText(const MailHandoffOutcome& outcome);

}  // namespace marlox::zidodev
