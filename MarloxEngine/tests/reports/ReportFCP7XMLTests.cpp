#include "reports/ReportFCP7XML.h"

#include <gtest/gtest.h>

#include <string>

#include "CameraReportFixture.h"
#include "XmlLint.h"

using namespace marlox;
using marlox::test::oneReel;
using marlox::test::reportClip;
using marlox::test::shot;

namespace {

constexpr double ntsc30 = 30000.0 / 1001.0;

// A 29.97 camera clip with picture and sound, a sound file with a hostile name, and an image
// sequence.
CameraReportModel sampleModel() {
    ClipMetadata camera = shot(ntsc30, "01:00:00;00", 2);
    camera.frameCount = 60;
    camera.width = 3840;
    camera.height = 2160;
    camera.audioChannels = 2;
    ClipMetadata sound = shot(std::nullopt, std::nullopt, 1);
    sound.audioChannels = 2;
    return oneReel({reportClip("A001/A001C001.mov", camera), reportClip("A001/Take & <1>.wav", sound, ClipSupport::audio),
                    reportClip("A001/frame_[0001-0100].dpx", {}, ClipSupport::imageSequence)});
}

void expectValid(const std::string& document) {
    const auto lint = marlox::test::xmllint(document, "nle/xmeml-export.dtd");
    if (!lint.ran) GTEST_SKIP() << "xmllint is not installed";
    EXPECT_TRUE(lint.valid) << lint.errors << document;
}

}  // namespace

TEST(ReportFCP7XML, WholeDocument) {
    const auto xml = ReportFCP7XML::xmeml(sampleModel(), {});
    ASSERT_TRUE(xml);
    const std::string rate8 = "        <rate>\n          <timebase>30</timebase>\n          <ntsc>TRUE</ntsc>\n        </rate>\n";
    const std::string rate10 =
        "          <rate>\n            <timebase>30</timebase>\n            <ntsc>TRUE</ntsc>\n          </rate>\n";
    EXPECT_EQ(xml->text,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE xmeml>\n"
              "<xmeml version=\"5\">\n"
              "  <bin>\n"
              "    <name>Marlox Vudoduz</name>\n"
              "    <children>\n"
              "      <clip id=\"masterclip-1\">\n"
              "        <name>A001C001.mov</name>\n"
              "        <duration>60</duration>\n" +
                  rate8 +
                  "        <file id=\"file-1\">\n"
                  "          <name>A001C001.mov</name>\n"
                  "          <pathurl>file://localhost/media/card/A001/A001C001.mov</pathurl>\n" +
                  rate10 +
                  "          <duration>60</duration>\n"
                  "          <timecode>\n"
                  "            <rate>\n"
                  "              <timebase>30</timebase>\n"
                  "              <ntsc>TRUE</ntsc>\n"
                  "            </rate>\n"
                  "            <string>01:00:00;00</string>\n"
                  "            <frame>107892</frame>\n"
                  "            <displayformat>DF</displayformat>\n"
                  "            <reel>\n"
                  "              <name>A001</name>\n"
                  "            </reel>\n"
                  "          </timecode>\n"
                  "          <media>\n"
                  "            <video>\n"
                  "              <samplecharacteristics>\n"
                  "                <rate>\n"
                  "                  <timebase>30</timebase>\n"
                  "                  <ntsc>TRUE</ntsc>\n"
                  "                </rate>\n"
                  "                <width>3840</width>\n"
                  "                <height>2160</height>\n"
                  "              </samplecharacteristics>\n"
                  "            </video>\n"
                  "            <audio>\n"
                  "              <channelcount>2</channelcount>\n"
                  "            </audio>\n"
                  "          </media>\n"
                  "        </file>\n"
                  "      </clip>\n"
                  "      <clip id=\"masterclip-2\">\n"
                  "        <name>Take &amp; &lt;1&gt;.wav</name>\n"
                  "        <duration>30</duration>\n" +
                  rate8 +
                  "        <file id=\"file-2\">\n"
                  "          <name>Take &amp; &lt;1&gt;.wav</name>\n"
                  "          <pathurl>file://localhost/media/card/A001/Take%20&amp;%20%3C1%3E.wav</pathurl>\n" +
                  rate10 +
                  "          <duration>30</duration>\n"
                  "          <media>\n"
                  "            <audio>\n"
                  "              <channelcount>2</channelcount>\n"
                  "            </audio>\n"
                  "          </media>\n"
                  "        </file>\n"
                  "      </clip>\n"
                  "    </children>\n"
                  "  </bin>\n"
                  "</xmeml>\n");
    EXPECT_EQ(xml->rowCount, 2);
    EXPECT_EQ(xml->frameRate, ntsc30);
    EXPECT_TRUE(xml->columns.empty());
    EXPECT_EQ(xml->videoFormat, "CUSTOM");
    EXPECT_EQ(xml->clipsWithoutTimecode, 1);
    EXPECT_EQ(xml->imageSequencesExcluded, 1);
    expectValid(xml->text);
}

