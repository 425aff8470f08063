#include "media/ClipProbe.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/pixdesc.h>
}

#include "media/AudioChannels.h"
#include "media/ClipMetadataHarvest.h"
#include "media/MediaScan.h"

namespace marlox::ClipProbe {

namespace {

std::optional<std::string> tag(const AVDictionary* dictionary, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(dictionary, key, nullptr, 0);
    if (!entry || !entry->value) return std::nullopt;
    return std::string(entry->value);
}

std::optional<std::string> named(const char* name) {
    if (!name) return std::nullopt;
    return std::string(name);
}

std::optional<double> positiveRate(AVRational rate) {
    if (rate.num <= 0 || rate.den <= 0) return std::nullopt;
    return av_q2d(rate);
}

void addTags(const AVDictionary* dictionary, ClipMetadataHarvest::Tags& tags) {
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX)))
        if (entry->key && entry->value && *entry->value) tags.emplace(entry->key, entry->value);
}

std::optional<std::string> trimmedTimecode(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto start = text->find_first_not_of(" \t");
    if (start == std::string::npos) return std::nullopt;
    auto end = text->find_last_not_of(" \t");
    return text->substr(start, end - start + 1);
}

// A record that replaces the in-process one keeps the file's date when it brings none.
ClipMetadata withDate(ClipMetadata meta, const std::optional<Moment>& date) {
    if (!meta.creationDate) meta.creationDate = date;
    return meta;
}

}  // namespace

const std::set<std::string, std::less<>>& containerExtensions() {
    static const std::set<std::string, std::less<>> set{"mxf", "avi", "mkv", "dv", "mts", "m2ts", "mpg", "mpeg", "m2v"};
    return set;
}

