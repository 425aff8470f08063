#include "model/MailHandoff.h"

#include <filesystem>

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "model/ToolText.h"
#include "platform/BoundedProcess.h"

namespace marlox::zidodev {

namespace {

constexpr int helperTimeoutMs = 30'000;

// Quotes end a value in the command some clients are given; typographic quotes read the same.
std::string plainQuotes(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\'') out += "\u2019";
        else if (c == '"') out += "\u201D";
        else out += c;
    }
    return out;
}

bool safeFileName(std::string_view name) {
    return name.find_first_of("'\",&?=;%\\\n\r") == std::string_view::npos;
}

std::string safeName(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (std::string_view("'\",&?=;%\\\n\r").find(c) != std::string_view::npos) c = '-';
    return out;
}

bool runHelper(const QString& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{program.toStdString()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    BoundedProcess::Options options;
    options.timeout = helperTimeoutMs / 1000.0;
    options.captureOutput = false;
    options.machineReadable = false;
    // A mail client the helper started in the foreground is the person's: never stopped.
    options.abandonOnTimeout = true;
    const auto outcome = BoundedProcess::run(argv, options);
    return outcome && outcome->succeeded();
}

// Attachments whose names a helper could misread are handed over as links with plain names in a
// private folder; the folder stays for the mail client to read them later.
std::vector<std::string> stagedAttachments(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    std::optional<std::filesystem::path> staging;
    for (const auto& path : paths) {
        const std::filesystem::path file(path);
        if (safeFileName(file.string())) {
            out.push_back(path);
            continue;
        }
        if (!staging) {
            const auto root = QStandardPaths::writableLocation(QStandardPaths::CacheLocation).toStdString();
            std::error_code error;
            std::filesystem::create_directories(std::filesystem::path(root) / "mail", error);
            std::string pattern = (std::filesystem::path(root) / "mail" / "XXXXXX").string();
            if (!::mkdtemp(pattern.data())) continue;
            staging = pattern;
        }
        const auto link = *staging / safeName(file.filename().string());
        std::error_code error;
        std::filesystem::create_hard_link(file, link, error);
        if (error) std::filesystem::copy_file(file, link, std::filesystem::copy_options::overwrite_existing, error);
        if (!error) out.push_back(link.string());
    }
    return out;
}

}  // namespace

bool isHandoffSafeAddress(std::string_view address) {
    if (address.empty() || address.front() == '-' || !ReportMail::isPlausibleAddress(address)) return false;
    for (const unsigned char c : address)
        if (c < 0x20 || c == 0x7F || std::string_view("'\"&?=%<>\\`$").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    return true;
}

std::vector<std::string> xdgEmailArguments(const ReportMail::Message& message,
                                           const std::vector<std::string>& recipients,
                                           const std::vector<std::string>& attachments) {
    std::vector<std::string> arguments{"--utf8", "--subject", plainQuotes(message.subject), "--body",
                                       plainQuotes(message.body)};
    for (const auto& attachment : attachments) {
        arguments.push_back("--attach");
        arguments.push_back(attachment);
    }
    arguments.insert(arguments.end(), recipients.begin(), recipients.end());
    return arguments;
}

MailHandoffOutcome handOffMail(const ReportMail::Message& message) {
    std::vector<std::string> recipients;
    for (const auto& address : message.recipients)
        if (isHandoffSafeAddress(address)) recipients.push_back(address);
    if (recipients.empty()) return {MailHandoffOutcome::Kind::notComposed, 0, MailHandoffOutcome::Reason::noRecipient};
    const int attachmentCount = static_cast<int>(message.attachments.size());
    if (const QString xdgEmail = QStandardPaths::findExecutable("xdg-email"); !xdgEmail.isEmpty()) {
        const auto attachments = stagedAttachments(message.attachments);
        if (static_cast<int>(attachments.size()) == attachmentCount &&
            runHelper(xdgEmail, xdgEmailArguments(message, recipients, attachments)))
            return {MailHandoffOutcome::Kind::composed, attachmentCount};
    }
    ReportMail::Message link = message;
    link.recipients = recipients;
    const auto url = link.mailtoURL();
    const QString xdgOpen = QStandardPaths::findExecutable("xdg-open");
    if (url && !xdgOpen.isEmpty() && runHelper(xdgOpen, {*url}))
        return {MailHandoffOutcome::Kind::composedWithoutAttachments, attachmentCount};
    return {MailHandoffOutcome::Kind::notComposed, 0, MailHandoffOutcome::Reason::noMailClient};
}

std::string mailNoteText(const MailHandoffOutcome& outcome) {
    using Kind = MailHandoffOutcome::Kind;
    switch (outcome.kind) {
    case Kind::composed:
        if (outcome.count > 0)
            return appString("A message was composed with %lld attachments. Nothing is sent until you press Send.",
                             {outcome.count});
        break;
    case Kind::composedWithoutAttachments:
        if (outcome.count > 0)
            return appString("A message was composed, but %lld attachments were NOT carried. The fallback mailto: link "
                             "has no way to hold a file. Attach it by hand before sending.",
                             {outcome.count});
        break;
    case Kind::notComposed:
        return outcome.reason == MailHandoffOutcome::Reason::noRecipient
                   ? appString("No valid recipient. Set one in Settings ▸ Reports ▸ E-mail report to.")
                   : appString("No mail client would open. Nothing was sent.");
    }
    return appString("A message was composed in your mail client. Nothing is sent until you press Send.");
}

}  // namespace marlox::zidodev
