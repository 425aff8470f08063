#include "model/VerifyRecordModel.h"

#include <chrono>

#include <QPointer>

#include "fmt/format.h"
#include "model/AppClock.h"
#include "model/Background.h"
#include "model/ToolHost.h"
#include "model/ToolText.h"
#include "model/VerifyStores.h"
#include "platform/EngineInfo.h"
#include "reports/ReportExporter.h"
#include "text/Bidi.h"
#include "verify/VerifyRecordDocument.h"

namespace marlox::zidodev {

namespace {

std::string padded(std::int64_t sequence) { return fmt::format("{:04d}", sequence); }

}  // namespace

VerifyRecordModel::VerifyRecordModel(ToolHost& host, PdfPrinter printer, QObject* parent)
    : QObject(parent), host_(host), printer_(std::move(printer)) {
    if (!printer_)
        printer_ = [](const std::string& html, ReportPageSize paper) { return ReportExporter().pdf(html, paper); };
}

void VerifyRecordModel::setForms(bool pdfOn, bool textOn, bool jsonOn) {
    pdf = pdfOn;
    text = textOn;
    json = jsonOn;
    emit changed();
}

void VerifyRecordModel::setAddGeneration(bool on) {
    addGeneration = on;
    emit changed();
}

void VerifyRecordModel::setLocation(Location newLocation) {
    location = std::move(newLocation);
    emit changed();
}

void VerifyRecordModel::setLines(std::vector<Line> lines) {
    lines_ = std::move(lines);
    emit changed();
}

void VerifyRecordModel::setSubject(const std::string& key) {
    if (subject_ == key) return;
    subject_ = key;
    ++subjectToken_;
    lines_.clear();
    savedFiles_.clear();
    appended_.reset();
    addGeneration = false;
    location = Location::besideTarget();
    emit changed();
}

std::vector<VerifyRecordFile::Format> VerifyRecordModel::tickedFormats() const {
    std::vector<VerifyRecordFile::Format> formats;
    if (pdf) formats.push_back(VerifyRecordFile::Format::pdf);
    if (text) formats.push_back(VerifyRecordFile::Format::text);
    if (json) formats.push_back(VerifyRecordFile::Format::json);
    return formats;
}

VerifyRecordModel::Destination VerifyRecordModel::destination(const VerifyRecord& record) const {
    if (!location.beside) return {location.directory, location.stem};
    return {VerifyRecordFile::besideDirectory(record.target), VerifyRecordFile::stem(record)};
}

std::string VerifyRecordModel::previewName(const VerifyRecord& record) const {
    const auto formats = tickedFormats();
    const auto format = formats.empty() ? VerifyRecordFile::Format::pdf : formats.front();
    return destination(record).stem + "." + std::string(VerifyRecordFile::fileExtension(format));
}

void VerifyRecordModel::chooseLocation(const VerifyRecord& record) {
    const auto picked = host_.chooseSaveLocation(
        {appText("Keep the verification record"),
         appText("Each form you ticked is saved here under this name, with its own extension."),
         VerifyRecordFile::besideDirectory(record.target), QString::fromStdString(VerifyRecordFile::stem(record))});
    if (!picked) return;
    setLocation(Location::chosen(picked->parent_path(), VerifyRecordFile::safeComponent(picked->stem().string())));
}

void VerifyRecordModel::addLine(std::string lineText, bool ok) {
    lines_.push_back({QUuid::createUuid(), std::move(lineText), ok});
}

void VerifyRecordModel::save(const VerifyRecord& record, const std::optional<VerifyFolder::Result>& result) {
    if (saving_) return;
    lines_.clear();
    savedFiles_.clear();
    if (host_.isDemo()) {
        addLine(appString("The demo does not keep records: its results are examples, not checks of your footage, and "
                          "a record of one would be a record of a check that never ran."),
                false);
        emit changed();
        return;
    }
    const bool wantGeneration = addGeneration && !appended_ && result.has_value();
    const auto formats = tickedFormats();
    if (formats.empty() && !wantGeneration) {
        addLine(appString("Nothing was saved: tick PDF, Text or JSON first."), false);
        emit changed();
        return;
    }
    saving_ = true;
    emit changed();
    const auto settings = host_.verifySettings();
    const ReportLanguage language = ReportLanguage::current();
    const ClockFormat clock = ClockFormat::from(settings.clockFormat);
    const ReportPageSize pageSize = ReportPageSize::from(settings.reportPageSize);
    const Destination where = destination(record);
    const Moment generated = AppClock::now();
    VerifyRecord copy = record;
    if (appended_) copy.generation = appended_;
    host_.toolBegan(RunningTool::verifyRecord);

    // Each step's outcome comes back on its own; lines of a save whose subject has since changed
    // are dropped, but the save's end is always taken.
    const auto post = [guard = QPointer(this), token = subjectToken_](std::function<void(VerifyRecordModel&)> step) {
        postToMain([guard, token, step = std::move(step)] {
            if (auto* self = guard.data(); self && self->subjectToken_ == token) {
                step(*self);
                emit self->changed();
            }
        });
    };
    runInBackground("verify-record", [host = &host_, guard = QPointer(this), printer = printer_, post, copy, result,
                                      wantGeneration, formats, language, clock, pageSize, where, generated]() mutable {
        if (wantGeneration) {
            try {
                const auto generation = VerifyGeneration::append(*result, copy.finishedAt);
                copy.generation = VerifyRecord::Generation{generation.sequence, generation.fileName};
                post([generation](VerifyRecordModel& self) {
                    self.appended_ = VerifyRecord::Generation{generation.sequence, generation.fileName};
                    self.addGeneration = false;
                    self.addLine(appString("Generation %@ was added to the chain: %@. Nothing already in it was changed.",
                                           {padded(generation.sequence), Bidi::isolated(generation.fileName)}),
                                 true);
                });
            } catch (const std::exception& error) {
                post([sentence = VerifyGeneration::failureSentence(error)](VerifyRecordModel& self) {
                    self.addLine(sentence, false);
                });
            }
        }
        for (const auto format : formats) {
            std::optional<std::string> bytes;
            switch (format) {
            case VerifyRecordFile::Format::text: bytes = copy.text(language, clock); break;
            case VerifyRecordFile::Format::json:
                bytes = copy.json();
                if (!bytes)
                    post([](VerifyRecordModel& self) {
                        self.addLine(appString("The JSON form could not be written faithfully, so it was not saved. "
                                               "The other forms are unaffected."),
                                     false);
                    });
                break;
            case VerifyRecordFile::Format::pdf:
                bytes = printer(VerifyRecordDocument::html(copy, language, pageSize, clock, generated), pageSize);
                if (!bytes)
                    post([](VerifyRecordModel& self) {
                        self.addLine(appString("The PDF could not be rendered, so it was not saved. The other forms "
                                               "are unaffected."),
                                     false);
                    });
                break;
            }
            if (!bytes) continue;
            const auto outcome = VerifyRecordFile::write(*bytes, where.stem, format, where.directory);
            if (const auto* failed = std::get_if<VerifyRecordFile::Failed>(&outcome)) {
                post([sentence = failed->sentence](VerifyRecordModel& self) { self.addLine(sentence, false); });
                continue;
            }
            const auto file = std::get<VerifyRecordFile::Written>(outcome).file;
            post([file, folder = where.directory](VerifyRecordModel& self) {
                self.savedFiles_.push_back(file.string());
                self.addLine(appString("Saved %@ in %@.", {Bidi::isolated(file.filename().string()),
                                                           Bidi::isolated(folder.string())}),
                             true);
            });
        }
        postToMain([host, guard] {
            host->toolEnded(RunningTool::verifyRecord);
            if (auto* self = guard.data()) {
                self->saving_ = false;
                emit self->changed();
            }
        });
    });
}

template <class Build>
VerifyRecord VerifyRecordModel::cachedRecord(const std::string& key, Build&& build) {
    if (const auto found = recordCache_.find(key); found != recordCache_.end()) return found->second;
    const Moment finished = VerifyStores::shared().finishTime(key, AppClock::now());
    VerifyRecord record = build(finished);
    ++recordsBuilt_;
    if (recordCache_.size() > 8) recordCache_.clear();
    recordCache_.emplace(key, record);
    return record;
}

VerifyRecord VerifyRecordModel::manifestRecord(const VerifyFolder::Result& result) {
    return cachedRecord(recordKey("m", result.folder, result.durationMs), [&](Moment finished) {
        return VerifyRecord::manifest(result, finished, VerifyRecord::Mac::current(), std::string(EngineInfo::version));
    });
}

VerifyRecord VerifyRecordModel::fingerprintRecord(const VerifyFolder::FingerprintResult& result) {
    return cachedRecord(recordKey("f", result.target, result.durationMs), [&](Moment finished) {
        return VerifyRecord::fingerprints(result, finished, VerifyRecord::Mac::current(),
                                          std::string(EngineInfo::version));
    });
}

VerifyRecord VerifyRecordModel::compareRecord(const VerifyFolder::CompareResult& result) {
    return cachedRecord(recordKey("c", result.candidate, result.durationMs), [&](Moment finished) {
        return VerifyRecord::compare(result, finished, VerifyRecord::Mac::current(), std::string(EngineInfo::version));
    });
}

std::optional<VerifyGeneration::Eligibility> VerifyRecordModel::eligibility(const VerifyFolder::Result& result) {
    const std::string key = recordKey("m", result.folder, result.durationMs);
    if (const auto found = eligibilityCache_.find(key); found != eligibilityCache_.end()) return found->second;
    eligibilityCache_.emplace(key, std::nullopt);
    runInBackground("verify-chain", [result, key, guard = QPointer(this)] {
        auto answer = VerifyGeneration::eligibility(result);
        postToMain([guard, key, answer = std::move(answer)] {
            if (auto* self = guard.data()) {
                self->eligibilityCache_[key] = answer;
                emit self->changed();
            }
        });
    });
    return std::nullopt;
}

}  // namespace marlox::zidodev
