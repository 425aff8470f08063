#include "verify/VerifyShotCLI.h"

#include <cmath>
#include <cstdio>
#include <map>

#include <QSaveFile>
#include <QUuid>
#include <QWidget>

#include <fmt/format.h>
#include <unicode/gregocal.h>

#include "kit/ShotWindow.h"
#include "model/AppClock.h"
#include "model/ToolHost.h"
#include "model/ToolText.h"
#include "model/VerifyFlow.h"
#include "model/VerifyStores.h"
#include "platform/EngineInfo.h"
#include "reports/ReportChrome.h"
#include "reports/ReportExporter.h"
#include "text/Bidi.h"
#include "verify/VerifyFolderView.h"
#include "verify/VerifyRecordDocument.h"
#include "verify/VerifyRecordFile.h"

namespace marlox::zidodev::VerifyShotCLI {
namespace {

namespace VF = VerifyFolder;
constexpr std::string_view mode = "verify-shot";
constexpr std::string_view fingerprintFolder = "/media/dit/DAILIES 04/01 Footage/2026-03-11/A001";
constexpr std::string_view manifestFolder = "/media/dit/SHUTTLE A/Ziraro/2026-09-30/A_CAM";
constexpr std::string_view newestManifest =
    "/media/dit/SHUTTLE A/Ziraro/2026-09-30/A_CAM/ascmhl/0003_A_CAM_2026-09-30_195102Z.mhl";
constexpr std::string_view fingerprintTime = "2026-03-11T09:41:07Z";
constexpr double manifestDurationMs = 432'000;

struct State {
    double height;
    const char* description;
};
const std::map<std::string, State, std::less<>>& states() {
    static const std::map<std::string, State, std::less<>> table{
        {"picker", {900, "the idle state: both doors"}},
        {"drop", {900, "a folder hovering over the idle sheet"}},
        {"nomanifest", {900, "the amber no-check-was-made box, offering the fingerprint door"}},
        {"fingerprints", {1000, "the fingerprint review step, 3 of 5 files covered"}},
        {"pass", {1500, "a clean fingerprint verdict (5 matched, 1 uncertified)"}},
        {"mismatch", {1500, "a fingerprint verdict with 2 MISMATCHED files"}},
        {"thin", {1500, "a green verdict over 1 file in 400 (the coverage case)"}},
        {"record-pass", {1080, "a clean manifest verify with the record panel"}},
        {"record-saved", {1080, "the record panel after a save"}},
        {"record-fail", {1180, "a NOT VERIFIED manifest verify with the record panel (no generation offered)"}},
    };
    return table;
}

// The shot's stand-in for the application model: demo mode, stored defaults, no panels.
class DemoToolHost : public ToolHost {
public:
    bool isDemo() const override { return true; }
    VerifyToolSettings verifySettings() const override { return {}; }
    void storeVerifySettings(const VerifyToolSettings&) override {}
    void toolBegan(std::string_view) override {}
    void toolEnded(std::string_view) override {}
    std::vector<std::filesystem::path> choose(const ChooserRequest&) override { return {}; }
    std::optional<std::filesystem::path> chooseSaveLocation(const SaveRequest&) override { return std::nullopt; }
};

std::string clipDigest(std::uint64_t value) { return fmt::format("{:016x}", value); }

VF::FingerprintVerdict sampleVerdict(int i, std::string_view prefix, bool mismatch) {
    const std::string expected = fmt::format("3a7bd3e2360a3d2{}", i % 10);
    return {fmt::format("A001/{}{:03d}.mxf", prefix, i),
            expected,
            mismatch ? fmt::format("9f14c0aa77b1de0{}", i % 10) : expected,
            ChecksumKind::xxh64,
            static_cast<std::int64_t>(i) * 1'800'000'000,
            std::string(fingerprintTime),
            std::nullopt};
}

VerifyRecord manifestRecord(bool passing) {
    return VerifyRecord::manifest(manifestVerification(passing), referenceDate(), VerifyRecord::Mac::current(),
                                  std::string(EngineInfo::version));
}

// The picture and record outputs write through here: replaced whole or not at all.
std::optional<std::string> writeFile(const std::string& path, const std::string& bytes) {
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), static_cast<qint64>(bytes.size())) < 0 ||
        !file.commit())
        return file.errorString().toStdString();
    return std::nullopt;
}

