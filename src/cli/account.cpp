#include "cli/account.h"

#include "cli/cli.h"
#include "cli/output.h"
#include "core/printable_text.h"
#include "core/sync_wait.h"
#include "polish/cloud_account.h"
#include "polish/cloud_polish_service.h"

#include <QFile>

#include <cstdio>

namespace zelk::cli {

namespace {

const char* const help =
    "Usage: zelk account login    read an access token from standard input and keep it in the secret store\n"
    "       zelk account logout   remove the token from the secret store\n"
    "       zelk account status   ask the cloud polish service what it offers this account\n"
    "\n"
    "The token is kept by the desktop's Secret Service under the service name \"cn.zelk.mac\"; it is\n"
    "never printed. The service URL is $ZELK_CLOUD_BASE_URL, else the \"cloudBaseURL\" preference,\n"
    "else the built-in default.\n";

const QString usageLine = QStringLiteral("zelk account login|logout|status");

// The longest service text printed; a longer one is cut.
constexpr qsizetype maxShown = 200;

const char* yesNo(bool b) { return b ? "yes" : "no"; }

int login() {
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) { // bounded: one read of a set size below
        printError(QStringLiteral("account login"), QStringLiteral("cannot read standard input"));
        return failure;
    }
    // A token is one line. Read a little beyond the longest token, so a longer
    // one is refused rather than stored cut short.
    const QByteArray bytes = input.read(CloudAccount::maxTokenLength * 4 + 3);
    const QString token = QString::fromUtf8(bytes).trimmed();
    if (token.contains(u'\n')) {
        printError(QStringLiteral("account login"), QStringLiteral("expected one token on one line of standard input"));
        return failure;
    }
    if (const auto problem = CloudAccount::tokenProblem(token)) {
        printError(QStringLiteral("account login"), *problem + QStringLiteral("; nothing was stored"));
        return failure;
    }
    CloudPolishService::shared();
    if (!syncWait(CloudAccount::shared().signIn(token))) {
        printError(QStringLiteral("account login"),
                   QStringLiteral("the secret store could not be written (is a keyring running?)"));
        return failure;
    }
    std::printf("signed in\n");
    return ok;
}

int logout() {
    CloudPolishService::shared(); // resets with the account
    if (!syncWait(CloudAccount::shared().signOut())) {
        printError(QStringLiteral("account logout"), QStringLiteral("the secret store could not be changed"));
        return failure;
    }
    std::printf("signed out\n");
    return ok;
}

int status() {
    CloudAccount& account = CloudAccount::shared();
    CloudPolishService& service = CloudPolishService::shared();
    printLine(QStringLiteral("service: ") + text::printable(account.baseUrl().toString(), maxShown));
    const CloudAccount::TokenState state = syncWait(account.tokenState());
    if (state == CloudAccount::TokenState::storeUnavailable) {
        printError(QStringLiteral("account status"),
                   QStringLiteral("the secret store could not be read (is a keyring running?)"));
        return failure;
    }
    const bool signedIn = state == CloudAccount::TokenState::present;
    std::printf("signed in: %s\n", yesNo(signedIn));
    if (!signedIn)
        return ok;
    bool rejected = false;
    QObject::connect(&account, &CloudAccount::tokenRejected, [&] { rejected = true; });
    syncWait(service.refresh());
    if (rejected) {
        std::printf("polish: token rejected\n");
        return failure;
    }
    if (service.isUnsupported()) {
        std::printf("polish: unsupported\n");
        return ok;
    }
    const auto& s = service.status();
    if (!s) {
        std::printf("polish: unknown (no answer from the service)\n");
        return failure;
    }
    std::printf("polish: %s\n", s->active ? "active" : "inactive");
    // The service's own word: it must not reach the terminal as escape sequences.
    printLine(QStringLiteral("state: ") + text::printable(s->state, maxShown));
    std::printf("used: %lld\n", static_cast<long long>(s->used));
    std::printf("quota: %lld\n", static_cast<long long>(s->quota));
    std::printf("available in region: %s\n", yesNo(s->availableInRegion));
    std::printf("serving plan: %s\n", service.servingPlan() ? qPrintable(rawValue(service.servingPlan()->option)) : "none");
    return ok;
}

} // namespace

int runAccount(const QStringList& args) {
    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        std::fputs(help, stdout);
        return ok;
    }
    if (args.size() != 1)
        return usageError(QStringLiteral("account"),
                          args.isEmpty() ? QStringLiteral("no subcommand given") : QStringLiteral("one subcommand at a time"),
                          usageLine);
    if (args[0] == QLatin1String("login"))
        return login();
    if (args[0] == QLatin1String("logout"))
        return logout();
    if (args[0] == QLatin1String("status"))
        return status();
    return usageError(QStringLiteral("account"), QStringLiteral("unknown subcommand '%1'").arg(args[0]), usageLine);
}

} // namespace zelk::cli
