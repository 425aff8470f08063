#pragma once
// The custom report logo: an image the person picks, imported once as "report-logo.png" in the
// application's data folder with its longest edge at most 1024 pixels, and the thumbnails the
// Reports page shows of it and of the shipped logo. Main thread (QImage decoding of a file the
// person chose, small by nature).
#include <filesystem>
#include <optional>
#include <string>

#include <QImage>

namespace marlox::zidodev::ReportLogo {

inline constexpr const char* fileName = "report-logo.png";

// Reads `source` as an image, scales it down to fit 1024 pixels on its longest edge, writes it as
// PNG to `folder`/report-logo.png (made with its parents when missing), replacing an earlier one.
// Answers the written path, or none when the file is not an image or cannot be written (the
// earlier logo then stays as it was).
std::optional<std::filesystem::path> import(const std::filesystem::path& source, const std::filesystem::path& folder);

// The custom logo path the page shows: the stored one, else the imported file when it exists.
std::optional<std::string> customPath(const std::optional<std::string>& stored, const std::filesystem::path& folder);

// The image of a logo file, loaded again only when its path or modification time changed.
class TileCache {
public:
    const QImage& image(const std::string& path);

private:
    std::string key_;
    QImage cached_;
};

}  // namespace marlox::zidodev::ReportLogo
