#include "cli/polish.h"

#include "app/local_polish_setup.h"
#include "cli/cli.h"
#include "cli/dictionary.h"
#include "cli/output.h"
#include "core/printable_text.h"
#include "core/regular_file.h"
#include "core/settings.h"
#include "core/sync_wait.h"
#include "core/text.h"
#include "language/chinese_typography.h"
#include "language/personal_dictionary.h"
#include "platform/linux/linux_memory_pressure.h"
#include "platform/linux/linux_system_info.h"
#include "polish/cloud_account.h"
#include "polish/cloud_polish_service.h"
#include "polish/endpoint_discovery.h"
#include "polish/endpoint_polish_service.h"
#include "polish/local_polish_engine.h"
#include "polish/polish_step.h"
#include "polish/rewrite_intent.h"
#include "polish/route_choice.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace zelk::cli {

namespace {

const char* const help =
    "Usage: zelk polish setup URL [--model NAME] [--key-stdin] [--allow-http]\n"
    "       zelk polish setup --off\n"
    "       zelk polish status\n"
    "       zelk polish servers [--port N]...\n"
    "       zelk polish run [--mode MODE] [--tone N] [--to LANG] [TEXT]\n"
    "       zelk polish ask --instruction TEXT [SELECTION]\n"
    "\n"
    "Polish through your own OpenAI-compatible endpoint (Ollama, llama-server,\n"
    "LM Studio, vLLM or a hosted service).\n"
    "\n"
    "  setup URL      use the endpoint at URL (for example http://127.0.0.1:11434/v1)\n"
    "                 for every dictation and voice rewrite, then ask it for its models\n"
    "    --model NAME     the model to ask (default: the first the server lists)\n"
    "    --key-stdin      read the API key from one line of standard input; it is kept\n"
    "                     in the desktop's secret store and sent only to URL's host\n"
    "    --allow-http     allow plain http:// to another machine (the text and the key\n"
    "                     then cross the network unencrypted)\n"
    "  setup --off    forget the endpoint and its key\n"
    "  status         the endpoint, its model, whether it answers, and the route in use\n"
    "  servers        the OpenAI-compatible servers answering on this machine (ports\n"
    "                 11434, 8080, 1234 and each --port), with their models\n"
    "  run            polish TEXT (or standard input) as a dictation would\n"
    "    --mode MODE      clean, prompt, commit, task, doc, translate, custom, raw\n"
    "                     (default: the mode chosen in Zelk)\n"
    "    --tone N         1 casual, 2 natural, 3 written, 4 formal, 5 honorific, 6 custom\n"
    "    --to LANG        the language to translate into (implies --mode translate)\n"
    "  ask            one voice-rewrite round: SELECTION (or standard input) rewritten\n"
    "                 as the instruction says\n";

const QString usageLine = QStringLiteral("zelk polish setup|status|servers|run|ask ...");

bool isHelp(const QString& a) { return a == QLatin1String("--help") || a == QLatin1String("-h"); }

void say(const QString& line) { printLine(text::printable(line)); }

// A line of standard input or the words given; endless input is refused.
std::optional<QString> inputText(const QString& command, const QStringList& words) {
    if (!words.isEmpty())
        return words.join(QLatin1Char(' '));
    QFile in;
    // bounded: read below with a cap
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        printError(command, QStringLiteral("cannot read standard input"));
        return std::nullopt;
    }
    const QByteArray bytes = in.read(fileCap::settings + 1);
    if (bytes.size() > fileCap::settings) {
        printError(command, QStringLiteral("standard input: larger than %1 bytes").arg(fileCap::settings));
        return std::nullopt;
    }
    return QString::fromUtf8(bytes);
}

QString reason(const EndpointContract::Failure& f) { return EndpointContract::describe(f, UiLanguage::english); }

QString modelsLine(const QStringList& models) {
    if (models.isEmpty())
        return QStringLiteral("no models listed");
    return QStringLiteral("%1 model%2: %3")
        .arg(models.size())
        .arg(models.size() == 1 ? QString() : QStringLiteral("s"))
        .arg(models.join(QStringLiteral(", ")));
}

bool cloudSignedIn() { return syncWait(CloudAccount::shared().tokenState()) == CloudAccount::TokenState::present; }

