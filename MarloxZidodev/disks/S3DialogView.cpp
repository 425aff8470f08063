#include "disks/S3DialogView.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QShortcut>
#include <QUuid>
#include <QVBoxLayout>

#include "base/AsciiText.h"
#include "destinations/s3/S3Endpoint.h"
#include "kit/BrandFonts.h"
#include "kit/Buttons.h"
#include "kit/Notes.h"
#include "kit/SheetChrome.h"
#include "kit/Surfaces.h"
#include "kit/Theme.h"
#include "kit/ZidodevTextField.h"
#include "model/KeychainOutcome.h"
#include "model/OffMainThread.h"
#include "model/Prefs.h"
#include "settings/SettingsFields.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsPieces.h"
#include "settings/SettingsText.h"
#include "text/Bidi.h"

namespace marlox::zidodev {

using namespace settings;
using namespace marlox::kit;

namespace {

constexpr int kLabelWidth = 140;

QWidget* labelledRow(const QString& label, QWidget* control, QWidget* parent) {
    return captionedRow(label, kLabelWidth, control, true, parent);
}

}  // namespace

QString S3DialogView::label(Provider provider) {
    switch (provider) {
    case Provider::aws: return QStringLiteral("AWS S3");
    case Provider::backblaze: return QStringLiteral("Backblaze B2");
    case Provider::storj: return QStringLiteral("Storj");
    case Provider::wasabi: return QStringLiteral("Wasabi");
    case Provider::lyve: return QStringLiteral("Seagate Lyve");
    case Provider::minio: return localized("MinIO / Custom");
    }
    return {};
}

std::optional<std::string> S3DialogView::derivedEndpoint(Provider provider, std::string_view region) {
    const std::string r = region.empty() ? std::string("us-east-1") : std::string(region);
    switch (provider) {
    case Provider::aws: return std::nullopt;
    case Provider::backblaze: return "s3." + r + ".backblazeb2.com";
    case Provider::storj: return std::string("gateway.storjshare.io");
    case Provider::wasabi: return "s3." + r + ".wasabisys.com";
    case Provider::lyve: return "s3." + r + ".lyvecloud.seagate.com";
    case Provider::minio: return std::string();
    }
    return std::nullopt;
}

S3DialogView::S3DialogView(Prefs& prefs, S3SheetHost& host, QWidget* parent)
    : QWidget(parent), prefs_(prefs), host_(host) {
    coverParent(this);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(22, 20, 22, 20);
    column->setSpacing(20);

    auto* bucketSection = new SettingsSection(localized("BUCKET"), content);
    name_ = new SettingsTextField({}, localized("Studio archive"), true, content);
    bucketSection->add(labelledRow(localized("Display name"), name_, content));
    providerMenu_ =
        new MenuButton(label(provider_),
                       {monoFont(11), Theme::ink, 30, 11, true, 8, Theme::controlFill, Theme::controlStroke}, content);
    providerMenu_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    std::vector<MenuButton::Option> providers;
    for (Provider p : allProviders) providers.push_back({static_cast<int>(p), label(p)});
    providerMenu_->setOptions(providers);
    bucketSection->add(labelledRow(localized("Provider"), providerMenu_, content));
    region_ = new SettingsTextField({}, QStringLiteral("us-east-1"), true, content);
    region_->setText(QStringLiteral("us-east-1"));
    bucketSection->add(labelledRow(localized("Region"), region_, content));
    bucket_ = new SettingsTextField({}, QStringLiteral("my-dailies-bucket"), true, content);
    bucketSection->add(labelledRow(localized("Bucket"), bucket_, content));
    endpoint_ = new SettingsTextField({}, qs(S3Endpoint::exampleHost), true, content);
    endpoint_->setLayoutDirection(Qt::LeftToRight);
    endpointRow_ = labelledRow(localized("Endpoint"), endpoint_, content);
    bucketSection->add(endpointRow_);
    endpointNote_ = new NoteSlot(content);
    bucketSection->add(endpointNote_);
    prefix_ = new SettingsTextField({}, QStringLiteral("2026/ziraro"), true, content);
    bucketSection->add(labelledRow(localized("Prefix (optional)"), prefix_, content));
    preview_ = monoLine({}, 11, Theme::inkDim, content);
    bucketSection->add(preview_);
    column->addWidget(bucketSection);

    auto* credentials = new SettingsSection(localized("CREDENTIALS"), content);
    accessKey_ = new SettingsTextField({}, QStringLiteral("AKIA…"), true, content);
    credentials->add(labelledRow(localized("Access key ID"), accessKey_, content));
    secret_ = new ZidodevTextField({}, QStringLiteral("••••••••••••••••"), 30, 8, content);
    secret_->lineEdit()->setEchoMode(QLineEdit::Password);
    secret_->lineEdit()->setAccessibleName(localized("Secret access key"));
    credentials->add(labelledRow(localized("Secret access key"), secret_, content));
    credentials->add(new AssuranceNote(
        localized("Stored in the macOS Keychain, never written to preferences or logs, and never shown again."),
        Glyph::verify, Theme::statusGreen, 476, content));
    column->addWidget(credentials);
    column->addStretch(1);

    const auto footer = formFooter(localized("Cancel"), localized("Add Bucket"));
    add_ = footer.confirm;

    chrome_ = SheetChrome::filling(this,
                                   {.title = localized("Add S3 Destination"),
                                    .context = localized("A bucket this Mac can deliver to"),
                                    .width = 520,
                                    .height = std::nullopt,
                                    .footerNote = std::nullopt,
                                    .onClose = [this] { close(); },
                                    .fitsContentHeight = true},
                                   content, footer.bar);

    connect(footer.cancel, &QAbstractButton::clicked, this, &S3DialogView::close);
    connect(add_, &QAbstractButton::clicked, this, &S3DialogView::addBucket);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &S3DialogView::close);
    connect(providerMenu_, &MenuButton::chosen, this,
            [this](const QVariant& value) { setProvider(static_cast<Provider>(value.toInt())); });
    connect(region_, &SettingsTextField::edited, this, [this] { applyDerivedEndpoint(); });
    for (SettingsTextField* field : {name_, bucket_, endpoint_, prefix_, accessKey_})
        connect(field, &SettingsTextField::edited, this, &S3DialogView::refresh);
    connect(secret_->lineEdit(), &QLineEdit::textEdited, this, &S3DialogView::refresh);
    refresh();
}

