#include "settings/ReportsTab.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "kit/BrandFonts.h"
#include "kit/Glyphs.h"
#include "kit/HairlineRule.h"
#include "kit/KitText.h"
#include "kit/Notes.h"
#include "kit/Surfaces.h"
#include "kit/TextFormats.h"
#include "kit/Theme.h"
#include "model/Prefs.h"
#include "proxies/ProxyRecipe.h"
#include "reports/ReportChrome.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsFields.h"
#include "settings/SettingsHost.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsText.h"
#include "text/Bidi.h"
#include "verify/ReportMail.h"

namespace marlox::zidodev::settings {

namespace Theme = kit::Theme;

namespace {

constexpr QSizeF kFace{72, 44};
constexpr double kCorner = 6;  // the remove button sits this far outside the face's corner

// The corner button of the custom tile: the red close glyph on a dark disc.
class RemoveLogoButton : public QAbstractButton {
public:
    explicit RemoveLogoButton(QWidget* parent) : QAbstractButton(parent) {
        const QString help = localized("Remove the custom logo");
        setToolTip(help);
        setAccessibleName(help);
        setFixedSize(19, 19);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::withOpacity(QColor(0x15, 0x14, 0x1B), 0.98));
        painter.drawEllipse(rect());
        kit::strokeGlyph(painter, kit::glyphDrawing(kit::Glyph::close), QRectF(rect()).adjusted(4, 4, -4, -4), 2.4,
                         Theme::statusRed);
    }
};

QFont titleFont(bool selected) {
    return kit::brandFont(selected ? kit::FontWeight::semibold : kit::FontWeight::regular, 11);
}

}  // namespace

// --- Logo tiles --------------------------------------------------------------------------------

