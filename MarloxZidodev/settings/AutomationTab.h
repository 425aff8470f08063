#pragma once
// The Automation page: saved workspaces, the second folder that mirrors every transfer's JSON
// record and the JSON receipt on each destination, the file manager's quick action, the loopback
// HTTP API with its token and dashboard, the per-event shell hooks and the recent events. Controls
// write their settings field at once or call the host; the token is masked until revealed and is
// only ever copied to the clipboard on request. Main thread only.
#include <array>
#include <string>
#include <vector>

#include "automation/EventRecord.h"
#include "model/SavedWorkspace.h"
#include "settings/SettingsPage.h"

namespace marlox::kit {
class GlassButton;
class KitText;
}  // namespace marlox::kit

namespace marlox::zidodev::settings {

class MonoValueBox;
class NoteSlot;
class SettingsLinkButton;
class SettingsTextField;

class AutomationTab : public SettingsPage {
    Q_OBJECT
public:
    explicit AutomationTab(SettingsView& view, QWidget* parent = nullptr);

    // The port a typed text stores: its ASCII digits as a number in 1…65535, else none.
    static std::optional<std::int64_t> typedPort(const QString& text);
    // The token as shown: a note while none is stored, the token when revealed, else up to 24 bullets.
    static QString tokenDisplay(const std::string& token, bool reveal);
    // The curl example against GET /status; "<token>" while none is stored.
    static QString curlExample(const std::string& token, std::int64_t port, bool mask);
    // The status of a recent event: its colour, and the detail shown before "failed" (empty when
    // there is none).
    struct EventStatus {
        QString text;
        QColor color;
        QString detail;
    };
    static EventStatus status(const EventRecord& record);

    SettingsTextField* workspaceNameField() const { return workspaceName_; }
    kit::GlassButton* saveWorkspaceButton() const { return saveWorkspace_; }
    Slot* workspaceList() const { return workspaces_; }
    kit::HelperText* workspacesEmptyHelp() const { return workspacesEmpty_; }
    kit::HelperText* workspacesApiHelp() const { return workspacesApi_; }
    MonoLine* mirrorFolder() const { return mirror_; }
    SettingsLinkButton* mirrorClear() const { return mirrorClear_; }
    kit::KitText* quickActionStatus() const { return quickStatus_; }
    NoteSlot* quickActionError() const { return quickError_; }
    NoteSlot* apiError() const { return apiError_; }
    NoteSlot* tokenKeepingNote() const { return keeping_; }
    SettingsTextField* portField() const { return port_; }
    kit::KitText* baseAddress() const { return base_; }
    MonoLine* tokenText() const { return token_; }
    SettingsLinkButton* revealButton() const { return reveal_; }
    SettingsLinkButton* copyButton() const { return copy_; }
    SettingsLinkButton* regenerateButton() const { return regenerate_; }
    kit::GlassButton* dashboardButton() const { return dashboard_; }
    MonoValueBox* exampleBox() const { return example_; }
    SettingsLinkButton* copyCurlButton() const { return copyCurl_; }
    struct HookRow {
        kit::RadedidOvivir* toggle = nullptr;
        SettingsTextField* command = nullptr;
        SettingsLinkButton* test = nullptr;
    };
    const std::array<HookRow, 16>& hookRows() const { return hooks_; }
    Slot* recentList() const { return recent_; }

private:
    void workspacesSection();
    void logCopiesSection();
    void quickActionSection();
    void apiSection();
    void hooksSection();
    void recentSection();
    QWidget* workspaceRows(const std::vector<SavedWorkspace>& workspaces);
    QWidget* recentRows(const std::vector<EventRecord>& records);

    SettingsTextField* workspaceName_ = nullptr;
    kit::GlassButton* saveWorkspace_ = nullptr;
    Slot* workspaces_ = nullptr;
    std::vector<SavedWorkspace> shownWorkspaces_;
    kit::HelperText* workspacesEmpty_ = nullptr;
    kit::HelperText* workspacesApi_ = nullptr;
    MonoLine* mirror_ = nullptr;
    SettingsLinkButton* mirrorClear_ = nullptr;
    QWidget* quickDot_ = nullptr;
    kit::KitText* quickStatus_ = nullptr;
    QWidget* quickInstalled_ = nullptr;
    kit::GlassButton* quickInstall_ = nullptr;
    NoteSlot* quickError_ = nullptr;
    NoteSlot* apiError_ = nullptr;
    NoteSlot* keeping_ = nullptr;
    SettingsTextField* port_ = nullptr;
    kit::KitText* base_ = nullptr;
    MonoLine* token_ = nullptr;
    SettingsLinkButton* reveal_ = nullptr;
    SettingsLinkButton* copy_ = nullptr;
    SettingsLinkButton* regenerate_ = nullptr;
    kit::GlassButton* dashboard_ = nullptr;
    MonoValueBox* example_ = nullptr;
    SettingsLinkButton* copyCurl_ = nullptr;
    std::array<HookRow, 16> hooks_{};
    Slot* recent_ = nullptr;
    std::vector<EventRecord> shownRecent_;
    bool recentShown_ = false;
};

}  // namespace marlox::zidodev::settings
