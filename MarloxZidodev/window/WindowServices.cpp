#include "window/WindowServices.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

namespace marlox::zidodev {

WindowServices WindowServices::live() {
    WindowServices s;
    s.openURL = [](const std::string& url) { return QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
    s.chooseFolders = [](const QString& prompt, const QString& message) {
        QFileDialog dialog(nullptr, message);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, prompt);
        std::vector<std::filesystem::path> picked;
        if (dialog.exec() == QDialog::Accepted)
            for (const auto& f : dialog.selectedFiles()) picked.emplace_back(f.toStdString());
        return picked;
    };
    return s;
}

}  // namespace marlox::zidodev
