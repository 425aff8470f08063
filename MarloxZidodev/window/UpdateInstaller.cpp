#include "window/UpdateInstaller.h"

#include <algorithm>

#include <QUrl>

namespace marlox::zidodev {

bool UpdateInstaller::downloadOnly(const std::vector<Block>& blocks) {
    return std::any_of(blocks.begin(), blocks.end(), [](Block b) {
        return b == Block::noDMGURL || b == Block::noChecksum || b == Block::insecureDMGURL;
    });
}

std::optional<std::string> UpdateInstaller::safeHTTPSURL(const std::string& address) {
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != "https" || url.host().isEmpty()) return std::nullopt;
    return address;
}

}  // namespace marlox::zidodev