int setup(const QStringList& args) {
    const QString command = QStringLiteral("polish setup");
    EndpointPolishService& service = EndpointPolishService::shared();
    if (args == QStringList{QStringLiteral("--off")}) {
        if (!syncWait(service.forget())) {
            printError(command, QStringLiteral("the endpoint is forgotten, but its key could not be removed from the "
                                               "secret store (is a keyring running?)"));
            return failure;
        }
        say(QStringLiteral("endpoint: none"));
        return ok;
    }
    std::optional<QString> url;
    std::optional<QString> model;
    bool keyFromStdin = false;
    bool allowHttp = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--model")) {
            if (i + 1 >= args.size())
                return usageError(QStringLiteral("polish"), QStringLiteral("--model needs a NAME"), usageLine);
            model = args[++i].trimmed();
        } else if (a == QLatin1String("--key-stdin")) {
            keyFromStdin = true;
        } else if (a == QLatin1String("--allow-http")) {
            allowHttp = true;
        } else if (a == QLatin1String("--off")) {
            return usageError(QStringLiteral("polish"), QStringLiteral("--off takes no other arguments"), usageLine);
        } else if (a.startsWith(QLatin1String("--")) || url) {
            return usageError(QStringLiteral("polish"), QStringLiteral("unexpected argument '%1'").arg(a), usageLine);
        } else {
            url = a;
        }
    }
    if (!url)
        return usageError(QStringLiteral("polish"), QStringLiteral("setup needs the endpoint's URL, or --off"), usageLine);

    PolishEndpoint endpoint;
    endpoint.baseUrl = PolishEndpoint::parse(*url);
    endpoint.allowHttp = allowHttp;
    if (const auto problem = PolishEndpoint::urlProblem(endpoint.baseUrl, allowHttp))
        return usageError(QStringLiteral("polish"),
                          QStringLiteral("%1: %2").arg(*url, PolishEndpoint::describe(*problem, UiLanguage::english)), usageLine);

    std::optional<QString> key;
    if (keyFromStdin) {
        QFile in;
        // bounded: one line of a key's length is read below
        if (!in.open(stdin, QIODevice::ReadOnly)) {
            printError(command, QStringLiteral("cannot read standard input"));
            return failure;
        }
        // One line; a little beyond the longest key, so a longer one is refused, not cut.
        const QString line = QString::fromUtf8(in.read(CloudAccount::maxTokenLength * 4 + 3)).trimmed();
        if (line.contains(u'\n')) {
            printError(command, QStringLiteral("expected one key on one line of standard input"));
            return failure;
        }
        if (const auto problem = EndpointPolishService::keyProblem(line)) {
            printError(command, *problem + QStringLiteral("; nothing was stored"));
            return failure;
        }
        key = line;
    }
    endpoint.model = model.value_or(QString());
    const auto setUp = syncWait(service.setUp(endpoint, key));
    if (!setUp.stored) {
        printError(command, QStringLiteral("the secret store could not be written (is a keyring running?); nothing "
                                           "was changed"));
        return failure;
    }
    endpoint = setUp.endpoint;
    const auto& listed = setUp.listed;
    say(QStringLiteral("endpoint: %1").arg(endpoint.baseUrl.toString()));
    say(QStringLiteral("model: %1").arg(endpoint.model.isEmpty() ? QStringLiteral("none") : endpoint.model));
    const auto keyState = syncWait(service.keyState());
    say(QStringLiteral("key: %1").arg(keyState == EndpointPolishService::KeyState::present ? "stored" : "none"));
    if (listed.failure) {
        say(QStringLiteral("reachable: no (%1)").arg(reason(*listed.failure)));
        printError(command, QStringLiteral("saved, but the endpoint did not answer: %1").arg(reason(*listed.failure)));
        return failure;
    }
    say(QStringLiteral("reachable: yes (%1)").arg(modelsLine(listed.models)));
    if (model && !listed.models.isEmpty() && !listed.models.contains(*model))
        printError(command, QStringLiteral("note: the server does not list the model '%1'").arg(*model));
    return ok;
}

