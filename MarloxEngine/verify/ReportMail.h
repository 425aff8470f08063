#pragma once
// The short plain-text report of a verification or a batch, for the people named in the reports
// settings: the recipients checked and split, subject and body in a report language, and the
// message as an RFC 6068 mailto: link. Nothing is sent from here; opening the link or handing
// the message to a mail service is the application's. Pure; any thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/Language.h"

namespace marlox::VerifyFolder {
struct Result;
struct BatchReport;
}  // namespace marlox::VerifyFolder

namespace marlox::ReportMail {

// Characters of the body a mailto: link keeps.
inline constexpr std::size_t mailtoBodyCap = 1800;

struct Message {
    std::vector<std::string> recipients;
    std::string subject;
    std::string body;  // lines joined by LF, none after the last
    std::vector<std::string> attachments;
    ReportLanguage language = ReportLanguage::english();

    bool carriesAttachments() const { return !attachments.empty(); }
    // mailto:<recipients>?subject=…&body=… with every character but the unreserved ones
    // percent-encoded as UTF-8, so no name can add a header or end a field. A body over the cap
    // keeps its first characters and a note that it was trimmed.
    std::optional<std::string> mailtoURL() const;
    friend bool operator==(const Message&, const Message&) = default;
};

bool isPlausibleAddress(std::string_view address);
struct Recipients {
    std::vector<std::string> accepted;
    std::vector<std::string> rejected;
    friend bool operator==(const Recipients&, const Recipients&) = default;
};
// Split at commas, semicolons and line feeds; pieces trimmed of spaces and tabs.
Recipients parseRecipients(std::string_view text);

Message compose(const VerifyFolder::Result& result, std::string_view recipients, std::vector<std::string> attachments,
                ReportLanguage language);
Message compose(const VerifyFolder::BatchReport& report, std::string_view recipients,
                std::vector<std::string> attachments, ReportLanguage language);

using Rows = std::vector<std::pair<std::string, std::string>>;
// Label and value rows of both lists with every value in one column, one blank after the widest
// label (East Asian wide characters count two columns, marks none).
std::pair<std::vector<std::string>, std::vector<std::string>> alignedRows(const Rows& first, const Rows& second);
// Columns a label takes in that layout.
int labelWidth(std::string_view label);

}  // namespace marlox::ReportMail
