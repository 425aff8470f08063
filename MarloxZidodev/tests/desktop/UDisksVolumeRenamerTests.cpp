// The UDisks2 relabelling against a fake UDisks2 on a private bus: the exact SetLabel call on the
// device's object, its refusal in the rename notice, the labelling tool where UDisks2 cannot do
// the rename, and the time limit against a peer that never answers.
#include "desktop/UDisksVolumeRenamer.h"

#include <gtest/gtest.h>

#include <QDBusContext>
#include <QDBusMessage>
#include <QVariantMap>

#include <chrono>
#include <future>
#include <mutex>
#include <vector>

#include "ModelFixture.h"
#include "PrivateBus.h"

namespace marlox::zidodev {
namespace {

using namespace std::chrono_literals;

// One block device's Filesystem interface. Answers on the test's thread, as the test pumps.
class FakeFilesystem : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UDisks2.Filesystem")
public:
    struct Call {
        QString label;
        QVariantMap options;
    };
    std::vector<Call> calls;
    QString errorName;  // answer with this error when set
    QString errorMessage;
    bool hang = false;  // never answer

public slots:
    void SetLabel(const QString& label, const QVariantMap& options) {
        calls.push_back({label, options});
        if (hang) {
            setDelayedReply(true);
            return;
        }
        if (!errorName.isEmpty()) sendErrorReply(errorName, errorMessage);
    }
};

// The labelling tool's stand-in: records what it was asked, from whichever worker asks.
class RecordingTool final : public VolumeRenamer {
public:
    std::optional<std::string> rename(const Volume& volume, const std::string& name) override {
        std::lock_guard lock(mutex_);
        calls_.emplace_back(volume.path, name);
        return std::nullopt;
    }
    std::vector<std::pair<std::string, std::string>> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> calls_;
};

Volume card(const std::string& kernelName) {
    Volume v = test::testVolume("Card A", "/media/test/CARD_A");
    v.bsdName = kernelName;
    return v;
}

class UDisksVolumeRenamerTest : public test::PrivateBusTest {
protected:
    // Serves the fake as the Filesystem of the device with this kernel name.
    void serveDevice(const std::string& kernelName, FakeFilesystem& fake) {
        if (!udisks_.isConnected()) {
            udisks_ = bus_->connect(UDisksVolumeRenamer::service);
            ASSERT_TRUE(udisks_.registerService(UDisksVolumeRenamer::service));
        }
        ASSERT_TRUE(udisks_.registerObject(UDisksVolumeRenamer::objectPath(kernelName), &fake,
                                           QDBusConnection::ExportAllSlots));
    }
    UDisksVolumeRenamer renamer(std::chrono::milliseconds limit = 20s) {
        return UDisksVolumeRenamer(bus_->connect("app"), tool_, limit);
    }
    // Renames on a worker, as the model does, while this thread answers for the fake.
    static std::optional<std::string> renameOnWorker(VolumeRenamer& renamer, const Volume& volume,
                                                     const std::string& name) {
        auto result = std::async(std::launch::async, [&] { return renamer.rename(volume, name); });
        EXPECT_TRUE(test::pumpUntil([&] { return result.wait_for(0s) == std::future_status::ready; }, 60000));
        return result.get();
    }

