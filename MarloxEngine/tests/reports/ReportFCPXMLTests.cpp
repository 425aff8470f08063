#include "reports/ReportFCPXML.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "CameraReportFixture.h"
#include "XmlLint.h"

using namespace marlox;
using marlox::test::oneReel;
using marlox::test::reportClip;
using marlox::test::shot;

namespace {

constexpr double ntsc24 = 24000.0 / 1001.0;
constexpr double ntsc30 = 30000.0 / 1001.0;

ClipMetadata sized(ClipMetadata meta, std::int64_t width, std::int64_t height) {
    meta.width = width;
    meta.height = height;
    return meta;
}

// Valid against the structure the export promises, and every time value an exact fraction of
// seconds in lowest terms.
void expectValid(const std::string& document) {
    const std::regex timeAttribute(R"re((?:start|duration|frameDuration)="([^"]*)")re");
    const std::regex timeValue(R"(0s|[1-9][0-9]*s|[1-9][0-9]*/[1-9][0-9]*s)");
    for (auto it = std::sregex_iterator(document.begin(), document.end(), timeAttribute); it != std::sregex_iterator(); ++it)
        EXPECT_TRUE(std::regex_match((*it)[1].str(), timeValue)) << (*it)[0];
    const auto lint = marlox::test::xmllint(document, "nle/fcpxml-export.dtd");
    if (!lint.ran) GTEST_SKIP() << "xmllint is not installed";
    EXPECT_TRUE(lint.valid) << lint.errors << document;
}

}  // namespace

TEST(ReportFCPXML, TimeValues) {
    const struct {
        std::int64_t frames, num, den;
        const char* time;
    } cases[] = {
        {0, 1001, 24000, "0s"},
        {1, 1001, 24000, "1001/24000s"},
        {24, 1001, 24000, "1001/1000s"},
        {90000, 1, 25, "3600s"},
        {30, 1001, 30000, "1001/1000s"},
        {1, 1, 25, "1/25s"},
        {std::numeric_limits<std::int64_t>::max(), 1001, 30000, "9232595408891630582807/30000s"},  // no wrap
    };
    for (const auto& c : cases) EXPECT_EQ(ReportFCPXML::time(c.frames, c.num, c.den), c.time) << c.frames;
}

TEST(ReportFCPXML, WholeDocument) {
    ClipMetadata camera = sized(shot(ntsc24, "01:00:00:00"), 3840, 2160);
    camera.frameCount = 48;
    camera.audioChannels = 2;
    ClipMetadata sound = sized(shot(std::nullopt, std::nullopt, 1.5), 1920, 1080);
    sound.audioChannels = 2;
    const auto model = oneReel({reportClip("A001/A001C001.mov", camera), reportClip("A001/sound.wav", sound, ClipSupport::audio),
                                reportClip("A001/B.mov", sized(shot(ntsc24, "00:00:00:01"), 1920, 1080)),
                                reportClip("A001/f_[0001-0009].dpx", sized({}, 4096, 2160), ClipSupport::imageSequence)});
    const auto clips = model.allClips();
    const auto xml = ReportFCPXML::fcpxml(model, {});
    ASSERT_TRUE(xml);
    EXPECT_EQ(xml->text,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<fcpxml version=\"1.11\">\n"
              "  <resources>\n"
              "    <format id=\"r1\" frameDuration=\"1001/24000s\" width=\"3840\" height=\"2160\"/>\n"
              "    <format id=\"r2\" frameDuration=\"1001/24000s\" width=\"1920\" height=\"1080\"/>\n"
              "    <asset id=\"r3\" name=\"A001C001.mov\" uid=\"" + NLEExport::assetUID(clips[0]) +
                  "\" start=\"18018/5s\" duration=\"1001/500s\" hasVideo=\"1\" videoSources=\"1\" hasAudio=\"1\" "
                  "audioSources=\"1\" audioChannels=\"2\" format=\"r1\">\n"
                  "      <media-rep kind=\"original-media\" src=\"file:///media/card/A001/A001C001.mov\"/>\n"
                  "    </asset>\n"
                  "    <asset id=\"r4\" name=\"sound.wav\" uid=\"" + NLEExport::assetUID(clips[1]) +
                  "\" start=\"0s\" duration=\"3003/2000s\" hasAudio=\"1\" audioSources=\"1\" audioChannels=\"2\">\n"
                  "      <media-rep kind=\"original-media\" src=\"file:///media/card/A001/sound.wav\"/>\n"
                  "    </asset>\n"
                  "    <asset id=\"r5\" name=\"B.mov\" uid=\"" + NLEExport::assetUID(clips[2]) +
                  "\" start=\"1001/24000s\" hasVideo=\"1\" videoSources=\"1\" format=\"r2\">\n"
                  "      <media-rep kind=\"original-media\" src=\"file:///media/card/A001/B.mov\"/>\n"
                  "    </asset>\n"
                  "  </resources>\n"
                  "  <library>\n"
                  "    <event name=\"Marlox Vudoduz\">\n"
                  "      <asset-clip name=\"A001C001.mov\" ref=\"r3\" start=\"18018/5s\" duration=\"1001/500s\" "
                  "format=\"r1\" tcFormat=\"NDF\"/>\n"
                  "      <asset-clip name=\"sound.wav\" ref=\"r4\" start=\"0s\" duration=\"3003/2000s\"/>\n"
                  "      <asset-clip name=\"B.mov\" ref=\"r5\" start=\"1001/24000s\" format=\"r2\" tcFormat=\"NDF\"/>\n"
                  "    </event>\n"
                  "  </library>\n"
                  "</fcpxml>\n");
    EXPECT_EQ(xml->rowCount, 3);
    EXPECT_EQ(xml->frameRate, ntsc24);
    EXPECT_EQ(xml->videoFormat, "CUSTOM");  // the sequence counts here: two 2160 against two 1080
    EXPECT_EQ(xml->clipsWithoutTimecode, 1);
    EXPECT_EQ(xml->imageSequencesExcluded, 1);
    expectValid(xml->text);
}

TEST(ReportFCPXML, FormatsInTheOrderSizesAreMet) {
    const auto model = oneReel({reportClip("A/1.mov", sized(shot(25), 3840, 2160)), reportClip("A/2.mov", sized(shot(25), 3840, 2160)),
                                reportClip("A/3.mov", sized(shot(25), 1920, 1080)), reportClip("A/4.mov", sized(shot(25), 3840, 2160))});
    const auto xml = ReportFCPXML::fcpxml(model, {25.0, std::nullopt, std::nullopt});
    ASSERT_TRUE(xml);
    EXPECT_NE(xml->text.find("<format id=\"r1\" frameDuration=\"1/25s\" width=\"3840\" height=\"2160\"/>"), std::string::npos);
    EXPECT_NE(xml->text.find("<format id=\"r2\" frameDuration=\"1/25s\" width=\"1920\" height=\"1080\"/>"), std::string::npos);
    for (const char* asset : {"<asset id=\"r3\" name=\"1.mov\"", "<asset id=\"r4\" name=\"2.mov\"",
                              "<asset id=\"r5\" name=\"3.mov\"", "<asset id=\"r6\" name=\"4.mov\""})
        EXPECT_NE(xml->text.find(asset), std::string::npos) << asset;
    EXPECT_NE(xml->text.find("ref=\"r5\" start=\"0s\" format=\"r2\"/>"), std::string::npos);
    expectValid(xml->text);

    const auto unsized = ReportFCPXML::fcpxml(oneReel({reportClip("A/1.mov", sized(shot(25), 0, 1080))}), {});
    ASSERT_TRUE(unsized);
    EXPECT_EQ(unsized->text.find("<format"), std::string::npos);
    EXPECT_NE(unsized->text.find("<asset id=\"r1\""), std::string::npos);
    expectValid(unsized->text);
}

TEST(ReportFCPXML, StartsAndTheirCounts) {
    const auto model = oneReel({reportClip("A/df.mov", shot(ntsc30, "00:00:01;00")),
                                reportClip("A/none.mov", shot(ntsc30)),
                                reportClip("A/bad.mov", shot(ntsc30, "00:00:01;30")),
                                reportClip("A/foreign.mov", shot(25, "00:00:00:01"))});
    const auto xml = ReportFCPXML::fcpxml(model, {});
    ASSERT_TRUE(xml);
    EXPECT_NE(xml->text.find("name=\"df.mov\" ref=\"r1\" start=\"1001/1000s\" tcFormat=\"DF\"/>"), std::string::npos);
    EXPECT_NE(xml->text.find("name=\"none.mov\" ref=\"r2\" start=\"0s\"/>"), std::string::npos);
    EXPECT_NE(xml->text.find("name=\"bad.mov\" ref=\"r3\" start=\"0s\"/>"), std::string::npos);
    EXPECT_NE(xml->text.find("name=\"foreign.mov\" ref=\"r4\" start=\"0s\"/>"), std::string::npos);
    EXPECT_EQ(xml->clipsWithoutTimecode, 2);
    EXPECT_EQ(xml->clipsAtForeignRate, 1);
    EXPECT_EQ(xml->clipsWithUnreadableTimecode, 0);
    expectValid(xml->text);
}

TEST(ReportFCPXML, RatesWithoutAnExactFractionAreRefused) {
    const auto model = oneReel({reportClip("A/a.mov", shot(47.952, "00:00:00:00"))});
    EXPECT_FALSE(ReportFCPXML::fcpxml(model, {}));
    EXPECT_FALSE(ReportFCPXML::fcpxml(oneReel({reportClip("A/a.mov", shot(std::nullopt))}), {}));
    EXPECT_TRUE(ReportFCPXML::fcpxml(model, {23.98, std::nullopt, std::nullopt}));
    EXPECT_NE(ReportFCPXML::unsupportedRateReason(47.952).find("frame rate (47.952) is not one of the rates"),
              std::string::npos);
    EXPECT_NE(ReportFCPXML::noFrameRateReason().find("nothing to be a fraction of"), std::string::npos);
}

TEST(ReportFCPXML, HostileNamesAndRelinkedPaths) {
    ReportClip clip = reportClip("A001/\"q\" <&> \xFF\t.mov", sized(shot(25, "01:00:00:00", 1), 1920, 1080));
    const auto xml = ReportFCPXML::fcpxml(oneReel({clip}), {std::nullopt, "/srv/edit", "Day <1> & 'two'"});
    ASSERT_TRUE(xml);
    EXPECT_NE(xml->text.find("name=\"&quot;q&quot; &lt;&amp;&gt; \\xFF .mov\""), std::string::npos);
    EXPECT_NE(xml->text.find("src=\"file:///srv/edit/A001/%22q%22%20%3C&amp;%3E%20%FF%09.mov\""), std::string::npos);
    EXPECT_NE(xml->text.find("<event name=\"Day &lt;1&gt; &amp; &apos;two&apos;\">"), std::string::npos);
    expectValid(xml->text);
}
