#include "update/manual_update_check.h"

#include "core/texts/update.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace zelk::ManualUpdateCheck {

namespace {
bool manualCheckRunning = false;
} // namespace

bool isRunning() { return manualCheckRunning; }

Message message(const UpdateChecker::CheckResult& result, const QString& current) {
    using Kind = UpdateChecker::CheckResult::Kind;
    switch (result.kind) {
    case Kind::update: {
        const QString d = result.release ? result.release->displayVersion : QString();
        return {uiText(txt::update::availableTitle{.version = d}), uiText(txt::update::availableDetail{.current = current}),
                true};
    }
    case Kind::upToDate: return {uiText(txt::update::upToDate{.current = current}), QString(), false};
    case Kind::failed: break;
    }
    return {uiText(txt::update::failedTitle), uiText(txt::update::failedDetail), false};
}

std::unique_ptr<QMessageBox> messageBox(const Message& message, bool warning) {
    auto box = std::make_unique<QMessageBox>(warning ? QMessageBox::Warning : QMessageBox::Information, QStringLiteral("Zelk"),
                                             message.title);
    box->setInformativeText(message.detail);
    box->setTextFormat(Qt::PlainText);
    // The informative text has a label of its own that keeps guessing the format.
    for (QLabel* label : box->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    if (message.offersDownload) {
        box->addButton(uiText(txt::update::download), QMessageBox::AcceptRole);
        box->addButton(uiText(txt::update::later), QMessageBox::RejectRole);
    } else {
        box->addButton(uiText(txt::update::ok), QMessageBox::AcceptRole);
    }
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    return box;
}

bool presentWithMessageBox(const Message& message, bool warning) {
    const auto box = messageBox(message, warning);
    box->show();
    box->raise();
    box->activateWindow();
    box->exec();
    // The first button is the only one with the accept role.
    return box->clickedButton() && box->buttonRole(box->clickedButton()) == QMessageBox::AcceptRole;
}

void run(UpdateChecker& checker, Presenter present, UrlOpener open) {
    if (manualCheckRunning)
        return;
    manualCheckRunning = true;
    if (!present)
        present = presentWithMessageBox;
    if (!open)
        open = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    QPointer<UpdateChecker> guard = &checker;
    spawn([guard, present, open](CancellationToken) -> Task<void> {
        if (!guard) {
            manualCheckRunning = false;
            co_return;
        }
        Task<UpdateChecker::CheckResult> check = guard->checkNow();
        const UpdateChecker::CheckResult result = co_await std::move(check);
        manualCheckRunning = false;
        const Message shown = message(result, UpdateChecker::currentVersion());
        const bool firstButton = present(shown, result.kind == UpdateChecker::CheckResult::Kind::failed);
        if (firstButton && shown.offersDownload && result.release)
            open(result.release->url);
    });
}

} // namespace zelk::ManualUpdateCheck
