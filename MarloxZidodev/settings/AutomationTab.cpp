#include "settings/AutomationTab.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "base/AsciiText.h"
#include "kit/BrandFonts.h"
#include "kit/Buttons.h"
#include "kit/Glyphs.h"
#include "kit/KitText.h"
#include "kit/Notes.h"
#include "kit/Theme.h"
#include "model/EventName.h"
#include "model/Prefs.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsFields.h"
#include "settings/SettingsHost.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsText.h"
#include "settings/SettingsView.h"
#include "text/Bidi.h"

namespace marlox::zidodev::settings {

namespace Theme = kit::Theme;

namespace {

constexpr int kMaxBullets = 24;

class Dot : public QWidget {
public:
    Dot(double size, QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(static_cast<int>(size), static_cast<int>(size));
    }
    void setColor(const QColor& color) {
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(rect());
    }

private:
    QColor color_ = Theme::inkFaint;
};

void copyToClipboard(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

kit::KitText* oneLine(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr) {
    auto* label = new kit::KitText(text, font, color, parent);
    label->setLines(kit::KitText::Lines::single);
    return label;
}

}  // namespace

std::optional<std::int64_t> AutomationTab::typedPort(const QString& text) {
    std::string digits;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.push_back(static_cast<char>(c.unicode()));
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    const std::int64_t port = std::stoll(digits);
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

QString AutomationTab::tokenDisplay(const std::string& token, bool reveal) {
    if (token.empty()) return localized("(generated when you enable the API)");
    if (reveal) return qs(token);
    return QString(std::min<int>(kMaxBullets, QString::fromStdString(token).size()), QChar(0x2022));
}

QString AutomationTab::curlExample(const std::string& token, std::int64_t port, bool mask) {
    const QString shown = token.empty() ? QStringLiteral("<token>") : mask ? tokenDisplay(token, false) : qs(token);
    return QStringLiteral("curl -H \"Authorization: Bearer ") + shown + QStringLiteral("\" http://127.0.0.1:") +
           QString::number(port) + QStringLiteral("/status");
}

AutomationTab::EventStatus AutomationTab::status(const EventRecord& record) {
    if (!record.ran) return {localized("logged"), Theme::inkFaint, {}};
    if (!record.result) return {localized("ran"), Theme::inkMuted, {}};
    if (record.result->succeeded()) return {localized("ran"), Theme::statusGreen, {}};
    return {localized("failed"), Theme::tungsten, qs(record.result->detail())};
}

AutomationTab::AutomationTab(SettingsView& view, QWidget* parent) : SettingsPage(view, parent) {
    workspacesSection();
    logCopiesSection();
    quickActionSection();
    apiSection();
    hooksSection();
    recentSection();
    host().refreshQuickAction();
}

// --- WORKSPACES ------------------------------------------------------------------------------

void AutomationTab::workspacesSection() {
    auto* section = addSection(localized("WORKSPACES"));
    workspaceName_ = new SettingsTextField(view().newWorkspaceName, localized("Name"));
    workspaceName_->setFixedWidth(170);
    saveWorkspace_ = new kit::GlassButton(localized("Save current setup"), {30, 12, 8, 16});
    connect(workspaceName_, &SettingsTextField::edited, this, [this](const QString& text) {
        view().newWorkspaceName = text;
        refresh();
    });
    connect(saveWorkspace_, &QAbstractButton::clicked, this, [this] {
        host().saveWorkspace(ss(view().newWorkspaceName));
        view().newWorkspaceName.clear();
        refresh();
    });
    section->add(row({workspaceName_, saveWorkspace_}, 10));
    workspacesEmpty_ = help(localized(
        "A workspace is one click that applies a preset, points at a destination and sets the verification tier: the "
        "setup you re-do at the start of every shoot day. Saving one captures what is configured right now."));
    section->add(workspacesEmpty_);
    workspaces_ = new Slot;
    section->add(workspaces_);
    workspacesApi_ =
        help(localized("Runs through the same automation API a script would use, so every run is "
                       "recorded in the API log and nothing here can reach settings the API is not "
                       "allowed to change."));
    section->add(workspacesApi_);
    bind([this] {
        workspaceName_->setText(view().newWorkspaceName);
        saveWorkspace_->setEnabled(!AsciiText::trimmingSpacesAndTabs(ss(view().newWorkspaceName)).empty());
        const auto& saved = data().workspaces;
        workspacesEmpty_->setVisible(saved.empty());
        workspacesApi_->setVisible(!saved.empty());
        if (saved != shownWorkspaces_ || (!saved.empty() && !workspaces_->content())) {
            shownWorkspaces_ = saved;
            workspaces_->setContent(saved.empty() ? nullptr : workspaceRows(saved));
        }
    });
}

QWidget* AutomationTab::workspaceRows(const std::vector<SavedWorkspace>& workspaces) {
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    for (std::size_t i = 0; i < workspaces.size(); ++i) {
        const SavedWorkspace workspace = workspaces[i];
        auto* line = new QWidget;
        auto* box = rowLayout(10);
        line->setLayout(box);
        box->addWidget(new kit::GlyphIcon(kit::Glyph::bolt, 14, 1.8, Theme::accent, std::nullopt, line), 0,
                       Qt::AlignVCenter);
        auto* name = oneLine(qs(workspace.name), kit::brandFont(kit::FontWeight::regular, 12.5), Theme::ink);
        auto* summary = monoLine(qs(SavedWorkspace::actionSummary(workspace.actionsJSON)), 10, Theme::inkFaint);
        auto* texts = column({name, summary}, 2, line);
        box->addWidget(texts, 1, Qt::AlignVCenter);
        box->addSpacing(10);
        auto* run = new SettingsLinkButton(localized("Run"), Theme::ink, true, line);
        auto* remove = new DeleteButton(localized("Remove this workspace"), line);
        box->addWidget(run, 0, Qt::AlignVCenter);
        box->addWidget(remove, 0, Qt::AlignVCenter);
        connect(run, &QAbstractButton::clicked, this,
                [this, workspace] { host().runWorkspace(workspace.name, workspace.actionsJSON); });
        connect(remove, &QAbstractButton::clicked, this, [this, workspace] { host().removeWorkspace(workspace.id); });
        rows->addWidget(ruledRow(i > 0, line));
    }
    return list;
}

// --- TRANSFER LOG COPIES ------------------------------------------------------------------------

void AutomationTab::logCopiesSection() {
    auto* section = addSection(localized("TRANSFER LOG COPIES"));
    auto* line = new QWidget;
    auto* box = rowLayout(10);
    line->setLayout(box);
    mirror_ = monoLine(QString(), 11, Theme::ink, line);
    auto* choose = new SettingsLinkButton(localized("Choose…"), Theme::ink, true, line);
    mirrorClear_ = new SettingsLinkButton(localized("Clear"), Theme::inkMuted, true, line);
    box->addWidget(mirror_, 1, Qt::AlignVCenter);
    box->addSpacing(10);
    box->addWidget(choose, 0, Qt::AlignVCenter);
    box->addWidget(mirrorClear_, 0, Qt::AlignVCenter);
    section->add(line);
    connect(choose, &QAbstractButton::clicked, this, [this] {
        if (host().isDemo()) return;
        const auto folder =
            host().chooseFolder(ss(localized("Use Folder")),
                                ss(localized("Choose a second folder to mirror each transfer's JSON log into.")));
        if (!folder) return;
        update([&](OrganizePrefs& p) { p.secondaryLogRoot = *folder; });
        host().applySecondaryLogRoot();
    });
    connect(mirrorClear_, &QAbstractButton::clicked, this, [this] {
        update([](OrganizePrefs& p) { p.secondaryLogRoot.reset(); });
        if (!host().isDemo()) host().applySecondaryLogRoot();
    });
    section->add(help(localized(
        "Mirrors every transfer's JSON log into a second day-bucketed folder: a shared drive or a synced folder, so "
        "the day's records are not only on this laptop. It is a copy, never a replacement: the log on this Mac is "
        "written first and does not depend on the second folder being mounted. If the mirror cannot be written the "
        "transfer says so in its warnings rather than passing quietly.")));
    auto* receipt = toggleRow(
        localized("Write the JSON receipt on every destination too"),
        [](const OrganizePrefs& p) { return p.logJSONToDestination; },
        [](OrganizePrefs& p, bool on) { p.logJSONToDestination = on; },
        [this](bool on) {
            if (!host().isDemo()) host().setWritesLogJSONToDestination(on);
        });
    section->add(ruledRow(
        true, column({receipt, help(localized("Also write the machine-readable JSON receipt beside the text receipt on "
                                              "every destination, so each drive carries its own complete paper trail. "
                                              "Off by default. If a destination cannot take it, the transfer says so "
                                              "in its warnings rather than passing quietly."))},
                     12)));
    bind([this] {
        const auto& root = data().secondaryLogRoot;
        mirror_->setText(root ? qs(*root) : localized("None: logs are written only to this Mac"));
        mirror_->setColor(root ? Theme::ink : Theme::inkFaint);
        mirrorClear_->setVisible(root.has_value());
    });
}

// --- QUICK ACTION ---------------------------------------------------------------------------------

void AutomationTab::quickActionSection() {
    auto* section = addSection(localized("FINDER QUICK ACTION"));
    section->add(help(localized(
        "Adds an “Vudoduz with Marlox” item to Finder’s right-click menu. Select one or more folders or mounted cards, "
        "right-click, and choose it to open Marlox with the selection as its source.")));
    auto* line = new QWidget;
    auto* box = rowLayout(10);
    line->setLayout(box);
    auto* dot = new Dot(7, line);
    quickDot_ = dot;
    quickStatus_ = oneLine(QString(), kit::brandFont(kit::FontWeight::regular, 12.5), Theme::inkDim, line);
    quickInstalled_ = new QWidget(line);
    auto* links = rowLayout(10);
    quickInstalled_->setLayout(links);
    auto* reinstall = new SettingsLinkButton(localized("Reinstall"), Theme::ink, true, quickInstalled_);
    auto* remove = new SettingsLinkButton(localized("Remove"), Theme::inkMuted, true, quickInstalled_);
    links->addWidget(reinstall);
    links->addWidget(remove);
    quickInstall_ = new kit::GlassButton(localized("Install Finder Quick Action"), {28, 11.5, 8, 16}, line);
    box->addWidget(dot, 0, Qt::AlignVCenter);
    box->addWidget(quickStatus_, 0, Qt::AlignVCenter);
    box->addWidget(quickInstalled_, 0, Qt::AlignVCenter);
    box->addWidget(quickInstall_, 0, Qt::AlignVCenter);
    box->addStretch(1);
    section->add(line);
    connect(reinstall, &QAbstractButton::clicked, this, [this] { host().installQuickAction(); });
    connect(quickInstall_, &QAbstractButton::clicked, this, [this] { host().installQuickAction(); });
    connect(remove, &QAbstractButton::clicked, this, [this] { host().removeQuickAction(); });
    quickError_ = new NoteSlot;
    section->add(quickError_);
    const std::string path = "~/Library/Services/Vudoduz with Marlox.workflow";
    section->add(help(qs(Bidi::isolating(
        ss(localized(
            "Installs to ~/Library/Services/Vudoduz with Marlox.workflow. If it doesn’t appear right away, give "
            "Finder a moment or enable it under System Settings ▸ Keyboard ▸ Keyboard Shortcuts ▸ Services ▸ "
            "Files and Folders.")),
        {path}))));
    bind([this, dot] {
        const bool installed = host().quickActionInstalled();
        dot->setColor(installed ? Theme::statusGreen : Theme::inkFaint);
        quickStatus_->setText(installed ? localized("Installed") : localized("Not installed"));
        quickStatus_->setColor(installed ? Theme::statusGreen : Theme::inkDim);
        quickInstalled_->setVisible(installed);
        quickInstall_->setVisible(!installed);
        const auto error = host().quickActionError();
        quickError_->show(error ? std::optional(qs(*error)) : std::nullopt, 1);
    });
}

// --- LOCAL HTTP API -------------------------------------------------------------------------------

void AutomationTab::apiSection() {
    auto* section = addSection(localized("LOCAL HTTP API"));
    auto* enable = new kit::RadedidOvivir(data().httpApiEnabled, kit::RadedidOvivirRole::standard);
    enable->setAccessibleName(localized("Enable the local HTTP automation API"));
    connect(enable, &QAbstractButton::toggled, this, [this](bool on) { host().setHTTPAPIEnabled(on); });
    section->add(new kit::SettingsRow(localized("Enable the local HTTP automation API"), enable));
    section->add(help(localized(
        "Runs a tiny HTTP server bound to 127.0.0.1: this Mac only, never exposed on the network. Every request needs "
        "the bearer token below. It drives the same commands as the marlox-offload:// URL scheme, plus a read-only "
        "GET /status.")));
    apiError_ = new NoteSlot;
    section->add(apiError_);
    keeping_ = new NoteSlot;
    section->add(keeping_);

    auto* portLine = new QWidget;
    auto* portBox = rowLayout(14);
    portLine->setLayout(portBox);
    port_ = new SettingsTextField(QString::number(data().httpApiPort), QStringLiteral("8765"), true, portLine);
    port_->setFixedWidth(90);
    port_->setLayoutDirection(Qt::LeftToRight);
    base_ = oneLine(QString(), kit::monoFont(10), Theme::accentSoft, portLine);
    base_->setLayoutDirection(Qt::LeftToRight);
    portBox->addWidget(caption(localized("Port"), 11, 52, portLine), 0, Qt::AlignVCenter);
    portBox->addWidget(port_, 0, Qt::AlignVCenter);
    portBox->addWidget(base_, 0, Qt::AlignVCenter);
    portBox->addStretch(1);
    connect(port_, &SettingsTextField::edited, this, [this](const QString& text) {
        if (const auto port = typedPort(text)) update([&](OrganizePrefs& p) { p.httpApiPort = *port; });
    });

    auto* tokenLine = new QWidget;
    auto* tokenBox = rowLayout(14);
    tokenLine->setLayout(tokenBox);
    token_ = monoLine(QString(), 10, Theme::ink, tokenLine);
    reveal_ = new SettingsLinkButton(localized("Reveal"), Theme::ink, true, tokenLine);
    copy_ = new SettingsLinkButton(localized("Copy"), Theme::ink, true, tokenLine);
    regenerate_ = new SettingsLinkButton(localized("Regenerate"), Theme::tungsten, true, tokenLine);
    tokenBox->addWidget(caption(localized("Token"), 11, 52, tokenLine), 0, Qt::AlignVCenter);
    tokenBox->addWidget(token_, 1, Qt::AlignVCenter);
    tokenBox->addSpacing(10);
    for (QWidget* w :
         {static_cast<QWidget*>(reveal_), static_cast<QWidget*>(copy_), static_cast<QWidget*>(regenerate_)})
        tokenBox->addWidget(w, 0, Qt::AlignVCenter);
    connect(reveal_, &QAbstractButton::clicked, this, [this] {
        view().revealHTTPToken = !view().revealHTTPToken;
        refresh();
    });
    connect(copy_, &QAbstractButton::clicked, this, [this] { copyToClipboard(qs(host().ensureHTTPAPIToken())); });
    connect(regenerate_, &QAbstractButton::clicked, this, [this] {
        host().regenerateHTTPAPIToken();
        view().revealHTTPToken = true;
        refresh();
    });
    section->add(ruledRow(true, column({portLine, tokenLine}, 12)));

    dashboard_ = new kit::GlassButton(localized("Open Dashboard"), {30, 12.5, 8, 16});
    connect(dashboard_, &QAbstractButton::clicked, this, [this] { host().openDashboard(); });
    section->add(ruledRow(true, row({dashboard_, help(localized("A live transfer view in your browser: served locally, "
                                                                "token-gated."))},
                                    12)));

    example_ = new MonoValueBox(QString(), Theme::inkDim, 3);
    copyCurl_ = new SettingsLinkButton(localized("Copy curl"), Theme::ink);
    connect(copyCurl_, &QAbstractButton::clicked, this,
            [this] { copyToClipboard(curlExample(data().httpApiToken, data().httpApiPort, false)); });
    section->add(column(
        {new kit::MonoLabel(localized("EXAMPLE (COPYABLE)"), 10, 0.14, Theme::inkMuted), example_, copyCurl_}, 8));
    bind([this, enable] {
        const OrganizePrefs& p = data();
        const bool reveal = view().revealHTTPToken;
        showSwitch(enable, p.httpApiEnabled);
        const auto error = host().httpApiError();
        apiError_->show(error ? std::optional(qs(*error)) : std::nullopt, 1);
        const auto keeping = host().tokenKeepingProblem();
        keeping_->show(keeping ? std::optional(qs(*keeping)) : std::nullopt);
        if (!port_->lineEdit()->hasFocus()) port_->setText(QString::number(p.httpApiPort));
        port_->setFieldEnabled(!p.httpApiEnabled);
        base_->setVisible(p.httpApiEnabled);
        base_->setText(QStringLiteral("http://127.0.0.1:") + QString::number(p.httpApiPort));
        token_->setText(tokenDisplay(p.httpApiToken, reveal));
        token_->setLayoutDirection(p.httpApiToken.empty() ? layoutDirection() : Qt::LeftToRight);
        reveal_->setText(reveal ? localized("Hide") : localized("Reveal"));
        reveal_->setEnabled(!p.httpApiToken.empty());
        dashboard_->setEnabled(p.httpApiEnabled && !error);
        example_->setText(curlExample(p.httpApiToken, p.httpApiPort, !reveal));
    });
}

// --- EVENT HOOKS ----------------------------------------------------------------------------------

void AutomationTab::hooksSection() {
    auto* section = addSection(localized("EVENT HOOKS"));
    section->add(new kit::CautionNote(
        std::nullopt,
        kit::paragraphs(localized("Event scripts run arbitrary shell commands you provide. Each command runs in the "
                                  "background, fire-and-forget, and is killed after 30 seconds. Event data is passed "
                                  "through MARLOX_* environment variables. All events are off by default.")),
        kit::CautionTone::caution));
    const QString placeholder = localized(
        "shell command (e.g. osascript -e 'on run argv' -e 'display notification (item 1 of argv)' -e 'end run' -- "
        "\"$MARLOX_SOURCE_NAME\")");
    std::size_t i = 0;
    for (EventName event : EventName::allCases()) {
        HookRow& hook = hooks_[i];
        auto* line = new QWidget;
        auto* box = rowLayout(12);
        line->setLayout(box);
        hook.toggle = new kit::RadedidOvivir(false, kit::RadedidOvivirRole::standard, line);
        hook.toggle->setAccessibleName(qs(event.rawValue()));
        auto* name = oneLine(qs(event.rawValue()), kit::monoFont(11), Theme::ink);
        auto* summary = oneLine(qs(event.summary()), kit::brandFont(kit::FontWeight::regular, 11), Theme::inkFaint);
        hook.test = new SettingsLinkButton(localized("Test"), Theme::ink, true, line);
        box->addWidget(hook.toggle, 0, Qt::AlignVCenter);
        box->addWidget(column({name, summary}, 2, line), 1, Qt::AlignVCenter);
        box->addSpacing(10);
        box->addWidget(hook.test, 0, Qt::AlignVCenter);
        hook.command = new SettingsTextField(QString(), placeholder);
        connect(hook.toggle, &QAbstractButton::toggled, this, [this, event](bool on) {
            update([&](OrganizePrefs& p) {
                EventScriptConfig config = p.eventScripts.config(event);
                config.enabled = on;
                p.eventScripts.set(config, event);
            });
        });
        connect(hook.command, &SettingsTextField::edited, this, [this, event](const QString& text) {
            update([&](OrganizePrefs& p) {
                EventScriptConfig config = p.eventScripts.config(event);
                config.command = ss(text);
                p.eventScripts.set(config, event);
            });
        });
        connect(hook.test, &QAbstractButton::clicked, this, [this, event] { host().testEventScript(event); });
        section->add(ruledRow(i > 0, column({line, hook.command}, 10)));
        bind([this, hook, event] {
            const EventScriptConfig config = data().eventScripts.config(event);
            showSwitch(hook.toggle, config.enabled);
            hook.command->setText(qs(config.command));
        });
        ++i;
    }
}

// --- RECENT EVENTS --------------------------------------------------------------------------------

void AutomationTab::recentSection() {
    auto* section = addSection(localized("RECENT EVENTS"), 8);
    recent_ = new Slot;
    section->add(recent_);
    bind([this] {
        const auto records = host().recentEvents();
        if (recentShown_ && records == shownRecent_) return;
        recentShown_ = true;
        shownRecent_ = records;
        recent_->setContent(records.empty() ? static_cast<QWidget*>(help(localized("No events fired yet.")))
                                            : recentRows(records));
    });
}

QWidget* AutomationTab::recentRows(const std::vector<EventRecord>& records) {
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    for (const EventRecord& record : records) {
        const EventStatus shown = status(record);
        auto* line = new QWidget;
        auto* box = rowLayout(10);
        line->setLayout(box);
        auto* dot = new Dot(6, line);
        dot->setColor(shown.color);
        box->addWidget(dot, 0, Qt::AlignVCenter);
        box->addWidget(oneLine(qs(record.event), kit::monoFont(10), Theme::ink, line), 0, Qt::AlignVCenter);
        if (record.sourceName)
            box->addWidget(monoLine(qs(*record.sourceName), 10, Theme::inkMuted, line), 1, Qt::AlignVCenter);
        else
            box->addStretch(1);
        box->addSpacing(10);
        if (!shown.detail.isEmpty())
            box->addWidget(oneLine(shown.detail, kit::monoFont(9), Theme::inkMuted, line), 0, Qt::AlignVCenter);
        box->addWidget(oneLine(shown.text, kit::monoFont(9), shown.color, line), 0, Qt::AlignVCenter);
        rows->addWidget(line);
    }
    return list;
}

}  // namespace marlox::zidodev::settings
