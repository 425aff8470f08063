#include "automation/JsonLines.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/JsonWriter.h"

namespace marlox::JsonLines {

void append(const std::filesystem::path& file, const nlohmann::json& object) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);  // the open below tells
    auto line = writeJson(object, kCompactSorted);
    if (!line) return;
    line->push_back('\n');
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // One call, so lines of concurrent writers never interleave.
    ssize_t written;
    do {
        written = ::write(fd, line->data(), line->size());
    } while (written < 0 && errno == EINTR);
    ::close(fd);
}

}  // namespace marlox::JsonLines
