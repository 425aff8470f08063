#pragma once
// Which media the camera reports read and what they get out of each, as four tiers of format
// entries for the supported-formats sheet. Describes the scan, probe and report behaviour; no
// engine decision is taken from it. Each constant is built once, thread-safely, on first use,
// with its interface texts in the application language then; immutable afterwards.
#include <string>
#include <vector>

namespace marlox::SupportedFormats {

struct Entry {
    std::string name;                     // the format family as users know it
    std::string codecs;                   // codecs or variants covered
    std::vector<std::string> containers;  // lower-case extensions, in display order

    friend bool operator==(const Entry&, const Entry&) = default;

    // "MOV · MXF".
    std::string containerLabel() const;
};

struct Tier {
    std::string title;
    std::string blurb;               // what is read and shown for this tier
    bool producesThumbnail = false;  // reports get real decoded frames
    std::vector<Entry> entries;      // in display order

    friend bool operator==(const Tier&, const Tier&) = default;
};

const Tier& realThumbnails();
const Tier& cameraRaw();
const Tier& imageSequences();
const Tier& audio();
// The four tiers in display order.
const std::vector<Tier>& tiers();

// The four tiers built afresh in the current application language.
std::vector<Tier> makeTiers();

}  // namespace marlox::SupportedFormats
