#pragma once
// The icon of a listed volume: the desktop's icon for its mounted path, fetched once per path and
// size and kept for the life of the process; when there is none (an empty, missing or URL-like
// path) a line symbol for the volume's kind in a palette tint. Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include <QColor>
#include <QImage>
#include <QWidget>

#include "kit/Glyphs.h"
#include "model/Volume.h"

namespace marlox::kit {

class VolumeIconCache {
public:
    // Where icons come from: the image for an existing path at a square size, or a null image.
    using Source = std::function<QImage(const QString& path, int size)>;

    // The desktop's icon for a file-system item (its icon theme through Qt).
    static QImage desktopIcon(const QString& path, int size);

    explicit VolumeIconCache(Source source = desktopIcon) : source_(std::move(source)) {}
    static VolumeIconCache& shared();

    // "<path>@<size truncated to whole points>".
    static std::string key(const std::string& path, double size);
    // The stored image, else the source's for an existing, non-URL path (then stored); none when
    // the path is empty, holds "://", does not exist or the source has no icon. Failures are not
    // remembered.
    std::optional<QImage> icon(const std::string& path, double size);
    std::size_t count() const { return cache_.size(); }

private:
    Source source_;
    std::unordered_map<std::string, QImage> cache_;
};

// The line symbol standing for a volume kind, and its tint.
GlyphDrawing volumeKindSymbol(VolumeKind kind);
QColor volumeKindTint(VolumeKind kind);

class VolumeIcon : public QWidget {
    Q_OBJECT
public:
    VolumeIcon(Volume volume, double size, const std::optional<QColor>& fallbackTint = std::nullopt,
               VolumeIconCache* cache = &VolumeIconCache::shared(), QWidget* parent = nullptr);

    // The image drawn now, or none when the kind's symbol stands in.
    std::optional<QImage> image() const;
    QColor symbolColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Volume volume_;
    double size_;
    std::optional<QColor> fallbackTint_;
    VolumeIconCache* cache_;
};

}  // namespace marlox::kit