std::optional<std::string> fourCharacterCode(std::uint32_t tag) {
    std::string text;
    for (int i = 0; i < 4; ++i) text += static_cast<char>((tag >> (8 * i)) & 0xFF);
    const auto start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return std::nullopt;
    text = text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
    for (const char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return std::nullopt;
    return text;
}

std::optional<Moment> fileDate(const std::filesystem::path& file) {
    const auto attributes = MediaScan::ScanFileSystem().attributes(file);
    if (!attributes) return std::nullopt;
    return attributes->created ? attributes->created : attributes->modified;
}

ClipMetadata readInProcess(const std::filesystem::path& file, const MediaReadLimits& limits) {
    ClipMetadata meta;
    auto input = MediaInput::open(file, limits);
    if (!input) return meta;
    AVFormatContext* context = input->context();
    // Durations and rates the header leaves open come from the first packets; a failed or
    // stopped read keeps what the header told.
    input->findStreamInfo();

    if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
        meta.durationSec = static_cast<double>(context->duration) / AV_TIME_BASE;
    if (const auto created = tag(context->metadata, "creation_time"))
        if (const auto stamp = Clock::date(*created, Clock::StampForm::internet)) meta.creationDate = stamp->moment();

    if (const AVStream* video = input->firstVideoStream()) {
        const AVCodecParameters& p = *video->codecpar;
        if (p.width > 0 && p.height > 0) {
            meta.width = p.width;
            meta.height = p.height;
        }
        meta.frameRate = positiveRate(video->avg_frame_rate);
        if (!meta.frameRate) meta.frameRate = positiveRate(video->r_frame_rate);
        meta.codec = fourCharacterCode(p.codec_tag);
        if (p.color_primaries != AVCOL_PRI_UNSPECIFIED)
            meta.colorSpace = ClipMetadataHarvest::colorLabel(named(av_color_primaries_name(p.color_primaries)));
        if (p.color_trc != AVCOL_TRC_UNSPECIFIED)
            meta.gamma = ClipMetadataHarvest::colorLabel(named(av_color_transfer_name(p.color_trc)));
        if (p.bits_per_raw_sample >= 1 && p.bits_per_raw_sample <= 64) {
            meta.bitDepth = p.bits_per_raw_sample;
        } else {
            meta.bitDepth = ClipMetadataHarvest::bitDepth(named(av_get_pix_fmt_name(static_cast<AVPixelFormat>(p.format))));
        }
    }

    std::vector<std::int64_t> channels;
    std::int64_t audioStreams = 0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (context->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        ++audioStreams;
        channels.push_back(AudioChannels::channelsOf(*context->streams[i]->codecpar));
    }
    meta.audioStreamCount = audioStreams;
    meta.audioChannels = AudioChannels::total(channels);

    // The start timecode: the container's, else the first stream's (a QuickTime timecode track
    // is read by the library and told as its stream's tag).
    meta.startTimecode = trimmedTimecode(tag(context->metadata, "timecode"));
    for (unsigned i = 0; i < context->nb_streams && !meta.startTimecode; ++i)
        meta.startTimecode = trimmedTimecode(tag(context->streams[i]->metadata, "timecode"));

    ClipMetadataHarvest::Tags tags;
    addTags(context->metadata, tags);
    for (unsigned i = 0; i < context->nb_streams; ++i) addTags(context->streams[i]->metadata, tags);
    ClipMetadataHarvest::apply(tags, meta);
    return meta;
}

ClipMetadata probe(const std::filesystem::path& file, ClipSupport support, const MediaReadLimits& limits) {
    return probe(file, support, limits, RawDecoderRegistry::shared(), ContainerProbeRegistry::shared());
}

ClipMetadata probe(const std::filesystem::path& file, ClipSupport support, const MediaReadLimits& limits,
                   const RawDecoderRegistry& decoders, const ContainerProbeRegistry& probes) {
    const std::string ext = MediaScan::ext(file.string());
    ClipMetadata dated;
    dated.creationDate = fileDate(file);
    switch (support) {
        case ClipSupport::braw:
        case ClipSupport::proprietaryRaw: {
            const auto decoder = decoders.find(ext);
            if (!decoder) return dated;
            if (auto meta = decoder->metadata(file)) return *meta;
            return dated;
        }
        case ClipSupport::avfoundation:
        case ClipSupport::audio: break;
        default: return dated;
    }
    const auto prober = probes.find(ext);
    // The camera tools read these containers themselves; the in-process read stands in when they
    // have nothing to say.
    if (prober && containerExtensions().contains(ext))
        if (auto meta = prober->metadata(file)) return withDate(std::move(*meta), dated.creationDate);
    ClipMetadata meta = readInProcess(file, limits);
    if (!meta.creationDate) meta.creationDate = dated.creationDate;
    if ((!meta.durationSec || !meta.width) && prober && !containerExtensions().contains(ext))
        if (auto answer = prober->metadata(file)) return withDate(std::move(*answer), meta.creationDate);
    return meta;
}

CameraReportModel applyMetadataCap(const CameraReportModel& model, std::int64_t cap) {
    CameraReportModel capped = model;
    std::int64_t seen = 0;
    for (auto& day : capped.days)
        for (auto& reel : day.reels)
            for (auto& clip : reel.clips)
                if (++seen > cap) clip.noteTexts.push_back(CameraReport::metadataCapNoteText(cap));
    capped.metadataCap = ReportCap{cap, std::max<std::int64_t>(0, std::min(cap, seen)), seen};
    return capped;
}

CameraReportModel enrich(const CameraReportModel& model, std::int64_t cap, const MediaReadLimits& limits) {
    CameraReportModel enriched = applyMetadataCap(model, cap);
    std::int64_t probed = 0;
    for (auto& day : enriched.days)
        for (auto& reel : day.reels)
            for (auto& clip : reel.clips) {
                if (probed >= cap || (limits.cancel && limits.cancel->cancelled())) return enriched;
                ++probed;
                ClipMetadata meta = probe(clip.absPath, clip.support, limits);
                if (clip.support == ClipSupport::imageSequence && !meta.frameCount)
                    meta.frameCount = clip.meta.frameCount;
                clip.meta = std::move(meta);
            }
    return enriched;
}

}  // namespace marlox::ClipProbe