    std::shared_ptr<RecordingTool> tool_ = std::make_shared<RecordingTool>();
    QDBusConnection udisks_{QString()};
};

TEST(UDisksVolumeRenamer, ObjectPathsEscapeTheKernelName) {
    EXPECT_EQ(UDisksVolumeRenamer::objectPath("sdb1"), "/org/freedesktop/UDisks2/block_devices/sdb1");
    EXPECT_EQ(UDisksVolumeRenamer::objectPath("mmcblk0p1"), "/org/freedesktop/UDisks2/block_devices/mmcblk0p1");
    EXPECT_EQ(UDisksVolumeRenamer::objectPath("dm-0"), "/org/freedesktop/UDisks2/block_devices/dm_2d0");
}

TEST_F(UDisksVolumeRenamerTest, SetLabelCarriesTheExactNameToTheDevicesObject) {
    FakeFilesystem sdz1, dm3;
    serveDevice("sdz1", sdz1);
    serveDevice("dm-3", dm3);
    auto udisks = renamer();
    // A name that looks like an option, and one beyond ASCII, arrive as they were typed.
    EXPECT_EQ(renameOnWorker(udisks, card("sdz1"), "-f DAY 2"), std::nullopt);
    EXPECT_EQ(renameOnWorker(udisks, card("dm-3"), "Día 2 · カード"), std::nullopt);
    ASSERT_EQ(sdz1.calls.size(), 1u);
    ASSERT_EQ(dm3.calls.size(), 1u);
    EXPECT_EQ(sdz1.calls[0].label, QString("-f DAY 2"));
    EXPECT_EQ(dm3.calls[0].label, QString::fromUtf8("Día 2 · カード"));
    EXPECT_TRUE(sdz1.calls[0].options.isEmpty());
    EXPECT_TRUE(tool_->calls().empty());
}

// UDisks2's own words reach the person, in the rename's notice.
TEST_F(UDisksVolumeRenamerTest, ARefusalIsSaidInTheRenameNotice) {
    FakeFilesystem fake;
    fake.errorName = "org.freedesktop.UDisks2.Error.Failed";
    fake.errorMessage = "Error setting label: the device is write-protected";
    serveDevice("sdz1", fake);
    test::ModelFixture f;
    f.make();
    DiskSheets sheets(*f.model, HealthProbe{},
                      std::make_shared<UDisksVolumeRenamer>(bus_->connect("app"), tool_, 20s));
    sheets.renameVolume(card("sdz1"), " DAY 2 ");
    ASSERT_TRUE(test::waitUntil([&] { return !f.model->notifications().log().items.empty(); }));
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].label, "DAY 2");
    const auto& notice = f.model->notifications().log().items.front();
    EXPECT_NE(notice.title.find("was not renamed"), std::string::npos) << notice.title;
    EXPECT_NE(notice.body.find("Error setting label: the device is write-protected"), std::string::npos)
        << notice.body;
    EXPECT_TRUE(tool_->calls().empty());
}

// Where UDisks2 cannot do the rename, the labelling tool is asked instead, with the same name.
TEST_F(UDisksVolumeRenamerTest, TheToolRenamesWhereUDisksCannot) {
    auto udisks = renamer();
    const Volume volume = card("sdz1");
    const auto toolAsked = [&](const std::string& name) {
        return !tool_->calls().empty() && tool_->calls().back() == std::pair<std::string, std::string>{volume.path, name};
    };
    // No UDisks2 on the bus.
    EXPECT_EQ(renameOnWorker(udisks, volume, "-DAY 1"), std::nullopt);
    EXPECT_TRUE(toolAsked("-DAY 1"));
    // UDisks2 without this device.
    FakeFilesystem other;
    serveDevice("sdy1", other);
    EXPECT_EQ(renameOnWorker(udisks, volume, "-DAY 2"), std::nullopt);
    EXPECT_TRUE(toolAsked("-DAY 2"));
    // The device, on a file system UDisks2 cannot label.
    FakeFilesystem unsupported;
    unsupported.errorName = "org.freedesktop.UDisks2.Error.NotSupported";
    unsupported.errorMessage = "Don't know how to change the label on this file system";
    serveDevice("sdz1", unsupported);
    EXPECT_EQ(renameOnWorker(udisks, volume, "-DAY 3"), std::nullopt);
    EXPECT_TRUE(toolAsked("-DAY 3"));
    EXPECT_EQ(unsupported.calls.size(), 1u);
    EXPECT_TRUE(other.calls.empty());
    // No system bus at all.
    UDisksVolumeRenamer offline(QDBusConnection::connectToBus("unix:path=/nonexistent/marlox-bus", "marlox-no-udisks"),
                                tool_, 20s);
    EXPECT_EQ(offline.rename(volume, "-DAY 4"), std::nullopt);
    EXPECT_TRUE(toolAsked("-DAY 4"));
    QDBusConnection::disconnectFromBus("marlox-no-udisks");
    EXPECT_EQ(tool_->calls().size(), 4u);
}

TEST_F(UDisksVolumeRenamerTest, APeerThatNeverAnswersMeetsTheTimeLimit) {
    FakeFilesystem fake;
    fake.hang = true;
    serveDevice("sdz1", fake);
    auto udisks = renamer(300ms);
    EXPECT_EQ(renameOnWorker(udisks, card("sdz1"), "DAY 2"), "the disk tool did not finish in time");
    EXPECT_EQ(fake.calls.size(), 1u);
    EXPECT_TRUE(tool_->calls().empty());  // it may yet rename: the tool is not set on it as well
}

}  // namespace
}  // namespace marlox::zidodev

#include "UDisksVolumeRenamerTests.moc"
