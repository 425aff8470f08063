#pragma once
// What the FCP7 XML and FCPXML exports of a camera report share: their options, XML text
// escaping, the path a document points each clip at and its file URL, and a clip's stable
// identity. Pure functions of values (a relative path resolves against the working folder);
// any thread.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "media/CameraReportModel.h"

namespace marlox {

struct NLEExportOptions {
    std::optional<double> fps;               // none: the report's dominant rate
    std::optional<std::string> relinkRoot;   // address each file under this folder instead
    std::optional<std::string> eventName;    // none: ReportFCPXML::defaultEventName

    friend bool operator==(const NLEExportOptions&, const NLEExportOptions&) = default;
};

namespace NLEExport {

// The bin of the FCP7 XML and the event of the FCPXML when the options name none.
inline constexpr std::string_view defaultEventName = "Marlox Vudoduz";

// A document built line by line: indentation in spaces, the content, one line feed. Attribute
// values and texts are passed already escaped.
class XmlLines {
public:
    using Attributes = std::vector<std::pair<std::string_view, std::string>>;

    void line(int indent, std::string_view content);
    // Whole lines made elsewhere, each already ending in a line feed.
    void append(std::string_view lines) { text_ += lines; }
    // `<name a="v">`, or `<name a="v"/>` for an element without children.
    void open(int indent, std::string_view name, const Attributes& attributes = {}, bool empty = false);
    void close(int indent, std::string_view name);
    // `<name>text</name>` on one line.
    void leaf(int indent, std::string_view name, std::string_view text);
    std::string take() { return std::move(text_); }

private:
    std::string text_;
};

// Safe inside an XML element or attribute value: the five markup characters as entities, each
// control character and U+FFFE/U+FFFF as a space, and each byte that is not UTF-8 as "\xNN", so
// a hostile name always gives a well-formed document.
std::string xmlEscape(std::string_view text);
// The clip's absPath, or, with a relink root that is not blank and a rel that ends absPath,
// the root (without trailing "/") + "/" + rel.
std::string emittedPath(const ReportClip& clip, const std::optional<std::string>& relinkRoot);
// "file://" and the path's bytes percent-encoded outside the URL path characters (a name that is
// not UTF-8 is encoded byte by byte, never refused); with `localhost`, "file://localhost/…".
std::string fileURL(std::string_view path, bool localhost);
// 64-bit FNV-1a of the text's bytes as 16 upper-case hexadecimal digits.
std::string fnv1a(std::string_view text);
// The same file at the same size and modification time keeps its uid across exports and mounts.
std::string assetUID(const ReportClip& clip);

}  // namespace NLEExport

}  // namespace marlox
