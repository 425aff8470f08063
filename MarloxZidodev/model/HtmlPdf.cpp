#include "model/HtmlPdf.h"

#include <unistd.h>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "platform/BoundedProcess.h"

namespace marlox::zidodev {

std::optional<std::string> printHtmlToPdf(const std::string& html, int timeoutSeconds) {
    QString browser;
    for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
        browser = QStandardPaths::findExecutable(name);
        if (!browser.isEmpty()) break;
    }
    if (browser.isEmpty()) return std::nullopt;
    QTemporaryDir folder;
    if (!folder.isValid()) return std::nullopt;
    const QString page = folder.filePath("record.html"), pdf = folder.filePath("record.pdf");
    {
        QFile file(page);
        if (!file.open(QIODevice::WriteOnly)) return std::nullopt;
        file.write(html.data(), static_cast<qint64>(html.size()));
    }
    QStringList arguments{"--headless",
                          "--disable-gpu",
                          "--no-first-run",
                          "--disable-background-networking",
                          "--disable-component-update",
                          "--disable-sync",
                          "--no-pdf-header-footer",
                          "--user-data-dir=" + folder.filePath("profile"),
                          "--print-to-pdf=" + pdf,
                          QUrl::fromLocalFile(page).toString()};
    // Chromium refuses to start its sandbox as root; the page is the application's own document.
    if (::geteuid() == 0) arguments.prepend("--no-sandbox");
    std::vector<std::string> argv{browser.toStdString()};
    for (const auto& argument : arguments) argv.push_back(argument.toStdString());
    BoundedProcess::Options options;
    options.timeout = timeoutSeconds;
    // The browser's helpers share its group; only the browser itself is waited for.
    options.captureOutput = false;
    options.machineReadable = false;
    const auto outcome = BoundedProcess::run(argv, options);
    if (!outcome || !outcome->succeeded()) return std::nullopt;
    QFile out(pdf);
    if (!out.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = out.readAll();
    if (!bytes.startsWith("%PDF")) return std::nullopt;
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace marlox::zidodev
