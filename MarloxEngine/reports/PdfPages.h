#pragma once
// Reading and assembling PDF pages with qpdf. Its own translation unit in C++17: qpdf 11.3's
// headers do not compile as C++20 under clang (a vector of an incomplete type). Pure functions over
// their own documents; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlox::PdfPages {

// PDF space, y up, in points.
struct Box {
    double x, y, width, height;
};

// The media box of every page; none for data that is not a PDF, or a page without a usable box.
std::optional<std::vector<Box>> mediaBoxes(std::string_view pdf);

struct Composition {
    std::string_view printed;      // the document whose pages are drawn
    std::string_view margins;      // one drawn page per printed page (two with hidden words)
    std::vector<Box> boxes;        // each new page's box; a printed page keeps its top edge on it
    double paperRGB[3] = {0, 0, 0};
    bool hiddenWords = false;      // every second margin page is set in text render mode 3
};

// A new document of only the composed pages: the paper fill, the printed page as a form, then the
// margin page's forms over it. None when a document cannot be read or the pages do not match.
std::optional<std::string> compose(const Composition& composition);

}  // namespace marlox::PdfPages
