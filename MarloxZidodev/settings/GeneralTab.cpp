#include "settings/GeneralTab.h"

#include <QDateTime>
#include <QHBoxLayout>

#include "kit/BrandFonts.h"
#include "kit/KitText.h"
#include "kit/Motion.h"
#include "kit/Notes.h"
#include "kit/Theme.h"
#include "model/Prefs.h"
#include "model/QueueTypes.h"
#include "platform/EngineInfo.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsFields.h"
#include "settings/SettingsHost.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsText.h"
#include "text/Language.h"

namespace marlox::zidodev::settings {

namespace Theme = kit::Theme;

namespace {


QString languageTitle(const std::optional<Language>& choice, Language device) {
    if (!choice) return localized("Follow the Mac (%@)", {std::string(device.native())});
    return qs(choice->native());
}

}  // namespace

std::string GeneralTab::legalPageURL(std::string_view path) { return std::string(EngineInfo::webSite) + std::string(path); }

Moment GeneralTab::rolloverMoment(std::optional<std::int64_t> minutes, Moment at) {
    const std::int64_t m = minutes.value_or(EffectiveDatePrefs::fourAM.rolloverMinutes.value_or(240));
    const QDate today = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(epochSeconds(at))).date();
    const QDateTime moment(today, QTime(static_cast<int>(m / 60 % 24), static_cast<int>(m % 60)));
    if (!moment.isValid()) return at;
    return momentFromEpoch(static_cast<double>(moment.toSecsSinceEpoch()));
}

std::int64_t GeneralTab::rolloverMinutes(Moment typed) {
    const QTime time = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(epochSeconds(typed))).time();
    return time.hour() * 60 + time.minute();
}

QString GeneralTab::livePreview(const EffectiveDatePrefs& prefs, Moment at) {
    return localized("Now resolves to: %@", {Clock::dayBucket(Clock::effectiveDate(prefs, at))});
}

GeneralTab::GeneralTab(SettingsView& view, QWidget* parent) : SettingsPage(view, parent) {
    languageSection();
    timeFormatSection();
    autoSourceSection();
    copyCompletesSection();
    queueSection();
    notificationsSection();
    dateSection();
    crashSection();
}

void GeneralTab::languageSection() {
    auto* section = addSection(localized("LANGUAGE"));
    MenuButton::Style style{
        kit::brandFont(kit::FontWeight::regular, 12), Theme::inkDim, 28, 14, false, 8, Qt::transparent};
    language_ = new MenuButton(QString(), style);
    language_->setObjectName(QStringLiteral("settings.appLanguage"));
    connect(language_, &MenuButton::chosen, this, [this](const QVariant& value) {
        host().chooseLanguage(value.isValid() ? Language::fromRawValue(ss(value.toString())) : std::nullopt);
    });
    section->add(new kit::SettingsRow(localized("App language"), language_));
    relaunch_ = help(localized("Quit and reopen Marlox Vudoduz to switch the language."));
    section->add(relaunch_);
    bind([this] {
        const auto choice = host().languageOverride();
        const Language device = host().deviceLanguage();
        language_->setTitle(languageTitle(choice, device));
        std::vector<MenuButton::Option> options{{QVariant(), languageTitle(std::nullopt, device), !choice}};
        for (const Language& language : Language::allCases())
            options.push_back({qs(language.rawValue()), qs(language.native()), choice == language});
        language_->setOptions(std::move(options));
        relaunch_->setVisible(host().languageRelaunchNeeded());
    });
}

void GeneralTab::timeFormatSection() {
    auto* section = addSection(localized("TIME FORMAT"), 10);
    std::vector<kit::PillPair::Option> options;
    for (ClockFormat format : ClockFormat::allCases())
        options.push_back({qs(format.rawValue()), qs(format.label()), qs(format.example())});
    clock_ = pillRow(
        std::move(options), [](const OrganizePrefs& p) { return QVariant(qs(p.clockFormat)); },
        [](OrganizePrefs& p, const QVariant& value) { p.clockFormat = ss(value.toString()); });
    section->add(clock_);
    section->add(
        help(localized("Applies to reports and notifications. File names, logs and MHL stamps stay 24-hour so "
                       "they sort correctly.")));
}