int status() {
    EndpointPolishService& service = EndpointPolishService::shared();
    const auto endpoint = PolishEndpoint::load();
    say(QStringLiteral("endpoint: %1").arg(endpoint ? endpoint->baseUrl.toString() : QStringLiteral("none")));
    say(QStringLiteral("model: %1").arg(endpoint && !endpoint->model.isEmpty() ? endpoint->model : QStringLiteral("none")));
    if (endpoint) {
        const auto keyState = syncWait(service.keyState());
        say(QStringLiteral("key: %1").arg(keyState == EndpointPolishService::KeyState::present ? "stored"
                                          : keyState == EndpointPolishService::KeyState::absent
                                              ? "none"
                                              : "unknown (the secret store could not be read)"));
        const auto listed = syncWait(service.models());
        say(listed.failure ? QStringLiteral("reachable: no (%1)").arg(reason(*listed.failure))
                           : QStringLiteral("reachable: yes (%1)").arg(modelsLine(listed.models)));
    } else {
        say(QStringLiteral("reachable: no (no endpoint is set up)"));
    }
    const ChosenRoute chosen = PolishRouteChoice::chosen();
    const bool signedIn = chosen == ChosenRoute::cloud && cloudSignedIn();
    say(QStringLiteral("route: %1").arg(PolishRouteChoice::rawValue(PolishRouteChoice::effective(signedIn))));
    return ok;
}

int servers(const QStringList& args) {
    QList<int> ports;
    for (qsizetype i = 0; i < args.size(); ++i) {
        bool valid = false;
        const int port = i + 1 < args.size() ? args[i + 1].toInt(&valid) : 0;
        if (args[i] != QLatin1String("--port") || !valid || port < 1 || port > 65535)
            return usageError(QStringLiteral("polish"), QStringLiteral("servers takes --port N (1–65535)"), usageLine);
        ports.append(port);
        ++i;
    }
    EndpointClient client(Clock::shared());
    const auto found = syncWait(EndpointDiscovery::probe(client, ports));
    if (found.isEmpty()) {
        QStringList asked;
        for (int p : EndpointDiscovery::usualPorts + ports)
            if (!asked.contains(QString::number(p)))
                asked << QString::number(p);
        printError(QStringLiteral("polish servers"), QStringLiteral("no OpenAI-compatible server answered on 127.0.0.1 "
                                                                    "ports %1")
                                                         .arg(asked.join(QStringLiteral(", "))));
        return failure;
    }
    for (const auto& server : found)
        printLine(text::printable(server.baseUrl.toString()) + QLatin1Char('\t') +
                  text::printable(server.models.join(QStringLiteral(", "))));
    return ok;
}

// The user's preferences and dictionary, read only, with this run's choices on
// top: the polish step reads them as a dictation would.
struct Sandbox {
    QTemporaryDir dir;
    std::unique_ptr<PreferenceStore> prefs;
    std::unique_ptr<PersonalDictionary> dictionary;

    bool open(const QString& command) {
        if (!dir.isValid()) {
            printError(command, QStringLiteral("cannot create a temporary folder"));
            return false;
        }
        const auto terms = readDictionaryTerms(command, std::nullopt);
        if (!terms)
            return false;
        const QJsonObject user = Settings::defaults().snapshot();
        prefs = std::make_unique<PreferenceStore>(dir.filePath(QStringLiteral("preferences.json")));
        for (auto it = user.begin(); it != user.end(); ++it)
            prefs->setValue(it.key(), it.value());
        dictionary = std::make_unique<PersonalDictionary>(dir.filePath(QStringLiteral("dictionary.json")));
        dictionary->replaceAll(*terms);
        Settings::setDefaults(prefs.get());
        return true;
    }
    ~Sandbox() { Settings::setDefaults(nullptr); }
};

struct Engines {
    LinuxSystemInfo system;
    LinuxMemoryPressure pressure{Clock::shared()};
    LocalPolishEngine local{localPolishEnvironment(system, pressure)};
};

