#include "verify/VerifyFolderView.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "kit/DarkScroll.h"
#include "kit/DialogPieces.h"
#include "kit/DropHighlight.h"
#include "kit/HairlineRule.h"
#include "kit/Surfaces.h"
#include "model/Background.h"
#include "model/MailHandoff.h"
#include "model/ToolText.h"
#include "model/VerifyIntakeInbox.h"
#include "model/VerifyStores.h"
#include "text/Language.h"
#include "verify/DropTargets.h"
#include "verify/VerifyScreens.h"

namespace marlox::zidodev {

using namespace verifyui;

namespace {

constexpr std::string_view listKindNames[] = {"corrupted",   "missing",  "unreadable",   "extra",
                                              "renamed",     "scanFailures", "matched",  "differing",
                                              "fpVerified",  "fpMismatched", "fpNoFingerprint", "fpUnreadable"};

// A job strip button: the title beside its drawing on a rounded fill when chosen.
class JobButton : public QAbstractButton {
public:
    JobButton(VerifyPlusJob job, bool chosen, QWidget* parent) : QAbstractButton(parent), job_(job), chosen_(chosen) {
        setText(qs(title(job)));
        setAccessibleName(text());
        setCheckable(false);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    bool chosen() const { return chosen_; }
    QSize sizeHint() const override {
        const QFont font = textFont(11, chosen_ ? kit::FontWeight::semibold : kit::FontWeight::regular);
        return {QFontMetrics(font).horizontalAdvance(text()) + 24 + 17, QFontMetrics(font).height() + 12};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        static constexpr std::string_view symbols[] = {"checkmark.seal", "signature", "square.stack.3d.up",
                                                       "arrow.left.arrow.right.square"};
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isEnabled() ? 1 : 0.45);
        if (chosen_) kit::paintSurface(painter, QRectF(rect()), {7, Colors::white(0.09)});
        const QColor color = chosen_ ? Colors::primary : Colors::secondary;
        const QRectF glyph(12, (height() - 12) / 2.0, 12, 12);
        kit::drawGlyph(painter, kit::symbolDrawing(symbols[static_cast<int>(job_)]), glyph, 1.8, color);
        painter.setFont(textFont(11, chosen_ ? kit::FontWeight::semibold : kit::FontWeight::regular));
        painter.setPen(color);
        painter.drawText(QRectF(29, 0, width() - 29, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    VerifyPlusJob job_;
    bool chosen_;
};

}  // namespace

std::string_view VerifyFolderView::rawValue(ListKind kind) { return listKindNames[static_cast<int>(kind)]; }

std::optional<VerifyFolderView::ListKind> VerifyFolderView::listKindFromRawValue(std::string_view raw) {
    for (int i = 0; i < 12; ++i)
        if (listKindNames[i] == raw) return static_cast<ListKind>(i);
    return std::nullopt;
}

QString VerifyFolderView::title(ListKind kind) {
    std::string key(rawValue(kind));
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return appText(key);
}

VerifyFolderView::VerifyFolderView(VerifyFlow& flow, ToolHost& host, int sheetHeight,
                                   VerifyRecordModel::PdfPrinter printer, QWidget* parent)
    : QWidget(parent), flow_(flow), host_(host) {
    plus_ = new VerifyPlusModel(host, VerifyEngine::shared(), this);
    records_ = new VerifyRecordModel(host, std::move(printer), this);
    plus_->loadSettings(host.verifySettings());
    setFixedSize(width, sheetHeight);
    setAcceptDrops(true);
    setAutoFillBackground(false);
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, 0, 0, 0);
    outer_->setSpacing(0);
    scroll_ = kit::darkScrollArea(this);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    dropOverlay_ = new kit::DropHighlight(appText("Drop to verify: a folder, an .mhl or a checksum list"), 14, this);
    connect(&flow_, &VerifyFlow::phaseChanged, this, &VerifyFolderView::scheduleRefresh);
    connect(plus_, &VerifyPlusModel::changed, this, &VerifyFolderView::scheduleRefresh);
    connect(records_, &VerifyRecordModel::changed, this, &VerifyFolderView::scheduleRefresh);
    connect(&inbox(), &VerifyIntakeInbox::changed, this, &VerifyFolderView::scheduleRefresh);
    refresh();
}

VerifyFolderView::~VerifyFolderView() = default;

VerifyIntakeInbox& VerifyFolderView::inbox() const { return VerifyIntakeInbox::shared(); }

void VerifyFolderView::setOpenList(std::optional<ListKind> kind) {
    openList_ = kind;
    scheduleRefresh();
}

void VerifyFolderView::toggleList(ListKind kind) { setOpenList(openList_ == kind ? std::nullopt : std::optional(kind)); }

void VerifyFolderView::setMailNote(std::optional<std::string> note) {
    mailNote_ = std::move(note);
    scheduleRefresh();
}

void VerifyFolderView::setDropHover(bool hovering) {
    dropHover_ = hovering;
    dropOverlay_->setActive(hovering);
    scheduleRefresh();
}

void VerifyFolderView::setGenerationOverride(std::optional<VerifyGeneration::Eligibility> eligibility) {
    generationOverride_ = std::move(eligibility);
    scheduleRefresh();
}

void VerifyFolderView::selectJob(VerifyPlusJob job) {
    mailNote_.reset();
    plus_->setJob(job);
}

void VerifyFolderView::startOver() {
    flow_.cancelVerify();
    plus_->reset();
    mailNote_.reset();
    inbox().setNote(std::nullopt);
    scheduleRefresh();
}

void VerifyFolderView::closeSheet() {
    flow_.cancelVerify();
    plus_->reset();
    inbox().setNote(std::nullopt);
    if (onClose_) onClose_();
}

bool VerifyFolderView::canStartOver() const {
    const auto& phase = flow_.phase();
    if (phase.is<VerifyFolderPhase::Running>() || phase.is<VerifyFolderPhase::RunningFingerprints>()) return false;
    if (plus_->isRunning()) return false;
    if (phase.is<VerifyFolderPhase::Idle>()) return !plus_->phase().is<VerifyPlusPhase::Idle>();
    return true;
}

bool VerifyFolderView::jobsLocked() const { return plus_->isRunning() || flow_.phase().isBusy(); }

void VerifyFolderView::handleDrop(const std::vector<std::string>& urls) {
    runInBackground("verify-drop", [urls, guard = QPointer(this)] {
        auto answer = DropIntake::verify(urls);
        postToMain([guard, answer = std::move(answer)] {
            if (auto* self = guard.data()) self->handleDropAnswer(answer);
        });
    });
}

void VerifyFolderView::handleDropAnswer(const DropIntake::Answer<DropIntake::VerifyTarget>& answer) {
    const bool toolRunning = plus_->isRunning();
    plus_->setJob(VerifyPlusJob::verify);
    if (toolRunning) {
        inbox().setNote(
            appString("A check is running, so nothing was started. Drop it again once this one has finished."));
        return;
    }
    mailNote_.reset();
    if (const auto* target = answer.value()) {
        openList_.reset();
        inbox().setNote(flow_.route(*target));
    } else {
        inbox().setNote(*answer.refusal());
    }
    scheduleRefresh();
}

std::optional<VerifyFolderView::FooterReport> VerifyFolderView::reportRecord() {
    switch (plus_->job()) {
    case VerifyPlusJob::seal:
    case VerifyPlusJob::batch: return std::nullopt;
    case VerifyPlusJob::compare:
        if (const auto* compared = plus_->phase().as<VerifyPlusPhase::Compared>())
            return FooterReport{records_->compareRecord(compared->result), std::nullopt};
        return std::nullopt;
    case VerifyPlusJob::verify: break;
    }
    const auto& phase = flow_.phase();
    if (const auto* finished = phase.as<VerifyFolderPhase::Finished>())
        return FooterReport{records_->manifestRecord(finished->result), finished->result};
    if (const auto* marks = phase.as<VerifyFolderPhase::FinishedFingerprints>())
        return FooterReport{records_->fingerprintRecord(marks->result), std::nullopt};
    if (const auto* failed = phase.as<VerifyFolderPhase::Failed>())
        if (const auto* context = VerifyStores::shared().failure(failed->folder))
            return FooterReport{couldNotVerifyRecord(failed->folder, *context), std::nullopt};
    return std::nullopt;
}

std::optional<VerifyGeneration::Eligibility> VerifyFolderView::recordEligibility(const VerifyFolder::Result& result) {
    if (generationOverride_) return generationOverride_;
    return records_->eligibility(result);
}

void VerifyFolderView::emailSummary(const VerifyFolder::Result& result) {
    composeMail(ReportMail::compose(result, host_.verifySettings().reportMailRecipients, records_->savedFiles(),
                                    ReportLanguage::current()));
}

void VerifyFolderView::composeMail(const ReportMail::Message& message) {
    runInBackground("verify-mail", [message, guard = QPointer(this)] {
        const auto outcome = handOffMail(message);
        postToMain([guard, outcome] {
            if (auto* self = guard.data()) self->setMailNote(mailNoteText(outcome));
        });
    });
}

void VerifyFolderView::verifyAnother() {
    openList_.reset();
    inbox().setNote(std::nullopt);
    if (flow_.phase().is<VerifyFolderPhase::FinishedFingerprints>() && plus_->job() == VerifyPlusJob::verify)
        return flow_.chooseFingerprintTarget();
    if (plus_->job() == VerifyPlusJob::compare) return plus_->reset();
    flow_.chooseFolderToVerify();
}

void VerifyFolderView::scheduleRefresh() {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        if (refreshQueued_) refresh();
    });
}

QWidget* VerifyFolderView::headerAccessory() const {
    return header_ ? header_->findChild<QWidget*>("startOver") : nullptr;
}

void VerifyFolderView::refresh() {
    refreshQueued_ = false;
    if (updateProgressInPlace()) return;
    rebuildHeader();
    rebuildStrip();
    rebuildWork();
    rebuildFooter();
    if (dropOverlay_->active()) dropOverlay_->raise();
}

// While the same run is shown, a newer progress only moves its bar and counters.
bool VerifyFolderView::updateProgressInPlace() {
    std::string state;
    if (plus_->job() == VerifyPlusJob::verify) {
        if (const auto* running = flow_.phase().as<VerifyFolderPhase::Running>())
            state = "v|" + running->folder;
        else if (const auto* marks = flow_.phase().as<VerifyFolderPhase::RunningFingerprints>())
            state = "f|" + marks->target;
    } else if (const auto* job = plus_->phase().as<VerifyPlusPhase::Running>()) {
        state = std::string(zidodev::rawValue(plus_->job())) + "|" + job->label + "|" +
                std::to_string(plus_->batchRows().size());
    }
    if (state.empty()) state = "other";
    const bool same = state != "other" && state == shownState_ && progressUpdate_;
    shownState_ = state;
    if (!same) return false;
    progressUpdate_();
    return true;
}

void VerifyFolderView::rebuildHeader() {
    if (header_) {
        outer_->removeWidget(header_);
        header_->hide();
        header_->deleteLater();
    }
    QWidget* accessory = nullptr;
    if (canStartOver()) {
        auto* link = textAction(appText("Start over"), textFont(11, kit::FontWeight::semibold), Colors::lightGrey,
                                    true);
        link->setObjectName("startOver");
        connect(link, &QAbstractButton::clicked, this, &VerifyFolderView::startOver);
        accessory = link;
    }
    header_ = new kit::SheetHeader(appText("Verify · Seal · Compare"), std::nullopt, accessory, [this] { closeSheet(); });
    outer_->insertWidget(0, header_);
}

void VerifyFolderView::rebuildStrip() {
    auto* strip = new QWidget;
    strip->setObjectName("jobStrip");
    auto* line = new QHBoxLayout(strip);
    line->setContentsMargins(14, 8, 14, 8);
    line->setSpacing(6);
    for (const auto job : allVerifyPlusJobs) {
        auto* button = new JobButton(job, plus_->job() == job, strip);
        button->setEnabled(!jobsLocked());
        connect(button, &QAbstractButton::clicked, this, [this, job] { selectJob(job); });
        line->addWidget(button);
    }
    line->addStretch(1);
    if (strip_) {
        outer_->replaceWidget(strip_, strip);
        strip_->hide();
        strip_->deleteLater();
    } else {
        outer_->addWidget(strip);
        outer_->addWidget(new kit::HairlineRule(Qt::Horizontal));
        outer_->addWidget(scroll_, 1);
    }
    strip_ = strip;
}

void VerifyFolderView::rebuildWork() {
    const int scrolled = scroll_->verticalScrollBar()->value();
    auto* content = new QWidget;
    content->setObjectName("workArea");
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(32, 24, 32, 24);
    stack->setSpacing(20);
    QPointer<ProgressView> running;
    QWidget* screen = nullptr;
    switch (plus_->job()) {
    case VerifyPlusJob::verify: screen = verifyJobScreen(*this, running); break;
    case VerifyPlusJob::seal: screen = sealJobScreen(*this, running); break;
    case VerifyPlusJob::batch: screen = batchJobScreen(*this, running); break;
    case VerifyPlusJob::compare: screen = compareJobScreen(*this, running); break;
    }
    stack->addWidget(screen);
    if (mailNote_) stack->addWidget(cautionNote(qs(*mailNote_)));
    stack->addStretch(1);
    scroll_->setWidget(content);
    content->setAutoFillBackground(false);  // setWidget turns it on; the sheet paints the background
    // The screens wrap to the sheet's width; nothing widens it.
    content->setFixedWidth(width - scroll_->verticalScrollBar()->sizeHint().width());
    content_ = content;
    scroll_->verticalScrollBar()->setValue(scrolled);
    progressUpdate_ = nullptr;
    if (running) {
        progressUpdate_ = [this, running] {
            if (!running) return;
            if (const auto* phase = flow_.phase().as<VerifyFolderPhase::Running>()) running->setProgress(phase->progress);
            else if (const auto* marks = flow_.phase().as<VerifyFolderPhase::RunningFingerprints>())
                running->setProgress(marks->progress);
            else if (const auto* job = plus_->phase().as<VerifyPlusPhase::Running>()) running->setProgress(job->progress);
        };
    }
}

void VerifyFolderView::rebuildFooter() {
    if (footer_) {
        outer_->removeWidget(footer_);
        footer_->hide();
        footer_->deleteLater();
        footer_ = nullptr;
    }
    const auto report = reportRecord();
    if (!report) return;
    footer_ = new QWidget;
    footer_->setObjectName("footer");
    auto* stack = column(footer_, 0);
    stack->addWidget(new kit::HairlineRule(Qt::Horizontal));
    auto* holder = new QWidget;
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(32, 16, 32, 20);
    line->addWidget(resultActions(*this, report->record, report->manifest));
    stack->addWidget(holder);
    outer_->addWidget(footer_);
}

void VerifyFolderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Colors::sheetBackground);
}

void VerifyFolderView::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    event->acceptProposedAction();
    setDropHover(true);
}

void VerifyFolderView::dragLeaveEvent(QDragLeaveEvent*) { setDropHover(false); }

void VerifyFolderView::dropEvent(QDropEvent* event) {
    setDropHover(false);
    event->acceptProposedAction();
    handleDrop(droppedItems(*event->mimeData()));
}

}  // namespace marlox::zidodev
