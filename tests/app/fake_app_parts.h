#pragma once

#include "app/app_ports.h"
#include "session/dictation_commands.h"

#include <QStringList>

#include <optional>

namespace zelk::test {

// Records what the delegate asked of the controller, as readable lines.
class FakeDictation final : public DictationCommands {
public:
    QStringList calls;
    bool hotkeyAvailable = true;
    bool mounted = false;
    bool rewriteOriginal = false;
    std::function<void()> retryMounted, openModelSettings, rewriteOriginalChanged;

    void start(bool ask) override { calls << (ask ? "start(ask)" : "start"); }
    void finish() override { calls << "finish"; }
    void cancel() override { calls << "cancel"; }
    bool startHotkey() override {
        calls << "startHotkey";
        mounted = hotkeyAvailable;
        return mounted;
    }
    void keepRetryingHotkey(std::function<void()> onMounted) override {
        calls << "keepRetryingHotkey";
        retryMounted = std::move(onMounted);
    }
    bool hotkeyMounted() const override { return mounted; }
    void setHotkeys(int toggle, int ask) override { calls << QStringLiteral("setHotkeys(%1,%2)").arg(toggle).arg(ask); }
    void showError(const QString& message, double seconds) override {
        calls << QStringLiteral("showError(%1,%2)").arg(message).arg(seconds);
    }
    void preloadEngines() override { calls << "preloadEngines"; }
    void asrModelsDidChange() override { calls << "asrModelsDidChange"; }
    void dictionaryDidChange() override { calls << "dictionaryDidChange"; }
    void pasteLastResult() override { calls << "pasteLastResult"; }
    void copyLastRewriteOriginal() override { calls << "copyLastRewriteOriginal"; }
    bool hasRewriteOriginal() const override { return rewriteOriginal; }
    void acceptSuggestion(const QString& entry) override { calls << "acceptSuggestion(" + entry + ")"; }
    void setOpenModelSettings(std::function<void()> action) override { openModelSettings = std::move(action); }
    void setOnRewriteOriginalChanged(std::function<void()> action) override { rewriteOriginalChanged = std::move(action); }
};

class FakeMainWindow final : public MainWindowPort {
public:
    QStringList shown; // page names, "(current)" for none
    int onboardingRequests = 0;
    void show(const std::optional<QString>& page) override { shown << page.value_or(QStringLiteral("(current)")); }
    void requestOnboarding() override { ++onboardingRequests; }
};

class FakeDemo final : public DemoPort {
public:
    int runs = 0, cancels = 0;
    bool running = false;
    std::function<void()> onShow, onFinish;
    void run(std::function<void()> show, std::function<void()> finish) override {
        ++runs;
        running = true;
        onShow = std::move(show);
        onFinish = std::move(finish);
    }
    void cancel() override {
        ++cancels;
        running = false;
    }
    bool isRunning() const override { return running; }
};

class FakeTray final : public TrayPort {
public:
    QList<MenuItem> items;
    int builds = 0;
    bool shown = false;
    Look look = Look::idle;
    void setItems(const QList<MenuItem>& list) override {
        items = list;
        ++builds;
    }
    void setLook(Look l) override { look = l; }
    void show() override { shown = true; }
};

} // namespace zelk::test
