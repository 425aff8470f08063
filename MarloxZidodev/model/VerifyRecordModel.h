#pragma once
// The record kept of one check from the Verify · Seal · Compare sheet: the forms to write (PDF,
// text, JSON), where they go, whether a passed verification against an ASC MHL chain is recorded
// as a new generation, the save itself and what it did; and the records and generation
// eligibilities of the results the sheet shows, built once per record key. One per sheet. The
// save (generation, rendering and writing) runs on a background thread and counts as a running
// tool until it has finished. Main thread only.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QUuid>

#include "reports/ReportChrome.h"
#include "reports/ReportPageSize.h"
#include "verify/FingerprintCheck.h"
#include "verify/FolderCompare.h"
#include "verify/VerifyGeneration.h"
#include "verify/VerifyRecord.h"
#include "verify/VerifyRecordFile.h"

namespace marlox::zidodev {

class ToolHost;

class VerifyRecordModel : public QObject {
    Q_OBJECT
public:
    struct Location {
        bool beside = true;
        std::filesystem::path directory;  // chosen only
        std::string stem;                 // chosen only
        static Location besideTarget() { return {}; }
        static Location chosen(std::filesystem::path directory, std::string stem) {
            return {false, std::move(directory), std::move(stem)};
        }
        friend bool operator==(const Location& a, const Location& b) {
            return a.beside == b.beside && (a.beside || (a.directory == b.directory && a.stem == b.stem));
        }
    };
    struct Line {
        QUuid id;
        std::string text;
        bool ok = false;
        friend bool operator==(const Line&, const Line&) = default;
    };
    // Prints a record's HTML page to PDF bytes on the paper; none when it cannot. Called on a
    // background thread.
    using PdfPrinter = std::function<std::optional<std::string>(const std::string& html, ReportPageSize paper)>;

    explicit VerifyRecordModel(ToolHost& host, PdfPrinter printer = {}, QObject* parent = nullptr);

    bool pdf = true;
    bool text = true;
    bool json = false;
    bool addGeneration = false;
    Location location;
    bool saving() const { return saving_; }
    const std::vector<Line>& lines() const { return lines_; }
    const std::optional<VerifyRecord::Generation>& appended() const { return appended_; }
    const std::vector<std::string>& savedFiles() const { return savedFiles_; }
    const std::optional<std::string>& subject() const { return subject_; }

    // Field changes made by the panel; each tells `changed`.
    void setForms(bool pdf, bool text, bool json);
    void setAddGeneration(bool on);
    void setLocation(Location location);
    // For screenshot renders: lines as a save would have left them.
    void setLines(std::vector<Line> lines);

    // A new key resets what belongs to one check; the same key changes nothing.
    void setSubject(const std::string& key);
    std::vector<VerifyRecordFile::Format> tickedFormats() const;
    struct Destination {
        std::filesystem::path directory;
        std::string stem;
    };
    Destination destination(const VerifyRecord& record) const;
    // The file name the next save writes first: the stem and the first ticked form's extension.
    std::string previewName(const VerifyRecord& record) const;
    // The save panel; a confirmed name becomes the chosen location.
    void chooseLocation(const VerifyRecord& record);
    // `result` only for a verification against records (the generation needs it).
    void save(const VerifyRecord& record, const std::optional<VerifyFolder::Result>& result);

    // The record of a result, built once per record key with the finish time the flow stored.
    VerifyRecord manifestRecord(const VerifyFolder::Result& result);
    VerifyRecord fingerprintRecord(const VerifyFolder::FingerprintResult& result);
    VerifyRecord compareRecord(const VerifyFolder::CompareResult& result);
    // The generation eligibility of a manifest result. Reading the chain touches the disk, so the
    // first ask for a key starts it in the background and answers none; `changed` follows.
    std::optional<VerifyGeneration::Eligibility> eligibility(const VerifyFolder::Result& result);
    // How many records the engine built (the cache's misses).
    int recordsBuilt() const { return recordsBuilt_; }
    std::size_t cachedRecords() const { return recordCache_.size(); }

signals:
    void changed();

private:
    template <class Build>
    VerifyRecord cachedRecord(const std::string& key, Build&& build);
    void addLine(std::string text, bool ok);

    ToolHost& host_;
    PdfPrinter printer_;
    bool saving_ = false;
    std::vector<Line> lines_;
    std::optional<VerifyRecord::Generation> appended_;
    std::vector<std::string> savedFiles_;
    std::optional<std::string> subject_;
    std::uint64_t subjectToken_ = 0;
    std::map<std::string, VerifyRecord> recordCache_;
    std::map<std::string, std::optional<VerifyGeneration::Eligibility>> eligibilityCache_;
    int recordsBuilt_ = 0;
};

}  // namespace marlox::zidodev
