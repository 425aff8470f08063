#include "model/DashboardLink.h"

#include <sys/stat.h>

#include <cstdlib>

#include <fmt/format.h>

#include "automation/UrlComponents.h"
#include "base/FileIO.h"
#include "platform/AppPaths.h"
#include "platform/BoundedProcess.h"

namespace marlox::zidodev::DashboardLink {

std::string address(std::uint16_t port, std::string_view token) {
    // Only unreserved characters survive encoding, so the address is safe inside the page's
    // script string and attributes as it is.
    return fmt::format("http://127.0.0.1:{}/?token={}", port, Url::percentEncoded(token));
}

std::string forwardingPage(std::string_view address) {
    // What a URL may hold, less the quotes, angle brackets and backslash.
    const std::string target = Url::percentEncoded(address, ":/?#[]@!$&()*+,;=%");
    return fmt::format(
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
        "<meta name=\"referrer\" content=\"no-referrer\">\n"
        "<meta http-equiv=\"refresh\" content=\"0; url={0}\">\n"
        "<title>Marlox dashboard</title>\n"
        "<script>location.replace(\"{0}\");</script>\n"
        "</head><body><a href=\"{0}\">Open the dashboard</a></body></html>\n",
        target);
}

Written writeForwardingFile(std::string_view address, const std::string& runtimeFolder) {
    if (runtimeFolder.empty() || runtimeFolder.front() != '/')
        return std::string("XDG_RUNTIME_DIR is not set, and the dashboard's token is never written anywhere else");
    const std::filesystem::path folder = std::filesystem::path(runtimeFolder) / AppPaths::folderName;
    if (const auto error = FileIO::makeFolders(folder, 0700))
        return fmt::format("{} could not be made: {}", folder.string(), error.message());
    ::chmod(folder.c_str(), 0700);  // a folder made earlier with a wider mode is narrowed
    const auto file = folder / fileName;
    if (const auto error = FileIO::writeAtomically(file, forwardingPage(address), 0600))
        return fmt::format("{} could not be written: {}", file.string(), error.message());
    return file;
}

FileOpener desktopOpener() {
    return [](const std::filesystem::path& file) { return BoundedProcess::openWithDesktop(file.string()); };
}

std::optional<std::string> open(std::string_view address, const FileOpener& opener) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const auto written = writeForwardingFile(address, runtime ? runtime : "");
    if (const auto* refusal = std::get_if<std::string>(&written)) return *refusal;
    const auto& file = std::get<std::filesystem::path>(written);
    if (!opener(file)) return fmt::format("the browser could not be started for {}", file.string());
    return std::nullopt;
}

}  // namespace marlox::zidodev::DashboardLink
