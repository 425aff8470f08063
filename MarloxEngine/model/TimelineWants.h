#pragma once
// What an edit timeline asks a restore for: its format, its events, the clip names and reels it
// gives, and counts of what a reader left unread. Also built directly from files picked by hand.
// A plain value; any thread.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace marlox {

enum class TimelineFormat : std::uint8_t { edl, fcpxml, xmeml };

struct TimelineEvent {
    std::optional<std::string> reel = std::nullopt;
    std::optional<std::string> clipName = std::nullopt;
    std::optional<std::string> sourceIn = std::nullopt;  // as written, never converted
    std::optional<std::string> sourceOut = std::nullopt;
    friend bool operator==(const TimelineEvent&, const TimelineEvent&) = default;
};

struct TimelineWants {
    TimelineFormat format = TimelineFormat::edl;
    std::vector<TimelineEvent> events;
    std::set<std::string> names;  // every clip or media name given: what planning matches
    std::set<std::string> reels;
    std::int64_t unparsedLines = 0;
    std::int64_t unreadElements = 0;
    std::int64_t disabledItems = 0;
    std::int64_t generatedItems = 0;
    std::int64_t unnamedEvents = 0;
    friend bool operator==(const TimelineWants&, const TimelineWants&) = default;
};

}  // namespace marlox
