#include "disks/S3DialogView.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Goldens.h"
#include "MemorySecretStore.h"
#include "PrefsTestbed.h"
#include "model/Keychain.h"
#include "destinations/s3/S3Endpoint.h"
#include "kit/Buttons.h"
#include "kit/DialogPieces.h"
#include "kit/SheetChrome.h"
#include "kit/ZidodevTextField.h"
#include "settings/TabPieces.h"
#include "text/Bidi.h"

using marlox::S3Config;
using marlox::S3Endpoint;
using marlox::S3Error;
using marlox::test::MemorySecretStore;
using marlox::test::PrefsTestbed;
using marlox::test::waitUntil;
using marlox::zidodev::S3DialogView;
using marlox::zidodev::S3SheetHost;
using Provider = S3DialogView::Provider;

namespace {

// The application's side of the sheet, over a keyring in memory that can be held shut, as a
// locked keyring waiting for its unlock prompt is.
class RecordingHost : public S3SheetHost {
public:
    bool demo = false;
    MemorySecretStore store;
    std::vector<std::string> notices;
    std::vector<std::pair<std::string, std::string>> adopted;
    int closes = 0;
    std::atomic<bool> storedOffMainThread{false};
    std::atomic<int> storeCalls{0};

    bool isDemo() const override { return demo; }
    bool storeSecret(const std::string& account, const std::string& secret) override {
        storedOffMainThread = QThread::currentThread() != qApp->thread();
        ++storeCalls;
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [this] { return !held_; });
        return marlox::zidodev::keychainSave(store, secret, account, marlox::zidodev::s3KeychainService());
    }
    void notifyActionFailed(const std::string& title) override { notices.push_back(title); }
    void adoptBucket(const std::string& uri, const std::string& secret) override { adopted.emplace_back(uri, secret); }
    void closeSheet() override { ++closes; }

    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool held_ = false;
};

class S3DialogTest : public ::testing::Test {
protected:
    S3DialogTest() {
        window.resize(900, 720);
        sheet = new S3DialogView(bed.prefs, host, &window);
    }
    ~S3DialogTest() override { host.release(); }

    void fill(const QString& bucket, const QString& secret = QStringLiteral("s3cr3t-key"),
              const QString& accessKey = QStringLiteral("AKIAEXAMPLE")) {
        sheet->bucketField()->typeText(bucket);
        sheet->accessKeyField()->typeText(accessKey);
        typeSecret(secret);
    }
    void typeSecret(const QString& secret) {
        sheet->secretField()->lineEdit()->setText(secret);
        emit sheet->secretField()->lineEdit()->textEdited(secret);
    }
    void addAndWait() {
        sheet->addButton()->click();
        ASSERT_TRUE(waitUntil([&] { return host.closes > 0; }));
    }

    PrefsTestbed bed;
    RecordingHost host;
    QWidget window;
    S3DialogView* sheet;
};

}  // namespace

