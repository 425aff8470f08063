#include "verify/VerifyRecordFile.h"

#include <cerrno>
#include <memory>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <fmt/format.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>

#include "base/FileIO.h"
#include "base/PathText.h"
#include "base/Utf8.h"
#include "io/DurableFile.h"
#include "text/Bidi.h"
#include "text/EngineText.h"
#include "text/UnicodeText.h"
#include "verify/FolderWalk.h"

namespace marlox::VerifyRecordFile {

namespace fs = std::filesystem;

namespace {

std::string folderName(const fs::path& folder) {
    const std::string last = PathText::lastComponent(folder.string());
    return Bidi::isolated(last.empty() ? folder.string() : last);
}

Failed failed(std::string key, std::vector<LocalizedPayload::Arg> args) {
    return {EngineText(std::move(key), std::move(args)).app()};
}

}  // namespace

std::string_view rawValue(Format format) {
    switch (format) {
    case Format::pdf: return "pdf";
    case Format::text: return "text";
    case Format::json: return "json";
    }
    return "pdf";
}

std::optional<Format> formatFromRawValue(std::string_view raw) {
    for (Format f : {Format::pdf, Format::text, Format::json})
        if (rawValue(f) == raw) return f;
    return std::nullopt;
}

std::string_view fileExtension(Format format) { return format == Format::text ? "txt" : rawValue(format); }

std::string safeComponent(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        std::size_t length = 0;
        const char32_t c = Utf8::decode(name, i, length);
        const auto type = u_charType(static_cast<UChar32>(c));
        if (c == '/' || c == ':' || c == '\\' || c == 0 || type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) out += '-';
        else Utf8::append(out, c);
        i += std::max<std::size_t>(length, 1);
    }
    out = UnicodeText::trimmingWhitespace(out);
    while (!out.empty() && (out.front() == '.' || out.front() == '-')) out.erase(0, 1);
    out = UnicodeText::trimmingWhitespace(out);
    if (UnicodeText::characterCount(out) > 80) out = UnicodeText::prefixCharacters(out, 80);
    return out.empty() ? "folder" : out;
}

std::string stem(const VerifyRecord& record, const std::string& timeZone) {
    fs::path target(record.target);
    std::string name = target.lexically_normal().string();
    while (name.size() > 1 && name.ends_with('/')) name.pop_back();
    fs::path normal(name);
    name = record.targetIsFile ? normal.stem().string() : normal.filename().string();
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString("yyyy-MM-dd HHmm"), icu::Locale("en_US_POSIX"), status);
    if (!timeZone.empty()) format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    icu::UnicodeString text;
    format.format(epochSeconds(record.finishedAt) * 1000.0, text);
    std::string when;
    text.toUTF8String(when);
    return "Verification " + safeComponent(name) + " " + when;
}

fs::path besideDirectory(const fs::path& target) {
    fs::path normal = target.lexically_normal();
    std::string text = normal.string();
    while (text.size() > 1 && text.ends_with('/')) text.pop_back();
    normal = text;
    if (text == "/") return normal;
    const fs::path parent = normal.parent_path();
    struct stat own {}, up {};
    // A mount point sits on another device than its parent folder.
    if (::stat(normal.c_str(), &own) == 0 && ::stat(parent.c_str(), &up) == 0 && own.st_dev != up.st_dev) return normal;
    return parent;
}

Outcome write(std::string_view bytes, const std::string& stemName, Format format, const fs::path& folder) {
    const std::string name = folderName(folder);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return failed("Nothing was saved: the folder %@ is not there any more.", {name});
    struct statvfs volume {};
    if (::statvfs(folder.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY))
        return failed("Nothing was saved: %@ is on a read-only volume. Choose another place to keep the record.", {name});
    if (::access(folder.c_str(), W_OK) != 0)
        return failed("Nothing was saved: this Mac may not write to %@ (%@). Choose another place to keep the record.",
                      {name, VerifyFolder::systemText(errno)});
    const std::string ext(fileExtension(format));
    for (int n = 1; n <= 99; ++n) {
        const std::string file = n == 1 ? fmt::format("{}.{}", stemName, ext) : fmt::format("{} ({}).{}", stemName, n, ext);
        if (FileIO::somethingAt(folder / file)) continue;
        const std::error_code written =
            DurableFile::write(folder / file, bytes, {.occupant = DurableFile::Occupant::nothing});
        if (!written) return Written{folder / file};
        if (written == std::errc::file_exists) continue;  // taken since the test above
        return failed("%@ could not be saved: %@", {Bidi::isolated(file), VerifyFolder::systemText(written.value())});
    }
    return failed("Nothing was saved: there are already 99 records of this name in %@.", {name});
}

}  // namespace marlox::VerifyRecordFile
