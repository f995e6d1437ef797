#include "cli/text.h"

#include "cli/cli.h"
#include "cli/dictionary.h"
#include "cli/output.h"
#include "core/regular_file.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/texts/dictation.h"
#include "language/personal_dictionary.h"
#include "session/finishing_stages.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cstdio>
#include <optional>
#include <variant>

namespace zelk::cli {

namespace {

const char* const kHelp =
    "Usage: zelk text [options] [TEXT]\n"
    "Prints what a finished dictation of TEXT (or of standard input when TEXT is\n"
    "absent) would deliver with polish off: the personal dictionary's corrections,\n"
    "then typography; a spoken calculation is delivered as formula = value. A\n"
    "transcript that starts with a note phrase is filed instead of typed: the\n"
    "output is then \"task: CONTENT\" or \"note: CONTENT\".\n"
    "\n"
    "Options:\n"
    "  --dictionary FILE  use the terms of FILE (a JSON array of strings) instead of\n"
    "                     the user's dictionary\n"
    "  --no-builtin       leave the built-in product lexicon out\n"
    "  --json             print every stage as one JSON object\n"
    "  --help             show this help\n";

struct Options {
    std::optional<QString> dictionary;
    bool builtin = true;
    bool json = false;
    QStringList words;
};

// Every stage of the finishing pipeline that the command reproduces.
struct Stages {
    QString corrected;
    QString typeset;
    std::optional<SpokenMath::Route> math;
    std::optional<std::pair<NoteKind, QString>> note;
    QString delivered;
};

const QString command = QStringLiteral("text");
const QString usageLine = QStringLiteral("zelk text [--dictionary FILE] [--no-builtin] [--json] [TEXT]");

void printErr(const QString& s) { printError(command, s); }

QString deliveredText(const Stages& s) {
    if (s.math)
        if (const auto* c = std::get_if<SpokenMath::Computed>(&*s.math))
            return FinishingStages::computedText(*c);
    // A calculation that could not be computed is written as dictated; with
    // polish off, so is ordinary text.
    return s.typeset;
}

QJsonValue mathJson(const std::optional<SpokenMath::Route>& route) {
    if (!route)
        return QJsonValue::Null;
    if (const auto* c = std::get_if<SpokenMath::Computed>(&*route))
        return QJsonObject{{QStringLiteral("kind"), QStringLiteral("computed")},
                           {QStringLiteral("formula"), c->result.formula},
                           {QStringLiteral("value"), c->result.value}};
    return QJsonObject{{QStringLiteral("kind"), QStringLiteral("intent")},
                       {QStringLiteral("expression"), std::get<SpokenMath::Intent>(*route).expression}};
}

std::optional<Options> parseOptions(const QStringList& args, int* exitCode) {
    Options o;
    o.builtin = Settings::builtinLexicon();
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help")) {
            std::fputs(kHelp, stdout);
            *exitCode = ok;
            return std::nullopt;
        }
        if (a == QLatin1String("--json")) {
            o.json = true;
        } else if (a == QLatin1String("--no-builtin")) {
            o.builtin = false;
        } else if (a == QLatin1String("--dictionary")) {
            if (i + 1 >= args.size()) {
                *exitCode = usageError(command, QStringLiteral("--dictionary needs a FILE"), usageLine);
                return std::nullopt;
            }
            o.dictionary = args[++i];
        } else if (a == QLatin1String("--")) {
            o.words += args.mid(i + 1);
            break;
        } else if (a.startsWith(QLatin1String("--"))) {
            *exitCode = usageError(command, QStringLiteral("unknown option %1").arg(a), usageLine);
            return std::nullopt;
        } else {
            o.words.append(a);
        }
    }
    return o;
}

// A transcript, not a stream: endless input (/dev/zero) is refused, not buffered.
std::optional<QString> readStandardInput() {
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) { // bounded: one read of a set size below
        printErr(QStringLiteral("cannot read standard input"));
        return std::nullopt;
    }
    const QByteArray bytes = in.read(fileCap::settings + 1);
    if (bytes.size() > fileCap::settings) {
        printErr(QStringLiteral("standard input: larger than %1 bytes").arg(fileCap::settings));
        return std::nullopt;
    }
    return QString::fromUtf8(bytes);
}

} // namespace

int runText(const QStringList& args) {
    int exitCode = ok;
    const auto options = parseOptions(args, &exitCode);
    if (!options)
        return exitCode;
    const auto terms = readDictionaryTerms(command, options->dictionary);
    if (!terms)
        return failure;
    const auto input = options->words.isEmpty() ? readStandardInput() : options->words.join(QLatin1Char(' '));
    if (!input)
        return failure;
    const QString transcript = text::trimmedWhitespaceAndNewlines(*input);

    Stages s;
    const auto corrected = FinishingStages::correct(transcript, *terms, options->builtin);
    s.corrected = corrected.corrected;
    s.typeset = corrected.typeset;
    auto kind = FinishingStages::classify(s.typeset);
    s.math = std::move(kind.math);
    s.note = std::move(kind.note);
    if (!s.note)
        s.delivered = deliveredText(s);

    if (options->json) {
        const QJsonObject o{
            {QStringLiteral("corrected"), s.corrected},
            {QStringLiteral("typeset"), s.typeset},
            {QStringLiteral("math"), mathJson(s.math)},
            {QStringLiteral("note"), s.note ? QJsonValue(QJsonObject{{QStringLiteral("kind"), rawValue(s.note->first)},
                                                                     {QStringLiteral("text"), s.note->second}})
                                            : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("delivered"), s.delivered}};
        printLine(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    } else if (s.note) {
        printLine(rawValue(s.note->first) + QStringLiteral(": ") + s.note->second);
    } else if (!s.delivered.isEmpty()) {
        printLine(s.delivered);
    }
    if (s.delivered.isEmpty() && !s.note) {
        printErr(uiText(txt::dictation::nothingHeard));
        return failure;
    }
    return ok;
}

} // namespace zelk::cli