void GeneralTab::autoSourceSection() {
    auto* section = addSection(localized("AUTO-SET SOURCES"));
    section->add(toggleRow(
        localized("Auto-set a disk as a source when its name matches"),
        [](const OrganizePrefs& p) { return p.autoSourceMatch; },
        [](OrganizePrefs& p, bool on) { p.autoSourceMatch = on; }));
    const QString defaults = qs(OrganizePrefs{}.autoSourcePatterns);
    patterns_ = new SettingsTextField(qs(data().autoSourcePatterns), defaults);
    connect(patterns_, &SettingsTextField::edited, this,
            [this](const QString& text) { update([&](OrganizePrefs& p) { p.autoSourcePatterns = ss(text); }); });
    section->add(captionedRow(localized("Patterns"), 74, patterns_, true));
    section->add(
        help(localized("Semicolon-separated, case-insensitive, * matches any run. System volumes are never sources.")));
    auto* autoStart = toggleRow(
        localized("Start the transfer as soon as a card is auto-assigned"),
        [](const OrganizePrefs& p) { return p.autoStartOnCardInsert; },
        [](OrganizePrefs& p, bool on) { p.autoStartOnCardInsert = on; });
    section->add(
        ruledRow(true, column({autoStart, help(localized("Needs a destination. If a name pattern has no value "
                                                         "yet, the transfer panel opens instead of starting."))},
                              12)));
    bind([this, autoStart] {
        patterns_->setText(qs(data().autoSourcePatterns));
        patterns_->setFieldEnabled(data().autoSourceMatch);
        setDimmed(autoStart->control(), !data().autoSourceMatch);
    });
}

void GeneralTab::copyCompletesSection() {
    auto* section = addSection(localized("WHEN A COPY COMPLETES"));
    section->add(toggleRow(
        localized("Offer to eject the card"), [](const OrganizePrefs& p) { return p.offerEjectAfterZidodev; },
        [](OrganizePrefs& p, bool on) { p.offerEjectAfterZidodev = on; }));
    auto* chip = new kit::StatusChip(localized("DESTRUCTIVE"), Theme::statusRed,
                                     Theme::withOpacity(Theme::statusRed, 0.14), 2, 5);
    auto* erase = toggleRow(
        localized("Offer to Safe Erase the card"), [](const OrganizePrefs& p) { return p.offerSafeEraseAfterZidodev; },
        [](OrganizePrefs& p, bool on) { p.offerSafeEraseAfterZidodev = on; }, {}, chip,
        kit::RadedidOvivirRole::destructive);
    safeEraseCaution_ = new Slot;
    safeEraseHelp_ =
        help(localized("Offers a reversible “fake format” of the card once its transfers finish. Off by "
                       "default. Read the warning before enabling it."));
    section->add(ruledRow(true, column({erase, safeEraseCaution_, safeEraseHelp_}, 12)));
    section->add(
        help(localized("You are always asked first. With both on you get one dialog per card, Eject first. "
                       "Nothing unmounts a card on its own.")));
    bind([this] {
        const bool on = data().offerSafeEraseAfterZidodev;
        safeEraseHelp_->setVisible(!on);
        if (!on) {
            safeEraseCaution_->setContent(nullptr);
            return;
        }
        const QString warning =
            localized(
                "The offer appears when every transfer for a card has finished and the copy mode checked the "
                "destination. Every tier does, Fast included: Fast checks file sizes only and only Pro reads the copy "
                "back. That is a weaker check than the Safe Erase screen makes: it does NOT compare the card against "
                "the backup file by file, because a preset that flattens folders or skips file types is meant to "
                "leave them different. So the card is erased on the strength of the copy having completed, not on "
                "proof that everything on it exists elsewhere.") +
            QStringLiteral("\n\n") +
            localized(
                "Nothing is ever erased without you clicking through a second confirmation naming the card, "
                "ticking an acknowledgement, and entering your administrator password. Only removable, "
                "ejectable cards that were sources of the copy are ever offered, never an internal disk or a "
                "network drive. The erase stays reversible until the camera does a real format.") +
            QStringLiteral("\n\n") +
            localized(
                "If you want the stronger, file-by-file backup check, use the Safe Erase screen instead. It is "
                "unchanged and still requires every card file to be found in a watched backup folder.");
        if (!safeEraseCaution_->content())
            safeEraseCaution_->setContent(
                new kit::CautionNote(localized("This can lose footage if you are not careful."),
                                     kit::paragraphs(warning), kit::CautionTone::caution));
    });
}

