#include "cli/account.h"
#include "cli/check_model.h"
#include "cli/cli.h"
#include "cli/demo.h"
#include "cli/doctor.h"
#include "cli/models.h"
#include "cli/polish.h"
#include "cli/record.h"
#include "cli/stores.h"
#include "cli/text.h"
#include "cli/transcribe.h"

// Each command lives in its own cli_<name>.cpp; this table lists them.

namespace zelk::cli {

const QList<Command>& commands() {
    static const QList<Command> table{
        {QStringLiteral("transcribe"), QStringLiteral("transcribe [options] FILE"),
         QStringLiteral("transcribe a WAV file with the two-pass recogniser"), runTranscribe},
        {QStringLiteral("models"), QStringLiteral("models [use ROLE NAME | download [NAME...]]"),
         QStringLiteral("list the recognition model catalogue; choose a model; download the missing ones"), runModels},
        {QStringLiteral("record"), QStringLiteral("record SECONDS FILE.wav | --list"),
         QStringLiteral("record the chosen microphone as 16 kHz mono float, or list microphones"), runRecord},
        {QStringLiteral("__check-model"), QStringLiteral("__check-model DIR KIND"),
         QStringLiteral("internal: load a recognition model in a throwaway process"), runCheckModel},
        {QStringLiteral("text"), QStringLiteral("text [options] [TEXT]"),
         QStringLiteral("print what a dictation of TEXT would deliver (dictionary, typography, arithmetic)"), runText},
        {QStringLiteral("account"), QStringLiteral("account login|logout|status"),
         QStringLiteral("keep the cloud polish token in the secret store; show the account's polish status"), runAccount},
        {QStringLiteral("polish"), QStringLiteral("polish setup|status|servers|run|ask"),
         QStringLiteral("polish through your own OpenAI-compatible endpoint (Ollama, llama-server, a hosted key)"), runPolish},
        {QStringLiteral("history"), QStringLiteral("history [--search Q] [--limit N] [--json]"),
         QStringLiteral("list the newest dictations, or those containing Q"), runHistory},
        {QStringLiteral("stats"), QStringLiteral("stats [--json]"),
         QStringLiteral("today's and lifetime dictation figures and the day streak"), runStats},
        {QStringLiteral("notes"), QStringLiteral("notes [--json] | notes export"),
         QStringLiteral("list the voice notes and tasks, or export them as Markdown"), runNotes},
        {QStringLiteral("autostart"), QStringLiteral("autostart [on|off]"),
         QStringLiteral("start Zelk at login, or not; without an argument, say which"), runAutostart},
        {QStringLiteral("doctor"), QStringLiteral("doctor"),
         QStringLiteral("show what this desktop session offers Zelk and what to do about what is missing"), runDoctor},
        {QStringLiteral("demo"), QStringLiteral("demo"),
         QStringLiteral("show the capsule and play the caption demo on the desktop"), runDemo, true},
    };
    return table;
}

} // namespace zelk::cli
