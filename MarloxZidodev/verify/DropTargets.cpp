#include "verify/DropTargets.h"

#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

#include "kit/BrandFonts.h"
#include "kit/Glyphs.h"
#include "kit/KitText.h"
#include "kit/Surfaces.h"
#include "kit/Theme.h"
#include "model/ToolText.h"
#include "verify/DropIntake.h"
#include "verify/ViewPieces.h"

namespace marlox::zidodev {

using kit::Theme::withOpacity;

std::vector<std::string> droppedItems(const QMimeData& data) {
    std::vector<std::string> lines;
    if (data.hasFormat(QStringLiteral("text/uri-list"))) {
        // RFC 2483: one URI per line, CR LF between them, "#" starts a comment line.
        for (const QByteArray& raw : data.data(QStringLiteral("text/uri-list")).split('\n')) {
            const QByteArray line = raw.trimmed();
            if (!line.isEmpty() && !line.startsWith('#')) lines.push_back(line.toStdString());
        }
    } else {
        for (const QUrl& url : data.urls()) lines.push_back(url.toString(QUrl::FullyEncoded).toStdString());
    }
    std::vector<std::string> items;
    for (const auto& line : lines) {
        const bool claimsFile = line.size() >= 5 && QByteArray::fromStdString(line.substr(0, 5)).toLower() == "file:";
        if (!claimsFile) continue;
        items.push_back(DropIntake::filePath(line) ? line : std::string(unreadableDropItem));
    }
    return items;
}

VerifyDropStrip::VerifyDropStrip(std::optional<std::string> target, bool hovering, QWidget* parent)
    : QWidget(parent), target_(std::move(target)), hovering_(hovering) {
    setObjectName("dropStrip");
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(12);
    line->addWidget(new kit::GlyphIcon(kit::Glyph::folder, 18, 2, kit::Theme::accent, std::nullopt, this), 0,
                    Qt::AlignVCenter);
    if (target_) {
        path_ = verifyui::pathLine(QString::fromStdString(*target_), kit::monoFont(13), kit::Theme::ink, this);
        path_->setLayoutDirection(Qt::LeftToRight);
        path_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        path_->setMinimumWidth(24);
        line->addWidget(path_, 0, Qt::AlignVCenter);
    }
    // The flexible space: at least 8 points, with the row's spacing on both sides (a spacer
    // item gets none of its own).
    line->addSpacerItem(new QSpacerItem(12 + 8 + 12, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* instruction = new kit::KitText(this->instruction(), kit::brandFont(kit::FontWeight::regular, 12.5),
                                         kit::Theme::inkMuted, this);
    instruction->setObjectName("instruction");
    instruction->setLines(kit::KitText::Lines::single);
    line->addWidget(instruction, 0, Qt::AlignVCenter);
}

QString VerifyDropStrip::instruction() const {
    return target_ ? appText("Drop another folder, .mhl or list here") : appText("Drop a folder, .mhl or checksum list here");
}

void VerifyDropStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const QPainterPath shape = kit::continuousRoundedRect(box, 12);
    painter.fillPath(shape, withOpacity(kit::Theme::accent, hovering_ ? 0.12 : 0.05));
    // Dashes of 6 on and 4 off, in points (Qt counts them in pen widths); drawn inside the edge.
    QPen dashed(withOpacity(kit::Theme::accent, hovering_ ? 1.0 : 0.6), 1.5);
    dashed.setDashPattern({6 / 1.5, 4 / 1.5});
    painter.strokePath(kit::continuousRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 11.25), dashed);
}

}  // namespace marlox::zidodev
