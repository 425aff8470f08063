#include "kit/VolumeIcon.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>

#include "kit/Theme.h"

namespace marlox::kit {

namespace {

using E = GlyphElement;
// The kinds' symbols, drawn like the glyphs on the 24-unit grid.
constexpr E kCard[] = {E::path("M8 3h8.5l3.5 3.5V19a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V7z"),
                       E::path("M9 7v3M12 7v3M15 7v3")};
constexpr E kDrive[] = {E::rect(3, 7, 18, 10, 2), E::path("M7 12h.5M11 12h6")};
constexpr E kDriveFilled[] = {E::rect(3, 7, 18, 10, 2), E::path("M6 10h12v4H6z"), E::path("M8 12h8")};
constexpr E kNetwork[] = {E::circle(12, 12, 9), E::path("M3 12h18M12 3a14 14 0 0 1 0 18a14 14 0 0 1 0-18")};
constexpr E kInternal[] = {E::rect(3, 5, 18, 14, 2), E::path("M3 13h18M7 16h.5M11 16h6")};
constexpr E kCloud[] = {E::path("M7 18a4.5 4.5 0 0 1-.6-8.96A6 6 0 0 1 18 9.5a4.25 4.25 0 0 1-.5 8.5z")};

}  // namespace

QImage VolumeIconCache::desktopIcon(const QString& path, int size) {
    const QIcon icon = QFileIconProvider().icon(QFileInfo(path));
    if (icon.isNull()) return {};
    return icon.pixmap(size, size).toImage();
}

VolumeIconCache& VolumeIconCache::shared() {
    static VolumeIconCache cache;
    return cache;
}

std::string VolumeIconCache::key(const std::string& path, double size) {
    return path + "@" + std::to_string(static_cast<long long>(std::trunc(size)));
}

std::optional<QImage> VolumeIconCache::icon(const std::string& path, double size) {
    const std::string k = key(path, size);
    if (const auto found = cache_.find(k); found != cache_.end()) return found->second;
    std::error_code ec;
    if (path.empty() || path.find("://") != std::string::npos || !std::filesystem::exists(path, ec))
        return std::nullopt;
    const int side = static_cast<int>(std::trunc(size));
    QImage image = source_(QString::fromStdString(path), side);
    if (image.isNull()) return std::nullopt;
    if (image.size() != QSize(side, side))
        image = image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    cache_.emplace(k, image);
    return image;
}

GlyphDrawing volumeKindSymbol(VolumeKind kind) {
    switch (kind.value()) {
    case VolumeKind::sdcard: return {kCard};
    case VolumeKind::usb:
    case VolumeKind::external: return {kDrive};
    case VolumeKind::ssd: return {kDriveFilled};
    case VolumeKind::network: return {kNetwork};
    case VolumeKind::system: return {kInternal};
    case VolumeKind::cloud: return {kCloud};
    }
    return {kDrive};
}

QColor volumeKindTint(VolumeKind kind) {
    switch (kind.value()) {
    case VolumeKind::sdcard:
    case VolumeKind::usb: return Theme::accent;
    case VolumeKind::ssd:
    case VolumeKind::external:
    case VolumeKind::cloud: return Theme::statusBlue;
    case VolumeKind::network: return Theme::inkMuted;
    case VolumeKind::system: return Theme::inkFaint;
    }
    return Theme::inkMuted;
}

VolumeIcon::VolumeIcon(Volume volume, double size, const std::optional<QColor>& fallbackTint, VolumeIconCache* cache,
                       QWidget* parent)
    : QWidget(parent), volume_(std::move(volume)), size_(size), fallbackTint_(fallbackTint), cache_(cache) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

std::optional<QImage> VolumeIcon::image() const { return cache_->icon(volume_.path, size_); }

QColor VolumeIcon::symbolColor() const { return fallbackTint_.value_or(volumeKindTint(volume_.kind)); }

QSize VolumeIcon::sizeHint() const {
    return QSize(static_cast<int>(std::ceil(size_)), static_cast<int>(std::ceil(size_)));
}

void VolumeIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF frame((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    if (const auto picture = image()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(frame, *picture);
        return;
    }
    // The symbol at 0.85 of the frame, centred.
    const double side = size_ * 0.85;
    const QRectF symbol(frame.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    strokeGlyph(painter, volumeKindSymbol(volume_.kind), symbol, 1.8, symbolColor());
}

}  // namespace marlox::kit
