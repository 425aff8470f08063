#pragma once
// The Add S3 Destination sheet: a bucket, its service, region, endpoint, optional prefix and
// access key pair become a saved bucket destination whose secret key lives only in the keyring
// and in the model's memory, and the bucket is selected for the next offload. The service is
// only an aid for filling in the endpoint. The keyring write runs on a worker, so a locked
// keyring's prompt never freezes the window; the secret is never shown, logged or written into
// the settings. Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QWidget>

#include "destinations/s3/S3Config.h"

namespace marlox::kit {
class PrimaryButton;
class SheetChrome;
class ZidodevTextField;
}  // namespace marlox::kit

namespace marlox::zidodev {

class Prefs;

namespace settings {
class MenuButton;
class NoteSlot;
class TextField;
}  // namespace settings

// What the sheet needs of the application.
class S3SheetHost {
public:
    virtual ~S3SheetHost() = default;
    virtual bool isDemo() const = 0;
    // Stores the secret under the keyring service of S3 secrets and `account`, replacing an
    // item there; true when stored. Blocking: the sheet calls it on a worker thread.
    virtual bool storeSecret(const std::string& account, const std::string& secret) = 0;
    // An in-app notice of kind actionFailed with this title and an empty body.
    virtual void notifyActionFailed(const std::string& title) = 0;
    // The model keeps the secret in memory under the uri and selects the bucket as a
    // destination unless it already is one.
    virtual void adoptBucket(const std::string& uri, const std::string& secret) = 0;
    // Clears the model's flag that shows the sheet.
    virtual void closeSheet() = 0;
};

class S3DialogView : public QWidget {
    Q_OBJECT
public:
    enum class Provider { aws, backblaze, storj, wasabi, lyve, minio };
    static constexpr Provider allProviders[] = {Provider::aws,    Provider::backblaze, Provider::storj,
                                                Provider::wasabi, Provider::lyve,      Provider::minio};
    static QString label(Provider provider);
    // The endpoint a provider uses for a region ("us-east-1" when the region is empty); none for
    // AWS, empty for MinIO / Custom.
    static std::optional<std::string> derivedEndpoint(Provider provider, std::string_view region);

    // Covers `parent`.
    S3DialogView(Prefs& prefs, S3SheetHost& host, QWidget* parent = nullptr);

    bool canAdd() const;
    // The sentence under the Endpoint row, with "https://" and "http://" isolated.
    std::optional<QString> endpointProblem() const;
    QString uriPreview() const;
    void addBucket();
    void close();
    // True from Add until the keyring answered.
    bool saving() const { return saving_; }

    // Test and layout access.
    void setProvider(Provider provider);
    Provider provider() const { return provider_; }
    settings::TextField* nameField() const { return name_; }
    settings::TextField* regionField() const { return region_; }
    settings::TextField* bucketField() const { return bucket_; }
    settings::TextField* endpointField() const { return endpoint_; }
    settings::TextField* prefixField() const { return prefix_; }
    settings::TextField* accessKeyField() const { return accessKey_; }
    kit::ZidodevTextField* secretField() const { return secret_; }
    QWidget* endpointRow() const { return endpointRow_; }
    settings::NoteSlot* endpointNote() const { return endpointNote_; }
    settings::MenuButton* providerMenu() const { return providerMenu_; }
    kit::PrimaryButton* addButton() const { return add_; }
    kit::SheetChrome* chrome() const { return chrome_; }
    QWidget* previewLine() const;

signals:
    void closed();

private:
    void applyDerivedEndpoint();
    void refresh();
    void finishAdd(const S3Config& config, const std::string& secret, bool stored);

    Prefs& prefs_;
    S3SheetHost& host_;
    Provider provider_ = Provider::aws;
    bool saving_ = false;
    kit::SheetChrome* chrome_;
    settings::TextField *name_, *region_, *bucket_, *endpoint_, *prefix_, *accessKey_;
    kit::ZidodevTextField* secret_;
    settings::MenuButton* providerMenu_;
    QWidget* endpointRow_;
    settings::NoteSlot* endpointNote_;
    QWidget* preview_;
    kit::PrimaryButton* add_;
};

}  // namespace marlox::zidodev
