#pragma once
// Printing a self-contained HTML page to PDF with headless Chromium, run from an argument vector
// in a private temporary folder with a time limit. The page size comes from the page's own
// @page rule. Blocking: call it from a background thread.
#include <optional>
#include <string>

namespace marlox::zidodev {

// The PDF bytes; none when no browser is installed, it fails, or it takes longer than the limit.
std::optional<std::string> printHtmlToPdf(const std::string& html, int timeoutSeconds = 90);

}  // namespace marlox::zidodev
