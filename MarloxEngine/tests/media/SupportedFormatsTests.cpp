#include "media/SupportedFormats.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "text/LocalizationTable.h"

namespace SF = marlox::SupportedFormats;
using SF::Entry;
using SF::Tier;

namespace {

std::vector<std::string> namesAndCodecs(const Tier& tier) {
    std::vector<std::string> out;
    for (const Entry& e : tier.entries) out.push_back(e.name + " | " + e.codecs);
    return out;
}

std::vector<std::string> labels(const Tier& tier) {
    std::vector<std::string> out;
    for (const Entry& e : tier.entries) out.push_back(e.containerLabel());
    return out;
}

}  // namespace

TEST(SupportedFormats, FourTiersInOrder) {
    const auto& tiers = SF::tiers();
    ASSERT_EQ(tiers.size(), 4u);
    EXPECT_EQ(tiers[0], SF::realThumbnails());
    EXPECT_EQ(tiers[1], SF::cameraRaw());
    EXPECT_EQ(tiers[2], SF::imageSequences());
    EXPECT_EQ(tiers[3], SF::audio());
    EXPECT_EQ(&SF::tiers(), &tiers);  // built once

    EXPECT_EQ(SF::realThumbnails().title, "Real frame thumbnails");
    EXPECT_EQ(SF::cameraRaw().title, "Metadata only: camera RAW");
    EXPECT_EQ(SF::imageSequences().title, "Image sequences: one clip per run");
    EXPECT_EQ(SF::audio().title, "Audio: metadata only");
    EXPECT_TRUE(SF::realThumbnails().producesThumbnail);
    EXPECT_FALSE(SF::cameraRaw().producesThumbnail);
    EXPECT_FALSE(SF::imageSequences().producesThumbnail);
    EXPECT_FALSE(SF::audio().producesThumbnail);

    EXPECT_EQ(SF::realThumbnails().blurb,
              "Real first / middle / last frames need a video decoder, which this Linux build does not carry yet, "
              "so these clips show a placeholder frame.");
    EXPECT_EQ(SF::cameraRaw().blurb,
              "Container metadata is read and shown; frames need the vendor's decoder, so the report draws a labeled "
              "placeholder. BRAW and RED R3D decode real thumbnails when their SDKs are installed (status below).");
    EXPECT_EQ(SF::imageSequences().blurb,
              "A numbered run of DPX or OpenEXR frames in one folder is inventoried as a single clip "
              "(SHOT_[0001-0120].dpx) with the frames' total size and count, and any gap in the numbering is stated. "
              "Metadata is file-level only, and there is no frame thumbnail yet.");
    EXPECT_EQ(SF::audio().blurb,
              "Production sound is inventoried with its metadata; there is no frame to thumbnail, so it shows a "
              "waveform placeholder.");
}

