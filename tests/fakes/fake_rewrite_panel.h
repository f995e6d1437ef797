#pragma once

#include "session/rewrite_panel.h"

#include <QStringList>

namespace zelk::test {

// A rewrite panel without a window: keeps the model the real panel keeps and
// records every call ("open", "beginRound", "stream", "deliver", "fail", "setListening(true)", "close").
class FakeRewritePanel final : public RewritePanel {
public:
    QStringList calls;
    bool visible = false;
    RewritePhase currentPhase;
    QString currentOriginal;
    QString currentResult;
    QStringList currentTrail;
    std::optional<QString> targetLanguage;
    int currentVersion = 0;
    bool copied = false;

    void open(const QString& original, const QString& instruction, const std::optional<QString>& language) override {
        calls.append(QStringLiteral("open"));
        currentOriginal = original;
        currentTrail = {instruction};
        targetLanguage = language;
        currentResult.clear();
        currentVersion = 0;
        copied = false;
        currentPhase = {};
        visible = true;
    }
    void beginRound(const QString& instruction, const std::optional<QString>& language) override {
        calls.append(QStringLiteral("beginRound"));
        currentTrail.append(instruction);
        while (currentTrail.size() > 6)
            currentTrail.removeFirst();
        targetLanguage = language;
        copied = false;
        currentPhase = {};
        visible = true;
    }
    void stream(const QString& partial) override {
        calls.append(QStringLiteral("stream"));
        currentResult = partial;
        currentPhase = {RewritePhase::Kind::streaming, {}};
    }
    void deliver(const QString& result) override {
        calls.append(QStringLiteral("deliver"));
        currentResult = result;
        ++currentVersion;
        currentPhase = {RewritePhase::Kind::streaming, {}};
    }
    void fail(const QString& message) override {
        calls.append(QStringLiteral("fail"));
        currentPhase = RewritePhase::failed(message);
        visible = true;
    }
    void setListening(bool on) override {
        calls.append(on ? QStringLiteral("setListening(true)") : QStringLiteral("setListening(false)"));
        if (on)
            currentPhase = {RewritePhase::Kind::listening, {}};
        else if (currentPhase.kind == RewritePhase::Kind::listening)
            currentPhase = currentResult.isEmpty() ? RewritePhase::failed(QStringLiteral("没有听到指令"))
                                                   : RewritePhase{RewritePhase::Kind::done, {}};
    }
    void close() override {
        calls.append(QStringLiteral("close"));
        visible = false;
    }

    bool isVisible() const override { return visible; }
    RewritePhase phase() const override { return currentPhase; }
    QString original() const override { return currentOriginal; }
    QString result() const override { return currentResult; }
    QStringList trail() const override { return currentTrail; }
    int version() const override { return currentVersion; }
    bool canAct() const override { return currentPhase.kind == RewritePhase::Kind::done && !currentResult.isEmpty(); }
    void setCopied(bool c) override { copied = c; }
};

} // namespace zelk::test