LogoTile::LogoTile(Kind kind, const QString& title, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
    setText(title);
    setAccessibleName(kind == Kind::add ? localized("Choose…") : title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LogoTile::show(const QImage& image, bool selected) {
    image_ = image;
    if (selected_ != selected) setAccessibleDescription(selected ? localized("Selected") : QString());
    selected_ = selected;
    update();
}

QAbstractButton* LogoTile::removeButton() {
    if (!remove_) {
        remove_ = new RemoveLogoButton(this);
        remove_->move(static_cast<int>(kFace.width() + kCorner) - remove_->width() + 6, 0);
        remove_->show();
    }
    return remove_;
}

QSize LogoTile::sizeHint() const {
    const QFontMetricsF metrics(titleFont(true));
    const double width = std::max(kFace.width(), metrics.horizontalAdvance(text())) + kCorner;
    return {static_cast<int>(std::ceil(width)) + 6,
            static_cast<int>(std::ceil(kCorner + kFace.height() + 6 + metrics.height()))};
}

void LogoTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double faceWidth = std::max(kFace.width(), QFontMetricsF(titleFont(true)).horizontalAdvance(text()));
    const QRectF face((faceWidth - kFace.width()) / 2, kCorner, kFace.width(), kFace.height());
    if (kind_ == Kind::add) {
        QPen dashed(Theme::withOpacity(Theme::ink, 0.10), 1);
        dashed.setDashPattern({3, 3});
        painter.setPen(dashed);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        QFont font = kit::brandFont(kit::FontWeight::regular, 11);
        font.setUnderline(true);
        painter.setFont(font);
        painter.setPen(Theme::ink);
        painter.drawText(face, Qt::AlignCenter, localized("Choose…"));
    } else {
        kit::paintSurface(
            painter, face,
            selected_ ? kit::Surface{8, Theme::withOpacity(Theme::accent, 0.18), Theme::accent, 1.5}
                      : kit::Surface{8, Theme::withOpacity(Theme::ink, 0.05), Theme::withOpacity(Theme::ink, 0.10), 1});
        const QRectF inner = face.adjusted(6, 6, -6, -6);
        if (!image_.isNull()) {
            QSizeF fitted = QSizeF(image_.size()).scaled(inner.size(), Qt::KeepAspectRatio);
            painter.drawImage(QRectF(inner.center().x() - fitted.width() / 2, inner.center().y() - fitted.height() / 2,
                                     fitted.width(), fitted.height()),
                              image_);
        } else {
            painter.setFont(kit::monoFont(11));
            painter.setPen(Theme::accentSoft);
            painter.drawText(inner, Qt::AlignCenter, QStringLiteral("MARLOX"));
        }
    }
    const bool bold = selected_ && kind_ == Kind::logo;
    painter.setFont(titleFont(bold));
    painter.setPen(bold ? Theme::ink : Theme::inkDim);
    painter.drawText(QRectF(0, face.bottom() + 6, faceWidth, height() - face.bottom() - 6),
                     Qt::AlignHCenter | Qt::AlignTop, text());
}

// --- Texts -------------------------------------------------------------------------------------

std::optional<QString> ReportsTab::recipientsCaution(const std::string& stored) {
    const auto recipients = ReportMail::parseRecipients(stored);
    if (recipients.rejected.empty()) return std::nullopt;
    QStringList rejected;
    for (const auto& entry : recipients.rejected) rejected << qs(Bidi::isolated(entry));
    return localized("Not a usable address: %@. Those will be left out.", {ss(rejected.join(QStringLiteral(", ")))});
}

Language ReportsTab::reportLanguage(const std::string& stored) {
    return ReportLanguage::fromLproj(std::string_view(stored)).language();
}

std::string ReportsTab::reportLanguageCode(Language language) { return std::string(language.lproj()); }

QString ReportsTab::transferReportExplanation(const std::string& stored) {
    switch (CameraReportLocation::from(stored).value()) {
    case CameraReportLocation::destination:
        return localized(
            "Transfer reports go into a “Reports” folder inside EVERY folder the card was copied to, so "
            "each drive you hand over carries its own paperwork without it being mixed in with the clips. "
            "If no destination can be resolved, Documents is used rather than writing nothing.");
    case CameraReportLocation::besideMedia:
        return localized(
            "Transfer reports go into EVERY folder the card was copied to, next to the clips themselves "
            "with no “Reports” folder in between. Choose this when something downstream expects to find "
            "the paperwork at the top level. If no destination can be resolved, Documents is used rather "
            "than writing nothing.");
    case CameraReportLocation::custom:
        return localized(
            "Transfer reports go to the folder you choose. If it is unset or unavailable, Documents is "
            "used rather than writing nothing.");
    case CameraReportLocation::documents: break;
    }
    return localized(
        "Transfer reports go to Documents › %@, on this Mac only. Nothing is written to the drives you "
        "hand over.",
        {Bidi::isolated(ReportDeliveryPolicy::documentsFolderName)});
}

QString ReportsTab::cameraReportExplanation(const std::string& stored) {
    switch (CameraReportLocation::from(stored).value()) {
    case CameraReportLocation::destination:
        return localized(
            "Automatic reports go into a “Reports” folder inside EVERY folder the card was copied to, so each drive "
            "you hand over carries its own report (and its ALE and CSV, when those are switched on) without the "
            "paperwork being mixed in with the clips. Reports you generate by hand go beside every footage folder you "
            "added. If none can be resolved, Documents is used rather than writing nothing. If one drive cannot take "
            "the report, the others still get it and the status line names the one that missed out.");
    case CameraReportLocation::besideMedia:
        return localized(
            "The same folders as above, but with no “Reports” folder in between: the report, and its ALE and CSV when "
            "those are switched on, sit next to the clips in EVERY folder the card was copied to. Reports you "
            "generate by hand go into every footage folder you added. If none can be resolved, Documents is used "
            "rather than writing nothing. If one drive cannot take the report, the others still get it and the "
            "status line names the one that missed out.");
    case CameraReportLocation::custom:
        return localized(
            "Reports go to the folder you choose. If it is unset or unavailable, Documents is used rather "
            "than writing nothing.");
    case CameraReportLocation::documents: break;
    }
    return localized("Reports go to Documents › %@.", {Bidi::isolated(ReportDeliveryPolicy::documentsFolderName)});
}

QString ReportsTab::folderText(const std::string& path) { return kit::truncateMiddle(qs(path), 44); }

// --- Page --------------------------------------------------------------------------------------

ReportsTab::ReportsTab(SettingsView& view, QWidget* parent) : SettingsPage(view, parent) {
    headerSection();
    logoSection();
    mailSection();
    pageSizeSection();
    languageSection();
    outputSection(localized("TRANSFER REPORT OUTPUT"), transferReport_,
                  localized("Write a transfer report when a card finishes"),
                  &OrganizePrefs::autoTransferReportAfterZidodev, &OrganizePrefs::transferReportFormat,
                  &OrganizePrefs::transferReportLocation, false);
    outputSection(localized("TRANSFER LOG"), transferLog_,
                  localized("Leave a text receipt with each finished transfer"), &OrganizePrefs::transferLogEnabled,
                  nullptr, &OrganizePrefs::transferLogLocation, true);
    outputSection(localized("CAMERA REPORT OUTPUT"), cameraReport_,
                  localized("Generate a camera report when a card finishes"),
                  &OrganizePrefs::autoCameraReportAfterZidodev, &OrganizePrefs::cameraReportFormat,
                  &OrganizePrefs::cameraReportLocation, false);
    cameraNameBlock();
    clipSection();
    proxiesSection();
    auto* dayReport = new SettingsLinkButton(localized("Open the day report…"), Theme::ink);
    connect(dayReport, &QAbstractButton::clicked, this, [this] { host().openSheet(SettingsHost::Sheet::report); });
    layout()->addWidget(dayReport);
    layout()->setAlignment(dayReport, Qt::AlignLeading);
}

void ReportsTab::headerSection() {
    auto* section = addSection(localized("REPORT HEADER"));
    section->add(toggleRow(
        localized("Show the logo in the report header"), [](const OrganizePrefs& p) { return p.reportShowLogo; },
        [](OrganizePrefs& p, bool on) { p.reportShowLogo = on; }));
}

std::optional<std::string> ReportsTab::customLogoPath() const {
    return ReportLogo::customPath(data().reportLogoPath, host().applicationSupportFolder());
}

void ReportsTab::chooseLogo() {
    if (host().isDemo()) return;
    const auto file = host().chooseFile(ss(localized("Choose")), {"*.png", "*.jpg", "*.jpeg"});
    if (!file) return;
    if (const auto written = ReportLogo::import(*file, host().applicationSupportFolder()))
        update([&](OrganizePrefs& p) { p.reportLogoPath = written->string(); });
}

void ReportsTab::logoSection() {
    auto* section = addSection(localized("REPORT LOGO"));
    auto* tiles = new QWidget;
    auto* line = rowLayout(14);
    tiles->setLayout(line);
    defaultTile_ = new LogoTile(LogoTile::Kind::logo, localized("Default (Marlox)"), tiles);
    customTile_ = new LogoTile(LogoTile::Kind::logo, localized("Custom"), tiles);
    addTile_ = new LogoTile(LogoTile::Kind::add, localized("Custom"), tiles);
    for (QWidget* tile :
         {static_cast<QWidget*>(defaultTile_), static_cast<QWidget*>(customTile_), static_cast<QWidget*>(addTile_)})
        line->addWidget(tile, 0, Qt::AlignTop);
    line->addStretch(1);
    section->add(tiles);
    connect(defaultTile_, &QAbstractButton::clicked, this,
            [this] { update([](OrganizePrefs& p) { p.reportLogoPath.reset(); }); });
    connect(customTile_, &QAbstractButton::clicked, this, [this] {
        const auto path = customLogoPath();
        update([&](OrganizePrefs& p) { p.reportLogoPath = path; });
    });
    connect(addTile_, &QAbstractButton::clicked, this, &ReportsTab::chooseLogo);
    connect(customTile_->removeButton(), &QAbstractButton::clicked, this, [this] {
        const auto path = customLogoPath();
        update([&](OrganizePrefs& p) { p.reportLogoPath = path; });
        if (path) {
            std::error_code ignored;
            std::filesystem::remove(*path, ignored);
        }
        update([](OrganizePrefs& p) { p.reportLogoPath.reset(); });
    });

    logoPathRow_ = new QWidget;
    auto* pathLine = rowLayout(10);
    logoPathRow_->setLayout(pathLine);
    logoPath_ = monoLine(QString(), 9, Theme::inkFaint, logoPathRow_);
    auto* replace = new SettingsLinkButton(localized("Replace the custom logo…"), Theme::ink, true, logoPathRow_);
    connect(replace, &QAbstractButton::clicked, this, &ReportsTab::chooseLogo);
    pathLine->addWidget(logoPath_, 1, Qt::AlignVCenter);
    pathLine->addWidget(replace, 0, Qt::AlignVCenter);
    section->add(logoPathRow_);
    section->add(help(localized(
        "Embedded in exported reports when “Show the logo” is on. PNG or JPG; normalized to PNG and stored in "
        "Application Support. Choosing the default KEEPS your custom logo: switching back is one click, with no file "
        "to find again. The × on the thumbnail is the only thing that removes it.")));
    bind([this] {
        if (!lockup_) {
            const std::string png = host().defaultReportLogoPNG();
            lockup_ = QImage::fromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()));
        }
        const auto custom = customLogoPath();
        const bool customSelected = data().reportLogoPath.has_value();
        defaultTile_->show(*lockup_, !customSelected);
        customTile_->setVisible(custom.has_value());
        addTile_->setVisible(!custom);
        if (custom) customTile_->show(tiles_.image(*custom), customSelected);
        logoPathRow_->setVisible(custom.has_value());
        logoPath_->setText(custom ? qs(*custom) : QString());
    });
}

