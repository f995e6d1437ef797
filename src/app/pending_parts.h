#pragma once

#include "app/app_ports.h"
#include "core/log.h"
#include "platform/system_sounds.h"
#include "session/capsule.h"
#include "session/rewrite_panel.h"

// Stand-ins for parts that this build does not contain yet. None pretends to
// work: sounds stay silent, the capsule and the rewrite panel show nothing and
// the demo says in the log that it is missing.
namespace zelk {

class InvisibleCapsule final : public Capsule, public CapsulePort {
public:
    void show() override {}
    void hide() override {}
    void connect(std::function<void(PolishMode)>, std::function<PolishMode()>) override {}
};

class PendingDemo final : public DemoPort {
public:
    void run(std::function<void()>, std::function<void()>) override {
        qCInfo(Log::app()).noquote() << QStringLiteral("字幕演示尚未装配");
    }
    void cancel() override {}
};

class SilentSounds final : public SystemSounds {
public:
    void play(Sound) override {}
};

// Keeps the state the controller reads back; shows no window.
class InvisibleRewritePanel final : public RewritePanel {
public:
    void open(const QString& original, const QString& instruction, const std::optional<QString>&) override {
        m_original = original;
        m_trail = {instruction};
        m_phase = {};
        m_result.clear();
        m_version = 0;
    }
    void beginRound(const QString& instruction, const std::optional<QString>&) override {
        m_trail.append(instruction);
        m_phase = {};
    }
    void deliver(const QString& result) override {
        m_result = result;
        ++m_version;
        m_phase = {RewritePhase::Kind::done, {}};
    }
    void fail(const QString& message) override { m_phase = RewritePhase::failed(message); }
    void setListening(bool on) override { m_phase = {on ? RewritePhase::Kind::listening : RewritePhase::Kind::done, {}}; }
    void close() override {}
    bool isVisible() const override { return false; }
    RewritePhase phase() const override { return m_phase; }
    QString original() const override { return m_original; }
    QString result() const override { return m_result; }
    QStringList trail() const override { return m_trail; }
    int version() const override { return m_version; }
    bool canAct() const override { return m_phase.kind == RewritePhase::Kind::done && !m_result.isEmpty(); }
    void setCopied(bool) override {}

private:
    QString m_original, m_result;
    QStringList m_trail;
    RewritePhase m_phase;
    int m_version = 0;
};

} // namespace zelk