TEST_F(S3DialogTest, ANewSheetOffersAwsWithTheDefaultRegionAndNothingToAdd) {
    EXPECT_EQ(sheet->provider(), Provider::aws);
    EXPECT_EQ(sheet->providerMenu()->text(), "AWS S3");
    EXPECT_EQ(sheet->regionField()->text(), "us-east-1");
    for (auto* field : {sheet->nameField(), sheet->bucketField(), sheet->endpointField(), sheet->prefixField(),
                        sheet->accessKeyField()})
        EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(sheet->endpointRow()->isHidden());
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    EXPECT_EQ(sheet->secretField()->lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(sheet->chrome()->header()->titleText()->text(), "Add S3 Destination");

    std::vector<QString> menu;
    for (const auto& option : sheet->providerMenu()->options()) menu.push_back(option.label);
    EXPECT_EQ(menu, (std::vector<QString>{"AWS S3", "Backblaze B2", "Storj", "Wasabi", "Seagate Lyve",
                                          "MinIO / Custom"}));
}

TEST_F(S3DialogTest, TheProviderAndRegionFillInTheEndpoint) {
    sheet->providerMenu()->choose(static_cast<int>(Provider::backblaze));
    EXPECT_FALSE(sheet->endpointRow()->isHidden());
    EXPECT_EQ(sheet->endpointField()->text(), "s3.us-east-1.backblazeb2.com");
    sheet->regionField()->typeText("us-west-004");
    EXPECT_EQ(sheet->endpointField()->text(), "s3.us-west-004.backblazeb2.com");
    // A hand edit is replaced at the next change of region or provider.
    sheet->endpointField()->typeText("my.host");
    sheet->regionField()->typeText("eu-central-003");
    EXPECT_EQ(sheet->endpointField()->text(), "s3.eu-central-003.backblazeb2.com");
    // An empty region fills in the default region's endpoint, but nothing can be added.
    sheet->regionField()->typeText("");
    EXPECT_EQ(sheet->endpointField()->text(), "s3.us-east-1.backblazeb2.com");
    fill("dailies");
    EXPECT_FALSE(sheet->canAdd());

    sheet->setProvider(Provider::storj);
    EXPECT_EQ(sheet->endpointField()->text(), "gateway.storjshare.io");
    sheet->regionField()->typeText("ap-1");
    EXPECT_EQ(sheet->endpointField()->text(), "gateway.storjshare.io");
    // MinIO keeps whatever stands in the field.
    sheet->setProvider(Provider::minio);
    EXPECT_EQ(sheet->endpointField()->text(), "gateway.storjshare.io");
    // AWS hides the row; the value left in it is not used.
    sheet->setProvider(Provider::aws);
    EXPECT_TRUE(sheet->endpointRow()->isHidden());
    EXPECT_TRUE(sheet->canAdd());
}

// Every refusal of the engine's endpoint rules stands under the Endpoint row as the engine words
// it, with the scheme prefixes isolated, and keeps Add disabled.
TEST_F(S3DialogTest, EveryEndpointRefusalIsShownAndBlocksAdding) {
    sheet->setProvider(Provider::minio);
    fill("dailies");
    const char* refused[] = {
        "ftp://files.example.com",    "https://s3.example.com/bucket", "s3.example.com?x=1",
        "s3.example.com#frag",        "user:pw@s3.example.com",        "[fd00::1",
        "[fd00::1]x",                 "fd00::1:9000",                  ":9000",
        "s3_example.com",             "s3.example.com:0",              "s3.example.com:",
        "s3.example.com:65536",       "http://s3.example.com",         "http://8.8.8.8:9000",
    };
    for (const char* endpoint : refused) {
        sheet->endpointField()->typeText(endpoint);
        const auto parsed = S3Endpoint::parse(endpoint);
        ASSERT_TRUE(std::holds_alternative<S3Error>(parsed)) << endpoint;
        const std::string expected =
            marlox::Bidi::isolating(std::get<S3Error>(parsed).errorDescription(), {"https://", "http://"});
        ASSERT_TRUE(sheet->endpointProblem()) << endpoint;
        EXPECT_EQ(sheet->endpointProblem()->toStdString(), expected) << endpoint;
        ASSERT_NE(sheet->endpointNote()->note(), nullptr) << endpoint;
        EXPECT_FALSE(sheet->addButton()->isEnabled()) << endpoint;
    }
    EXPECT_TRUE(sheet->endpointProblem()->contains("Plain http is refused for a public endpoint"));

    for (const char* endpoint : {"http://192.168.1.20:9000", "http://localhost:9000", "minio.example.com:9443",
                                 "https://[fd00::1]:9000"}) {
        sheet->endpointField()->typeText(endpoint);
        EXPECT_FALSE(sheet->endpointProblem()) << endpoint;
        EXPECT_EQ(sheet->endpointNote()->note(), nullptr) << endpoint;
        EXPECT_TRUE(sheet->addButton()->isEnabled()) << endpoint;
    }
}

TEST_F(S3DialogTest, AddingNeedsBucketKeysAndRegionButTakesASecretAsTyped) {
    sheet->bucketField()->typeText("dailies");
    sheet->accessKeyField()->typeText("   ");
    typeSecret("   ");
    EXPECT_FALSE(sheet->canAdd());
    sheet->accessKeyField()->typeText("AKIA1");
    EXPECT_TRUE(sheet->canAdd());  // a secret of spaces counts
    sheet->regionField()->typeText(" \t");
    EXPECT_FALSE(sheet->canAdd());
}

TEST_F(S3DialogTest, AddingStoresTheSecretOnAWorkerAndNeverInTheSettings) {
    sheet->nameField()->typeText("");
    sheet->prefixField()->typeText("/2026//ziraro/");
    sheet->regionField()->typeText(" eu-west-1 ");
    fill(" dailies ", "wJalrXUtnFEMI-K7MDENG");
    EXPECT_EQ(sheet->uriPreview().toStdString(), "s3:// dailies //2026//ziraro/");
    addAndWait();

    EXPECT_TRUE(host.storedOffMainThread);
    ASSERT_EQ(bed.prefs.data().s3Configs.size(), 1u);
    const S3Config& saved = bed.prefs.data().s3Configs[0];
    EXPECT_EQ(saved.name, "dailies");
    EXPECT_EQ(saved.bucket, "dailies");
    EXPECT_EQ(saved.region, "eu-west-1");
    EXPECT_EQ(saved.prefix, "/2026//ziraro/");
    EXPECT_EQ(saved.endpoint, std::nullopt);
    EXPECT_EQ(saved.uri(), "s3://dailies/2026/ziraro");
    EXPECT_EQ(host.store.items.at({marlox::zidodev::s3KeychainService(), "s3://dailies/2026/ziraro"}),
              "wJalrXUtnFEMI-K7MDENG");
    ASSERT_EQ(host.adopted.size(), 1u);
    EXPECT_EQ(host.adopted[0].first, "s3://dailies/2026/ziraro");
    EXPECT_EQ(host.adopted[0].second, "wJalrXUtnFEMI-K7MDENG");
    EXPECT_TRUE(host.notices.empty());
    const std::string document = bed.storedDocument();
    EXPECT_NE(document.find("dailies"), std::string::npos);
    EXPECT_EQ(document.find("wJalrXUtnFEMI"), std::string::npos);
    EXPECT_TRUE(sheet->secretField()->text().isEmpty());
}

TEST_F(S3DialogTest, ALockedKeyringDoesNotHoldUpTheWindow) {
    host.hold();
    fill("dailies");
    sheet->addButton()->click();
    ASSERT_TRUE(waitUntil([&] { return host.storeCalls.load() == 1; }));
    // The main thread goes on answering while the keyring waits.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(sheet->saving());
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    EXPECT_EQ(host.closes, 0);
    EXPECT_TRUE(bed.prefs.data().s3Configs.empty());
    host.release();
    ASSERT_TRUE(waitUntil([&] { return host.closes > 0; }));
    EXPECT_EQ(bed.prefs.data().s3Configs.size(), 1u);
}

TEST_F(S3DialogTest, AKeyringRefusalSavesNothing) {
    host.store.refusal = marlox::zidodev::KeyringStatus::locked;
    sheet->nameField()->typeText("Studio archive");
    fill("dailies");
    addAndWait();
    EXPECT_TRUE(bed.prefs.data().s3Configs.empty());
    EXPECT_TRUE(host.adopted.empty());
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(host.notices[0], marlox::KeychainOutcome::s3SecretNotStored("Studio archive"));
}

TEST_F(S3DialogTest, TheSameBucketReplacesInPlaceAndAnotherRegionIsRefused) {
    bed.prefs.update([](auto& p) {
        p.s3Configs = {S3Config("OLD", "Old", "EU-West-1", "dailies", "day1", "AKIAOLD", std::nullopt)};
    });
    sheet->regionField()->typeText(" eu-west-1");
    sheet->prefixField()->typeText("day1/");
    fill("dailies", "new-secret", "AKIANEW");
    addAndWait();
    ASSERT_EQ(bed.prefs.data().s3Configs.size(), 1u);
    EXPECT_EQ(bed.prefs.data().s3Configs[0].id, "OLD");
    EXPECT_EQ(bed.prefs.data().s3Configs[0].accessKeyId, "AKIANEW");
    EXPECT_EQ(bed.prefs.data().s3Configs[0].name, "dailies");

    auto* again = new S3DialogView(bed.prefs, host, &window);
    again->regionField()->typeText("us-east-2");
    again->prefixField()->typeText("day1");
    again->bucketField()->typeText("dailies");
    again->accessKeyField()->typeText("AKIA3");
    again->secretField()->lineEdit()->setText("x");
    emit again->secretField()->lineEdit()->textEdited("x");
    const int calls = host.storeCalls;
    again->addButton()->click();
    EXPECT_EQ(host.storeCalls, calls);  // refused before the keyring is asked
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(host.notices[0], "\u2068s3://dailies/day1\u2069 is already saved with a different region or endpoint. "
                               "Remove that bucket in Settings first if you mean to replace it.");
    EXPECT_EQ(bed.prefs.data().s3Configs[0].region, "eu-west-1");
}

TEST_F(S3DialogTest, DemoModeAddsWithoutTheKeyring) {
    host.demo = true;
    sheet->setProvider(Provider::minio);
    sheet->endpointField()->typeText("http://10.0.0.5:9000");
    fill("dailies");
    sheet->addButton()->click();
    EXPECT_EQ(host.storeCalls, 0);
    EXPECT_EQ(host.closes, 1);
    ASSERT_EQ(bed.prefs.data().s3Configs.size(), 1u);
    EXPECT_EQ(bed.prefs.data().s3Configs[0].endpoint, "http://10.0.0.5:9000");
    EXPECT_EQ(host.adopted.size(), 1u);
}

TEST_F(S3DialogTest, CancelAndEscapeCloseWithoutSaving) {
    fill("dailies");
    sheet->close();
    EXPECT_EQ(host.closes, 1);
    EXPECT_TRUE(sheet->secretField()->text().isEmpty());
    EXPECT_TRUE(bed.prefs.data().s3Configs.empty());
}

TEST_F(S3DialogTest, MatchesItsGolden) {
    sheet->setProvider(Provider::backblaze);
    sheet->nameField()->typeText("Studio archive");
    sheet->bucketField()->typeText("dailies");
    sheet->prefixField()->typeText("2026/ziraro");
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    QApplication::processEvents();
    marlox::test::expectMatchesGolden(marlox::test::grabWidget(window, {900, 720}), "disks/s3-dialog.png", 0.01);
}
