#pragma once
// What the verification tools need of the application model, and nothing more: the demo flag,
// the settings they read and write back, the tools that count as running (the quit question,
// an automated quit, an update install and the run hold read that count), and the open and
// save panels. The application model implements it; tests use a recording double. Main thread
// only.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "model/HashAlgorithm.h"

namespace marlox::zidodev {

// The stored settings the Verify · Seal · Compare sheet reads, by their stored names.
struct VerifyToolSettings {
    std::string sealFormat = "ascmhl";
    ChecksumKind sealChecksum = ChecksumKind::xxh128;
    bool sealDirectoryHashes = true;
    bool compareByContent = true;
    std::string reportMailRecipients;
    std::string clockFormat = "twelveHour";
    std::string reportPageSize = "usLetter";
    friend bool operator==(const VerifyToolSettings&, const VerifyToolSettings&) = default;
};

// A modal panel for folders or files. Empty answer: dismissed.
struct ChooserRequest {
    enum class Select { oneFolder, folderOrFile, folders };
    Select select = Select::oneFolder;
    QString prompt;
    QString message;
};

// A modal save panel: the folder and the typed name (as typed), or none when dismissed.
struct SaveRequest {
    QString title;
    QString message;
    std::filesystem::path startFolder;
    QString name;
};

class ToolHost {
public:
    virtual ~ToolHost() = default;

    virtual bool isDemo() const = 0;
    virtual VerifyToolSettings verifySettings() const = 0;
    // One write of the stored settings, made just before a job starts.
    virtual void storeVerifySettings(const VerifyToolSettings& settings) = 0;

    // `tool` began (or ended) work that must not be cut short by quitting. Calls nest: a tool
    // counts as running until it has ended as often as it began.
    virtual void toolBegan(std::string_view tool) = 0;
    virtual void toolEnded(std::string_view tool) = 0;

    virtual std::vector<std::filesystem::path> choose(const ChooserRequest& request) = 0;
    virtual std::optional<std::filesystem::path> chooseSaveLocation(const SaveRequest& request) = 0;
};

// The names the tools count under.
namespace RunningTool {
inline constexpr std::string_view verifyFolder = "verifyFolder";
inline constexpr std::string_view verifyPlus = "verifyPlus";
inline constexpr std::string_view verifyRecord = "verifyRecord";
}  // namespace RunningTool

}  // namespace marlox::zidodev
