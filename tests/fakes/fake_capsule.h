#pragma once

#include "session/capsule.h"

#include <QStringList>

namespace zelk::test {

// Records the calls in order ("show", "hide") and keeps the installed handlers.
class FakeCapsule final : public Capsule {
public:
    QStringList calls;
    std::function<void(PolishMode)> onModeSelect;
    std::function<PolishMode()> currentMode;
    bool visible = false;
    bool popupOpen = false;

    void show() override {
        calls.append(QStringLiteral("show"));
        visible = true;
    }
    void hide() override {
        calls.append(QStringLiteral("hide"));
        visible = false;
    }
    bool closePopup() override {
        const bool was = popupOpen;
        popupOpen = false;
        return was;
    }
    void connect(std::function<void(PolishMode)> select, std::function<PolishMode()> current) override {
        calls.append(QStringLiteral("connect"));
        onModeSelect = std::move(select);
        currentMode = std::move(current);
    }
};

} // namespace zelk::test
