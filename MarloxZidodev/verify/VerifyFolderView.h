#pragma once
// The Verify · Seal · Compare sheet: header with "Start over" and close, the strip of four jobs,
// the scrolling work area with the chosen job's screen in its current phase, the footer of a
// check that has a record, and the drop target for a folder, a record or one file dropped
// anywhere on it. The verification lives on the application's VerifyFlow (it outlives the
// sheet); seal, batch and compare on the sheet's own VerifyPlusModel. Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "model/ToolHost.h"
#include "model/VerifyFlow.h"
#include "model/VerifyPlusModel.h"
#include "model/VerifyRecordModel.h"
#include "verify/ReportMail.h"

class QScrollArea;
class QVBoxLayout;

namespace marlox::kit {
class DropHighlight;
}

namespace marlox::zidodev {

class VerifyIntakeInbox;

class VerifyFolderView : public QWidget {
    Q_OBJECT
public:
    enum class ListKind {
        corrupted,
        missing,
        unreadable,
        extra,
        renamed,
        scanFailures,
        matched,
        differing,
        fpVerified,
        fpMismatched,
        fpNoFingerprint,
        fpUnreadable
    };
    static std::string_view rawValue(ListKind kind);
    static std::optional<ListKind> listKindFromRawValue(std::string_view raw);
    // The panel title: the key shown as it stands unless the catalogue maps it.
    static QString title(ListKind kind);

    static constexpr int width = 900;

    VerifyFolderView(VerifyFlow& flow, ToolHost& host, int sheetHeight = 660,
                     VerifyRecordModel::PdfPrinter printer = {}, QWidget* parent = nullptr);
    ~VerifyFolderView() override;

    VerifyFlow& app() const { return flow_; }
    ToolHost& host() const { return host_; }
    VerifyPlusModel& plus() const { return *plus_; }
    VerifyRecordModel& recordModel() const { return *records_; }
    VerifyIntakeInbox& inbox() const;

    const std::optional<ListKind>& openList() const { return openList_; }
    void setOpenList(std::optional<ListKind> kind);
    void toggleList(ListKind kind);
    const std::optional<std::string>& mailNote() const { return mailNote_; }
    void setMailNote(std::optional<std::string> note);
    bool dropHover() const { return dropHover_; }
    void setDropHover(bool hovering);
    // Screenshot renders hand the record panel an eligibility instead of reading the chain.
    void setGenerationOverride(std::optional<VerifyGeneration::Eligibility> eligibility);
    const std::optional<VerifyGeneration::Eligibility>& generationOverride() const { return generationOverride_; }
    // Asked by the close control after it has ended the sheet's work.
    void setOnClose(std::function<void()> onClose) { onClose_ = std::move(onClose); }

    void selectJob(VerifyPlusJob job);
    void startOver();
    void closeSheet();
    bool canStartOver() const;
    bool jobsLocked() const;
    // The dropped items as URL texts, in drop order. Classifying them looks at the disk, so it
    // happens in the background; the outcome comes back on the main thread.
    void handleDrop(const std::vector<std::string>& urls);
    // The same after classification (tests call it directly).
    void handleDropAnswer(const DropIntake::Answer<DropIntake::VerifyTarget>& answer);

    // The footer's record and the manifest result it may mail, or none.
    struct FooterReport {
        VerifyRecord record;
        std::optional<VerifyFolder::Result> manifest;
    };
    std::optional<FooterReport> reportRecord();
    // The generation eligibility the manifest result's panel gets.
    std::optional<VerifyGeneration::Eligibility> recordEligibility(const VerifyFolder::Result& result);

    // Report e-mail: composes from the result and hands it to the mail client in the background.
    void emailSummary(const VerifyFolder::Result& result);
    void composeMail(const ReportMail::Message& message);
    void verifyAnother();

    // Builds the screens now for the current state (the models' changes schedule it too).
    void refresh();
    QWidget* workContent() const { return content_; }
    QWidget* footer() const { return footer_; }
    QWidget* jobStrip() const { return strip_; }
    QWidget* headerAccessory() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleRefresh();
    void rebuildHeader();
    void rebuildStrip();
    void rebuildWork();
    void rebuildFooter();
    bool updateProgressInPlace();

    VerifyFlow& flow_;
    ToolHost& host_;
    VerifyPlusModel* plus_;
    VerifyRecordModel* records_;
    std::optional<ListKind> openList_;
    std::optional<std::string> mailNote_;
    bool dropHover_ = false;
    std::optional<VerifyGeneration::Eligibility> generationOverride_;
    std::function<void()> onClose_;
    bool refreshQueued_ = false;
    std::string shownState_;
    std::function<void()> progressUpdate_;

    QVBoxLayout* outer_;
    QWidget* header_ = nullptr;
    QWidget* strip_ = nullptr;
    QScrollArea* scroll_;
    QWidget* content_ = nullptr;
    QWidget* footer_ = nullptr;
    kit::DropHighlight* dropOverlay_;
};

}  // namespace marlox::zidodev
