#pragma once

#include "platform/overlay_windows.h"

#include <QList>
#include <QWindow>

namespace zelk::test {

// Records the windows it prepared; compositing is what the test says.
class FakeOverlayWindows final : public OverlayWindows {
public:
    void prepare(QWindow& window) override { prepared.append(&window); }
    bool compositing() override { return compositor; }

    QList<QWindow*> prepared;
    bool compositor = true;
};

} // namespace zelk::test
