#include "model/FinderIntake.h"

#include <QUrl>

#include "model/AppModel.h"
#include "model/ModelText.h"
#include "model/OffMainThread.h"
#include "model/VerifyFlow.h"
#include "model/VerifyIntakeInbox.h"

namespace marlox::zidodev {

namespace {

// The URL text of a path given on the command line; URLs pass unchanged.
std::string asFileURL(const std::string& item) {
    if (!item.starts_with("/")) return item;
    return QUrl::fromLocalFile(QString::fromStdString(item)).toString(QUrl::FullyEncoded).toStdString();
}

std::string lastComponentOf(const std::string& url) {
    const auto path = DropIntake::filePath(url);
    std::string name = path ? path->filename().string() : url;
    if (name.empty() && path) name = path->parent_path().filename().string();
    return name;
}

}  // namespace

FinderIntake::FinderIntake(AppModel& model, VerifyFlow& flow, Hooks hooks, QObject* parent)
    : QObject(parent), model_(model), flow_(flow), hooks_(std::move(hooks)) {}

void FinderIntake::openFromFinder(const std::string& item) {
    const std::string url = asFileURL(item);
    if (hooks_.activate) hooks_.activate();
    if (model_.toolOpenRefusal(AppModel::ActiveSheet::verifyFolder)) {
        if (hooks_.alert)
            hooks_.alert({say("%@ was not opened yet", {isolated(lastComponentOf(url))}),
                          say("Another window of Marlox Vudoduz is open. Finish or close it, then open the record "
                              "again; Verify will check the folder it describes.")});
        emit settled();
        return;
    }
    if (model_.activeSheet() != AppModel::ActiveSheet::verifyFolder)
        model_.showSheet(AppModel::ActiveSheet::verifyFolder, true);
    runOffMainThread<DropIntake::Answer<DropIntake::VerifyTarget>>(
        this, [url] { return DropIntake::finderOpen(url); },
        [this](DropIntake::Answer<DropIntake::VerifyTarget> answer) {
            // A sheet closed while the file was looked at is not opened again behind the person's back.
            if (model_.activeSheet() == AppModel::ActiveSheet::verifyFolder) {
                if (const auto* target = answer.value()) startVerification(*target);
                else VerifyIntakeInbox::shared().setNote(*answer.refusal());
            }
            emit settled();
        });
}

void FinderIntake::startVerification(const DropIntake::VerifyTarget& target) {
    VerifyIntakeInbox::shared().setNote(flow_.route(target));
}

}  // namespace marlox::zidodev
