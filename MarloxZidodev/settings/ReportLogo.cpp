#include "settings/ReportLogo.h"

#include <system_error>

#include <QPainter>
#include <QSaveFile>

#include <fmt/format.h>

#include "records/ReportLogoFit.h"

namespace marlox::zidodev::ReportLogo {

std::optional<std::filesystem::path> import(const std::filesystem::path& source, const std::filesystem::path& folder) {
    const QImage original(QString::fromStdString(source.string()));
    if (original.isNull()) return std::nullopt;
    const auto fit = ReportLogoFit::fittedPixelSize(original.width(), original.height());
    QImage bitmap = original.convertToFormat(QImage::Format_ARGB32);
    if (bitmap.width() != fit.width || bitmap.height() != fit.height) {
        QImage scaled(fit.width, fit.height, QImage::Format_ARGB32);
        if (scaled.isNull()) return std::nullopt;
        scaled.fill(Qt::transparent);
        QPainter painter(&scaled);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRect(0, 0, fit.width, fit.height), bitmap);
        painter.end();
        bitmap = std::move(scaled);
    }
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::filesystem::path target = folder / fileName;
    QSaveFile file(QString::fromStdString(target.string()));
    if (!file.open(QIODevice::WriteOnly) || !bitmap.save(&file, "PNG") || !file.commit()) return std::nullopt;
    return target;
}

std::optional<std::string> customPath(const std::optional<std::string>& stored, const std::filesystem::path& folder) {
    if (stored) return stored;
    if (folder.empty()) return std::nullopt;
    std::error_code error;
    const std::filesystem::path file = folder / fileName;
    if (std::filesystem::exists(file, error)) return file.string();
    return std::nullopt;
}

const QImage& TileCache::image(const std::string& path) {
    std::error_code error;
    const auto modified = std::filesystem::last_write_time(path, error);
    const std::string stamp =
        path + "|" + (error ? std::string("absent") : fmt::format("{}", modified.time_since_epoch().count()));
    if (stamp != key_) {
        key_ = stamp;
        cached_ = QImage(QString::fromStdString(path));
    }
    return cached_;
}

}  // namespace marlox::zidodev::ReportLogo
