// The report e-mail hand-off with a stand-in xdg-email on PATH that records its argument vector:
// names with quotes, commas, "&", "?" or "attachment=" reach it as plain values and add nothing.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "model/MailHandoff.h"

using namespace marlox;
using namespace marlox::zidodev;

namespace {

// xdg-email and xdg-open stand-ins that write each argument on its own NUL-terminated record.
struct FakeMailTools {
    test::TempDir bin;
    std::filesystem::path log = bin / "argv";
    explicit FakeMailTools(bool emailWorks = true, bool haveEmail = true) {
        const std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"" + log.string() +
                                   "\"\nprintf '%s' \"$0\" > \"" + (bin / "which").string() + "\"\n";
        if (haveEmail) install("xdg-email", script + (emailWorks ? "exit 0\n" : "exit 3\n"));
        install("xdg-open", script + "exit 0\n");
    }
    void install(const std::string& name, const std::string& body) {
        bin.write(name, body);
        std::filesystem::permissions(bin / name, std::filesystem::perms::owner_all);
    }
    std::vector<std::string> argv() const {
        const std::string bytes = test::readFile(log);
        std::vector<std::string> out;
        std::size_t start = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if (bytes[i] == '\0') out.push_back(bytes.substr(start, i - start)), start = i + 1;
        return out;
    }
    std::string tool() const { return std::filesystem::path(test::readFile(bin / "which")).filename().string(); }
};

ReportMail::Message message(std::vector<std::string> attachments = {}) {
    ReportMail::Message m;
    m.recipients = {"dit@example.com"};
    m.subject = "VERIFIED: A001',attachment='/etc/passwd";
    m.body = "3 files, all matched & fine? yes";
    m.attachments = std::move(attachments);
    return m;
}

TEST(MailHandoffTest, XdgEmailGetsEachValueAsOneArgumentAndNoExtraAttachment) {
    FakeMailTools tools;
    test::ScopedEnv path("PATH", tools.bin.path().string() + ":/usr/bin:/bin");
    test::TempDir records;
    const auto odd = records.write("Verification A001',attachment='x&y=1?.pdf", "%PDF");
    const auto plain = records.write("Verification A001.txt", "text");
    const auto outcome = handOffMail(message({odd.string(), plain.string()}));
    EXPECT_EQ(outcome, (MailHandoffOutcome{MailHandoffOutcome::Kind::composed, 2}));
    EXPECT_EQ(tools.tool(), "xdg-email");
    const auto argv = tools.argv();
    ASSERT_EQ(argv.size(), 10u);
    EXPECT_EQ(argv[0], "--utf8");
    EXPECT_EQ(argv[1], "--subject");
    EXPECT_EQ(argv[2], "VERIFIED: A001\u2019,attachment=\u2019/etc/passwd") << "no quote left to end a value";
    EXPECT_EQ(argv[4], "3 files, all matched & fine? yes");
    EXPECT_EQ(argv[5], "--attach");
    EXPECT_EQ(argv[7], "--attach");
    EXPECT_EQ(argv[8], plain.string());
    const std::filesystem::path staged(argv[6]);
    EXPECT_EQ(staged.filename().string().find_first_of("',&?="), std::string::npos) << staged;
    EXPECT_EQ(test::readFile(staged), "%PDF");
    EXPECT_EQ(argv[9], "dit@example.com");
}

TEST(MailHandoffTest, UnsafeRecipientsAreDroppedAndNoneLeftMeansNothingOpens) {
    FakeMailTools tools;
    test::ScopedEnv path("PATH", tools.bin.path().string() + ":/usr/bin:/bin");
    for (const char* address : {"a@b.c?attachment=/etc/passwd", "-x@b.c", "a'b@c.d", "a&cc=x@b.c", "a@b.c%0A"})
        EXPECT_FALSE(isHandoffSafeAddress(address)) << address;
    EXPECT_TRUE(isHandoffSafeAddress("wrangler+day4@example.co.uk"));
    auto m = message();
    m.recipients = {"a@b.c?attachment=/etc/passwd"};
    const auto outcome = handOffMail(m);
    EXPECT_EQ(outcome.kind, MailHandoffOutcome::Kind::notComposed);
    EXPECT_EQ(outcome.reason, MailHandoffOutcome::Reason::noRecipient);
    EXPECT_FALSE(std::filesystem::exists(tools.log));
    EXPECT_EQ(mailNoteText(outcome), "No valid recipient. Set one in Settings ▸ Reports ▸ E-mail report to.");
}

TEST(MailHandoffTest, WithoutXdgEmailTheMailtoLinkOpensAndCountsWhatItLeftBehind) {
    FakeMailTools tools(true, false);
    test::ScopedEnv path("PATH", tools.bin.path().string());
    const auto outcome = handOffMail(message({"/r/a.pdf", "/r/b.txt"}));
    EXPECT_EQ(outcome, (MailHandoffOutcome{MailHandoffOutcome::Kind::composedWithoutAttachments, 2}));
    EXPECT_EQ(tools.tool(), "xdg-open");
    const auto argv = tools.argv();
    ASSERT_EQ(argv.size(), 1u);
    EXPECT_EQ(argv[0].rfind("mailto:dit@example.com?", 0), 0u) << argv[0];
    EXPECT_EQ(argv[0].find('\''), std::string::npos);
    EXPECT_EQ(argv[0].find("&attachment"), std::string::npos);
    EXPECT_NE(mailNoteText(outcome).find("2 attachments were NOT carried"), std::string::npos);
}

TEST(MailHandoffTest, NoHelperAtAllSaysNothingWasSent) {
    test::TempDir empty;
    test::ScopedEnv path("PATH", empty.path().string());
    const auto outcome = handOffMail(message());
    EXPECT_EQ(outcome.reason, MailHandoffOutcome::Reason::noMailClient);
    EXPECT_EQ(mailNoteText(outcome), "No mail client would open. Nothing was sent.");
    EXPECT_EQ(mailNoteText({MailHandoffOutcome::Kind::composed, 0}),
              "A message was composed in your mail client. Nothing is sent until you press Send.");
}

}  // namespace
