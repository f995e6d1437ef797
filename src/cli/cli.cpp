#include "cli/cli.h"

#include "app/control_service.h"
#include "app/session_desktop.h"
#include "cli/output.h"
#include "core/printable_text.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHash>
#include <QTextStream>
#include <QVariantList>

#include <cstdio>
#include <memory>

namespace zelk::cli {

QString helpText() {
    QString text;
    QTextStream out(&text);
    out << "Usage: zelk [COMMAND [ARGS...]]\n\n"
        << "Without a command, starts the dictation utility in the system tray.\n\n"
        << "Commands:\n";
    for (const auto& command : commands())
        out << "  " << command.synopsis.leftJustified(34) << ' ' << command.summary << '\n';
    out << "\nOptions:\n"
        << "  " << QStringLiteral("--help").leftJustified(34) << " show this help\n"
        << "  " << QStringLiteral("--version").leftJustified(34) << " show the version\n"
        << "  " << QStringLiteral("--toggle").leftJustified(34) << " start or stop a dictation in the running Zelk\n"
        << "  " << QStringLiteral("--ask").leftJustified(34) << " start or stop a voice rewrite in the running Zelk\n"
        << "  " << QStringLiteral("--cancel").leftJustified(34) << " cancel the running session\n"
        << "  " << QStringLiteral("--show [PAGE]").leftJustified(34)
        << " open the main window (overview, history, notes, dictionary, settings)\n"
        << "\nRun `zelk COMMAND --help` for a command's options.\n";
    return text;
}

namespace {

// Output that never arrived is a failure, and says why.
int flushedOrSaid() {
    QString error;
    if (flushStandardOutput(&error))
        return ok;
    std::fprintf(stderr, "zelk: %s\n", error.toLocal8Bit().constData());
    return failure;
}

// --toggle, --ask, --cancel, --show [PAGE]: remote control of the running copy.
int controlRunningCopy(int argc, char** argv) {
    static const QHash<QString, QString> methods{{QStringLiteral("--toggle"), QStringLiteral("Toggle")},
                                                 {QStringLiteral("--ask"), QStringLiteral("Ask")},
                                                 {QStringLiteral("--cancel"), QStringLiteral("Cancel")},
                                                 {QStringLiteral("--show"), QStringLiteral("Show")}};
    const QString flag = QString::fromLocal8Bit(argv[1]);
    const auto method = methods.constFind(flag);
    if (method == methods.constEnd())
        return -1;
    const int maxArgs = flag == QLatin1String("--show") ? 3 : 2;
    if (argc > maxArgs) {
        std::fprintf(stderr, "zelk: %s takes %s\n", argv[1], maxArgs == 3 ? "at most one page" : "no arguments");
        return usage;
    }
    QCoreApplication app(argc, argv);
    QVariantList arguments;
    if (flag == QLatin1String("--show")) {
        const QString page = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString();
        static const QStringList pages{QStringLiteral("overview"), QStringLiteral("history"), QStringLiteral("notes"),
                                       QStringLiteral("dictionary"), QStringLiteral("settings")};
        if (!page.isEmpty() && !pages.contains(page)) {
            std::fprintf(stderr, "zelk: unknown page '%s' (overview, history, notes, dictionary, settings)\n", argv[2]);
            return usage;
        }
        arguments << page;
    }
    const QString error = callRunningCopy(*method, arguments);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "zelk: %s\n", error.toLocal8Bit().constData());
        return failure;
    }
    return ok;
}

} // namespace

int dispatch(int argc, char** argv) {
    if (argc < 2)
        return -1;
    const QString first = QString::fromLocal8Bit(argv[1]);
    if (first == QLatin1String("--version") || first == QLatin1String("-V")) {
        std::printf("zelk %s\n", ZELK_VERSION);
        return flushedOrSaid();
    }
    if (first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help")) {
        std::fputs(helpText().toLocal8Bit().constData(), stdout);
        return flushedOrSaid();
    }
    if (const int code = controlRunningCopy(argc, argv); code >= 0)
        return code;
    for (const auto& command : commands()) {
        if (command.name != first)
            continue;
        if (command.gui && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            // Qt would abort without a display.
            std::fprintf(stderr, "zelk %s: needs an X11 desktop (DISPLAY is not set)\n", argv[1]);
            return failure;
        }
        if (command.gui)
            preferXWaylandWindows();
        // Before the application object: libraries log from its start-up hooks.
        installCommandLineLog();
        std::unique_ptr<QCoreApplication> app;
        if (command.gui)
            app = std::make_unique<QApplication>(argc, argv);
        else
            app = std::make_unique<QCoreApplication>(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("zelk"));
        QCoreApplication::setApplicationVersion(QStringLiteral(ZELK_VERSION));
        QStringList args;
        for (int i = 2; i < argc; ++i)
            args.append(QString::fromLocal8Bit(argv[i]));
        const int code = command.run(args);
        // Output that never arrived is a failure, whatever the command thought.
        QString error;
        if (!flushStandardOutput(&error)) {
            printError(command.name, error);
            return failure;
        }
        return code;
    }
    const QString problem = QStringLiteral("zelk: unknown command or option '%1'\n\n").arg(text::printable(first, 200));
    std::fputs((problem + helpText()).toUtf8().constData(), stderr);
    return usage;
}

} // namespace zelk::cli
