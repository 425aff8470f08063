// The Verify job: the two doors when idle, the searching lines, and the screens of a
// verification against records (review, running, result, could-not-verify) and against stored
// fingerprints (survey, running, result), with the record panels under results and failures.
#include <QPainter>

#include "base/PathText.h"
#include "fmt/format.h"
#include "kit/DialogPieces.h"
#include "kit/HairlineRule.h"
#include "kit/Surfaces.h"
#include "model/ToolText.h"
#include "model/VerifyIntakeInbox.h"
#include "model/VerifyStores.h"
#include "text/Bidi.h"
#include "text/ByteFormat.h"
#include "verify/DropTargets.h"
#include "verify/FingerprintCheck.h"
#include "verify/VerifyScreens.h"
#include "verify/VerifySentences.h"

namespace marlox::zidodev::verifyui {

namespace {

namespace VF = VerifyFolder;
using P = VerifyFolderPhase;

std::string nameOf(const std::string& path) { return PathText::lastComponent(path); }

QWidget* searchingLine(const std::string& literal, const std::string& path) {
    auto* holder = new QWidget;
    holder->setObjectName("searching");
    auto* line = row(10);
    holder->setLayout(line);
    line->addWidget(new kit::DialogSpinner(13, Colors::violet));
    line->addWidget(label(appText(literal, {Bidi::isolated(nameOf(path))}), textFont(12), Colors::secondary), 1);
    return holder;
}

QWidget* inCard(int spacing, QWidget* screen) {
    auto* box = card(spacing);
    box->body()->addWidget(screen);
    return box;
}

std::string algorithmText(const VF::DiscoveredManifest& manifest) {
    const auto kinds = manifest.kinds();
    if (kinds.size() < 2) return std::string(manifest.kindOfChecksum.displayName());
    return VF::kindNames(kinds);
}

QWidget* reviewScreen(VerifyFolderView& sheet, const P::Discovered& phase) {
    auto* screen = new QWidget;
    auto* stack = namedColumn(screen, "review", 12);
    const auto& m = phase.manifest;
    stack->addWidget(detailRow(appText("Folder"), qs(nameOf(phase.folder)), true));
    stack->addWidget(detailRow(appText("Manifest"), qs(VF::displayText(m.kind).app()), false));
    stack->addWidget(detailRow(appText("Record"), qs(nameOf(m.path)), true));
    if (m.recordPaths.size() >= 2)
        stack->addWidget(detailRow(appText("Records"),
                                   appText("%lld of this format, verified together",
                                           {static_cast<std::int64_t>(m.recordPaths.size())}),
                                   false));
    if (const auto text = VF::setAsideText(m.setAsideRecords)) stack->addWidget(cautionNote(qs(text->app())));
    if (const auto text = VF::unlistedGenerationsText(m.unlistedGenerations))
        stack->addWidget(cautionNote(qs(text->app())));
    const std::string algorithm = algorithmText(m);
    stack->addWidget(detailRow(appText("Algorithm"), qs(algorithm), false));
    stack->addWidget(detailRow(appText("Files recorded"), QString::number(m.expectedFileCount()), false));
    // Records can claim any sizes: the sum stops at the largest size rather than wrapping.
    std::int64_t recorded = 0;
    bool saturated = false;
    for (const auto& entry : m.entries) {
        const auto next = VF::addSize(recorded, entry.size);
        saturated = saturated || (entry.size > 0 && next == recorded && recorded > 0);
        recorded = next;
    }
    if (recorded >= 1) {
        QString value = qs(ByteFormat::human(recorded));
        if (recorded == std::numeric_limits<std::int64_t>::max() || saturated)
            value = appText("more than %@ (the sizes this record claims do not add up)", {ByteFormat::human(recorded)});
        stack->addWidget(detailRow(appText("Recorded size"), value, false));
    }
    if (m.recordPaths.size() >= 2)
        stack->addWidget(label(appText("Every file any of these records names is checked, each against the digest it "
                                       "was first recorded with. A record that contradicts another about one file "
                                       "would have stopped here."),
                               textFont(11), Colors::tertiary));
    if (!m.recordedFailures.empty())
        stack->addWidget(cautionNote(appText("%lld of these files are marked FAILED by the record itself, with no good "
                                             "digest to check them against. They cannot pass.",
                                             {static_cast<std::int64_t>(m.recordedFailures.size())})));
    stack->addWidget(label(appText("Verifying re-reads every one of those files from the disk, bypassing the page "
                                   "cache, and re-computes its %@ digest. Nothing is written and nothing is changed.",
                                   {algorithm}),
                           textFont(11), Colors::tertiary));
    auto* buttons = row(10);
    auto* start = startButton(appText("Verify %lld files", {m.expectedFileCount()}));
    start->setObjectName("startVerify");
    QObject::connect(start, &QAbstractButton::clicked, screen,
                     [&sheet, folder = phase.folder, manifest = m] { sheet.app().runVerify(folder, manifest); });
    buttons->addWidget(start);
    auto* other = textAction(appText("Choose a different folder"), textFont(12), Colors::secondary);
    QObject::connect(other, &QAbstractButton::clicked, screen, [&sheet] { sheet.app().chooseFolderToVerify(); });
    buttons->addWidget(other);
    buttons->addStretch(1);
    stack->addLayout(buttons);
    return screen;
}

ProgressView* runningView(VerifyFolderView& sheet, const std::string& prefixKey, const std::string& path,
                          const VF::Progress& progress) {
    return new ProgressView(appText(prefixKey, {Bidi::isolated(nameOf(path))}), progress,
                            appText("Canceling stops at the next file. A partial pass is reported as a failure, not as "
                                    "a partial success."),
                            [&sheet] { sheet.app().stopVerify(); });
}

// A tally of the manifest result: title and count; opens its list.
class TallyTile : public QAbstractButton {
public:
    TallyTile(const QString& title, std::int64_t count, const QColor& tint, bool open)
        : count_(count), tint_(tint), open_(open) {
        setText(title);
        setAccessibleName(title);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    bool isOpen() const { return open_; }
    std::int64_t count() const { return count_; }
    QColor countColor() const { return count_ ? tint_ : Colors::primary; }
    QSize sizeHint() const override { return {90, 12 + 14 + 4 + 30 + 12}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        kit::paintSurface(painter, QRectF(rect()),
                          {10, Colors::white(open_ ? 0.09 : 0.05),
                           open_ ? Colors::withOpacity(Colors::violet, 0.6) : Colors::white(0.10), 1});
        QFont titleFont = figuresFont(10.5);
        titleFont.setLetterSpacing(QFont::AbsoluteSpacing, kit::copyTracking(0.12, 10.5));
        painter.setFont(titleFont);
        painter.setPen(Colors::secondary);
        const QRectF inner = QRectF(rect()).adjusted(12, 12, -12, -12);
        painter.drawText(QRectF(inner.left(), inner.top(), inner.width(), 14), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(titleFont).elidedText(text(), Qt::ElideRight, static_cast<int>(inner.width())));
        painter.setFont(figuresFont(22));
        painter.setPen(countColor());
        painter.drawText(QRectF(inner.left(), inner.top() + 18, inner.width(), 30), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::number(count_));
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (count_ > 0) QAbstractButton::mousePressEvent(event);
    }

private:
    std::int64_t count_;
    QColor tint_;
    bool open_;
};

QWidget* manifestResult(VerifyFolderView& sheet, const VF::Result& r) {
    auto* screen = new QWidget;
    auto* stack = namedColumn(screen, "manifestResult", 14);
    const bool amberOnly = !r.passed() && r.notVerifiedOnlyForUnlistedRecord();
    const QColor tint = r.passed() ? Colors::pass : amberOnly ? Colors::amber : Colors::fail;

    auto* verdict = new Boxed(14, Colors::withOpacity(tint, 0.06), Colors::withOpacity(tint, 0.4), QMargins(22, 20, 22, 20));
    verdict->setObjectName("verdict");
    auto* verdictRow = row(18);
    auto* icon = new kit::GlyphIcon(r.passed() ? kit::Glyph::verify : kit::Glyph::alerts, 34, 1.9, tint);
    verdictRow->addWidget(icon, 0, Qt::AlignTop);
    auto* words = new QVBoxLayout;
    words->setSpacing(6);
    QFont big = figuresFont(22);
    big.setLetterSpacing(QFont::AbsoluteSpacing, kit::copyTracking(0.06, 22));
    auto* title = label(r.passed() ? appText("VERIFIED") : appText("NOT VERIFIED"), big, tint, true);
    title->setObjectName("verdictTitle");
    words->addWidget(title);
    const std::string m = grouped(static_cast<std::int64_t>(r.matched.size()));
    QString headline;
    if (r.passed() || r.notVerifiedOnlyForUnlistedRecord()) {
        headline = r.algorithms.size() < 2
                       ? appText("%@ of %lld recorded files re-read and matched their %@ digest.",
                                 {m, r.expectedFiles(), std::string(r.algorithm.displayName())})
                       : appText("%@ of %lld recorded files re-read and matched their recorded digests (%@).",
                                 {m, r.expectedFiles(), VF::kindNames(r.algorithms)});
    } else {
        headline = appText("%@ of %lld recorded files matched. This folder does not match the record it carries.",
                           {m, r.expectedFiles()});
    }
    auto* headlineText = label(headline, textFont(14.5), Colors::primary);
    headlineText->setObjectName("headline");
    words->addWidget(headlineText);
    std::vector<std::string> details{VF::displayText(r.manifestKind).app()};
    if (r.recordCount >= 2)
        details.push_back(r.manifestKind == VF::ManifestKind::ascmhl
                              ? appString("all %lld generations", {r.recordCount})
                              : appString("%lld records", {r.recordCount}));
    details.push_back(r.algorithms.empty() ? std::string(r.algorithm.displayName()) : VF::kindNames(r.algorithms));
    details.push_back(ByteFormat::human(r.bytesReRead()));
    details.push_back(VerifyRecord::durationText(r.durationMs));
    auto* detail = label(qs(fmt::format("{}", fmt::join(details, " \u00B7 "))), figuresFont(12.5), Colors::lightGrey);
    detail->setObjectName("detailLine");
    words->addSpacing(2);
    words->addWidget(detail);
    verdictRow->addLayout(words, 1);
    verdict->body()->addLayout(verdictRow);
    stack->addWidget(verdict);

    if (!r.passed()) {
        std::vector<QString> reasons;
        if (r.canceled)
            reasons.push_back(appText("The verify was canceled part-way. The lists below cover only the files reached, "
                                      "so this is not a partial pass. It is no verdict at all."));
        if (r.incomplete())
            reasons.push_back(appText("%lld places in this folder could not be read, so an unknown number of files were "
                                      "never seen. Unknown is not a pass.",
                                      {static_cast<std::int64_t>(r.scanFailures.size())}));
        if (!r.corrupted.empty())
            reasons.push_back(appText("%lld files no longer hold the bytes the manifest recorded.",
                                      {static_cast<std::int64_t>(r.corrupted.size())}));
        if (!r.missing.empty())
            reasons.push_back(appText("%lld files the manifest expected are not in this folder.",
                                      {static_cast<std::int64_t>(r.missing.size())}));
        if (!r.renamed.empty())
            reasons.push_back(appText("%lld files are here under a different name than the one the manifest recorded. "
                                      "The bytes are intact, but the delivery no longer carries the names its record "
                                      "promises.",
                                      {static_cast<std::int64_t>(r.renamed.size())}));
        if (!r.unreadable.empty())
            reasons.push_back(appText("%lld files could not be read at all.",
                                      {static_cast<std::int64_t>(r.unreadable.size())}));
        if (const auto text = VF::unlistedGenerationsText(r.unlistedGenerations)) reasons.push_back(qs(text->app()));
        auto* reasonBox = new QWidget;
        auto* reasonStack = namedColumn(reasonBox, "reasons", 4);
        for (const auto& reason : reasons)
            reasonStack->addWidget(symbolLabel("exclamationmark.triangle.fill", reason, textFont(11), tint));
        stack->addWidget(reasonBox);
    }

    auto* tiles = row(10);
    struct Tile {
        const char* title;
        std::size_t count;
        QColor tint;
        ListKind kind;
        const char* tip;
    };
    const Tile table[] = {
        {"MATCHED", r.matched.size(), Colors::pass, ListKind::matched, "In the manifest, on disk, digest agrees."},
        {"MISSING", r.missing.size(), Colors::fail, ListKind::missing,
         "The manifest expected these and they are not here."},
        {"CHANGED", r.corrupted.size(), Colors::fail, ListKind::corrupted,
         "On disk, but the bytes have CHANGED since the manifest was written."},
        {"RENAMED", r.renamed.size(), Colors::fail, ListKind::renamed,
         "The manifest recorded these under one name and the disk holds the identical bytes under another. Reported "
         "as ONE fact rather than as a missing file plus an unexplained one: the bytes are safe, but the delivery no "
         "longer carries the names the record says it does, and downstream that matters."},
        {"UNREADABLE", r.unreadable.size(), Colors::fail, ListKind::unreadable,
         "Present and impossible to read. Not the same as corrupt (we could not look at all) and it fails for that "
         "reason."},
        {"NOT IN RECORD", r.extra.size(), Colors::lightGrey, ListKind::extra,
         "On disk, in no manifest entry. NEVER a failure: a manifest records what it recorded, it does not forbid a "
         "folder from also holding a report added later."},
    };
    for (const auto& tile : table) {
        auto* button = new TallyTile(appText(tile.title), static_cast<std::int64_t>(tile.count), tile.tint,
                                     sheet.openList() == tile.kind);
        button->setObjectName(QString("tally-") + qs(std::string(VerifyFolderView::rawValue(tile.kind))));
        button->setToolTip(appText(tile.tip));
        QObject::connect(button, &QAbstractButton::clicked, screen, [&sheet, kind = tile.kind] { sheet.toggleList(kind); });
        tiles->addWidget(button, 1);
    }
    stack->addLayout(tiles);

    if (r.incomplete()) {
        auto* places = new BucketRow(static_cast<std::int64_t>(r.scanFailures.size()),
                                     appText("Places that would not read"), Colors::fail,
                                     sheet.openList() == ListKind::scanFailures);
        places->setToolTip(appText("The folder could not be fully walked, so everything above describes only what was "
                                   "visible. This alone fails the verify."));
        QObject::connect(places, &QAbstractButton::clicked, screen, [&sheet] { sheet.toggleList(ListKind::scanFailures); });
        stack->addWidget(places);
    }
    if (r.renameSearchSkipped)
        stack->addWidget(cautionNote(appText("Too many unexplained files to search for renames, so none was looked for. "
                                             "The Missing and Extra lists below may therefore contain the same file "
                                             "twice under two names.")));
    if (r.recordSelfConsistent == false)
        stack->addWidget(symbolLabel("exclamationmark.circle",
                                     appText("The manifest's own directory hashes do not agree with its own file "
                                             "hashes. That is a statement about the record, not about this folder: "
                                             "another tool may have folded a different set of files into them. It is "
                                             "shown, and it deliberately does not color the verdict."),
                                     textFont(10), Colors::amber));
    if (!r.sidecars.empty()) {
        std::vector<std::string> names;
        for (const auto& name : r.sidecars) names.push_back(Bidi::isolated(name));
        stack->addWidget(label(appText("Manifest sidecars held out of the comparison: %@",
                                       {fmt::format("{}", fmt::join(names, ", "))}),
                               textFont(10), Colors::tertiary));
    }
    if (const auto open = sheet.openList()) {
        const auto lines = manifestListLines(*open, r);
        if (!lines.empty() || *open == ListKind::matched || *open == ListKind::missing)
            stack->addWidget(listPanel(VerifyFolderView::title(*open), lines));
    }
    const auto record = sheet.recordModel().manifestRecord(r);
    sheet.recordModel().setSubject(recordKey("m", r.folder, r.durationMs));
    stack->addWidget(recordPanel(sheet, record, sheet.recordEligibility(r)));
    return screen;
}

QWidget* couldNotVerify(VerifyFolderView& sheet, const P::Failed& phase) {
    auto* screen = new QWidget;
    auto* stack = namedColumn(screen, "couldNotVerify", 10);
    stack->addLayout(symbolHeading("questionmark.circle.fill", Colors::amber,
                                   label(appText("Could not verify: no check was made"),
                                         textFont(13, kit::FontWeight::semibold), Colors::amber)));
    stack->addWidget(label(qs(nameOf(phase.folder)), figuresFont(11), Colors::secondary, true));
    auto* reason = label(qs(phase.reason), textFont(11), Colors::primary);
    reason->setObjectName("reason");
    stack->addWidget(reason);
    stack->addWidget(label(appText("This is NOT a statement that the folder is bad. Nothing was compared."),
                           textFont(11), Colors::tertiary));
    auto* ways = row(14);
    auto* another = textAction(appText("Choose another folder"), textFont(12), Colors::primary, true);
    QObject::connect(another, &QAbstractButton::clicked, screen, [&sheet] { sheet.app().chooseFolderToVerify(); });
    auto* marks = textAction(appText("Check stored fingerprints instead…"), textFont(12), Colors::primary, true);
    QObject::connect(marks, &QAbstractButton::clicked, screen, [&sheet] { sheet.app().chooseFingerprintTarget(); });
    ways->addWidget(another);
    ways->addWidget(marks);
    ways->addStretch(1);
    stack->addLayout(ways);
    return screen;
}

QWidget* surveyScreen(VerifyFolderView& sheet, const P::DiscoveredFingerprints& phase) {
    auto* screen = new QWidget;
    auto* stack = namedColumn(screen, "survey", 12);
    const auto& s = phase.survey;
    stack->addWidget(detailRow(s.isSingleFile ? appText("File") : appText("Folder"), qs(nameOf(phase.target)), true));
    stack->addWidget(detailRow(appText("Carry a fingerprint"), QString::number(s.filesWithFingerprint), false));
    stack->addWidget(detailRow(appText("Carry none"), QString::number(s.filesWithout), false));
    const auto sum = s.filesWithFingerprint + s.filesWithout;
    stack->addWidget(detailRow(
        appText("Coverage"),
        qs(VF::coverageText(sum < 1 ? 0 : static_cast<double>(s.filesWithFingerprint) / static_cast<double>(sum))),
        false));
    stack->addWidget(detailRow(appText("Digest"), qs(VF::kindNames(s.kinds)), false));
    if (s.bytesToRead >= 1)
        stack->addWidget(detailRow(appText("Will read"), qs(ByteFormat::human(s.bytesToRead)), false));
    if (s.filesWithout >= 1)
        stack->addWidget(cautionNote(appText("%lld file(s) here carry no fingerprint and will NOT be checked. That is "
                                             "not a fault: only Pro offloads write one, and only onto volumes that can "
                                             "carry extended attributes.",
                                             {s.filesWithout})));
    if (!s.scanFailures.empty())
        stack->addWidget(label(appText("%lld place(s) in this folder could not be read, so the survey above describes "
                                       "only what was visible. The result will fail on that alone.",
                                       {static_cast<std::int64_t>(s.scanFailures.size())}),
                               textFont(11), Colors::fail));
    stack->addWidget(label(qs(VF::strengthSentence(VF::Evidence::storedFingerprint)), textFont(11), Colors::tertiary));
    auto* buttons = row(10);
    auto* start = startButton(appText("Check %lld files", {s.filesWithFingerprint}));
    start->setObjectName("startCheck");
    QObject::connect(start, &QAbstractButton::clicked, screen,
                     [&sheet, phase] { sheet.app().runFingerprintCheck(phase.target, phase.survey); });
    buttons->addWidget(start);
    auto* other = textAction(appText("Choose something else"), textFont(12), Colors::secondary);
    QObject::connect(other, &QAbstractButton::clicked, screen, [&sheet] { sheet.app().chooseFingerprintTarget(); });
    buttons->addWidget(other);
    buttons->addStretch(1);
    stack->addLayout(buttons);
    return screen;
}

QWidget* fingerprintResult(VerifyFolderView& sheet, const VF::FingerprintResult& r) {
    auto* screen = new QWidget;
    auto* stack = namedColumn(screen, "fingerprintResult", 14);
    const auto verdict = verdictBox(r.passed(), r.passed() ? appText("VERIFIED") : appText("NOT VERIFIED"));
    auto* words = verdict.words;
    words->addWidget(label(appText("Against the files' own stored fingerprints, not a manifest."),
                           textFont(11, kit::FontWeight::medium), Colors::secondary));
    auto* headline = label(qs(VF::headline(r)), textFont(11), Colors::secondary);
    headline->setObjectName("headline");
    words->addWidget(headline);
    stack->addWidget(verdict.box);
    if (!r.mismatched.empty())
        stack->addWidget(symbolLabel(
            "exclamationmark.triangle.fill",
            appText("%lld file(s) no longer match the digest stored on them. Marlox wrote that digest after reading the "
                    "file back off this drive and proving it, so these bytes have CHANGED since delivery: bit rot, a "
                    "failing drive, or an edit in place.",
                    {static_cast<std::int64_t>(r.mismatched.size())}),
            textFont(11), Colors::fail));
    if (r.incomplete())
        stack->addWidget(symbolLabel("exclamationmark.triangle.fill",
                                     appText("%lld place(s) would not read, so this folder was not fully walked. That "
                                             "alone fails the check.",
                                             {static_cast<std::int64_t>(r.scanFailures.size())}),
                                     textFont(11), Colors::fail));
    if (r.canceled)
        stack->addWidget(symbolLabel("exclamationmark.triangle.fill",
                                     appText("Canceled part-way. A partial pass is not a pass."), textFont(11),
                                     Colors::fail));
    auto* facts = row(16);
    facts->addWidget(detailRow(appText("Verified against"), qs(VF::displayName(r.evidence)), false));
    facts->addWidget(detailRow(appText("Digest"), qs(VF::kindNames(r.kinds)), false));
    facts->addWidget(detailRow(appText("Took"), qs(fmt::format("{:.1f}s", r.durationMs / 1000)), false));
    stack->addLayout(facts);
    struct Bucket {
        const char* title;
        std::size_t count;
        QColor tint;
        ListKind kind;
        const char* tip;
    };
    std::vector<Bucket> buckets{
        {"Matched their fingerprint", r.verified.size(), Colors::pass, ListKind::fpVerified,
         "The file carries a stored digest and the bytes still produce it."},
        {"MISMATCHED", r.mismatched.size(), Colors::fail, ListKind::fpMismatched,
         "The file carries a stored digest and the bytes no longer produce it. The bytes have changed since delivery."},
        {"No fingerprint present", r.noFingerprint.size(), Colors::secondary, ListKind::fpNoFingerprint,
         "This file carries no stored digest, so it was NOT checked. Never a failure: it means Marlox never certified "
         "this file, not that anything is wrong with it."},
        {"Unreadable", r.unreadable.size(), Colors::fail, ListKind::fpUnreadable,
         "Carries a digest and could not be read at all. Absence of evidence is not evidence, so it fails."},
    };
    if (r.incomplete())
        buckets.push_back({"Places that would not read", r.scanFailures.size(), Colors::fail, ListKind::scanFailures,
                           "The folder could not be fully walked, so everything above describes only what was "
                           "visible."});
    auto* bucketBox = new QWidget;
    auto* bucketStack = namedColumn(bucketBox, "buckets", 6);
    for (const auto& bucket : buckets) {
        auto* button = new BucketRow(static_cast<std::int64_t>(bucket.count), appText(bucket.title), bucket.tint,
                                     sheet.openList() == bucket.kind);
        button->setToolTip(appText(bucket.tip));
        QObject::connect(button, &QAbstractButton::clicked, screen, [&sheet, kind = bucket.kind] { sheet.toggleList(kind); });
        bucketStack->addWidget(button);
    }
    stack->addWidget(bucketBox);
    stack->addWidget(cautionNote(qs(VF::strengthSentence(r.evidence))));
    stack->addWidget(label(appText("A manifest beside the footage is still the stronger record, and Marlox keeps writing "
                                   "one. Where a folder has both, verify against the manifest and treat this as the "
                                   "second opinion."),
                           textFont(11), Colors::tertiary));
    if (const auto open = sheet.openList()) {
        const auto lines = fingerprintListLines(*open, r);
        if (!lines.empty()) stack->addWidget(plainListPanel(lines));
    }
    return screen;
}

QWidget* doors(VerifyFolderView& sheet) {
    auto* box = card(10);
    box->setObjectName("doors");
    auto* choose = filledAction(appText("Choose a folder…"), textFont(13, kit::FontWeight::semibold), Qt::white,
                                Colors::violet, QMargins(16, 9, 16, 9), 9, kit::Glyph::folder);
    choose->setObjectName("chooseFolder");
    QObject::connect(choose, &QAbstractButton::clicked, box, [&sheet] { sheet.app().chooseFolderToVerify(); });
    box->body()->addWidget(choose);
    box->body()->addWidget(label(appText("Looks for an ASC MHL chain first, then a classic MHL manifest, then a checksum "
                                         "list. Richest record wins. Folders offloaded in Fast carry no manifest and "
                                         "cannot be verified this way."),
                                 textFont(11), Colors::tertiary));
    auto* rule = new kit::HairlineRule(Qt::Horizontal);
    box->body()->addWidget(rule);
    auto* marks =
        filledAction(appText("Check stored fingerprints…"), textFont(12, kit::FontWeight::semibold), Colors::primary,
                     Colors::white(0.09), QMargins(14, 7, 14, 7), 8, kit::Glyph::search, Colors::white(0.12));
    marks->setObjectName("chooseFingerprints");
    QObject::connect(marks, &QAbstractButton::clicked, box, [&sheet] { sheet.app().chooseFingerprintTarget(); });
    box->body()->addWidget(marks);
    box->body()->addWidget(label(appText("Re-checks a folder or a single file against the fingerprint Marlox stored on "
                                         "each file when it delivered it, so it works with no manifest and no intact "
                                         "folder. Pro offloads write one; Fast and Source do not, and exFAT or FAT32 "
                                         "volumes cannot hold one."),
                                 textFont(11), Colors::tertiary));
    box->body()->addWidget(cautionNote(qs(VF::strengthSentence(VF::Evidence::storedFingerprint))));
    return box;
}

}  // namespace

QWidget* verifyJobScreen(VerifyFolderView& sheet, QPointer<ProgressView>& running) {
    auto* screen = new QWidget;
    auto* stack = namedColumn(screen, "verifyJob", 20);
    const auto& phase = sheet.app().phase();
    stack->addWidget(new VerifyDropStrip(phase.currentTarget(), sheet.dropHover()));
    if (const auto& note = sheet.inbox().note()) {
        auto* shown = cautionNote(qs(*note));
        shown->setObjectName("inboxNote");
        stack->addWidget(shown);
    }
    const bool fingerprints = phase.is<P::SurveyingFingerprints>() || phase.is<P::DiscoveredFingerprints>() ||
                              phase.is<P::RunningFingerprints>();
    if (!phase.is<P::Finished>() && !phase.is<P::Failed>() && !phase.is<P::FinishedFingerprints>()) {
        auto* description = label(
            fingerprints
                ? appText("Re-reads files and compares each one against the fingerprint Marlox stored on it when it "
                          "delivered it. It is the check that answers “is this drive still good?” when there is no "
                          "manifest, or no intact folder to hold one. A mismatch means the bytes have changed since "
                          "delivery. Files carrying no fingerprint were never certified and are not checked; a folder "
                          "that could not be fully walked fails on that alone.")
                : appText("Re-reads every file in a delivered folder and compares it against the manifest that folder "
                          "carries: the check that answers “is this drive still good?” months after the offload. Extra "
                          "files never fail a verify; corrupted, missing and unreadable ones do, and so does a folder "
                          "that could not be fully walked."),
            textFont(11), Colors::tertiary);
        description->setObjectName("description");
        stack->addWidget(description);
    }
    if (phase.is<P::Idle>()) {
        stack->addWidget(doors(sheet));
    } else if (const auto* p = phase.as<P::Discovering>()) {
        stack->addWidget(inCard(10, searchingLine("Looking for a manifest in %@…", p->folder)));
    } else if (const auto* p = phase.as<P::Discovered>()) {
        stack->addWidget(inCard(12, reviewScreen(sheet, *p)));
    } else if (const auto* p = phase.as<P::Running>()) {
        running = runningView(sheet, "Verifying %@", p->folder, p->progress);
        stack->addWidget(inCard(10, running));
    } else if (const auto* p = phase.as<P::Finished>()) {
        stack->addWidget(manifestResult(sheet, p->result));
    } else if (const auto* p = phase.as<P::Failed>()) {
        stack->addWidget(inCard(10, couldNotVerify(sheet, *p)));
        if (const auto* context = VerifyStores::shared().failure(p->folder)) {
            sheet.recordModel().setSubject(recordKey("x", p->folder, epochSeconds(context->at)));
            stack->addWidget(recordPanel(sheet, couldNotVerifyRecord(p->folder, *context), std::nullopt));
        }
    } else if (const auto* p = phase.as<P::SurveyingFingerprints>()) {
        stack->addWidget(inCard(10, searchingLine("Looking for stored fingerprints in %@…", p->target)));
    } else if (const auto* p = phase.as<P::DiscoveredFingerprints>()) {
        stack->addWidget(inCard(12, surveyScreen(sheet, *p)));
    } else if (const auto* p = phase.as<P::RunningFingerprints>()) {
        running = runningView(sheet, "Checking %@", p->target, p->progress);
        stack->addWidget(inCard(10, running));
    } else if (const auto* p = phase.as<P::FinishedFingerprints>()) {
        stack->addWidget(inCard(14, fingerprintResult(sheet, p->result)));
        sheet.recordModel().setSubject(recordKey("f", p->result.target, p->result.durationMs));
        stack->addWidget(recordPanel(sheet, sheet.recordModel().fingerprintRecord(p->result), std::nullopt));
    }
    return screen;
}

}  // namespace marlox::zidodev::verifyui