int writeRecord(const Request& request) {
    VerifyRecord record = manifestRecord(request.state != "record-pdf-fail");
    std::string bytes, ending;
    if (request.state == "record-text") {
        bytes = record.text(ReportLanguage::current(), ClockFormat::twelveHour);
        ending = " — the record as Text";
    } else if (request.state == "record-json") {
        const auto json = record.json();
        if (!json) return kit::ShotWindow::fail(mode, "the record could not be written as JSON");
        bytes = *json;
        ending = " — the record as JSON";
    } else {
        // Only the passing record shows the generation it added to the chain.
        if (request.state == "record-pdf") record.generation = VerifyRecord::Generation{4, "0004_A_CAM_2026-09-30_201204Z.mhl"};
        const std::string html = VerifyRecordDocument::html(record, ReportLanguage::current(), ReportPageSize::usLetter,
                                                            ClockFormat::twelveHour, AppClock::now());
        ReportExporter::Options printing;
        printing.watchdogSeconds = 30;
        const auto pdf = ReportExporter(printing).pdf(html, ReportPageSize::usLetter);
        if (!pdf) return kit::ShotWindow::fail(mode, "the record did not print");
        bytes = *pdf;
        ending = fmt::format(" ({} bytes) — the verification record PDF", bytes.size());
    }
    if (const auto error = writeFile(request.output, bytes)) return kit::ShotWindow::fail(mode, *error);
    std::fputs(fmt::format("{}: wrote {}{}\n", mode, request.output, ending).c_str(), stdout);
    return 0;
}