void ReportsTab::mailSection() {
    auto* section = addSection(localized("E-MAIL A REPORT"));
    recipients_ =
        new SettingsTextField(qs(data().reportMailRecipients), QStringLiteral("dop@example.com; producer@example.com"));
    recipients_->setLayoutDirection(Qt::LeftToRight);
    connect(recipients_, &SettingsTextField::edited, this,
            [this](const QString& text) { update([&](OrganizePrefs& p) { p.reportMailRecipients = ss(text); }); });
    section->add(captionedRow(localized("To"), 60, recipients_, true));
    recipientsNote_ = new NoteSlot;
    section->add(recipientsNote_);
    section->add(help(localized(
        "Used by the “E-mail this report” button on the Verify · Seal · Compare sheet. It opens a pre-composed "
        "message in your own mail client with the report attached. Marlox stores no mail server, user name or "
        "password, and sends nothing itself. Nothing leaves this Mac until you press Send.")));
    bind([this] {
        recipients_->setText(qs(data().reportMailRecipients));
        recipientsNote_->show(recipientsCaution(data().reportMailRecipients));
    });
}

void ReportsTab::pageSizeSection() {
    auto* section = addSection(localized("PDF PAGE SIZE"));
    pageSize_ = pillRow(
        {{QStringLiteral("usLetter"), localized("US Letter (8.5 × 11 in)"), std::nullopt},
         {QStringLiteral("a4"), localized("A4 (210 × 297 mm)"), std::nullopt}},
        [](const OrganizePrefs& p) { return QVariant(qs(p.reportPageSize)); },
        [](OrganizePrefs& p, const QVariant& value) { p.reportPageSize = ss(value.toString()); });
    section->add(pageSize_);
    section->add(help(localized(
        "Applies to every PDF Marlox renders: transfer reports and camera reports, generated by hand or "
        "automatically. It is a setting for this Mac, not for a preset: a preset shared with another facility must "
        "not change the paper their reports come out on.")));
}