void S3DialogView::setProvider(Provider provider) {
    provider_ = provider;
    providerMenu_->setTitle(label(provider));
    applyDerivedEndpoint();
}

void S3DialogView::applyDerivedEndpoint() {
    if (provider_ != Provider::aws && provider_ != Provider::minio)
        endpoint_->setText(qs(*derivedEndpoint(provider_, ss(region_->text()))));
    refresh();
}

std::optional<QString> S3DialogView::endpointProblem() const {
    const std::string endpoint(AsciiText::trimmingSpacesAndTabs(ss(endpoint_->text())));
    if (provider_ == Provider::aws || endpoint.empty()) return std::nullopt;
    const auto parsed = S3Endpoint::parse(endpoint);
    const auto* error = std::get_if<S3Error>(&parsed);
    if (!error) return std::nullopt;
    return qs(Bidi::isolating(error->errorDescription(), {"https://", "http://"}));
}

bool S3DialogView::canAdd() const {
    if (AsciiText::trimmingSpacesAndTabs(ss(bucket_->text())).empty()) return false;
    if (AsciiText::trimmingSpacesAndTabs(ss(accessKey_->text())).empty()) return false;
    if (secret_->text().isEmpty()) return false;
    if (AsciiText::trimmingSpacesAndTabs(ss(region_->text())).empty()) return false;
    if (provider_ == Provider::aws) return true;
    if (AsciiText::trimmingSpacesAndTabs(ss(endpoint_->text())).empty()) return false;
    return !endpointProblem();
}