// Publishes the state's phase and prepares the sheet's record panel as a finished check left it.
void prepare(const std::string& state, VerifyFlow& flow, VerifyFolderView& sheet) {
    auto& stores = VerifyStores::shared();
    if (state == "record-pass" || state == "record-saved" || state == "record-fail") {
        const VF::Result result = manifestVerification(state != "record-fail");
        const std::string key = recordKey("m", result.folder, result.durationMs);
        stores.setFinishTime(key, referenceDate());
        auto& records = sheet.recordModel();
        records.setSubject(key);
        if (state == "record-pass") records.setAddGeneration(true);
        if (state == "record-saved") {
            records.setAddGeneration(false);
            const std::string stem = VerifyRecordFile::stem(manifestRecord(true));
            const std::string folder = Bidi::isolated(std::filesystem::path(result.folder).parent_path().string());
            std::vector<VerifyRecordModel::Line> lines;
            for (const char* extension : {".pdf", ".txt"})
                lines.push_back({QUuid::createUuid(),
                                 appString("Saved %@ in %@.", {Bidi::isolated(stem + extension), folder}), true});
            records.setLines(std::move(lines));
        }
        sheet.setGenerationOverride(VerifyGeneration::Eligible{HashAlgorithm::xxh64, 4});
        flow.setPhase(VerifyFolderPhase::Finished{result});
    } else if (state == "drop") {
        sheet.setDropHover(true);
    } else if (state == "fingerprints") {
        const std::string target(fingerprintFolder);
        flow.setPhase(VerifyFolderPhase::DiscoveredFingerprints{
            target, {target, false, 3, 2, {ChecksumKind::xxh64}, 10'800'000'000, {}}});
    } else if (state == "pass" || state == "mismatch" || state == "thin") {
        const auto result = state == "pass"       ? sampleFingerprints(5, 0, 1)
                            : state == "mismatch" ? sampleFingerprints(3, 2, 1)
                                                  : sampleFingerprints(1, 0, 399);
        // Dated like the manifest results, so the record panel does not say when the shot ran.
        stores.setFinishTime(recordKey("f", result.target, result.durationMs), referenceDate());
        flow.setPhase(VerifyFolderPhase::FinishedFingerprints{result});
    } else if (state == "nomanifest") {
        const std::string folder(fingerprintFolder);
        flow.setPhase(VerifyFolderPhase::Failed{folder, verifyFailureText(VF::Failure(VF::Failure::NoManifest{folder}))});
    }
}

}  // namespace

std::optional<Request> parse(const std::vector<std::string>& arguments) {
    return kit::ShotWindow::parseRequest(arguments, "picker", [](const std::string& state) -> kit::ShotWindow::Size {
        const auto found = states().find(state);
        return {980, found == states().end() ? 1500 : found->second.height};
    });
}

std::string description(const std::string& state) {
    const auto found = states().find(state);
    return found == states().end() ? states().at("picker").description : found->second.description;
}

bool isRecordOutput(const std::string& state) {
    return state.starts_with("record-pdf") || state == "record-text" || state == "record-json";
}

Moment referenceDate() {
    auto calendar = Clock::calendar();
    if (!calendar) return momentFromEpoch(1'790'784'724);  // the same moment in UTC
    calendar->clear();
    calendar->set(2026, UCAL_SEPTEMBER, 30, 16, 12, 4);
    UErrorCode status = U_ZERO_ERROR;
    const UDate millis = calendar->getTime(status);
    return momentFromEpoch(U_SUCCESS(status) ? millis / 1000 : 1'790'784'724);
}

VF::Result manifestVerification(bool passing) {
    VF::Result result;
    result.folder = std::string(manifestFolder);
    result.manifestPath = std::string(newestManifest);
    result.manifestKind = VF::ManifestKind::ascmhl;
    result.algorithm = ChecksumKind::xxh64;
    result.algorithms = {ChecksumKind::xxh64};
    result.recordCount = 3;
    for (int i = 1; i <= 1204; ++i) {
        const std::uint64_t value = 0x3A7BD3E200000000ULL + 40'503ULL * static_cast<std::uint64_t>(i);
        VF::FileVerdict file{fmt::format("A001R2EC/A001C{:03d}_260930_R2EC.mxf", i), clipDigest(value),
                             clipDigest(value), 342'691'029, std::nullopt};
        if (!passing && (i == 17 || i == 403)) {
            file.actual = clipDigest(value + 364'527'000);
            result.corrupted.push_back(std::move(file));
        } else if (!passing && i == 988) {
            file.actual.reset();
            result.missing.push_back(std::move(file));
        } else {
            result.matched.push_back(std::move(file));
        }
    }
    result.extra = {{"A_CAM camera report.pdf", std::nullopt, std::nullopt, 2'400'000, std::nullopt},
                    {"A_CAM notes.txt", std::nullopt, std::nullopt, 1'200, std::nullopt}};
    result.sidecars = {"A_CAM.xxh", "ascmhl/0001_A_CAM_2026-09-30_161204Z.mhl",
                       "ascmhl/0002_A_CAM_2026-09-30_180533Z.mhl", "ascmhl/0003_A_CAM_2026-09-30_195102Z.mhl",
                       "ascmhl/ascmhl_chain.xml"};
    result.durationMs = manifestDurationMs;
    result.startedAt = referenceDate() - std::chrono::duration<double>(manifestDurationMs / 1000);
    return result;
}

VF::FingerprintResult sampleFingerprints(int verified, int mismatched, int unmarked) {
    VF::FingerprintResult result;
    result.target = std::string(fingerprintFolder);
    for (int i = 1; i <= verified; ++i) result.verified.push_back(sampleVerdict(i, "A001_C", false));
    for (int i = 1; i <= mismatched; ++i) result.mismatched.push_back(sampleVerdict(i, "A001_R", true));
    for (int i = 1; i <= unmarked; ++i)
        result.noFingerprint.push_back(
            {fmt::format("A001/EXTRA_{}.xml", i), std::nullopt, std::nullopt, std::nullopt, 4096, std::nullopt,
             std::nullopt});
    result.kinds = {ChecksumKind::xxh64};
    result.durationMs = 41'820;
    return result;
}

int run(const std::vector<std::string>& arguments) {
    const auto request = parse(arguments);
    if (!request) return kit::ShotWindow::usageFailure(mode, usage);
    // A size no picture can have is a usage error, whatever the output.
    const kit::ShotWindow::Size size{request->width, request->height};
    if (!kit::ShotWindow::drawable(size)) return kit::ShotWindow::usageFailure(mode, usage);
    if (isRecordOutput(request->state)) return writeRecord(*request);

    DemoToolHost host;
    VerifyFlow flow(host);
    QWidget frame;
    const int sheetHeight = std::max(1, static_cast<int>(std::lround(request->height)) - 40);
    auto* sheet = new VerifyFolderView(flow, host, sheetHeight, {}, &frame);
    sheet->move((static_cast<int>(std::lround(request->width)) - VerifyFolderView::width) / 2, 20);
    prepare(request->state, flow, *sheet);
    // The sheet brings its own surface; the frame around it is near black.
    return kit::ShotWindow::renderView(frame, mode, request->output, size,
                                       "state=" + request->state + ", " + description(request->state), 2000,
                                       QColor::fromRgbF(0.02f, 0.02f, 0.02f));
}

}  // namespace marlox::zidodev::VerifyShotCLI
