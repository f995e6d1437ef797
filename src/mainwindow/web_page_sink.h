#pragma once

#include <QString>

namespace zelk {

// The web view as the bridge sees it: somewhere to run script text, and the
// window that holds it. Main thread only.
class WebPageSink {
public:
    virtual ~WebPageSink() = default;
    // Runs script text in the page's main frame; the result is not awaited.
    virtual void evaluate(const QString& script) = 0;
    virtual void closeWindow() = 0;
    virtual void minimizeWindow() = 0;
    // Maximises the window, or restores it when it is maximised.
    virtual void zoomWindow() = 0;
};

} // namespace zelk
