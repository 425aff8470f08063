#pragma once
// The screens the Verify · Seal · Compare sheet shows, each built afresh from the models by the
// sheet, and the shared progress view it updates in place while a run moves on. Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "verify/VerifyFolderView.h"
#include "verify/ViewPieces.h"

namespace marlox::zidodev {
class DeterminateBarHolder;
}

namespace marlox::kit {
class DeterminateBar;
}

namespace marlox::zidodev::verifyui {

using ListKind = VerifyFolderView::ListKind;

// Title and counter, bar, current file, Cancel with its caption. The sheet feeds it each newer
// progress without rebuilding the screen.
class ProgressView : public QWidget {
public:
    ProgressView(const QString& title, const VerifyFolder::Progress& progress, const QString& caption,
                 std::function<void()> onCancel, QWidget* parent = nullptr);
    void setProgress(const VerifyFolder::Progress& progress);
    double fraction() const;
    QString counterText() const;
    QString currentFileText() const;

private:
    QWidget* counter_;
    kit::DeterminateBar* bar_;
    QWidget* file_;
    QWidget* counterHolder_;
    QWidget* fileHolder_;
    VerifyFolder::Progress progress_;
};

// 0 when the total is below 1; else done / total clamped to 0…1.
double progressFraction(const VerifyFolder::Progress& progress);

QWidget* didNotRunView(const QString& title, const QString& message, std::function<void()> onStartOver);

// The screen of each job for the current phase; a running screen hands back its progress view.
QWidget* verifyJobScreen(VerifyFolderView& sheet, QPointer<ProgressView>& running);
QWidget* sealJobScreen(VerifyFolderView& sheet, QPointer<ProgressView>& running);
QWidget* batchJobScreen(VerifyFolderView& sheet, QPointer<ProgressView>& running);
QWidget* compareJobScreen(VerifyFolderView& sheet, QPointer<ProgressView>& running);

// The record panel under a result; `generation` only for a verification against records.
QWidget* recordPanel(VerifyFolderView& sheet, const VerifyRecord& record,
                     const std::optional<VerifyGeneration::Eligibility>& generation);
// "Save record", "E-mail summary" (manifest results only), "Verify another".
QWidget* resultActions(VerifyFolderView& sheet, const VerifyRecord& record,
                       const std::optional<VerifyFolder::Result>& result);
// The batch screen's report e-mail link for a composed message.
QWidget* mailReportLink(VerifyFolderView& sheet, const ReportMail::Message& message);

std::vector<std::string> manifestListLines(ListKind kind, const VerifyFolder::Result& result);
std::vector<std::string> compareListLines(ListKind kind, const VerifyFolder::CompareResult& result);
std::vector<std::string> fingerprintListLines(ListKind kind, const VerifyFolder::FingerprintResult& result);

}  // namespace marlox::zidodev::verifyui
