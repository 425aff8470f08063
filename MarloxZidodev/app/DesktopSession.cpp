#include "app/DesktopSession.h"

#include "model/LeftoverScratchSweep.h"

#include <QDesktopServices>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

namespace marlox::zidodev {

void DesktopSession::activate() {
    if (!hooks_.window) return;
    if (QWidget* window = hooks_.window()) {
        if (window->isMinimized()) window->showNormal();
        window->raise();
        window->activateWindow();
    }
}

void DesktopSession::terminate() {
    if (hooks_.quit) hooks_.quit();
}

bool DesktopSession::openDashboard(const std::string& url) {
    // The address carries the API token: it goes into a private forwarding page, never onto a
    // command line where other users could read it.
    static QTemporaryDir folder;
    if (!folder.isValid()) return false;
    QFile page(folder.filePath("dashboard.html"));
    if (!page.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    page.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QString address = QString::fromStdString(url).toHtmlEscaped();
    page.write(QStringLiteral("<!doctype html><meta http-equiv=\"refresh\" content=\"0; url=%1\">").arg(address).toUtf8());
    page.close();
    return QDesktopServices::openUrl(QUrl::fromLocalFile(page.fileName()));
}

void DesktopSession::postSystemNotification(const std::string& title, const std::string& body) {
    if (hooks_.notify) hooks_.notify(title, body);
}

void DesktopSession::askAboutLink(const LinkQuestion& question, std::function<void(bool)> answer) {
    QMessageBox box(hooks_.window ? hooks_.window() : nullptr);
    box.setIcon(QMessageBox::Warning);
    box.setText(QString::fromStdString(question.message));
    box.setInformativeText(QString::fromStdString(question.information));
    auto* decline = box.addButton(QString::fromStdString(question.declineButton), QMessageBox::RejectRole);
    auto* confirm = box.addButton(QString::fromStdString(question.confirmButton), QMessageBox::AcceptRole);
    box.setDefaultButton(decline);
    box.exec();
    answer(box.clickedButton() == confirm);
}

void DesktopSession::holdRun(bool active) {
    if (hooks_.holdRun) hooks_.holdRun(active);
}

ToolAwareAfterOffload::ToolAwareAfterOffload(Hooks hooks)
    : hooks_(std::move(hooks)), recorder_(CardLedgerRecorder::Options{.demo = hooks_.demo}) {}

std::vector<std::string> ToolAwareAfterOffload::busyTools() {
    // Every tool the tool host counts is one of the verification tools.
    std::vector<ToolActivity::Tool> running;
    if (hooks_.runningTools && !hooks_.runningTools().empty()) running.push_back(ToolActivity::Tool::verifyFolder);
    std::vector<std::string> names;
    for (const auto tool : zidodev::busyTools(running, activity_)) names.emplace_back(ToolActivity::rawName(tool));
    return names;
}

void ToolAwareAfterOffload::sweepLeftoverScratch(const std::set<std::string>& previous, const std::vector<Volume>& current) {
    if (hooks_.demo) return;
    LeftoverScratch::start(previous, current, activity_, hooks_.notify);
}

void ToolAwareAfterOffload::recordInCardLedger(const Volume& volume) { recorder_.recordOffload(volume); }

}  // namespace marlox::zidodev
