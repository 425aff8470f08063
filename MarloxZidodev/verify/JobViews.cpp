// The progress view every run shows (with Cancel) and the notice of a job that did not run.
#include <algorithm>

#include "kit/DialogPieces.h"
#include "model/ToolText.h"
#include "verify/VerifyScreens.h"

namespace marlox::zidodev::verifyui {

double progressFraction(const VerifyFolder::Progress& progress) {
    if (progress.bytesTotal < 1) return 0;
    return std::clamp(static_cast<double>(progress.bytesDone) / static_cast<double>(progress.bytesTotal), 0.0, 1.0);
}

ProgressView::ProgressView(const QString& title, const VerifyFolder::Progress& progress, const QString& caption,
                           std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent), progress_(progress) {
    setObjectName("progressView");
    auto* stack = column(this, 10);
    auto* header = row(8);
    auto* titleText = pathLine(title, textFont(13, kit::FontWeight::semibold), Colors::primary);
    titleText->setObjectName("progressTitle");
    header->addWidget(titleText, 1);
    counterHolder_ = new QWidget;
    column(counterHolder_, 0);
    header->addWidget(counterHolder_);
    stack->addLayout(header);
    bar_ = new kit::DeterminateBar(progressFraction(progress), Colors::violet, 5);
    stack->addWidget(bar_);
    fileHolder_ = new QWidget;
    column(fileHolder_, 0);
    stack->addWidget(fileHolder_);
    auto* cancelRow = row(10);
    auto* cancel = textAction(appText("Cancel"), textFont(12), Colors::amber);
    cancel->setObjectName("cancel");
    connect(cancel, &QAbstractButton::clicked, this, [onCancel] { onCancel(); });
    cancelRow->addWidget(cancel, 0, Qt::AlignTop);
    cancelRow->addWidget(label(caption, textFont(10), Colors::tertiary), 1);
    stack->addLayout(cancelRow);
    counter_ = file_ = nullptr;
    setProgress(progress);
}

QString ProgressView::counterText() const {
    return QString::number(progress_.filesDone) + " / " + QString::number(progress_.filesTotal);
}

QString ProgressView::currentFileText() const {
    return progress_.currentFile.empty() ? appText("Starting…") : qs(progress_.currentFile);
}

double ProgressView::fraction() const { return progressFraction(progress_); }

void ProgressView::setProgress(const VerifyFolder::Progress& progress) {
    progress_ = progress;
    bar_->setFraction(fraction());
    delete counter_;
    counter_ = label(counterText(), figuresFont(11), Colors::secondary, true);
    counter_->setObjectName("counter");
    counterHolder_->layout()->addWidget(counter_);
    delete file_;
    file_ = pathLine(currentFileText(), figuresFont(10), Colors::tertiary);
    file_->setObjectName("currentFile");
    fileHolder_->layout()->addWidget(file_);
}

QWidget* didNotRunView(const QString& title, const QString& message, std::function<void()> onStartOver) {
    auto* view = new QWidget;
    view->setObjectName("didNotRun");
    auto* stack = column(view, 10);
    auto* header = row(10);
    header->addWidget(symbol("questionmark.circle.fill", 20, Colors::amber));
    header->addWidget(label(title, textFont(13, kit::FontWeight::semibold), Colors::amber), 1);
    stack->addLayout(header);
    stack->addWidget(label(message, textFont(11), Colors::primary));
    auto* again = textAction(appText("Start over"), textFont(12), Colors::primary, true);
    again->setObjectName("startOverJob");
    QObject::connect(again, &QAbstractButton::clicked, view, [onStartOver] { onStartOver(); });
    stack->addWidget(again);
    return view;
}

}  // namespace marlox::zidodev::verifyui