TEST(ReportFCP7XML, RateBlocks) {
    const struct {
        double fps;
        const char* block;
    } cases[] = {
        {29.97, "<rate>\n  <timebase>30</timebase>\n  <ntsc>TRUE</ntsc>\n</rate>\n"},
        {25, "<rate>\n  <timebase>25</timebase>\n  <ntsc>FALSE</ntsc>\n</rate>\n"},
        {23.976, "<rate>\n  <timebase>24</timebase>\n  <ntsc>TRUE</ntsc>\n</rate>\n"},
        {23.98, "<rate>\n  <timebase>24</timebase>\n  <ntsc>TRUE</ntsc>\n</rate>\n"},
    };
    const auto model = oneReel({reportClip("A001/a.mov", shot(25, "00:00:00:00", 1))});
    for (const auto& c : cases) {
        const auto xml = ReportFCP7XML::xmeml(model, {c.fps, std::nullopt, std::nullopt});
        ASSERT_TRUE(xml) << c.fps;
        // Every rate block of the document is this one.
        std::size_t blocks = 0;
        for (auto at = xml->text.find("<rate>"); at != std::string::npos; at = xml->text.find("<rate>", at + 1)) {
            const auto line = xml->text.rfind('\n', at) + 1;
            const std::string indent(at - line, ' ');
            std::string expected;
            for (std::string_view rest = c.block; !rest.empty();) {
                const auto end = rest.find('\n') + 1;
                expected += indent + std::string(rest.substr(0, end));
                rest.remove_prefix(end);
            }
            EXPECT_EQ(xml->text.substr(line, expected.size()), expected) << c.fps;
            ++blocks;
        }
        EXPECT_EQ(blocks, 3u) << c.fps;  // the clip's, the file's and the timecode's
    }
    EXPECT_EQ(ReportFCP7XML::rateBlock("  ", 25, false), "  <rate>\n    <timebase>25</timebase>\n    <ntsc>FALSE</ntsc>\n  </rate>\n");
}

TEST(ReportFCP7XML, RatesWithoutAnExactFormAreRefused) {
    const auto model = oneReel({reportClip("A001/a.mov", shot(47.952, "00:00:00:00", 1))});
    EXPECT_FALSE(ReportFCP7XML::xmeml(model, {}));
    EXPECT_FALSE(ReportFCP7XML::xmeml(model, {0.0, std::nullopt, std::nullopt}));
    EXPECT_FALSE(ReportFCP7XML::xmeml(oneReel({reportClip("A001/a.mov", shot(std::nullopt))}), {}));
    EXPECT_TRUE(ReportFCP7XML::xmeml(model, {48.0, std::nullopt, std::nullopt}));
    EXPECT_NE(ReportFCP7XML::unsupportedRateReason(47.952).find("frame rate (47.952) is not one of the rates"),
              std::string::npos);
    EXPECT_NE(ReportFCP7XML::noFrameRateReason().find("FRAME COUNTS"), std::string::npos);
}