int run(const QStringList& args) {
    const QString command = QStringLiteral("polish run");
    std::optional<PolishMode> mode;
    std::optional<int> tone;
    std::optional<QString> target;
    QStringList words;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--mode")) {
            mode = hasValue ? polishModeFromRaw(args[i + 1]) : std::nullopt;
            if (!mode || *mode == PolishMode::ask)
                return usageError(QStringLiteral("polish"),
                                  QStringLiteral("--mode takes clean, prompt, commit, task, doc, translate, custom or raw"),
                                  usageLine);
            ++i;
        } else if (a == QLatin1String("--tone")) {
            bool valid = false;
            tone = hasValue ? args[i + 1].toInt(&valid) : 0;
            if (!valid || !toneLevelFromRaw(*tone))
                return usageError(QStringLiteral("polish"), QStringLiteral("--tone takes 1 to 6"), usageLine);
            ++i;
        } else if (a == QLatin1String("--to")) {
            if (!hasValue || args[i + 1].trimmed().isEmpty())
                return usageError(QStringLiteral("polish"), QStringLiteral("--to needs a LANG"), usageLine);
            target = args[++i].trimmed();
        } else if (a == QLatin1String("--")) {
            words += args.mid(i + 1);
            break;
        } else if (a.startsWith(QLatin1String("--"))) {
            return usageError(QStringLiteral("polish"), QStringLiteral("unknown option %1").arg(a), usageLine);
        } else {
            words.append(a);
        }
    }
    if (target && !mode)
        mode = PolishMode::translate;
    const auto input = inputText(command, words);
    if (!input)
        return failure;
    const QString text = text::trimmedWhitespaceAndNewlines(*input);
    if (text.isEmpty()) {
        printError(command, QStringLiteral("no text to polish"));
        return failure;
    }

    Sandbox sandbox;
    if (!sandbox.open(command))
        return failure;
    if (tone)
        sandbox.prefs->setValue(Settings::Key::toneLevel, *tone);
    if (target)
        sandbox.prefs->setValue(Settings::Key::translateTarget, *target);
    Engines engines;
    PolishStep step({}, CloudPolishService::shared(), engines.local, sandbox.dictionary.get(), &EndpointPolishService::shared());
    const PolishStep::Result result = syncWait(step.polishIfNeeded(text, mode.value_or(Settings::mode()), std::nullopt));
    if (result.notice) {
        printError(command, *result.notice);
        return failure;
    }
    printLine(ChineseTypography::format(result.text));
    return ok;
}

int ask(const QStringList& args) {
    const QString command = QStringLiteral("polish ask");
    std::optional<QString> instruction;
    QStringList words;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--instruction")) {
            if (i + 1 >= args.size())
                return usageError(QStringLiteral("polish"), QStringLiteral("--instruction needs a TEXT"), usageLine);
            instruction = args[++i];
        } else if (args[i] == QLatin1String("--")) {
            words += args.mid(i + 1);
            break;
        } else if (args[i].startsWith(QLatin1String("--"))) {
            return usageError(QStringLiteral("polish"), QStringLiteral("unknown option %1").arg(args[i]), usageLine);
        } else {
            words.append(args[i]);
        }
    }
    if (!instruction || instruction->trimmed().isEmpty())
        return usageError(QStringLiteral("polish"), QStringLiteral("ask needs --instruction TEXT"), usageLine);
    const auto input = inputText(command, words);
    if (!input)
        return failure;
    const QString selection = text::trimmedWhitespaceAndNewlines(*input);
    if (selection.isEmpty()) {
        printError(command, QStringLiteral("no selection to rewrite"));
        return failure;
    }

    Sandbox sandbox;
    if (!sandbox.open(command))
        return failure;
    Engines engines;
    PolishStep step({}, CloudPolishService::shared(), engines.local, sandbox.dictionary.get(), &EndpointPolishService::shared());
    if (const auto refused = syncWait(step.rewritePrecheck())) {
        printError(command, *refused);
        return failure;
    }
    const auto answer = syncWait(step.rewrite(selection, *instruction, RewriteIntent::translateTarget(*instruction)));
    if (!answer.text) {
        printError(command, answer.failure);
        return failure;
    }
    printLine(*answer.text);
    return ok;
}

} // namespace

int runPolish(const QStringList& args) {
    if (args.isEmpty())
        return usageError(QStringLiteral("polish"), QStringLiteral("no subcommand given"), usageLine);
    if (args.size() == 1 && isHelp(args[0])) {
        std::fputs(help, stdout);
        return ok;
    }
    const QString sub = args[0];
    const QStringList rest = args.mid(1);
    if (rest.contains(QStringLiteral("--help"))) {
        std::fputs(help, stdout);
        return ok;
    }
    if (sub == QLatin1String("setup"))
        return setup(rest);
    if (sub == QLatin1String("status")) {
        if (!rest.isEmpty())
            return usageError(QStringLiteral("polish"), QStringLiteral("status takes no arguments"), usageLine);
        return status();
    }
    if (sub == QLatin1String("servers"))
        return servers(rest);
    if (sub == QLatin1String("run"))
        return run(rest);
    if (sub == QLatin1String("ask"))
        return ask(rest);
    return usageError(QStringLiteral("polish"), QStringLiteral("unknown subcommand '%1'").arg(text::printable(sub, 80)),
                      usageLine);
}

} // namespace zelk::cli
