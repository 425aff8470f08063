// The Seal, Batch and Compare jobs of the sheet: description, set-up, progress, did-not-run and
// result screens by the tool model's phase.
#include "base/PathText.h"
#include "fmt/format.h"
#include "kit/Buttons.h"
#include "kit/Notes.h"
#include "kit/Pills.h"
#include "model/ToolText.h"
#include "model/VerifyStores.h"
#include "text/Bidi.h"
#include "text/ByteFormat.h"
#include "verify/VerifyScreens.h"

namespace marlox::zidodev::verifyui {

namespace {

namespace VF = VerifyFolder;
using PP = VerifyPlusPhase;

QWidget* description(const char* text) {
    auto* shown = label(appText(text), textFont(11), Colors::tertiary);
    shown->setObjectName("description");
    return shown;
}

// A set-up's start button, named `name`: a click stores what the set-up chose into the
// verification settings, one setting at a time in the order given, then starts the job.
using SettingChoice = std::function<void(VerifyToolSettings&)>;
kit::TextAction* startJobButton(VerifyFolderView& sheet, QWidget* screen, const QString& text, const char* name,
                                bool enabled, std::vector<SettingChoice> choices, std::function<void()> start) {
    auto* button = startButton(text, enabled);
    button->setObjectName(name);
    QObject::connect(button, &QAbstractButton::clicked, screen, [&sheet, choices = std::move(choices), start] {
        auto settings = sheet.host().verifySettings();
        for (const auto& choose : choices) {
            choose(settings);
            sheet.host().storeVerifySettings(settings);
        }
        start();
    });
    return button;
}

kit::TextAction* folderButton(const QString& text, const QFont& font, QMargins padding, double radius) {
    return filledAction(text, font, Qt::white, Colors::white(0.09), padding, radius);
}

QWidget* wrap(QWidget* inner, int spacing) {
    auto* box = card(spacing);
    box->body()->addWidget(inner);
    return box;
}

ProgressView* jobProgress(VerifyFolderView& sheet, const char* titleKey, const PP::Running& running) {
    return new ProgressView(appText(titleKey, {Bidi::isolated(running.label)}), running.progress,
                            appText("Canceling stops at the next file. A seal writes nothing at all; a batch reports "
                                    "every folder it never reached as not attempted."),
                            [&sheet] { sheet.plus().cancelJob(); });
}

QWidget* didNotRun(VerifyFolderView& sheet, const char* titleKey, const PP::Failed& failed) {
    return wrap(didNotRunView(appText(titleKey), qs(failed.message), [&sheet] { sheet.plus().reset(); }), 10);
}

// What a job's screen shows by the tool model's phase.
struct JobParts {
    std::function<QWidget*(const PP::Running&)> progress;
    const char* notRunTitle;
    std::function<QWidget*()> result;  // none unless the phase holds this job's result
    std::function<QWidget*()> setup;
};

// A job's screen: its description, then the progress, the did-not-run note, the result or the set-up.
QWidget* jobScreen(VerifyFolderView& sheet, const char* name, const char* describe, const JobParts& parts) {
    auto* screen = new QWidget;
    auto* stack = namedColumn(screen, name, 20);
    stack->addWidget(description(describe));
    const auto& phase = sheet.plus().phase();
    if (const auto* p = phase.as<PP::Running>()) stack->addWidget(parts.progress(*p));
    else if (const auto* p = phase.as<PP::Failed>()) stack->addWidget(didNotRun(sheet, parts.notRunTitle, *p));
    else if (QWidget* result = parts.result()) stack->addWidget(result);
    else stack->addWidget(wrap(parts.setup(), 12));
    return screen;
}

template <class T>
kit::PillPair* pills(const std::vector<std::pair<T, QString>>& options, T selected) {
    std::vector<kit::PillPair::Option> list;
    int index = 0, chosen = 0;
    for (const auto& [value, text] : options) {
        if (value == selected) chosen = index;
        list.push_back({index++, text, std::nullopt});
    }
    return new kit::PillPair(list, chosen);
}

QString resealExplanation(VF::ResealPolicy policy, VF::SealFormat format) {
    switch (policy) {
    case VF::ResealPolicy::refuse:
        return appText("Refuse: if a record of this format is already here, nothing is written and the seal reports "
                       "why. This is the default: re-sealing is a deliberate act.");
    case VF::ResealPolicy::append:
        return format == VF::SealFormat::ascmhl
                   ? appText("Adds the next generation to ascmhl/ and extends the chain. Nothing is destroyed: every "
                             "earlier generation stays on disk and the chain records the order. This is what an ASC "
                             "MHL chain is FOR, and it is the only re-seal ASC MHL accepts.")
                   : appText("A checksum list and a classic MHL carry no chain and no generation number, so there is "
                             "nothing to append to. This combination is refused before anything is read. Seal as ASC "
                             "MHL for a chain, or choose Replace.");
    case VF::ResealPolicy::replace:
        return format == VF::SealFormat::ascmhl
                   ? appText("Refused. An ASC MHL chain is appended to, never replaced: overwriting ascmhl_chain.xml "
                             "would orphan every generation already in the folder and destroy the chain-of-custody the "
                             "format exists to keep.")
                   : appText("OVERWRITES the existing record in place, under its own file name. The old record is "
                             "gone. It replaces rather than writing a second, differently-named file on purpose: two "
                             "records in one folder would leave Verify Folder choosing between them, so you could "
                             "verify the same folder twice and be told two different things.");
    }
    return {};
}

QWidget* resealNote(VF::ResealPolicy policy, VF::SealFormat format) {
    const QString text = resealExplanation(policy, format);
    QWidget* note = policy == VF::ResealPolicy::replace && format != VF::SealFormat::ascmhl
                        ? cautionNote(text)
                        : static_cast<QWidget*>(label(text, textFont(11), Colors::secondary));
    note->setMaximumWidth(policy == VF::ResealPolicy::replace && format != VF::SealFormat::ascmhl ? QWIDGETSIZE_MAX : 560);
    note->setObjectName("resealExplanation");
    return note;
}

QString policyName(VF::ResealPolicy policy) {
    switch (policy) {
    case VF::ResealPolicy::refuse: return appText("Refuse");
    case VF::ResealPolicy::append: return appText("Add a generation");
    case VF::ResealPolicy::replace: return appText("Replace the record");
    }
    return {};
}

void sealFormatChanged(VerifyPlusModel& plus, VF::SealFormat format) {
    plus.setSealFormat(format);
    if (!VF::supports(format, plus.sealKind())) {
        const auto offered = VF::offeredKinds(format);
        plus.setSealKind(offered.empty() ? ChecksumKind(ChecksumKind::md5) : offered.front());
    }
}

QWidget* sealSetup(VerifyFolderView& sheet) {
    auto& plus = sheet.plus();
    auto* screen = new QWidget;
    auto* stack = namedColumn(screen, "sealSetup", 12);
    auto* folderRow = row(10);
    auto* choose = folderButton(appText("Choose a folder…"), textFont(12, kit::FontWeight::semibold), {14, 7, 14, 7}, 8);
    QObject::connect(choose, &QAbstractButton::clicked, screen, [&plus] { plus.chooseSealFolder(); });
    folderRow->addWidget(choose);
    if (plus.sealFolder()) {
        auto* name =
            pathLine(qs(PathText::lastComponent(plus.sealFolder()->string())), figuresFont(11), Colors::primary);
        name->setObjectName("sealFolderName");
        folderRow->addWidget(name, 1);
    } else {
        folderRow->addStretch(1);
    }
    stack->addLayout(folderRow);
    std::vector<std::pair<VF::SealFormat, QString>> formats;
    for (const auto f : VF::allSealFormats) formats.push_back({f, qs(VF::displayText(f).app())});
    auto* formatPills = pills(formats, plus.sealFormat());
    formatPills->setObjectName("sealFormat");
    QObject::connect(formatPills, &kit::PillPair::selectionChanged, screen, [&plus, formats](const QVariant& v) {
        sealFormatChanged(plus, formats[static_cast<std::size_t>(v.toInt())].first);
    });
    stack->addWidget(formatPills);
    auto* digestRow = row(10);
    digestRow->addWidget(label(appText("Digest"), textFont(11), Colors::secondary, true));
    std::vector<std::pair<ChecksumKind, QString>> kinds;
    for (const auto k : VF::offeredKinds(plus.sealFormat())) kinds.push_back({k, qs(std::string(k.displayName()))});
    auto* kindPills = pills(kinds, plus.sealKind());
    kindPills->setObjectName("sealDigest");
    QObject::connect(kindPills, &kit::PillPair::selectionChanged, screen, [&plus, kinds](const QVariant& v) {
        plus.setSealKind(kinds[static_cast<std::size_t>(v.toInt())].first);
    });
    digestRow->addWidget(kindPills);
    digestRow->addStretch(1);
    stack->addLayout(digestRow);
    if (plus.sealFormat() == VF::SealFormat::ascmhl) {
        auto* toggle = new kit::RadedidOvivir(plus.sealDirectoryHashes());
        toggle->setObjectName("directoryHashes");
        QObject::connect(toggle, &QAbstractButton::toggled, screen, [&plus](bool on) { plus.setSealDirectoryHashes(on); });
        stack->addWidget(new kit::SettingsRow(
            appText("Include directory hashes (proves the folder's MEMBERSHIP, not just its bytes)"), toggle));
        stack->addWidget(label(appText("ASC MHL <directoryhash> and <roothash> elements. A per-file hash cannot tell you "
                                       "a file was added, removed or renamed: every surviving file still matches. A "
                                       "directory hash can: its “content” fold moves when any byte or any member "
                                       "changes, and its “structure” fold additionally moves when a file is renamed."),
                               textFont(10), Colors::tertiary));
    }
    auto* divider = new Boxed(0, Colors::white(0.12), Qt::transparent, QMargins());
    divider->setFixedHeight(1);
    stack->addWidget(divider);
    stack->addWidget(new kit::MonoLabel(appText("IF THIS FOLDER IS ALREADY SEALED"), 9, 0.8 / 9, Colors::secondary));
    std::vector<std::pair<VF::ResealPolicy, QString>> policies;
    for (const auto p : {VF::ResealPolicy::refuse, VF::ResealPolicy::append, VF::ResealPolicy::replace})
        policies.push_back({p, policyName(p)});
    auto* policyPills = pills(policies, plus.sealReseal());
    policyPills->setObjectName("sealReseal");
    QObject::connect(policyPills, &kit::PillPair::selectionChanged, screen, [&plus, policies](const QVariant& v) {
        plus.setSealReseal(policies[static_cast<std::size_t>(v.toInt())].first);
    });
    stack->addWidget(policyPills);
    stack->addWidget(resealNote(plus.sealReseal(), plus.sealFormat()));
    stack->addWidget(startJobButton(
        sheet, screen, appText("Seal this folder"), "sealThisFolder", plus.sealFolder().has_value(),
        {[&plus](VerifyToolSettings& s) { s.sealFormat = std::string(VF::rawValue(plus.sealFormat())); },
         [&plus](VerifyToolSettings& s) { s.sealChecksum = plus.sealKind(); },
         [&plus](VerifyToolSettings& s) { s.sealDirectoryHashes = plus.sealDirectoryHashes(); }},
        [&plus] { plus.startSeal(); }));
    return screen;
}

QWidget* sealResult(VerifyFolderView& sheet, const VF::SealResult& r) {
    auto* screen = new QWidget;
    auto* stack = namedColumn(screen, "sealResult", 12);
    stack->addLayout(symbolHeading("checkmark.seal.fill", Colors::pass,
                                   label(appText("SEALED"), figuresFont(14, true, 1), Colors::pass, true)));
    stack->addWidget(detailRow(appText("Folder"), qs(PathText::lastComponent(r.folder)), true));
    stack->addWidget(detailRow(appText("Record"), qs(PathText::lastComponent(r.manifestPath)), true));
    stack->addWidget(detailRow(appText("Format"), qs(VF::displayText(r.format).app()), false));
    stack->addWidget(detailRow(appText("Digest"), qs(std::string(r.kind.displayName())), false));
    stack->addWidget(detailRow(appText("Files recorded"), QString::number(r.filesSealed), false));
    stack->addWidget(detailRow(appText("Read"), qs(ByteFormat::human(r.bytes)), false));
    if (r.generationIndex)
        stack->addWidget(detailRow(appText("Generation"), qs(fmt::format("{:04d}", *r.generationIndex)), false));
    if (r.directoryHashesWritten) stack->addWidget(detailRow(appText("Directory hashes"), appText("written"), false));
    for (const auto& text : {r.changedFilesText(), r.recordsLeftOutText(), r.ignoredByHistoryText()})
        if (text) stack->addWidget(cautionNote(qs(text->app())));
    if (r.replaced)
        stack->addWidget(symbolLabel("exclamationmark.triangle.fill",
                                     appText("Replaced the existing record %@. That file is gone.",
                                             {Bidi::isolated(*r.replaced)}),
                                     textFont(11), Colors::amber));
    stack->addWidget(label(appText("Verify this folder at any time from the Verify tab. It will now find this record."),
                           textFont(11), Colors::tertiary));
    auto* again = textAction(appText("Seal another folder"), textFont(12), Colors::primary, true);
    QObject::connect(again, &QAbstractButton::clicked, screen, [&sheet] {
        sheet.plus().reset();
        sheet.plus().setSealFolder(std::nullopt);
    });
    stack->addWidget(again);
    return screen;
}

QWidget* batchRowList(const std::vector<VF::BatchItem>& items) {
    auto* list = new Boxed(7, Colors::white(0.09 * 0.35), Qt::transparent, QMargins(10, 10, 10, 10));
    list->setObjectName("batchRows");
    list->body()->setSpacing(5);
    for (const auto& item : items) {
        auto* holder = new QWidget;
        auto* line = row(8);
        holder->setLayout(line);
        const bool skipped = item.outcome == VF::BatchItem::Outcome::notAttempted;
        line->addWidget(symbol(item.passed   ? "checkmark.circle.fill"
                               : skipped     ? "minus.circle"
                                             : "xmark.circle.fill",
                               11, item.passed ? Colors::pass : skipped ? Colors::secondary : Colors::fail),
                        0, Qt::AlignTop);
        auto* words = new QVBoxLayout;
        words->setSpacing(2);
        words->addWidget(label(qs(PathText::lastComponent(item.folder)), figuresFont(11), Colors::primary, true));
        words->addWidget(label(qs(item.detail()), textFont(10), Colors::secondary));
        line->addLayout(words, 1);
        list->body()->addWidget(holder);
    }
    return list;
}

QWidget* batchSetup(VerifyFolderView& sheet) {
    auto& plus = sheet.plus();
    auto* screen = new QWidget;
    auto* stack = namedColumn(screen, "batchSetup", 12);
    auto* top = row(10);
    auto* add = folderButton(appText("Add folders…"), textFont(12, kit::FontWeight::semibold), {14, 7, 14, 7}, 8);
    QObject::connect(add, &QAbstractButton::clicked, screen, [&plus] { plus.addBatchFolders(); });
    top->addWidget(add);
    if (!plus.batchFolders().empty()) {
        auto* clear = textAction(appText("Clear"), textFont(11), Colors::secondary);
        clear->setObjectName("clearQueue");
        QObject::connect(clear, &QAbstractButton::clicked, screen, [&plus] {
            plus.setBatchFolders({});
            plus.setBatchRows({});
        });
        top->addWidget(clear);
    }
    top->addStretch(1);
    auto* queued = label(appText("%lld queued", {static_cast<std::int64_t>(plus.batchFolders().size())}),
                         figuresFont(11), Colors::secondary, true);
    queued->setObjectName("queued");
    top->addWidget(queued);
    stack->addLayout(top);
    for (const auto& folder : plus.batchFolders())
        stack->addWidget(pathLine(qs(folder.string()), figuresFont(10), Colors::secondary));
    auto* choice = pills<bool>({{false, appText("Verify each")}, {true, appText("Seal each")}}, plus.batchSeals());
    choice->setObjectName("batchChoice");
    QObject::connect(choice, &kit::PillPair::selectionChanged, screen,
                     [&plus](const QVariant& v) { plus.setBatchSeals(v.toInt() == 1); });
    stack->addWidget(choice);
    if (plus.batchSeals()) {
        auto* explanation = label(appText("Seals as a %@ in %@. Change the format, digest and re-seal policy on the Seal "
                                          "tab. A batch uses exactly those settings, so there is one place they live.",
                                          {VF::displayText(plus.sealFormat()), std::string(plus.sealKind().displayName())}),
                                  textFont(10), Colors::tertiary);
        explanation->setObjectName("batchExplanation");
        stack->addWidget(explanation);
        // The re-seal policy a batch seal will use, with its caution, is shown before it runs.
        auto* policy = detailRow(appText("If a folder is already sealed"), policyName(plus.sealReseal()), false);
        policy->setObjectName("batchReseal");
        stack->addWidget(policy);
        if (plus.sealReseal() != VF::ResealPolicy::refuse) stack->addWidget(resealNote(plus.sealReseal(), plus.sealFormat()));
    } else {
        auto* explanation =
            label(appText("Verifies each folder against the record it already carries. A folder with no record is "
                          "reported as “no check was made”: a row of its own, never a pass and never a red failure of "
                          "the footage."),
                  textFont(10), Colors::tertiary);
        explanation->setObjectName("batchExplanation");
        stack->addWidget(explanation);
    }
    auto* run = startButton(appText("Run %lld folders", {static_cast<std::int64_t>(plus.batchFolders().size())}),
                            !plus.batchFolders().empty());
    run->setObjectName("runBatch");
    QObject::connect(run, &QAbstractButton::clicked, screen, [&plus] { plus.startBatch(); });
    stack->addWidget(run);
    return screen;
}

std::string batchSummaryLine(const VF::BatchReport& report) {
    std::vector<std::string> parts{appString("%lld of %lld folders succeeded",
                                             {report.succeeded(), static_cast<std::int64_t>(report.items.size())})};
    if (report.failed() > 0) parts.push_back(appString("%lld failed", {report.failed()}));
    if (report.notAttempted() > 0) parts.push_back(appString("%lld not attempted", {report.notAttempted()}));
    if (report.canceled) parts.push_back(appString("CANCELED"));
    return fmt::format("{}.", fmt::join(parts, " \u00B7 "));
}

QWidget* batchResult(VerifyFolderView& sheet, const VF::BatchReport& report) {
    auto* screen = new QWidget;
    auto* stack = namedColumn(screen, "batchResult", 12);
    const bool all = report.allSucceeded();
    const auto verdict = verdictBox(all, all ? appText("ALL PASSED") : appText("ATTENTION NEEDED"),
                                    {.symbolSize = 20, .titleSize = 14, .outlined = false});
    auto* summary = label(qs(batchSummaryLine(report)), textFont(11), Colors::secondary);
    summary->setObjectName("summary");
    verdict.words->addWidget(summary);
    stack->addWidget(verdict.box);
    if (report.canceled)
        stack->addWidget(cautionNote(appText("The queue was canceled, so this is not a pass whatever the counts say. "
                                             "Folders marked “not attempted” had no work done on them at all. That is "
                                             "neither a pass nor a finding about them.")));
    stack->addWidget(batchRowList(report.items));
    auto* actions = row(14);
    auto* fresh = textAction(appText("New batch"), textFont(12), Colors::primary, true);
    QObject::connect(fresh, &QAbstractButton::clicked, screen, [&sheet] {
        sheet.plus().reset();
        sheet.plus().setBatchFolders({});
    });
    actions->addWidget(fresh);
    actions->addWidget(mailReportLink(sheet, ReportMail::compose(report, sheet.host().verifySettings().reportMailRecipients,
                                                                 {}, ReportLanguage::current())));
    actions->addStretch(1);
    stack->addLayout(actions);
    return screen;
}

QWidget* folderSlot(const char* titleKey, const char* subtitleKey, const std::optional<std::filesystem::path>& folder,
                    std::function<void()> choose, const char* name) {
    auto* holder = new QWidget;
    holder->setObjectName(name);
    auto* line = row(10);
    holder->setLayout(line);
    auto* titles = new QWidget;
    titles->setFixedWidth(150);
    auto* words = column(titles, 1);
    QFont titleFont = figuresFont(9, true);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, kit::copyTracking(1, 0.8));
    words->addWidget(label(appText(titleKey), titleFont, Colors::secondary, true));
    words->addWidget(label(appText(subtitleKey), textFont(9), Colors::tertiary));
    line->addWidget(titles);
    auto* button = filledAction(folder ? qs(PathText::lastComponent(folder->string())) : appText("Choose…"),
                                figuresFont(11), Colors::primary, Colors::white(0.09), {12, 6, 12, 6}, 7);
    button->setObjectName("slotButton");
    QObject::connect(button, &QAbstractButton::clicked, holder, [choose] { choose(); });
    line->addWidget(button);
    line->addStretch(1);
    return holder;
}

QWidget* compareSetup(VerifyFolderView& sheet) {
    auto& plus = sheet.plus();
    auto* screen = new QWidget;
    auto* stack = namedColumn(screen, "compareSetup", 12);
    stack->addWidget(folderSlot("REFERENCE", "everything in here must be over there", plus.compareReference(),
                                [&plus] { plus.chooseCompareFolder(true); }, "referenceSlot"));
    stack->addWidget(folderSlot("CANDIDATE", "the copy being checked", plus.compareCandidate(),
                                [&plus] { plus.chooseCompareFolder(false); }, "candidateSlot"));
    stack->addWidget(label(appText("The direction is asymmetric on purpose: a symmetric diff has no way to say which "
                                   "side's absence is the problem. A file in the reference and not the candidate is "
                                   "MISSING and fails; the other way round is EXTRA and does not."),
                           textFont(10), Colors::tertiary));
    auto* mode = pills<bool>({{true, appText("By content")}, {false, appText("By name + size")}}, plus.compareByContent());
    mode->setObjectName("compareMode");
    QObject::connect(mode, &kit::PillPair::selectionChanged, screen,
                     [&plus](const QVariant& v) { plus.setCompareByContent(v.toInt() == 0); });
    stack->addWidget(mode);
    if (plus.compareByContent()) {
        auto* digestRow = row(10);
        digestRow->addWidget(label(appText("Digest"), textFont(11), Colors::secondary, true));
        std::vector<std::pair<ChecksumKind, QString>> kinds;
        for (const auto k : ChecksumKind::allCases()) kinds.push_back({k, qs(std::string(k.displayName()))});
        auto* kindPills = pills(kinds, plus.compareKind());
        QObject::connect(kindPills, &kit::PillPair::selectionChanged, screen, [&plus, kinds](const QVariant& v) {
            plus.setCompareKind(kinds[static_cast<std::size_t>(v.toInt())].first);
        });
        digestRow->addWidget(kindPills);
        digestRow->addStretch(1);
        stack->addLayout(digestRow);
        stack->addWidget(label(appText("Both copies are re-read from their disks, bypassing the page cache. This is the "
                                       "only mode that proves anything about content."),
                               textFont(10), Colors::tertiary));
    } else {
        stack->addWidget(cautionNote(appText("Name + size is FAST AND NOT PROOF. Two files of the same length are "
                                             "routinely different files: bit rot leaves the length untouched, which is "
                                             "the whole reason this app hashes anything. Use it to spot a drag that "
                                             "dropped files, never to authorize erasing a card.")));
    }
    stack->addWidget(startJobButton(sheet, screen, appText("Compare"), "compare",
                                    plus.compareReference() && plus.compareCandidate(),
                                    {[&plus](VerifyToolSettings& s) { s.compareByContent = plus.compareByContent(); }},
                                    [&plus] { plus.startCompare(); }));
    return screen;
}

QWidget* compareResult(VerifyFolderView& sheet, const VF::CompareResult& r) {
    auto* outer = new QWidget;
    auto* outerStack = namedColumn(outer, "compareResult", 20);
    auto* box = card(14);
    const auto verdict = verdictBox(r.passed(), r.passed() ? appText("COMPLETE") : appText("NOT COMPLETE"));
    auto* summary = label(appText("%@ of %lld files in the reference were found identical in the candidate, compared by %@.",
                                  {grouped(static_cast<std::int64_t>(r.matched.size())), r.comparedFiles(),
                                   r.mode.displayName()}),
                          textFont(11), Colors::secondary);
    summary->setObjectName("summary");
    verdict.words->addWidget(summary);
    box->body()->addWidget(verdict.box);
    if (r.passed() && !r.mode.provesContent())
        box->body()->addWidget(symbolLabel("exclamationmark.triangle.fill",
                                           appText("Compared by name and size only. This says every file is present at "
                                                   "the right length. It does NOT say the bytes are the same, and it "
                                                   "must not be used to authorize erasing a card."),
                                           textFont(11), Colors::amber));
    if (r.incomplete())
        box->body()->addWidget(symbolLabel(
            "exclamationmark.triangle.fill",
            appText("%lld place(s) could not be read, so an unknown number of files were never seen on one side or the "
                    "other. Unknown is not a pass, and that alone fails this comparison.",
                    {static_cast<std::int64_t>(r.referenceScanFailures.size() + r.candidateScanFailures.size())}),
            textFont(11), Colors::fail));
    struct Tally {
        const char* title;
        std::size_t count;
        QColor tint;
        ListKind kind;
    };
    const Tally tallies[] = {{"Matched", r.matched.size(), Colors::pass, ListKind::matched},
                             {"Differing", r.differing.size(), Colors::fail, ListKind::differing},
                             {"Missing from the candidate", r.missing.size(), Colors::fail, ListKind::missing},
                             {"Unreadable", r.unreadable.size(), Colors::fail, ListKind::unreadable},
                             {"Extra in the candidate", r.extra.size(), Colors::secondary, ListKind::extra}};
    auto* rows = new QWidget;
    auto* rowStack = namedColumn(rows, "tallies", 6);
    for (const auto& t : tallies) {
        auto* button = new BucketRow(static_cast<std::int64_t>(t.count), appText(t.title), t.tint,
                                     sheet.openList() == t.kind, false);
        QObject::connect(button, &QAbstractButton::clicked, rows, [&sheet, kind = t.kind] { sheet.toggleList(kind); });
        rowStack->addWidget(button);
    }
    box->body()->addWidget(rows);
    box->body()->addWidget(label(appText("Extra files never fail: a destination that also holds last week's footage is "
                                         "not a failed copy of this week's."),
                                 textFont(10), Colors::tertiary));
    if (const auto open = sheet.openList())
        box->body()->addWidget(listPanel(VerifyFolderView::title(*open), compareListLines(*open, r)));
    outerStack->addWidget(box);
    sheet.recordModel().setSubject(recordKey("c", r.candidate, r.durationMs));
    outerStack->addWidget(recordPanel(sheet, sheet.recordModel().compareRecord(r), std::nullopt));
    return outer;
}

}  // namespace

