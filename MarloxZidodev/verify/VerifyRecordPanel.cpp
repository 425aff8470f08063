// The panel that keeps a record of a check, and the result actions row under a finished check.
#include <QCursor>
#include <QMenu>

#include "fmt/format.h"
#include "kit/Buttons.h"
#include "kit/DialogPieces.h"
#include "kit/Notes.h"
#include "model/ToolText.h"
#include "text/Bidi.h"
#include "verify/VerifyScreens.h"

namespace marlox::zidodev::verifyui {

namespace {

QWidget* tick(const QString& text, bool on, std::function<void(bool)> changed, QWidget* owner) {
    auto* box = new kit::RevoradUvadovid(on, Colors::violet, label(text, textFont(14), Colors::primary, true));
    box->setAccessibleName(text);
    QObject::connect(box, &QAbstractButton::toggled, owner, [changed](bool value) { changed(value); });
    return box;
}

}  // namespace

QWidget* recordPanel(VerifyFolderView& sheet, const VerifyRecord& record,
                     const std::optional<VerifyGeneration::Eligibility>& generation) {
    auto& model = sheet.recordModel();
    auto* panel = new Boxed(14, Colors::white(0.06), Colors::white(0.12), QMargins(20, 18, 20, 18));
    panel->setObjectName("recordPanel");
    panel->body()->setSpacing(14);
    auto* header = row(12);
    header->addWidget(new kit::MonoLabel(appText("KEEP A RECORD OF THIS VERIFICATION"), 11, 0.2, Colors::amber));
    const char* subtitle = record.verdict == VerifyRecord::Verdict::verified
                               ? "for the post house, the insurer, or you in six months"
                           : record.verdict == VerifyRecord::Verdict::notVerified
                               ? "a check that did not pass is worth keeping too: it is labeled NOT VERIFIED"
                               : "no check was made: the record says so, and why";
    header->addWidget(label(appText(subtitle), textFont(12.5), Colors::secondary, true), 1);
    panel->body()->addLayout(header);

    auto* forms = row(22);
    forms->addWidget(tick("PDF", model.pdf, [&model](bool on) { model.setForms(on, model.text, model.json); }, panel));
    forms->addWidget(tick(appText("Text"), model.text, [&model](bool on) { model.setForms(model.pdf, on, model.json); },
                          panel));
    forms->addWidget(tick("JSON", model.json, [&model](bool on) { model.setForms(model.pdf, model.text, on); }, panel));
    forms->addStretch(1);
    panel->body()->addLayout(forms);

    if (generation && record.verdict == VerifyRecord::Verdict::verified) {
        if (const auto& appended = model.appended()) {
            panel->body()->addWidget(label(appText("Generation %@ recording this check is in the chain.",
                                                   {fmt::format("{:04d}", appended->sequence)}),
                                           textFont(12.5), Colors::lightGrey));
        } else if (const auto* no = std::get_if<VerifyGeneration::Ineligible>(&*generation)) {
            auto* line = row(8);
            line->addWidget(label(appText("No ASC MHL generation:"), textFont(12.5), Colors::lightGrey, true), 0,
                            Qt::AlignTop);
            line->addWidget(label(qs(no->why), textFont(12.5), Colors::secondary), 1);
            panel->body()->addLayout(line);
        } else if (const auto* yes = std::get_if<VerifyGeneration::Eligible>(&*generation)) {
            auto* words = new QWidget;
            auto* stack = column(words, 2);
            stack->addWidget(label(appText("Add an ASC MHL generation recording this check"), textFont(14), Colors::primary));
            stack->addWidget(label(appText("Only after a pass. Appends generation %lld to the chain; nothing already "
                                           "written is changed.",
                                           {yes->nextSequence}),
                                   textFont(12.5), Colors::secondary));
            auto* box = new kit::RevoradUvadovid(model.addGeneration, Colors::violet, words);
            box->setObjectName("addGeneration");
            QObject::connect(box, &QAbstractButton::toggled, panel, [&model](bool on) { model.setAddGeneration(on); });
            panel->body()->addWidget(box);
        }
    }

    auto* where = row(10);
    where->addWidget(label(appText("Save to"), textFont(13.5), Colors::lightGrey, true));
    const QString place =
        model.location.beside ? appText("Beside the folder") : qs(model.location.directory.filename().string());
    auto* button = filledAction(place, textFont(13), Colors::primary, Colors::white(0.06), QMargins(12, 8, 12, 8), 8,
                                std::nullopt, Colors::white(0.12));
    button->setAccessibleName(appText("Where to save the record"));
    button->setObjectName("location");
    QObject::connect(button, &QAbstractButton::clicked, panel, [&model, record] {
        QMenu menu;
        auto* beside = menu.addAction(appText("Beside the folder"));
        beside->setCheckable(true);
        beside->setChecked(model.location.beside);
        auto* chosen = menu.addAction(appText("Choose…"));
        chosen->setCheckable(true);
        chosen->setChecked(!model.location.beside);
        QAction* picked = menu.exec(QCursor::pos());
        if (picked == beside) model.setLocation(VerifyRecordModel::Location::besideTarget());
        else if (picked == chosen) model.chooseLocation(record);
    });
    where->addWidget(button);
    auto* preview = pathLine(qs(model.previewName(record)), textFont(12), Colors::lightGrey);
    preview->setObjectName("preview");
    where->addWidget(preview, 1);
    panel->body()->addLayout(where);

    if (!model.lines().empty()) {
        auto* lines = new QWidget;
        lines->setObjectName("saveLines");
        auto* stack = column(lines, 5);
        for (const auto& line : model.lines()) {
            auto* holder = new QWidget;
            auto* r = row(8);
            holder->setLayout(r);
            r->addWidget(new kit::GlyphIcon(line.ok ? kit::Glyph::check : kit::Glyph::alerts, 12, line.ok ? 3 : 1.8,
                                            line.ok ? Colors::pass : Colors::amber),
                         0, Qt::AlignTop);
            r->addWidget(label(qs(line.text), textFont(12), line.ok ? Colors::lightGrey : Colors::amber), 1);
            stack->addWidget(holder);
        }
        panel->body()->addWidget(lines);
    }
    return panel;
}

QWidget* resultActions(VerifyFolderView& sheet, const VerifyRecord& record,
                       const std::optional<VerifyFolder::Result>& result) {
    auto* holder = new QWidget;
    holder->setObjectName("resultActions");
    auto* line = row(10);
    holder->setLayout(line);
    auto& model = sheet.recordModel();
    auto* save = new kit::PrimaryButton(model.saving() ? appText("Saving…") : appText("Save record"), {44, 15, 10, 22});
    save->setObjectName("saveRecord");
    save->setEnabled(!model.saving());
    QObject::connect(save, &QAbstractButton::clicked, holder, [&model, record, result] { model.save(record, result); });
    line->addWidget(save);
    const kit::ButtonStyle glass{44, 13, 8, 16};
    if (result) {
        auto* mail = new kit::GlassButton(appText("E-mail summary"), glass);
        mail->setObjectName("emailSummary");
        mail->setToolTip(sheet.host().verifySettings().reportMailRecipients.empty()
                             ? appText("Set a recipient in Settings ▸ Reports first.")
                             : appText("Composes a message in your own mail client, with any record you just saved "
                                       "attached. Marlox stores no mail credentials and sends nothing itself."));
        QObject::connect(mail, &QAbstractButton::clicked, holder, [&sheet, result] { sheet.emailSummary(*result); });
        line->addWidget(mail);
    }
    line->addSpacing(8);
    line->addStretch(1);
    auto* another = new kit::GlassButton(
        sheet.plus().job() == VerifyPlusJob::compare ? appText("Compare another pair") : appText("Verify another"), glass);
    another->setObjectName("verifyAnother");
    QObject::connect(another, &QAbstractButton::clicked, holder, [&sheet] { sheet.verifyAnother(); });
    line->addWidget(another);
    return holder;
}

QWidget* mailReportLink(VerifyFolderView& sheet, const ReportMail::Message& message) {
    auto* link = textAction(appText("E-mail this report…"), textFont(12), Colors::primary, true, kit::Glyph::document);
    link->setObjectName("emailReport");
    if (message.recipients.empty()) {
        link->setToolTip(appText("Set a recipient in Settings ▸ Reports first."));
    } else {
        std::vector<std::string> names;
        for (const auto& r : message.recipients) names.push_back(Bidi::isolated(r));
        link->setToolTip(appText("Composes a message to %@ in your own mail client. Marlox stores no mail credentials "
                                 "and sends nothing itself.",
                                 {fmt::format("{}", fmt::join(names, ", "))}));
    }
    QObject::connect(link, &QAbstractButton::clicked, link, [&sheet, message] { sheet.composeMail(message); });
    return link;
}

}  // namespace marlox::zidodev::verifyui
