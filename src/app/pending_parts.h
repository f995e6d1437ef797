#pragma once

#include "app/app_ports.h"
#include "core/log.h"

// Stand-ins for parts that this build does not contain yet. Each says so in
// the log when used; none pretends to work.
namespace zelk {

class PendingDictation final : public DictationPort {
public:
    void start(bool) override { missing(); }
    void finish() override { missing(); }
    void cancel() override {}
    bool startHotkey() override { return false; }
    void keepRetryingHotkey(std::function<void()>) override {}
    bool hotkeyMounted() const override { return false; }
    void setHotkeys(int, int) override {}
    void showError(const QString& message, double) override { qCCritical(Log::app()).noquote() << message; }
    void preloadEngines() override {}
    void asrModelsDidChange() override {}
    void dictionaryDidChange() override {}
    void pasteLastResult() override { missing(); }
    void copyLastRewriteOriginal() override {}
    bool hasRewriteOriginal() const override { return false; }
    void acceptSuggestion(const QString&) override {}
    void setOpenModelSettings(std::function<void()>) override {}
    void setOnRewriteOriginalChanged(std::function<void()>) override {}

private:
    static void missing() { qCCritical(Log::app()).noquote() << QStringLiteral("听写控制器尚未装配"); }
};

class PendingCapsule final : public CapsulePort {
public:
    void show() override {}
    void hide() override {}
};

class PendingDemo final : public DemoPort {
public:
    void run(std::function<void()>, std::function<void()>) override {
        qCInfo(Log::app()).noquote() << QStringLiteral("字幕演示尚未装配");
    }
    void cancel() override {}
};

} // namespace zelk