QWidget* sealJobScreen(VerifyFolderView& sheet, QPointer<ProgressView>& running) {
    return jobScreen(sheet, "sealJob",
                     "Writes a checksum record into a folder Marlox did not copy: the answer to “put a manifest on "
                     "this archive folder we already have”. Every file is read and hashed. Nothing in the folder is "
                     "modified, moved or renamed; one record file appears.",
                     {[&](const PP::Running& p) { return wrap(running = jobProgress(sheet, "Sealing %@", p), 10); },
                      "Nothing was written",
                      [&]() -> QWidget* {
                          const auto* p = sheet.plus().phase().as<PP::Sealed>();
                          return p ? wrap(sealResult(sheet, p->result), 12) : nullptr;
                      },
                      [&] { return sealSetup(sheet); }});
}

QWidget* batchJobScreen(VerifyFolderView& sheet, QPointer<ProgressView>& running) {
    return jobScreen(
        sheet, "batchJob",
        "Queues folders and seals or verifies them one at a time, reporting each one. Sequential on purpose: these "
        "jobs are limited by how fast a disk reads, so running four at once makes all four slower, and it means "
        "canceling has an exact meaning, with every folder the queue never reached reported as not attempted rather "
        "than quietly dropped.",
        {[&](const PP::Running& p) -> QWidget* {
             auto* progress = new QWidget;
             auto* progressStack = column(progress, 12);
             progressStack->addWidget(
                 wrap(running = jobProgress(sheet, sheet.plus().batchSeals() ? "Sealing %@" : "Verifying %@", p), 10));
             if (!sheet.plus().batchRows().empty()) progressStack->addWidget(batchRowList(sheet.plus().batchRows()));
             return progress;
         },
         "The batch did not run",
         [&]() -> QWidget* {
             const auto* p = sheet.plus().phase().as<PP::Batched>();
             return p ? wrap(batchResult(sheet, p->report), 12) : nullptr;
         },
         [&] { return batchSetup(sheet); }});
}

QWidget* compareJobScreen(VerifyFolderView& sheet, QPointer<ProgressView>& running) {
    return jobScreen(sheet, "compareJob",
                     "Compares two folder trees with NO manifest on either side: the everyday question “did that "
                     "Finder drag actually land?”, which Verify Folder cannot answer because it needs one of our "
                     "records. Same four buckets, same rules: an unreadable file is its own bucket and fails, a tree "
                     "that would not walk fails before any count is consulted, and extra files in the copy are "
                     "reported and never fail.",
                     {[&](const PP::Running& p) { return wrap(running = jobProgress(sheet, "Comparing %@", p), 10); },
                      "Could not compare: no check was made",
                      [&]() -> QWidget* {
                          const auto* p = sheet.plus().phase().as<PP::Compared>();
                          return p ? compareResult(sheet, p->result) : nullptr;
                      },
                      [&] { return compareSetup(sheet); }});
}

}  // namespace marlox::zidodev::verifyui
