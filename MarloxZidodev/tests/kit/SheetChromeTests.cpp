#include "kit/SheetChrome.h"

#include <QAccessible>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "kit/BrandFonts.h"
#include "kit/Buttons.h"
#include "kit/DialogPieces.h"
#include "kit/KitText.h"
#include "kit/Notes.h"
#include "kit/Pills.h"
#include "kit/ZidodevTextField.h"
#include "tests/support/Goldens.h"
#include "tests/support/ScopedStrings.h"

using namespace marlox;
using namespace marlox::kit;

namespace {

// A window of the stage with a sheet over it, as a screen would show one.
struct Window {
    QWidget root;
    StageBackground* stage;
    SheetChrome* sheet = nullptr;

    explicit Window(QSize size = {900, 600}) {
        root.resize(size);
        stage = new StageBackground(&root);
        stage->setGeometry(root.rect());
    }
    SheetChrome* present(SheetChrome::Options options, QWidget* content, QWidget* sidebar = nullptr, QWidget* footer = nullptr) {
        sheet = new SheetChrome(std::move(options), content, sidebar, footer, &root);
        sheet->setGeometry(root.rect());
        return sheet;
    }
    QImage grab() { return test::grabWidget(root, root.size()); }
};

QWidget* sampleContent() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(22, 18, 22, 18);
    column->setSpacing(12);
    column->addWidget(new CautionNote(QStringLiteral("The card is still mounted"),
                                      {QStringLiteral("Eject it before the next offload.\n\nNothing was erased.")},
                                      CautionTone::caution));
    column->addWidget(new AssuranceNote(QStringLiteral("Every copy was read back and matched its checksum."), Glyph::verify,
                                        Theme::statusGreen));
    column->addWidget(new SettingsRow(QStringLiteral("Verify after copy"), new RadedidOvivir(true)));
    column->addWidget(new PillPair({{1, QStringLiteral("XXH64"), QStringLiteral("fast")}, {2, QStringLiteral("MD5"), std::nullopt}}, 1));
    column->addWidget(new ZidodevTextField(QString(), QStringLiteral("Card name")));
    column->addWidget(new HelperText(QStringLiteral("Names may use letters, digits and dashes.")));
    column->addStretch(1);
    return content;
}

QWidget* sampleSidebar() {
    auto* side = new QWidget;
    side->setFixedWidth(180);
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(16, 18, 16, 18);
    column->addWidget(new MonoLabel(QStringLiteral("SOURCES"), 10, 0.14, Theme::inkMuted));
    column->addWidget(new StatusChip(QStringLiteral("A001")));
    column->addStretch(1);
    return side;
}

QWidget* sampleFooter() {
    auto* footer = new QWidget;
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new GlassButton(QStringLiteral("Cancel")));
    row->addWidget(new PrimaryButton(QStringLiteral("Start")));
    return footer;
}

}  // namespace

TEST(SheetChrome, MatchesItsGolden) {
    if (!registerBundledFonts()) GTEST_SKIP() << "the brand font files are not installed: the golden is set in them";
    test::ScopedStrings english({{"en", {}}}, "en");
    Window window;
    window.present({QStringLiteral("Offload"), QStringLiteral("A001 \u2192 2 drives"), 640.0, 460.0,
                    QStringLiteral("3 FILES \u00B7 12.4 GB"), [] {}},
                   sampleContent(), sampleSidebar(), sampleFooter());
    test::expectMatchesGolden(window.grab(), "kit/sheet-frame.png", 0.01);
}
