#include "reports/PdfPages.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <fmt/format.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace marlox::PdfPages {

namespace {

// Every text object of a form set in text render mode 3: drawn, read by text extraction, never seen.
class InvisibleText : public QPDFObjectHandle::TokenFilter {
public:
    void handleToken(QPDFTokenizer::Token const& token) override {
        writeToken(token);
        if (token.getType() == QPDFTokenizer::tt_word && token.getValue() == "BT") write(" 3 Tr");
    }
};

std::string number(double v) { return fmt::format("{:.4f}", v); }

std::vector<QPDFPageObjectHelper> open(QPDF& document, std::string_view bytes, const char* name) {
    document.setSuppressWarnings(true);
    document.processMemoryFile(name, bytes.data(), bytes.size());
    return QPDFPageDocumentHelper(document).getAllPages();
}

std::optional<Box> boxOf(QPDFPageObjectHelper& page) {
    const QPDFObjectHandle::Rectangle r = page.getMediaBox().getArrayAsRectangle();
    const Box box{std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::abs(r.urx - r.llx), std::abs(r.ury - r.lly)};
    if (!(box.width > 0 && box.height > 0)) return std::nullopt;
    return box;
}

}  // namespace

std::optional<std::vector<Box>> mediaBoxes(std::string_view pdf) {
    try {
        QPDF document;
        std::vector<QPDFPageObjectHelper> pages = open(document, pdf, "document");
        std::vector<Box> boxes;
        for (QPDFPageObjectHelper& page : pages) {
            const std::optional<Box> box = boxOf(page);
            if (!box) return std::nullopt;
            boxes.push_back(*box);
        }
        return boxes;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> compose(const Composition& c) {
    try {
        // Both sources stay open until the new document is written: its pages copy from them.
        QPDF printed, margins;
        std::vector<QPDFPageObjectHelper> pages = open(printed, c.printed, "printed document");
        std::vector<QPDFPageObjectHelper> marginPages = open(margins, c.margins, "page margins");
        const std::size_t perPage = c.hiddenWords ? 2 : 1;
        if (pages.empty() || pages.size() != c.boxes.size() || marginPages.size() != pages.size() * perPage)
            return std::nullopt;

        QPDF out;
        out.emptyPDF();
        QPDFPageDocumentHelper outPages(out);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const Box& b = c.boxes[i];
            const std::optional<Box> printedBox = boxOf(pages[i]);
            if (!printedBox) return std::nullopt;
            QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
            xobjects.replaceKey("/Printed", out.copyForeignObject(pages[i].getFormXObjectForPage()));
            xobjects.replaceKey("/Margin", out.copyForeignObject(marginPages[i * perPage].getFormXObjectForPage()));
            const std::string place = fmt::format("1 0 0 1 {} {} cm", number(b.x), number(b.y));
            const double drop = (b.y + b.height) - (printedBox->y + printedBox->height);
            std::string content =
                fmt::format("q {} {} {} rg {} {} {} {} re f Q\nq 1 0 0 1 0 {} cm /Printed Do Q\nq {} /Margin Do Q\n",
                            number(c.paperRGB[0]), number(c.paperRGB[1]), number(c.paperRGB[2]), number(b.x),
                            number(b.y), number(b.width), number(b.height), number(drop), place);
            if (c.hiddenWords) {
                QPDFObjectHandle words = out.copyForeignObject(marginPages[i * perPage + 1].getFormXObjectForPage());
                words.addTokenFilter(std::make_shared<InvisibleText>());
                xobjects.replaceKey("/Words", words);
                content += fmt::format("q {} /Words Do Q\n", place);
            }
            QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/XObject", xobjects);
            QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
            page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
            page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(
                                             QPDFObjectHandle::Rectangle(b.x, b.y, b.x + b.width, b.y + b.height)));
            page.replaceKey("/Resources", resources);
            page.replaceKey("/Contents", QPDFObjectHandle::newStream(&out, content));
            outPages.addPage(QPDFPageObjectHelper(out.makeIndirectObject(page)), false);
        }
        QPDFWriter writer(out);
        writer.setOutputMemory();
        writer.setDeterministicID(true);
        writer.setObjectStreamMode(qpdf_o_generate);
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace marlox::PdfPages