void GeneralTab::queueSection() {
    auto* section = addSection(localized("QUEUE MODE"));
    std::vector<kit::PillPair::Option> options;
    for (QueueStrategy strategy : QueueStrategy::allCases())
        options.push_back({qs(strategy.rawValue()), qs(strategy.label()), std::nullopt});
    queue_ = pillRow(
        std::move(options), [](const OrganizePrefs& p) { return QVariant(qs(p.queueMode.rawValue())); },
        [](OrganizePrefs& p, const QVariant& value) {
            p.queueMode = QueueStrategy::fromRawValue(ss(value.toString())).value_or(p.queueMode);
        },
        [this](const QVariant&) { host().setQueueStrategy(data().queueMode); });
    section->add(queue_);
}

void GeneralTab::notificationsSection() {
    auto* section = addSection(localized("NOTIFICATIONS"));
    section->add(toggleRow(
        localized("Show macOS notifications"), [](const OrganizePrefs& p) { return p.nativeNotifications; },
        [](OrganizePrefs& p, bool on) { p.nativeNotifications = on; },
        [this](bool on) {
            if (on) {
                if (!host().isDemo() && !host().notificationsUnavailable()) host().requestNotificationPermission();
            } else if (host().hasTelemetry()) {
                host().countNotificationsSwitchedOff();
            }
        }));
    section->add(help(localized(
        "Only for things worth interrupting you: an available update, a transfer or source finishing, a transfer "
        "failing, and a verification issue. Disks mounting, transfers being queued and per-file results never reach "
        "macOS. They go to the bell in the window instead, which keeps them either way.")));
    notificationCaution_ = new NoteSlot;
    section->add(notificationCaution_);
    bind([this] {
        std::optional<QString> caution;
        if (data().nativeNotifications) {
            if (host().notificationsUnavailable())
                caution = localized(
                    "This build is not running from an application bundle, so macOS notifications "
                    "are unavailable. The bell in the window still records everything.");
            else if (const auto problem = host().notificationProblem())
                caution = qs(*problem);
        }
        notificationCaution_->show(caution);
    });
}

void GeneralTab::dateSection() {
    auto* section = addSection(localized("DATE & TIME"));
    section->add(toggleRow(
        localized("Pin an effective date/time"),
        [](const OrganizePrefs& p) { return p.effectiveDate.overrideEpoch.has_value(); },
        [](OrganizePrefs& p, bool on) {
            if (on)
                p.effectiveDate.overrideEpoch = epochSeconds(momentFromEpoch(kit::nowSeconds()));
            else
                p.effectiveDate.overrideEpoch.reset();
        }));
    effective_ = new MonoDateField(momentFromEpoch(kit::nowSeconds()), QStringLiteral("yyyy-MM-dd HH:mm"), 190);
    connect(effective_, &MonoDateField::dateEdited, this, [this](Moment date) {
        update([&](OrganizePrefs& p) { p.effectiveDate.overrideEpoch = epochSeconds(date); });
    });
    effectiveRow_ = captionedRow(localized("Effective"), 74, effective_, false);
    section->add(effectiveRow_);

    auto* rolloverToggle = toggleRow(
        localized("Tomorrow starts at a set time (before it counts as the previous day)"),
        [](const OrganizePrefs& p) { return p.effectiveDate.rolloverMinutes.has_value(); },
        [](OrganizePrefs& p, bool on) {
            p.effectiveDate.rolloverMinutes = on ? EffectiveDatePrefs::fourAM.rolloverMinutes : std::nullopt;
        });
    rollover_ = new MonoDateField(rolloverMoment(std::nullopt, momentFromEpoch(kit::nowSeconds())), QStringLiteral("HH:mm"), 90);
    connect(rollover_, &MonoDateField::dateEdited, this, [this](Moment date) {
        update([&](OrganizePrefs& p) { p.effectiveDate.rolloverMinutes = rolloverMinutes(date); });
    });
    rolloverRow_ = new QWidget;
    auto* line = rowLayout(14);
    rolloverRow_->setLayout(line);
    line->addWidget(caption(localized("Starts at"), 11, 74, rolloverRow_), 0, Qt::AlignVCenter);
    rollover_->setParent(rolloverRow_);
    line->addWidget(rollover_, 0, Qt::AlignVCenter);
    auto* nightHelp = help(localized("A night shoot in the small hours files under the day it started."));
    nightHelp->setParent(rolloverRow_);
    line->addWidget(nightHelp, 0, Qt::AlignVCenter);
    line->addStretch(1);
    section->add(ruledRow(true, column({rolloverToggle, rolloverRow_}, 12)));

    preview_ = new kit::KitText(QString(), kit::monoFont(11), Theme::accentSoft);
    section->add(preview_);
    bind([this] {
        const EffectiveDatePrefs& date = data().effectiveDate;
        effectiveRow_->setVisible(date.overrideEpoch.has_value());
        if (date.overrideEpoch) effective_->setDate(momentFromEpoch(*date.overrideEpoch));
        rolloverRow_->setVisible(date.rolloverMinutes.has_value());
        if (date.rolloverMinutes) rollover_->setDate(rolloverMoment(date.rolloverMinutes, momentFromEpoch(kit::nowSeconds())));
        preview_->setText(livePreview(date, momentFromEpoch(kit::nowSeconds())));
    });
}

