#pragma once

#include "platform/linux/linux_workspace.h"

namespace zelk {

class AtspiAccessibility;

// Applications on a Wayland desktop, where a client sees no other client's
// windows: the frontmost application is the one whose accessible window is
// active. Activation is asked of sway over its IPC socket (SWAYSOCK); other
// compositors let no client raise another's window.
class WaylandWorkspace final : public Workspace {
public:
    explicit WaylandWorkspace(AtspiAccessibility& accessibility) : m_accessibility(accessibility) {}
    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<RunningApplication> runningApplication(qint64 pid) override { return m_processes.runningApplication(pid); }
    bool activate(qint64 pid) override;

private:
    AtspiAccessibility& m_accessibility;
    LinuxWorkspace m_processes;
};

// Runs one sway command over the IPC socket at `socketPath`; answers whether sway reported success.
bool runSwayCommand(const QString& socketPath, const QString& command);

} // namespace zelk