QString S3DialogView::uriPreview() const {
    if (bucket_->text().isEmpty()) return {};
    QString uri = QStringLiteral("s3://") + bucket_->text();
    if (!prefix_->text().isEmpty()) uri += QStringLiteral("/") + prefix_->text();
    return uri;
}

QWidget* S3DialogView::previewLine() const { return preview_; }

void S3DialogView::refresh() {
    endpointRow_->setVisible(provider_ != Provider::aws);
    endpointNote_->show(provider_ == Provider::aws ? std::nullopt : endpointProblem());
    const QString preview = uriPreview();
    static_cast<MonoLine*>(preview_)->setText(preview);
    preview_->setVisible(!preview.isEmpty());
    add_->setEnabled(canAdd() && !saving_);
    for (QWidget* field : std::initializer_list<QWidget*>{name_, region_, bucket_, endpoint_, prefix_, accessKey_,
                                                          secret_, providerMenu_})
        field->setEnabled(!saving_);
}

void S3DialogView::addBucket() {
    if (!canAdd() || saving_) return;
    const std::string endpointText(AsciiText::trimmingSpacesAndTabs(ss(endpoint_->text())));
    const std::string bucket(AsciiText::trimmingSpacesAndTabs(ss(bucket_->text())));
    const std::string typedName = ss(name_->text());
    std::optional<std::string> endpoint;
    if (provider_ != Provider::aws && !endpointText.empty()) endpoint = endpointText;
    const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    const auto field = [](auto* edit) { return std::string(AsciiText::trimmingSpacesAndTabs(ss(edit->text()))); };
    const S3Config config(id, typedName.empty() ? bucket : typedName, field(region_), bucket, field(prefix_),
                          field(accessKey_), endpoint);
    std::string secret = ss(secret_->text());

    const S3ConfigAdd decision = S3ConfigAdd::decide(prefs_.data().s3Configs, config);
    if (const auto* refusal = std::get_if<S3ConfigAdd::Refuse>(&decision.value())) {
        host_.notifyActionFailed(refusal->text.app());
        secret_->setText({});
        close();
        return;
    }
    if (host_.isDemo()) {
        finishAdd(config, secret, true);
        return;
    }
    saving_ = true;
    refresh();
    S3SheetHost* host = &host_;
    const std::string account = config.uri();
    runOffMainThread<bool>(
        this, [host, account, secret] { return host->storeSecret(account, secret); },
        [this, config, secret](bool stored) { finishAdd(config, secret, stored); });
}

void S3DialogView::finishAdd(const S3Config& config, const std::string& secret, bool stored) {
    saving_ = false;
    if (!stored) {
        host_.notifyActionFailed(KeychainOutcome::s3SecretNotStored(config.name));
    } else {
        // Decided again: the saved list may have changed while the keyring answered.
        const S3ConfigAdd decision = S3ConfigAdd::decide(prefs_.data().s3Configs, config);
        if (const auto* refusal = std::get_if<S3ConfigAdd::Refuse>(&decision.value())) {
            host_.notifyActionFailed(refusal->text.app());
        } else {
            prefs_.update([&](OrganizePrefs& p) {
                if (const auto* replace = std::get_if<S3ConfigAdd::Replace>(&decision.value())) {
                    S3Config replaced = config;
                    replaced.id = p.s3Configs[replace->index].id;
                    p.s3Configs[replace->index] = replaced;
                } else {
                    p.s3Configs.push_back(config);
                }
            });
            host_.adoptBucket(config.uri(), secret);
        }
    }
    secret_->setText({});
    close();
}

void S3DialogView::close() {
    secret_->setText({});
    host_.closeSheet();
    emit closed();
}

}  // namespace marlox::zidodev
