#include "cli/demo.h"

#include "app/caption_demo.h"
#include "cli/cli.h"
#include "hud/capsule_panel.h"
#include "platform/linux/x11_overlay_windows.h"
#include "session/app_state.h"

#include <QCoreApplication>
#include <QQuickView>

#include <cstdio>

namespace zelk::cli {

int runDemo(const QStringList& args) {
    if (!args.isEmpty()) {
        std::fputs("Usage: zelk demo   show the capsule and play the caption demo (about 15 s)\n", stderr);
        return usage;
    }
    AppState state;
    X11OverlayWindows overlays;
    CapsulePanel capsule(state, overlays);
    CaptionDemo demo(state);
    bool finished = false;
    auto quitWhenHidden = [&] {
        if (finished && !capsule.isVisible())
            QCoreApplication::quit();
    };
    demo.run([&] { capsule.show(); },
             [&] {
                 finished = true;
                 // Deferred while the user has the fan or a panel open.
                 capsule.hide();
                 QObject::connect(capsule.capsuleWindow(), &QWindow::visibleChanged, quitWhenHidden);
                 quitWhenHidden();
             });
    return QCoreApplication::exec() == 0 ? ok : failure;
}

} // namespace zelk::cli
