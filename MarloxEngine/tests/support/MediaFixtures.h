#pragma once
// Small clips made by ffmpeg once per test process (ProRes 422 / HQ / 4444, H.264 MP4 with
// stereo sound, DNxHR in MXF, MPEG-4 in Matroska, PAL DV, a WAV, drop-frame and non-drop
// timecodes, H.264 High 4:2:2 Intra, a truncated copy and a zero-filled file), ffprobe's JSON of
// a file, and a container probe over the real ffprobe as the camera tools register one.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "media/ClipProbe.h"
#include "media/FFProbeParse.h"
#include "platform/BoundedProcess.h"
#include "RunTool.h"
#include "TempDir.h"

namespace marlox::test {

class MediaFixtures {
public:
    // None (with the reason in `missing`) when ffmpeg or ffprobe is not installed or a clip could
    // not be made.
    static const MediaFixtures* get(std::string* missing = nullptr) {
        static std::string why;
        static const std::unique_ptr<MediaFixtures> made = [] {
            auto fixtures = std::unique_ptr<MediaFixtures>(new MediaFixtures);
            if (!fixtures->make(why)) return std::unique_ptr<MediaFixtures>();
            return fixtures;
        }();
        if (missing) *missing = why;
        return made.get();
    }

    std::filesystem::path operator[](const std::string& name) const { return dir_.path() / name; }
    const std::filesystem::path& folder() const { return dir_.path(); }
    // The clips that decode, by file name.
    static const std::vector<std::string>& goodClips() {
        static const std::vector<std::string> names{"apcn.mov", "apch.mov",   "ap4h.mov", "h264.mp4", "dnxhr.mxf",
                                                    "mpeg4.mkv", "pal.dv",    "tone.wav", "df.mov",   "xavci.mp4"};
        return names;
    }

private:
    MediaFixtures() = default;

    bool make(std::string& why) {
        const auto ffmpeg = findTool("ffmpeg");
        if (!ffmpeg || !findTool("ffprobe")) {
            why = "ffmpeg and ffprobe are not installed";
            return false;
        }
        const std::string video = "testsrc2=size=320x180:rate=25:duration=0.4";
        const std::map<std::string, std::vector<std::string>> recipes{
            {"apcn.mov", {"-f", "lavfi", "-i", video, "-c:v", "prores_ks", "-profile:v", "2", "-timecode", "01:00:00:00"}},
            {"apch.mov", {"-f", "lavfi", "-i", video, "-c:v", "prores_ks", "-profile:v", "3"}},
            {"ap4h.mov", {"-f", "lavfi", "-i", video, "-c:v", "prores_ks", "-profile:v", "4", "-pix_fmt", "yuva444p10le"}},
            {"h264.mp4",
             {"-f", "lavfi", "-i", video, "-f", "lavfi", "-i", "sine=frequency=440:duration=0.4", "-c:v", "libx264",
              "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", "-shortest"}},
            {"dnxhr.mxf", {"-f", "lavfi", "-i", video, "-c:v", "dnxhd", "-profile:v", "dnxhr_lb", "-pix_fmt", "yuv422p"}},
            {"mpeg4.mkv", {"-f", "lavfi", "-i", video, "-c:v", "mpeg4"}},
            {"pal.dv", {"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25:duration=0.2", "-target", "pal-dv", "-an"}},
            {"tone.wav", {"-f", "lavfi", "-i", "sine=frequency=440:duration=0.5", "-ac", "2"}},
            {"df.mov",
             {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30000/1001:duration=0.4", "-c:v", "prores_ks",
              "-profile:v", "0", "-timecode", "00:01:00;02"}},
            {"xavci.mp4",
             {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=0.2", "-c:v", "libx264", "-pix_fmt",
              "yuv422p10le", "-profile:v", "high422", "-x264-params", "keyint=1"}},
        };
        for (const auto& [name, arguments] : recipes) {
            std::vector<std::string> argv{ffmpeg->string(), "-v", "error", "-y", "-nostdin"};
            argv.insert(argv.end(), arguments.begin(), arguments.end());
            argv.push_back((dir_.path() / name).string());
            const ToolRun run = runTool(argv, dir_.path());
            if (run.exitCode != 0) {
                why = "ffmpeg could not make " + name + ": " + run.errors;
                return false;
            }
        }
        // A copy cut short (QuickTime keeps its index at the end) and a file of zeros.
        const std::string whole = readFile(dir_.path() / "apcn.mov");
        dir_.write("truncated.mov", std::string_view(whole).substr(0, whole.size() / 3));
        dir_.write("zeros.mov", std::string(65536, '\0'));
        return true;
    }

    TempDir dir_;
};

// ffprobe's JSON for `file`, as the camera tools ask for it.
inline std::optional<std::string> ffprobeJson(const std::filesystem::path& file) {
    const auto ffprobe = BoundedProcess::findOnPath("ffprobe");
    if (!ffprobe) return std::nullopt;
    BoundedProcess::Options options;
    options.outputCap = FFProbeParse::maxBytes;
    const auto outcome = BoundedProcess::run(
        {*ffprobe, "-v", "error", "-of", "json", "-show_format", "-show_streams", file.string()}, options);
    if (!outcome || !outcome->succeeded()) return std::nullopt;
    return outcome->output;
}

inline nlohmann::json ffprobeDocument(const std::filesystem::path& file) {
    const auto json = ffprobeJson(file);
    return json ? nlohmann::json::parse(*json, nullptr, false) : nlohmann::json();
}

// The container probe the camera tools register: ffprobe under a deadline, read by FFProbeParse.
class FFProbeContainerProbe : public ContainerProbe {
public:
    std::set<std::string> extensions() const override {
        const auto& containers = ClipProbe::containerExtensions();
        return {containers.begin(), containers.end()};
    }
    std::optional<ClipMetadata> metadata(const std::filesystem::path& file) const override {
        ++calls;
        const auto json = ffprobeJson(file);
        if (!json) return std::nullopt;
        return FFProbeParse::metadata(*json);
    }
    mutable int calls = 0;
};

}  // namespace marlox::test