TEST(ReportFCP7XML, OnlyImageSequencesGiveAnEmptyBin) {
    const auto model = oneReel({reportClip("A001/a_[0001-0002].dpx", shot(24), ClipSupport::imageSequence),
                                reportClip("A001/b_[0001-0002].dpx", {}, ClipSupport::imageSequence)});
    const auto xml = ReportFCP7XML::xmeml(model, {});
    ASSERT_TRUE(xml);
    EXPECT_NE(xml->text.find("    <children>\n    </children>\n"), std::string::npos);
    EXPECT_EQ(xml->rowCount, 0);
    EXPECT_EQ(xml->imageSequencesExcluded, 2);
    expectValid(xml->text);
}

TEST(ReportFCP7XML, StartsAndTheirCounts) {
    const auto model = oneReel({reportClip("A001/a.mov", shot(std::nullopt, "01:00:00;00")),
                                reportClip("A001/b.mov", shot(24, "00:00:00:01")),
                                reportClip("A001/c.mov", shot(25, "00:00:00:99")),
                                reportClip("A001/d.mov", shot(25))});
    const auto xml = ReportFCP7XML::xmeml(model, {25.0, std::nullopt, std::nullopt});
    ASSERT_TRUE(xml);
    EXPECT_NE(xml->text.find("<string>01:00:00:00</string>\n            <frame>90000</frame>\n"
                             "            <displayformat>NDF</displayformat>"),
              std::string::npos);
    EXPECT_EQ(xml->clipsWithDowngradedDropFrame, 1);
    EXPECT_EQ(xml->clipsAtForeignRate, 1);
    EXPECT_EQ(xml->clipsWithoutTimecode, 2);  // missing and unreadable alike
    EXPECT_EQ(xml->clipsWithUnreadableTimecode, 0);
    std::size_t timecodes = 0;
    for (auto at = xml->text.find("<timecode>"); at != std::string::npos; at = xml->text.find("<timecode>", at + 1)) ++timecodes;
    EXPECT_EQ(timecodes, 1u);
}

TEST(ReportFCP7XML, RelinkRootAndEventName) {
    const auto model = oneReel({reportClip("A001/clip one.mov", shot(25))});
    const auto xml = ReportFCP7XML::xmeml(model, {std::nullopt, "/Volumes/Edit/", "Day 3 & 4"});
    ASSERT_TRUE(xml);
    EXPECT_NE(xml->text.find("<pathurl>file://localhost/Volumes/Edit/A001/clip%20one.mov</pathurl>"), std::string::npos);
    EXPECT_NE(xml->text.find("    <name>Day 3 &amp; 4</name>\n"), std::string::npos);
}

TEST(ReportFCP7XML, MediaParts) {
    ClipMetadata sized = shot(25);
    sized.width = 1920;
    sized.height = 1080;
    ClipMetadata silentAudio = shot(25);
    silentAudio.width = 1920;  // no height: no video part
    const auto model = oneReel({reportClip("A001/v.mov", sized), reportClip("A001/x.mov", silentAudio)});
    const auto xml = ReportFCP7XML::xmeml(model, {});
    ASSERT_TRUE(xml);
    const auto second = xml->text.find("masterclip-2");
    EXPECT_NE(xml->text.find("<width>1920</width>"), std::string::npos);
    EXPECT_EQ(xml->text.find("<audio>"), std::string::npos);
    EXPECT_EQ(xml->text.find("<media>", second), std::string::npos);
    expectValid(xml->text);
}

// Names from a card are hostile: markup, control characters and bytes that are not UTF-8 still
// give a well-formed, valid document, and the path keeps every byte.
TEST(ReportFCP7XML, HostileNamesGiveAValidDocument) {
    ReportClip clip = reportClip("A001/<a href=\"x\">&amp;\t\x01\xFF\xFE'.mov", shot(25, "01:00:00:00", 1));
    clip.absPath = "/media/card/A001/\xFF\xFE#?.mov";
    const auto xml = ReportFCP7XML::xmeml(oneReel({clip}, "Reel <&>"), {std::nullopt, std::nullopt, "]]> \x02"});
    ASSERT_TRUE(xml);
    EXPECT_NE(xml->text.find("/A001/%FF%FE%23%3F.mov</pathurl>"), std::string::npos);
    expectValid(xml->text);
}
