#pragma once
// How a newly picked source path relates to the sources already selected. Pure; any thread.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace marlox {

struct SourcePick {
    struct Duplicate {  // the same path is already selected
        std::string existing;
        bool operator==(const Duplicate&) const = default;
    };
    struct CoveredBy {  // a selected source contains the pick
        std::string existing;
        bool operator==(const CoveredBy&) const = default;
    };
    struct Supersedes {  // the pick contains these selected folder sources
        std::vector<std::string> folders;
        bool operator==(const Supersedes&) const = default;
    };
    struct ContainsVolume {  // the pick contains a selected volume
        std::string existing;
        bool operator==(const ContainsVolume&) const = default;
    };
    struct Independent {
        bool operator==(const Independent&) const = default;
    };

    std::variant<Duplicate, CoveredBy, Supersedes, ContainsVolume, Independent> value;
    bool operator==(const SourcePick&) const = default;

    bool accepts() const {
        return std::holds_alternative<Supersedes>(value) || std::holds_alternative<Independent>(value);
    }
    bool refuses() const {
        return std::holds_alternative<CoveredBy>(value) || std::holds_alternative<ContainsVolume>(value);
    }

    // Paths compare normalised; existing sources are the volumes, then the folders.
    static SourcePick verdict(std::string_view pick, const std::vector<std::string>& volumeSources,
                              const std::vector<std::string>& folderSources);
};

}  // namespace marlox
