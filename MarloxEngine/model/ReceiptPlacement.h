#pragma once
// Where the text receipt of a transfer goes. Plain value; any thread.
#include <string>

namespace marlox {

struct ReceiptPlacement {
    enum class Kind { inSubfolder, fixedFolder, off, besideFootage };
    Kind kind = Kind::off;
    std::string text;  // the subfolder's name or the fixed folder's path; empty for the others

    static ReceiptPlacement inSubfolder(std::string name) { return {Kind::inSubfolder, std::move(name)}; }
    static ReceiptPlacement fixedFolder(std::string path) { return {Kind::fixedFolder, std::move(path)}; }
    static ReceiptPlacement off() { return {Kind::off, {}}; }
    static ReceiptPlacement besideFootage() { return {Kind::besideFootage, {}}; }

    bool wantsReceipt() const { return kind != Kind::off; }

    friend bool operator==(const ReceiptPlacement&, const ReceiptPlacement&) = default;
};

}  // namespace marlox
