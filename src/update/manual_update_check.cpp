#include "update/manual_update_check.h"

#include "core/settings.h"

#include <QDesktopServices>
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
        return {Settings::localized(QStringLiteral("有新版本 Zelk ") + d,
                                    QStringLiteral("Zelk ") + d + QStringLiteral(" is available")),
                Settings::localized(QStringLiteral("当前版本 Zelk ") + current + QStringLiteral("。打开下载页获取新版本？"),
                                    QStringLiteral("You have Zelk ") + current +
                                        QStringLiteral(". Open the download page to get the new version?")),
                true};
    }
    case Kind::upToDate:
        return {Settings::localized(QStringLiteral("已是最新版本（Zelk ") + current + QStringLiteral("）"),
                                    QStringLiteral("You're up to date (Zelk ") + current + QStringLiteral(")")),
                QString(), false};
    case Kind::failed: break;
    }
    return {Settings::localized(QStringLiteral("暂时无法检查更新"), QStringLiteral("Couldn't check for updates")),
            Settings::localized(QStringLiteral("请检查网络连接后再试一次。"),
                                QStringLiteral("Please check your internet connection and try again.")),
            false};
}

bool presentWithMessageBox(const Message& message, bool warning) {
    QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Information, QStringLiteral("Zelk"), message.title);
    box.setInformativeText(message.detail);
    QAbstractButton* first = nullptr;
    if (message.offersDownload) {
        first = box.addButton(Settings::localized(QStringLiteral("去下载"), QStringLiteral("Download")), QMessageBox::AcceptRole);
        box.addButton(Settings::localized(QStringLiteral("稍后"), QStringLiteral("Later")), QMessageBox::RejectRole);
    } else {
        first = box.addButton(Settings::localized(QStringLiteral("好"), QStringLiteral("OK")), QMessageBox::AcceptRole);
    }
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
    return box.clickedButton() == first;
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
