#include "system/text_injector.h"

#include "core/text.h"
#include "core/texts/delivery.h"

namespace zelk::TextInjector {

namespace {

bool isStripped(char32_t c) {
    if (c == U'\n' || c == U'\t' || c == U'\r')
        return false;
    // Bidirectional and zero-width controls are listed for clarity: most are format characters anyway.
    if ((c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF || c == 0x7F)
        return true;
    const auto category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

char32_t firstCodePoint(const QString& s) {
    if (s.size() > 1 && s.at(0).isHighSurrogate() && s.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(s.at(0), s.at(1));
    return s.at(0).unicode();
}

char32_t lastCodePoint(const QString& s) {
    const qsizetype n = s.size();
    if (n > 1 && s.at(n - 1).isLowSurrogate() && s.at(n - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(s.at(n - 2), s.at(n - 1));
    return s.at(n - 1).unicode();
}

// A letter or digit of a script that puts spaces between its words.
bool spacedWordCharacter(char32_t c) {
    if (!QChar::isLetterOrNumber(c))
        return false;
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo: return false;
    default: return true;
    }
}

Copied copiedAfterPuttingOnClipboard(const DesktopServices& desktop, const QString& text, QString reason) {
    putOnClipboard(desktop.clipboard, text);
    return Copied{std::move(reason)};
}

QString focusMovedReason() { return uiText(txt::delivery::focusMoved); }

QString goneReason(const TargetSnapshot& target) { return uiText(txt::delivery::appQuit{.app = target.appName}); }

Outcome pasteViaClipboard(const DesktopServices& desktop, const QString& text, const QString& appName) {
    putOnClipboard(desktop.clipboard, text);
    if (desktop.keys.postPaste())
        return Pasted{appName};
    return Copied{desktop.keys.refusalReason()};
}

} // namespace

QString spacedAtCaret(const QString& text, const std::optional<TargetSnapshot>& target) {
    if (text.isEmpty() || !target || !spacedWordCharacter(firstCodePoint(text)))
        return text;
    const std::optional<QString> before = target->characterBeforeCaret();
    if (!before || before->isEmpty())
        return text;
    const char32_t last = lastCodePoint(*before);
    const bool latinPunctuation = last < 0x80 && QStringLiteral(".,!?;:").contains(QChar(last));
    return spacedWordCharacter(last) || latinPunctuation ? QLatin1Char(' ') + text : text;
}

void putOnClipboard(Clipboard& clipboard, const QString& text) {
    clipboard.clear();
    clipboard.setText(sanitize(text));
}

QString outcomeWord(const Outcome& outcome) {
    return std::holds_alternative<Pasted>(outcome) ? QStringLiteral("pasted") : QStringLiteral("copied");
}

QString sanitize(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (isStripped(c))
            continue;
        if (QChar::requiresSurrogates(c)) {
            out.append(QChar(QChar::highSurrogate(c)));
            out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out.append(QChar(c));
        }
    }
    return text::graphemeCount(out) > maxCharacters ? text::graphemePrefix(out, maxCharacters) : out;
}

Task<std::optional<QString>> returnToTarget(const DesktopServices& desktop, TargetSnapshot target, CancellationToken token) {
    auto validity = target.validate();
    if (std::holds_alternative<TargetSnapshot::OtherApp>(validity)) {
        const auto app = desktop.workspace.runningApplication(target.pid);
        if (!app || app->isTerminated || !desktop.workspace.activate(target.pid))
            co_return uiText(txt::delivery::windowUnavailable);
        // The window manager needs a moment to hand the focus over; a cancelled wait goes on at once.
        co_await desktop.clock.sleep(milliseconds(220), token);
        validity = target.validate();
        if (std::holds_alternative<TargetSnapshot::OtherApp>(validity))
            co_return uiText(txt::delivery::cannotReturn{.app = target.appName});
    }
    if (std::holds_alternative<TargetSnapshot::AppGone>(validity))
        co_return goneReason(target);
    if (std::holds_alternative<TargetSnapshot::FocusMoved>(validity)) {
        const bool restored = co_await target.restoreFocus(token);
        if (!restored)
            co_return focusMovedReason();
    }
    co_return std::nullopt;
}

Task<Outcome> deliver(const DesktopServices& desktop, QString text, std::optional<TargetSnapshot> target,
                      CancellationToken token) {
    const QString clean = sanitize(text);
    if (clean.isEmpty())
        co_return Copied{uiText(txt::delivery::empty)};
    if (!target)
        co_return copiedAfterPuttingOnClipboard(desktop, clean, uiText(txt::delivery::noTarget));
    Task<std::optional<QString>> returning = returnToTarget(desktop, *target, token);
    const std::optional<QString> unreachable = co_await std::move(returning);
    if (unreachable)
        co_return copiedAfterPuttingOnClipboard(desktop, clean, *unreachable);
    co_return pasteViaClipboard(desktop, clean, target->appName);
}

Task<Outcome> deliver(QString text, std::optional<TargetSnapshot> target, CancellationToken token) {
    co_return co_await deliver(DesktopServices::shared(), std::move(text), std::move(target), token);
}

} // namespace zelk::TextInjector
