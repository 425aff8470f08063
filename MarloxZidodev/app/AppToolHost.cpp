#include "app/AppToolHost.h"

#include <QFileDialog>

#include "model/AppModel.h"

namespace marlox::zidodev {

bool AppToolHost::isDemo() const { return model_.isDemo(); }

VerifyToolSettings AppToolHost::verifySettings() const {
    const auto& p = model_.prefs().data();
    return {p.sealFormat, p.sealChecksum, p.sealDirectoryHashes, p.compareByContent, p.reportMailRecipients, p.clockFormat,
            p.reportPageSize};
}

void AppToolHost::storeVerifySettings(const VerifyToolSettings& s) {
    model_.prefs().update([&](OrganizePrefs& p) {
        p.sealFormat = s.sealFormat;
        p.sealChecksum = s.sealChecksum;
        p.sealDirectoryHashes = s.sealDirectoryHashes;
        p.compareByContent = s.compareByContent;
        p.reportMailRecipients = s.reportMailRecipients;
    });
}

void AppToolHost::toolBegan(std::string_view tool) {
    ++running_[std::string(tool)];
    model_.refreshRunHold();
}

void AppToolHost::toolEnded(std::string_view tool) {
    const auto found = running_.find(tool);
    if (found != running_.end() && --found->second <= 0) running_.erase(found);
    model_.refreshRunHold();
}

std::vector<std::string> AppToolHost::runningTools() const {
    std::vector<std::string> tools;
    for (const auto& [name, count] : running_)
        if (count > 0) tools.push_back(name);
    return tools;
}

std::vector<std::filesystem::path> AppToolHost::choose(const ChooserRequest& request) {
    QFileDialog dialog(window_, request.prompt);
    dialog.setLabelText(QFileDialog::Accept, request.prompt);
    dialog.setOption(QFileDialog::DontUseNativeDialog, false);
    switch (request.select) {
        case ChooserRequest::Select::oneFolder:
        case ChooserRequest::Select::folders:
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly);
            break;
        case ChooserRequest::Select::folderOrFile: dialog.setFileMode(QFileDialog::ExistingFile); break;
    }
    if (!request.message.isEmpty()) dialog.setWindowTitle(request.message);
    if (dialog.exec() != QDialog::Accepted) return {};
    std::vector<std::filesystem::path> picked;
    for (const auto& file : dialog.selectedFiles()) picked.emplace_back(file.toStdString());
    return picked;
}

std::optional<std::filesystem::path> AppToolHost::chooseSaveLocation(const SaveRequest& request) {
    const QString start = QString::fromStdString((request.startFolder / request.name.toStdString()).string());
    const QString file = QFileDialog::getSaveFileName(window_, request.title, start);
    if (file.isEmpty()) return std::nullopt;
    return std::filesystem::path(file.toStdString());
}

}  // namespace marlox::zidodev
