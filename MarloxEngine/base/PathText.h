#pragma once
// Paths as text with "/" between components: the last component, the folder part, trailing
// slashes and the standard absolute form. They never touch the disk and keep every byte (a Linux
// name can be anything). Any thread.
#include <string>
#include <string_view>

namespace marlox::PathText {

// The last component as the platform names it: trailing slashes do not count, "/" alone stays
// "/" and "" stays "" ("a/b/" → "b").
std::string lastComponent(std::string_view path);
// The name of the entry the path leads to: the last component, but "" for the root, which has
// no name of its own (a source offloaded from "/" gives no name to files or folders).
std::string entryName(std::string_view path);
// Everything before the last "/"; "" when there is none, or when that "/" starts the path
// ("a/b/c" → "a/b", "a" → "", "/a" → ""): the folder of a destination-relative path.
std::string folderOf(std::string_view path);
// Whether `tail` is all of `path` or its last components whole ("a/b/c" ends with "b/c" and
// "a/b/c", not with "/c", "xb/c"... "b/c" of "a/xb/c", nor with "").
bool isComponentTail(std::string_view path, std::string_view tail);
// Without trailing slashes; a path of slashes alone stays "/".
std::string withoutTrailingSlashes(std::string_view path);
// Absolute (a relative path is taken from the working directory, or kept relative when that
// cannot be read), without "." and ".." components or doubled slashes, and without a trailing
// slash ("/" stays "/"). Links are not resolved. "" stays "": an empty path names nothing.
std::string standardized(std::string_view path);

}  // namespace marlox::PathText