void ReportsTab::languageSection() {
    auto* section = addSection(localized("REPORT LANGUAGE"));
    MenuButton::Style style{kit::brandFont(kit::FontWeight::regular, 12),
                            Theme::inkDim,
                            28,
                            14,
                            false,
                            8,
                            Theme::withOpacity(Theme::ink, 0.06),
                            Theme::withOpacity(Theme::ink, 0.12)};
    language_ = new MenuButton(QString(), style);
    language_->setObjectName(QStringLiteral("settings.reportLanguage"));
    connect(language_, &MenuButton::chosen, this, [this](const QVariant& value) {
        const auto language = Language::fromRawValue(ss(value.toString()));
        if (language) update([&](OrganizePrefs& p) { p.reportLanguage = reportLanguageCode(*language); });
    });
    section->add(new kit::SettingsRow(localized("Report language"), language_));
    section->add(
        help(localized("The language of every transfer log, report and report e-mail this Mac writes. "
                       "Checksum lists, MHL, ALE, CSV and JSON files stay in English, whatever this is set "
                       "to.")));
    bind([this] {
        const Language current = reportLanguage(data().reportLanguage);
        language_->setTitle(qs(current.native()));
        std::vector<MenuButton::Option> options;
        for (const Language& language : Language::allCases())
            options.push_back({qs(language.rawValue()), qs(language.native()), language == current});
        language_->setOptions(std::move(options));
    });
}

