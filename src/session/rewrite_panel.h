#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zelk {

// What the rewrite panel is doing.
struct RewritePhase {
    enum class Kind { thinking, streaming, done, listening, failed };
    Kind kind = Kind::thinking;
    QString message; // for `failed`

    static RewritePhase failed(QString message) { return {Kind::failed, std::move(message)}; }
    bool operator==(const RewritePhase&) const = default;
};

// The rewrite result panel as the dictation controller drives it: it shows and
// reports, every action goes to a handler the controller installs. The window
// lives in hud/.
class RewritePanel {
public:
    virtual ~RewritePanel() = default;

    // A new rewrite of `original`: the trail is the one instruction, phase thinking; shows the panel.
    virtual void open(const QString& original, const QString& instruction, const std::optional<QString>& targetLanguage) = 0;
    // A further round on the same selection; the old result stays visible.
    virtual void beginRound(const QString& instruction, const std::optional<QString>& targetLanguage) = 0;
    // The answer of a round still running, as far as it came: shown whole, phase
    // streaming, nothing to act on until deliver(). Does not show the window.
    virtual void stream(const QString& partial) = 0;
    // A result arrived: version + 1, phase streaming, typewriter reveal (from where
    // a streamed answer stopped, when it continues it). Does not show the window.
    virtual void deliver(const QString& result) = 0;
    // The round failed with `message`; shows the panel.
    virtual void fail(const QString& message) = 0;
    // Listening for a further instruction (true), or back from listening (false).
    virtual void setListening(bool on) = 0;
    // Orders the window out; the contents stay.
    virtual void close() = 0;

    virtual bool isVisible() const = 0;
    virtual RewritePhase phase() const = 0;
    virtual QString original() const = 0;
    virtual QString result() const = 0;
    virtual QStringList trail() const = 0;
    virtual int version() const = 0;
    // The result may be replaced, appended or copied: phase done and a result.
    virtual bool canAct() const = 0;
    virtual void setCopied(bool copied) = 0;

    // Installed by the controller.
    std::function<void()> onReplace;
    std::function<void()> onAppend;
    std::function<void()> onCopy;
    std::function<void()> onDiscard;
    std::function<void()> onIterate;
    std::function<void(const QString& language)> onRetarget;
};

} // namespace zelk
