#include "kit/VolumeIcon.h"

#include <gtest/gtest.h>

#include "kit/Theme.h"
#include "tests/support/Goldens.h"
#include "tests/support/TempDir.h"

using namespace marlox;
using namespace marlox::kit;

namespace {
Volume volume(std::string path, VolumeKind kind) {
    return Volume{
        .name = "A001", .path = std::move(path), .totalBytes = 0, .freeBytes = 0, .usedBytes = 0, .kind = kind};
}

// A source that hands out solid squares and counts its calls.
struct CountingSource {
    int calls = 0;
    VolumeIconCache::Source source() {
        return [this](const QString&, int size) {
            ++calls;
            QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::red);
            return image;
        };
    }
};
}  // namespace

TEST(VolumeIconCache, KeysTruncateTheSize) {
    EXPECT_EQ(VolumeIconCache::key("/media/A001", 28), "/media/A001@28");
    EXPECT_EQ(VolumeIconCache::key("/media/A001", 28.6), "/media/A001@28");
    EXPECT_NE(VolumeIconCache::key("/media/A001", 28), VolumeIconCache::key("/media/A001", 40));

    test::TempDir card;
    CountingSource counting;
    VolumeIconCache cache(counting.source());
    ASSERT_TRUE(cache.icon(card.path().string(), 28));
    ASSERT_TRUE(cache.icon(card.path().string(), 28.6));
    EXPECT_EQ(counting.calls, 1);
    EXPECT_EQ(cache.count(), 1u);
    ASSERT_TRUE(cache.icon(card.path().string(), 40));
    EXPECT_EQ(counting.calls, 2);
    EXPECT_EQ(cache.icon(card.path().string(), 40)->size(), QSize(40, 40));
}

TEST(VolumeIconCache, NoIconForEmptyMissingOrURLPaths) {
    CountingSource counting;
    VolumeIconCache cache(counting.source());
    EXPECT_FALSE(cache.icon("", 28));
    EXPECT_FALSE(cache.icon("s3://bucket/footage", 28));
    EXPECT_FALSE(cache.icon("/no/such/volume", 28));
    EXPECT_EQ(counting.calls, 0);
    EXPECT_EQ(cache.count(), 0u);
    // A source without an icon is not remembered either.
    test::TempDir card;
    VolumeIconCache empty([](const QString&, int) { return QImage(); });
    EXPECT_FALSE(empty.icon(card.path().string(), 28));
    EXPECT_EQ(empty.count(), 0u);
}

TEST(VolumeIcon, AnEjectedCardKeepsItsFetchedSizes) {
    CountingSource counting;
    VolumeIconCache cache(counting.source());
    std::string path;
    {
        test::TempDir card;
        path = card.path().string();
        VolumeIcon icon(volume(path, VolumeKind::sdcard), 28, std::nullopt, &cache);
        const QImage shot = test::grabWidget(icon);
        EXPECT_TRUE(icon.image());
        EXPECT_EQ(QColor::fromRgba(shot.pixel(14, 14)), QColor(Qt::red));
    }
    // The card is gone: 28 still shows the stored image, a new size the card symbol.
    VolumeIcon same(volume(path, VolumeKind::sdcard), 28, std::nullopt, &cache);
    EXPECT_TRUE(same.image());
    VolumeIcon larger(volume(path, VolumeKind::sdcard), 40, std::nullopt, &cache);
    EXPECT_FALSE(larger.image());
    EXPECT_EQ(larger.symbolColor(), Theme::accent);
    EXPECT_EQ(counting.calls, 1);
}

TEST(VolumeIcon, KindsFallBackToTheirSymbolsAndTints) {
    VolumeIconCache cache([](const QString&, int) { return QImage(); });
    const std::vector<std::pair<VolumeKind, QColor>> tints = {
        {VolumeKind::sdcard, Theme::accent},    {VolumeKind::usb, Theme::accent},
        {VolumeKind::ssd, Theme::statusBlue},   {VolumeKind::external, Theme::statusBlue},
        {VolumeKind::network, Theme::inkMuted}, {VolumeKind::system, Theme::inkFaint},
        {VolumeKind::cloud, Theme::statusBlue},
    };
    for (const auto& [kind, tint] : tints) {
        VolumeIcon icon(volume("s3://bucket", kind), 28, std::nullopt, &cache);
        EXPECT_EQ(icon.symbolColor(), tint) << kind.rawValue();
        EXPECT_FALSE(volumeKindSymbol(kind).elements.empty());
    }
    VolumeIcon bucket(volume("s3://bucket/day1", VolumeKind::cloud), 28, Theme::tungsten, &cache);
    EXPECT_EQ(bucket.symbolColor(), Theme::tungsten);
    const QImage shot = test::grabWidget(bucket, {}, Theme::stage);
    int tinted = 0;
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 28; ++x) tinted += test::near(QColor::fromRgb(shot.pixel(x, y)), Theme::tungsten, 8);
    EXPECT_GT(tinted, 20) << "the cloud symbol is drawn in the fallback tint";
}
