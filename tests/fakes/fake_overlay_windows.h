#pragma once

#include "platform/overlay_windows.h"

#include <QList>
#include <QWindow>

namespace zelk::test {

// Records the windows it prepared and focused; compositing is what the test says.
class FakeOverlayWindows final : public OverlayWindows {
public:
    void prepare(QWindow& window) override { prepared.append(&window); }
    void preparePanel(QWindow& window) override { preparedPanels.append(&window); }
    void focus(QWindow& window) override { focused.append(&window); }
    bool compositing() override { return compositor; }

    QList<QWindow*> prepared;
    QList<QWindow*> preparedPanels;
    QList<QWindow*> focused;
    bool compositor = true;
};

} // namespace zelk::test
