#include "kit/DarkPalette.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include "kit/Theme.h"

namespace marlox::kit {

QPalette darkPalette() {
    using namespace Theme;
    QPalette p;
    const QColor window = rgb(0x15141B), base = rgb(0x1B1A21), button = rgb(0x24232B);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, button);
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ToolTipBase, button);
        p.setColor(group, QPalette::Light, rgb(0x3A3844));
        p.setColor(group, QPalette::Midlight, dashStroke);
        p.setColor(group, QPalette::Mid, button);
        p.setColor(group, QPalette::Dark, rgb(0x0B0A0F));
        p.setColor(group, QPalette::Shadow, rgb(0x000000));
        p.setColor(group, QPalette::PlaceholderText, inkFaint);
        p.setColor(group, QPalette::BrightText, statusRed);
        p.setColor(group, QPalette::Link, statusBlue);
        p.setColor(group, QPalette::LinkVisited, accentSoft);
        const bool off = group == QPalette::Disabled;
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
            p.setColor(group, role, off ? inkGhost : ink);
        p.setColor(group, QPalette::Highlight, off ? rgb(0x3A3844) : accent);
        p.setColor(group, QPalette::HighlightedText, off ? inkMuted : ink);
    }
    return p;
}

void applyDarkPalette() {
    if (auto* fusion = QStyleFactory::create("Fusion")) QApplication::setStyle(fusion);
    QApplication::setPalette(darkPalette());
}

}  // namespace marlox::kit
