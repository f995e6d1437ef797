#pragma once

#include "update/update_checker.h"

#include <QString>

#include <functional>
#include <memory>

class QMessageBox;

namespace zelk::ManualUpdateCheck {

// What the alert after a manual check says.
struct Message {
    QString title;
    QString detail; // may be empty
    bool offersDownload = false;
    bool operator==(const Message&) const = default;
};

Message message(const UpdateChecker::CheckResult& result, const QString& current);

// Shows the alert; answers true when the user chose the first button.
using Presenter = std::function<bool(const Message& message, bool warning)>;
// Opens a URL in the web browser.
using UrlOpener = std::function<void(const QUrl&)>;

// The "Check for Updates…" item: checks now and always answers with an alert.
// Does nothing while a manual check is waiting for its answer.
void run(UpdateChecker& checker = UpdateChecker::shared(), Presenter present = {}, UrlOpener open = {});
bool isRunning();

// The real alert: a Qt message box brought to the front.
bool presentWithMessageBox(const Message& message, bool warning);
// The box it shows. Its texts come partly from the manifest, so they are
// plain text: markup shows as written and no link in it can be followed.
std::unique_ptr<QMessageBox> messageBox(const Message& message, bool warning);

} // namespace zelk::ManualUpdateCheck
