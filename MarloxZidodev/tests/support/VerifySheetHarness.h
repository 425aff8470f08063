#pragma once
// The Verify · Seal · Compare sheet driven offscreen as a person drives it: the texts it shows,
// its buttons by name or caption, and a verification run to its end from its own buttons, over
// a recording host and a PDF printer that answers at once.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "RecordingToolHost.h"
#include "TempDir.h"
#include "kit/KitText.h"
#include "model/VerifyIntakeInbox.h"
#include "model/VerifyStores.h"
#include "verify/VerifyFolderView.h"

namespace marlox::test {

inline std::vector<QString> shownTexts(QWidget* root) {
    std::vector<QString> out;
    for (auto* run : root->findChildren<kit::KitText*>()) out.push_back(run->text());
    for (auto* button : root->findChildren<QAbstractButton*>()) out.push_back(button->text());
    // Lines cut in the middle carry their whole text as their accessible name.
    for (auto* widget : root->findChildren<QWidget*>()) out.push_back(widget->accessibleName());
    return out;
}

inline bool shows(QWidget* root, const QString& needle) {
    for (const auto& text : shownTexts(root))
        if (text.contains(needle)) return true;
    return false;
}

inline QAbstractButton* button(QWidget* root, const QString& name) {
    for (auto* b : root->findChildren<QAbstractButton*>())
        if (b->objectName() == name || b->text() == name) return b;
    return nullptr;
}

class VerifySheetHarness : public testing::Test {
protected:
    void SetUp() override {
        zidodev::VerifyStores::shared().clear();
        zidodev::VerifyIntakeInbox::shared().setNote(std::nullopt);
    }
    void settle() {
        QCoreApplication::processEvents();
        sheet.refresh();
    }
    // Runs the verification of `folder` to its end from the sheet's own buttons: the folder
    // chooser (or the footer's "Verify another"), the review screen's start button, the result.
    void verifyFromSheet(const std::filesystem::path& folder) {
        using zidodev::VerifyFolderPhase;
        host.picks.push_back({folder});
        const bool idle = flow.phase().is<VerifyFolderPhase::Idle>();
        QWidget* holder = idle ? sheet.workContent() : sheet.footer();
        ASSERT_TRUE(holder);
        auto* choose = button(holder, idle ? "chooseFolder" : "verifyAnother");
        ASSERT_TRUE(choose);
        choose->click();
        ASSERT_TRUE(spinUntil([&] { return flow.phase().is<VerifyFolderPhase::Discovered>(); }));
        settle();
        auto* start = button(sheet.workContent(), "startVerify");
        ASSERT_TRUE(start);
        start->click();
        ASSERT_TRUE(spinUntil([&] { return flow.phase().is<VerifyFolderPhase::Finished>(); }));
        settle();
    }
    RecordingToolHost host;
    TempDir dir;
    zidodev::VerifyFlow flow{host};
    zidodev::VerifyFolderView sheet{
        flow, host, 660, [](const std::string&, ReportPageSize) { return std::optional<std::string>("%PDF-1.4\n"); }};
};

}  // namespace marlox::test
