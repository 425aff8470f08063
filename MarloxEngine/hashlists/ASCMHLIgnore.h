#pragma once
// The ignore patterns of an ASC MHL history: what a generation declares is neither footage nor
// missing when the folder is checked. Patterns follow the gitignore rules the format adopts;
// every generation of ours declares the format's defaults and the files this system itself
// leaves in a covered folder (hash lists, receipts, records and their working names). Pure
// functions over plain values; any thread.
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace marlox::ASCMHL {

// ".DS_Store", "ascmhl", "ascmhl/".
const std::vector<std::string>& defaultIgnorePatterns();
// The files this system may leave anywhere in a covered folder: card and folder records,
// receipts and their JSON copies, and every file still under its working name.
const std::vector<std::string>& sideFileIgnorePatterns();

// A pattern for every entry named exactly `name`, at any depth: wildcards, a leading "#" or "!"
// and a trailing space are escaped. It is not anchored with a leading "/": other tools match
// patterns against absolute paths, where an anchored pattern matches nothing.
std::string namePattern(std::string_view name);

// Whether `pattern` ignores `rel` (a file path below the covered folder, "/" between
// components): a pattern without an inner "/" is matched against every component, one with
// one against the whole path; a trailing "/" matches folders only, and a folder that matches
// ignores everything inside it. "**" is not given its gitignore meaning.
bool ignorePatternMatches(std::string_view pattern, std::string_view rel);

// The patterns of a generation document, in document order, decoded.
std::vector<std::string> readIgnorePatterns(std::string_view text);

// The patterns a new generation declares: `earlier` (the newest earlier generation's) in their
// order, then the defaults, the side files and `ours` not yet among them. Every pattern but the
// defaults is left out when it would hide a path of `recordedRels`: a pattern never hides
// footage, which a check of the folder would then pass over.
std::vector<std::string> generationIgnorePatterns(const std::vector<std::string>& earlier,
                                                  const std::vector<std::string>& ours,
                                                  const std::set<std::string>& recordedRels);

}  // namespace marlox::ASCMHL