TEST(SupportedFormats, TheEntries) {
    EXPECT_EQ(labels(SF::realThumbnails()),
              (std::vector<std::string>{"MOV · MXF", "MOV · MXF", "MXF · MOV", "MOV · AVI · MKV",
                                        "MXF · MOV · MP4 · MTS · M2TS", "MOV · MP4 · MXF · MKV",
                                        "MXF · MPG · MPEG · M2V · MTS · M2TS", "DV · AVI · MOV", "MXF · MOV",
                                        "MOV · MP4 · M4V", "DNG"}));
    EXPECT_EQ(labels(SF::cameraRaw()), (std::vector<std::string>{"BRAW", "R3D", "ARI · ARX · ARRIRAW", "CRM · RMF",
                                                                 "OCN · X-OCN", "CINE"}));
    EXPECT_EQ(labels(SF::imageSequences()), (std::vector<std::string>{"DPX", "EXR"}));
    EXPECT_EQ(labels(SF::audio()), (std::vector<std::string>{"WAV · AIF · AIFF · BWF · CAF", "FLAC · MP3"}));

    EXPECT_EQ(namesAndCodecs(SF::realThumbnails()),
              (std::vector<std::string>{
                  "Apple ProRes | ProRes 422 / 4444 / HQ / Proxy", "Apple ProRes RAW | ProRes RAW / RAW HQ",
                  "Avid DNxHD / DNxHR | DNxHD, DNxHR", "GoPro CineForm | CineForm (cfhd)",
                  "Sony XAVC / H.264 | XAVC-I / XAVC-L, H.264 / AVC", "HEVC / H.265 | HEVC, incl. 10-bit",
                  "MPEG-2 / XDCAM / HDV | MPEG-2 video", "DV / DVCPRO | DV, DVCPRO", "JPEG 2000 | J2K in MXF / MJ2",
                  "QuickTime / MP4 | H.264, HEVC, ProRes, \u2026", "DNG stills | CinemaDNG frames"}));
    EXPECT_EQ(namesAndCodecs(SF::cameraRaw()),
              (std::vector<std::string>{"Blackmagic RAW | BRAW", "REDCODE RAW | R3D / REDCODE", "ARRIRAW | ARRIRAW",
                                        "Canon Cinema RAW | Cinema RAW / RAW Light", "Sony RAW / X-OCN | X-OCN, Sony RAW",
                                        "Phantom Cine | Phantom CINE"}));
    EXPECT_EQ(namesAndCodecs(SF::imageSequences()),
              (std::vector<std::string>{"DPX image sequence | SMPTE DPX frames", "OpenEXR image sequence | OpenEXR frames"}));
    EXPECT_EQ(namesAndCodecs(SF::audio()),
              (std::vector<std::string>{"Broadcast WAV / AIFF | WAV, AIFF, BWF, CAF", "Compressed audio | FLAC, MP3"}));

    const auto& real = SF::realThumbnails().entries;
    EXPECT_EQ(real[0], (Entry{"Apple ProRes", "ProRes 422 / 4444 / HQ / Proxy", {"mov", "mxf"}}));
    EXPECT_EQ(real[4], (Entry{"Sony XAVC / H.264", "XAVC-I / XAVC-L, H.264 / AVC", {"mxf", "mov", "mp4", "mts", "m2ts"}}));
    EXPECT_EQ(real[5], (Entry{"HEVC / H.265", "HEVC, incl. 10-bit", {"mov", "mp4", "mxf", "mkv"}}));
    EXPECT_EQ(real[9], (Entry{"QuickTime / MP4", "H.264, HEVC, ProRes, \u2026", {"mov", "mp4", "m4v"}}));
    EXPECT_EQ(real[10], (Entry{"DNG stills", "CinemaDNG frames", {"dng"}}));
    EXPECT_EQ(SF::cameraRaw().entries[2], (Entry{"ARRIRAW", "ARRIRAW", {"ari", "arx", "arriraw"}}));
    EXPECT_EQ(SF::cameraRaw().entries[4], (Entry{"Sony RAW / X-OCN", "X-OCN, Sony RAW", {"ocn", "x-ocn"}}));
    EXPECT_EQ(SF::imageSequences().entries[0], (Entry{"DPX image sequence", "SMPTE DPX frames", {"dpx"}}));
    EXPECT_EQ(SF::audio().entries[0],
              (Entry{"Broadcast WAV / AIFF", "WAV, AIFF, BWF, CAF", {"wav", "aif", "aiff", "bwf", "caf"}}));

    for (const Tier& tier : SF::tiers())
        for (const Entry& e : tier.entries)
            for (const std::string& c : e.containers) {
                EXPECT_FALSE(c.empty()) << e.name;
                for (char ch : c) EXPECT_FALSE(ch >= 'A' && ch <= 'Z') << e.name << ": " << c;
            }
}

TEST(SupportedFormats, ThumbnailFormatsCountEachContainerOnce) {
    std::set<std::string> containers;
    for (const Entry& e : SF::realThumbnails().entries) containers.insert(e.containers.begin(), e.containers.end());
    EXPECT_EQ(containers, (std::set<std::string>{"mov", "mxf", "avi", "mkv", "mp4", "mts", "m2ts", "mpg", "mpeg",
                                                 "m2v", "dv", "m4v", "dng"}));
}

TEST(SupportedFormats, ContainerLabels) {
    EXPECT_EQ((Entry{"", "", {}}).containerLabel(), "");
    EXPECT_EQ((Entry{"", "", {"mov"}}).containerLabel(), "MOV");
    EXPECT_EQ((Entry{"", "", {"x-ocn", "m2ts"}}).containerLabel(), "X-OCN \u00B7 M2TS");
}

TEST(SupportedFormats, InterfaceTextsComeFromTheCatalogue) {
    marlox::test::TempDir resources;
    resources.write("en.lproj/Localizable.strings",
                    "\"Audio: metadata only\" = \"Sound: metadata only\";\n"
                    "\"DNG stills\" = \"DNG still frames\";\n"
                    "\"ProRes RAW / RAW HQ\" = \"never used\";\n");
    marlox::test::ScopedEnv env("MARLOX_RESOURCES", resources.path().string());
    marlox::EngineLocalization::reloadTables();
    const auto tiers = SF::makeTiers();
    ASSERT_EQ(tiers.size(), 4u);
    EXPECT_EQ(tiers[3].title, "Sound: metadata only");
    EXPECT_EQ(tiers[0].entries[10].name, "DNG still frames");
    // Fixed texts stay as they stand; a text with no entry shows in English.
    EXPECT_EQ(tiers[0].entries[1].codecs, "ProRes RAW / RAW HQ");
    EXPECT_EQ(tiers[0].title, "Real frame thumbnails");
    marlox::EngineLocalization::reloadTables();
}
