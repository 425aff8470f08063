#include "media/ClipGrouping.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <unicode/locid.h>

#include "base/PathText.h"
#include "media/MediaScan.h"
#include "media/Sequences.h"
#include "text/NaturalOrder.h"
#include "text/UnicodeText.h"

namespace marlox::MediaScan {
namespace {

std::vector<std::string> components(std::string_view rel) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= rel.size()) {
        const auto slash = rel.find('/', start);
        const auto end = slash == std::string_view::npos ? rel.size() : slash;
        if (end > start) parts.emplace_back(rel.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string upper(std::string_view text) { return UnicodeText::uppercased(text, icu::Locale::getRoot()); }

bool isGenericFolder(std::string_view folder) {
    const std::string name = upper(folder);
    return std::find(genericFolderNames.begin(), genericFolderNames.end(), name) != genericFolderNames.end();
}

std::string withoutExtension(std::string_view name) {
    const auto dot = name.rfind('.');
    return std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

ReportClip sequenceRow(const ReportClip& representative, const Sequences::FrameSequence& sequence) {
    ReportClip row;
    row.rel = representative.rel;
    row.absPath = representative.absPath;
    row.name = sequence.displayName();
    row.ext = sequence.key.ext;
    row.sizeBytes = sequence.totalBytes;
    row.fileDate = representative.fileDate;
    row.support = ClipSupport::imageSequence;
    row.meta.frameCount = sequence.fileCount();
    const std::set<std::int64_t> own(sequence.frames.begin(), sequence.frames.end());
    if (!sequence.gaps(own).empty()) row.noteTexts.push_back(sequence.coverageText(own));
    return row;
}

}  // namespace

std::vector<ReportClip> collapseSequences(const std::vector<ReportClip>& clips) {
    std::vector<Sequences::File> files;
    files.reserve(clips.size());
    for (const auto& clip : clips) files.push_back({clip.rel, clip.sizeBytes});
    const auto grouping = Sequences::group(files);
    if (grouping.sequences.empty()) return clips;

    std::unordered_map<Sequences::Key, const Sequences::FrameSequence*> sequences;
    for (const auto& sequence : grouping.sequences) sequences.emplace(sequence.key, &sequence);

    // The key of each row that belongs to a returned sequence.
    std::vector<std::optional<Sequences::Key>> keys(clips.size());
    struct Representative {
        std::size_t row;
        std::int64_t frame;
    };
    std::unordered_map<Sequences::Key, Representative> representatives;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const auto member = Sequences::member(clips[i].name);
        if (!member) continue;
        Sequences::Key key{PathText::folderOf(clips[i].rel), member->prefix, member->digits, member->ext};
        if (!sequences.contains(key)) continue;
        auto [at, inserted] = representatives.try_emplace(key, Representative{i, member->frame});
        if (!inserted && member->frame < at->second.frame) at->second = {i, member->frame};
        keys[i] = std::move(key);
    }

    std::vector<ReportClip> result;
    std::unordered_set<Sequences::Key> emitted;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        if (!keys[i]) {
            result.push_back(clips[i]);
            continue;
        }
        if (!emitted.insert(*keys[i]).second) continue;
        result.push_back(sequenceRow(clips[representatives.at(*keys[i]).row], *sequences.at(*keys[i])));
    }
    return result;
}

std::string reelName(const ReportClip& clip) {
    const auto parts = components(clip.rel);
    const std::size_t folderCount = parts.empty() ? 0 : parts.size() - 1;

    // RED cards keep each reel in a folder ending in .RDM (and each clip in one ending in .RDC).
    for (std::size_t i = 0; i < folderCount; ++i) {
        const std::string upperName = upper(parts[i]);
        if (upperName.ends_with(".RDM") || upperName.ends_with(".RDC")) {
            const auto count = UnicodeText::characterCount(parts[i]);
            const std::string rest = UnicodeText::prefixCharacters(parts[i], count >= 4 ? count - 4 : 0);
            return reelToken(rest).value_or(rest);
        }
    }
    if (auto token = reelToken(withoutExtension(clip.name))) return *token;
    if (folderCount >= 1)
        if (auto token = reelToken(parts[folderCount - 1])) return *token;
    // The outermost folder is the source itself; it is the last resort below, not a reel here.
    for (std::size_t i = folderCount; i-- > 1;)
        if (!isGenericFolder(parts[i])) return parts[i];
    if (!parts.empty()) return parts.front();
    return "Reel";
}

CameraReportModel group(const std::vector<ReportClip>& clips) {
    struct Day {
        std::string key;
        std::vector<std::string> reels;
        std::map<std::string, std::vector<ReportClip>> rows;
    };
    std::vector<Day> days;
    std::unordered_map<std::string, std::size_t> dayIndex;
    for (const auto& clip : clips) {
        std::string dayKey = clip.fileDate ? Clock::dayBucket(*clip.fileDate) : std::string(undatedDay);
        auto [at, inserted] = dayIndex.try_emplace(dayKey, days.size());
        if (inserted) days.push_back(Day{std::move(dayKey), {}, {}});
        Day& day = days[at->second];
        std::string reel = reelName(clip);
        auto& rows = day.rows[reel];
        if (rows.empty()) day.reels.push_back(std::move(reel));
        rows.push_back(clip);
    }

    std::stable_sort(days.begin(), days.end(), [](const Day& a, const Day& b) {
        const bool aUndated = a.key == undatedDay, bUndated = b.key == undatedDay;
        if (aUndated != bUndated) return bUndated;
        return a.key < b.key;
    });

    CameraReportModel model;
    for (auto& day : days) {
        std::sort(day.reels.begin(), day.reels.end());
        ReportDay reportDay{day.key, {}};
        for (const auto& reel : day.reels) {
            auto& rows = day.rows[reel];
            std::stable_sort(rows.begin(), rows.end(),
                             [](const ReportClip& a, const ReportClip& b) { return NaturalOrder::standardLess(a.name, b.name); });
            reportDay.reels.push_back(ReportReel{reel, std::move(rows)});
        }
        model.days.push_back(std::move(reportDay));
    }
    return model;
}

}  // namespace marlox::MediaScan