void GeneralTab::crashSection() {
    auto* section = addSection(localized("CRASH AND USAGE REPORTS"));
    section->add(toggleRow(
        localized("Send crash and usage reports"), [](const OrganizePrefs& p) { return p.sendCrashReports; },
        [](OrganizePrefs& p, bool on) { p.sendCrashReports = on; },
        [this](bool on) {
            if (!host().hasTelemetry()) return;
            if (on) {
                host().recordInitialConsent(true);
                host().startCrashReportFlush();
            } else {
                host().applyCrashReportConsent(false);
            }
        }));
    auto* tagline = new kit::KitText(localized("Every crash sent is a bug that gets killed."),
                                     kit::brandFont(kit::FontWeight::semibold, 11), Theme::inkMuted);
    tagline->setLineSpacing(4.95);
    tagline->setMaximumWidth(560);
    section->add(tagline);
    section->add(help(localized(
        "If Vudoduz falls over at 2am with a card still in the reader, the next launch tells us exactly where in our "
        "code it failed, and that is the whole reason the next build doesn't do it to you again. The same switch "
        "sends a tally of what gets used: how many transfers, how many copies each made, which verification tier "
        "they ran in, and how often each tool is opened, so the work goes where the work is needed.")));
    section->add(
        help(localized("Reports carry the crash location plus app and macOS versions, counts, yes-or-no "
                       "answers. Never footage, never file, card or drive names, never account details. "
                       "Nothing personal is collected, and nothing is ever sold.")));
    auto* licence = new SettingsLinkButton(localized("Marlox App License Agreement"), Theme::ink);
    auto* privacy = new SettingsLinkButton(localized("Marlox Privacy Policy"), Theme::ink);
    connect(licence, &QAbstractButton::clicked, this, [this] { host().openURL(legalPageURL("/legal/app-license")); });
    connect(privacy, &QAbstractButton::clicked, this, [this] { host().openURL(legalPageURL("/legal/privacy")); });
    section->add(row({licence, privacy}, 14));
    crashStatus_ = new Slot;
    section->add(crashStatus_);
    bind([this] {
        const auto result = host().crashReportLastResult();
        if (!data().sendCrashReports || !result) {
            crashStatus_->setContent(nullptr);
            return;
        }
        if (host().crashReportLastResultIsProblem())
            crashStatus_->setContent(
                new kit::CautionNote(std::nullopt, kit::paragraphs(qs(*result)), kit::CautionTone::caution));
        else
            crashStatus_->setContent(new kit::KitText(qs(*result), kit::monoFont(11), Theme::inkMuted));
    });
}

}  // namespace marlox::zidodev::settings
