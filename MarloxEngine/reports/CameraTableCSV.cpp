#include "reports/CameraTableCSV.h"

#include "reports/CsvField.h"
#include "reports/EditorialTimecode.h"

namespace marlox::ReportALE {

CameraTableExport csv(const CameraReportModel& model, const ALEOptions& options) {
    const double fps = options.fps ? *options.fps : dominantFrameRate(model).value_or(0);
    const std::string format = options.videoFormat ? *options.videoFormat : videoFormat(model);
    const CameraTable table = ReportALE::table(model, options, fps);

    std::string text;
    for (std::size_t i = 0; i < table.columns.size(); ++i) text += (i ? "," : "") + Report::csvField(table.columns[i]);
    for (const auto& row : table.rows) {
        text += "\r\n";
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            if (i) text += ',';
            if (const auto cell = row.find(table.columns[i]); cell != row.end()) text += Report::csvField(cell->second);
        }
    }
    return table.exported(std::move(text), fps, format);
}

}  // namespace marlox::ReportALE