QWidget* ReportsTab::folderBlock(Output& output) {
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* line = new QWidget(block);
    auto* row = rowLayout(10);
    line->setLayout(row);
    output.folder = monoLine(QString(), 11, Theme::ink, line);
    output.choose = new SettingsLinkButton(localized("Choose…"), Theme::ink, true, line);
    output.clear = new SettingsLinkButton(localized("Clear"), Theme::inkMuted, true, line);
    row->addWidget(output.folder, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addSpacing(10);
    row->addWidget(output.choose, 0, Qt::AlignVCenter);
    row->addWidget(output.clear, 0, Qt::AlignVCenter);
    column->addWidget(line);
    auto* shared =
        help(localized("One folder, shared by the transfer report, the transfer log and the camera report: "
                       "whichever of them you send to “a custom folder” all land here."));
    shared->setParent(block);
    column->addWidget(shared);
    // The receipt follows the custom folder whichever block changed it.
    connect(output.choose, &QAbstractButton::clicked, this, [this] {
        if (host().isDemo()) return;
        const auto folder = host().chooseFolder(ss(localized("Choose Folder")),
                                                ss(localized("Choose where camera reports are written")));
        if (!folder) return;
        update([&](OrganizePrefs& p) { p.cameraReportCustomFolder = *folder; });
    });
    connect(output.clear, &QAbstractButton::clicked, this,
            [this] { update([](OrganizePrefs& p) { p.cameraReportCustomFolder.reset(); }); });
    MonoLine* folder = output.folder;
    SettingsLinkButton* clear = output.clear;
    bind([this, folder, clear] {
        const auto& custom = data().cameraReportCustomFolder;
        folder->setText(custom ? folderText(*custom) : localized("No folder chosen"));
        folder->setColor(custom ? Theme::ink : Theme::inkFaint);
        clear->setVisible(custom.has_value());
    });
    return block;
}

void ReportsTab::outputSection(const QString& title, Output& output, const QString& toggleLabel,
                               bool OrganizePrefs::*enabled, std::string OrganizePrefs::*format,
                               std::string OrganizePrefs::*place, bool placesFollowSwitch) {
    auto* section = addSection(title);
    section->add(toggleRow(
        toggleLabel, [enabled](const OrganizePrefs& p) { return p.*enabled; },
        [enabled](OrganizePrefs& p, bool on) { p.*enabled = on; }));
    if (format) {
        std::vector<kit::PillPair::Option> formats;
        for (ReportFormat f : ReportFormat::allCases())
            formats.push_back({qs(f.rawValue()), qs(f.label()), std::nullopt});
        output.format = pillRow(
            std::move(formats), [format](const OrganizePrefs& p) { return QVariant(qs(p.*format)); },
            [format](OrganizePrefs& p, const QVariant& value) { p.*format = ss(value.toString()); });
        section->add(captionedRow(localized("Format"), 66, output.format, false));
    }
    std::vector<ChoiceList::Option> places;
    for (CameraReportLocation location : CameraReportLocation::allCases())
        places.push_back({qs(location.rawValue()), qs(location.label())});
    output.places = new ChoiceList(std::move(places), qs(data().*place));
    connect(output.places, &ChoiceList::picked, this, [this, place](const QVariant& value) {
        const std::string chosen = ss(value.toString());
        if (data().*place != chosen) update([&](OrganizePrefs& p) { p.*place = chosen; });
    });
    section->add(output.places);
    output.folderBlock = folderBlock(output);
    section->add(output.folderBlock);
    if (format) {
        output.explanation = help(QString());
        section->add(output.explanation);
    } else {
        section->add(help(localized(
            "The receipt is plain text and always has been, so there is no format to choose. Switching it off "
            "removes only the copy that travels on the drive. The machine-readable record this app renders its own "
            "reports from is still written, so no transfer goes unrecorded.")));
    }
    const bool camera = place == &OrganizePrefs::cameraReportLocation;
    Output* shown = &output;
    bind([this, shown, enabled, place, placesFollowSwitch, camera] {
        shown->places->setSelection(qs(data().*place));
        if (placesFollowSwitch) shown->places->setListEnabled(data().*enabled);
        shown->folderBlock->setVisible(data().*place == "custom");
        if (shown->explanation)
            shown->explanation->setText(camera ? cameraReportExplanation(data().*place)
                                               : transferReportExplanation(data().*place));
    });
}

void ReportsTab::cameraNameBlock() {
    nameFormat_ =
        new SettingsTextField(qs(data().cameraReportNameFormat), QStringLiteral("{Source Name} — {YYYY}-{MM}-{DD}"));
    connect(nameFormat_, &SettingsTextField::edited, this,
            [this](const QString& text) { update([&](OrganizePrefs& p) { p.cameraReportNameFormat = ss(text); }); });
    auto* block = column({captionedRow(localized("File name"), 66, nameFormat_, true),
                          help(localized("Uses the same tokens as folder and file names: {Source Name}, {Counter}, "
                                         "{YYYY}-{MM}-{DD}, and your own details. Leave it empty for the built-in "
                                         "name, made of <report name>, <card> and <day>. The extension is added for "
                                         "you."))},
                         10);
    sections().back()->add(ruledRow(true, block));
    bind([this] { nameFormat_->setText(qs(data().cameraReportNameFormat)); });
}

void ReportsTab::clipSection() {
    auto* section = addSection(localized("CLIP AWARENESS"));
    section->add(toggleRow(
        localized("Probe transferred media for duration, dimensions, codec, and thumbnails"),
        [](const OrganizePrefs& p) { return p.clipAwareness; },
        [](OrganizePrefs& p, bool on) { p.clipAwareness = on; }));
    section->add(
        help(localized("Runs after each transfer completes, off the copy path, using AVFoundation and "
                       "QuickLook. Results are folded into the day report.")));
}

void ReportsTab::proxiesSection() {
    auto* section = addSection(localized("PROXIES"));
    section->add(toggleRow(
        localized("Make editorial proxies when a card finishes"),
        [](const OrganizePrefs& p) { return p.autoProxiesAfterZidodev; },
        [](OrganizePrefs& p, bool on) { p.autoProxiesAfterZidodev = on; }));
    section->add(help(localized(
        "Off by default, deliberately. A day of 4K is hours of work on every core this Mac has, with the fans up, "
        "and on a set cart that is a real cost. It runs only after every transfer of a card is terminal, so it can "
        "never slow a copy or fail one, and a clip it cannot transcode is reported and skipped rather than stopping "
        "the rest.")));
    std::vector<kit::PillPair::Option> codecs;
    for (ProxyRecipe::Codec codec : ProxyRecipe::Codec::allCases())
        codecs.push_back({qs(codec.rawValue()), qs(codec.displayName()), std::nullopt});
    codec_ = pillRow(
        std::move(codecs), [](const OrganizePrefs& p) { return QVariant(qs(p.proxyCodec)); },
        [](OrganizePrefs& p, const QVariant& value) { p.proxyCodec = ss(value.toString()); });
    section->add(codec_);
    std::vector<kit::PillPair::Option> sizes;
    for (std::int64_t edge : ProxyRecipe::sizePresets)
        sizes.push_back({QVariant::fromValue<qlonglong>(edge), QString::number(edge), std::nullopt});
    sizes.push_back({QVariant::fromValue<qlonglong>(0), localized("Native"), std::nullopt});
    size_ = pillRow(
        std::move(sizes), [](const OrganizePrefs& p) { return QVariant::fromValue<qlonglong>(p.proxyLongestEdge); },
        [](OrganizePrefs& p, const QVariant& value) { p.proxyLongestEdge = value.toLongLong(); });
    section->add(size_);
    section->add(toggleRow(
        localized("Bake the selected camera look into the proxies"),
        [](const OrganizePrefs& p) { return p.proxyBakeLook; },
        [](OrganizePrefs& p, bool on) { p.proxyBakeLook = on; }));
    section->add(help(localized(
        "Encoded with VideoToolbox, so nothing is licensed and nothing is bundled for it. Clips in a container macOS "
        "cannot open are decoded by the bundled FFmpeg, which in this build is picture only, so those proxies are "
        "SILENT and every row says so. R3D, BRAW and the other camera raws are refused by name. The exact look that "
        "was baked is written beside the proxies as a .cube.")));
    auto* open = new SettingsLinkButton(localized("Open Proxies…"), Theme::ink);
    connect(open, &QAbstractButton::clicked, this, [this] { host().openSheet(SettingsHost::Sheet::proxies); });
    section->add(open);
}

}  // namespace marlox::zidodev::settings
