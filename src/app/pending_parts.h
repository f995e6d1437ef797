#pragma once

#include "session/rewrite_panel.h"

// Stand-in for the rewrite panel until this build contains one. It does not
// pretend to work: it shows nothing.
namespace zelk {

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
