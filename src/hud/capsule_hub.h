#pragma once

#include "core/clock.h"
#include "core/lifetime.h"
#include "core/settings.h"
#include "core/task.h"
#include "core/vocabulary.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace zelk {

// The state behind the capsule's petal fan and its three panels: whether the
// fan is out, which panel is open, the five slot actions, and the hover rule
// and delayed collapse that make the fan appear and fold. Main thread only.
class CapsuleHub : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool expanded READ expanded NOTIFY expandedChanged)
    // "" when none, else "modes", "settings" or "tones".
    Q_PROPERTY(QString panel READ panelName NOTIFY panelChanged)
    // The raw values of the five slot actions, left to right.
    Q_PROPERTY(QStringList petalSlots READ petalSlotNames NOTIFY petalSlotsChanged)
    Q_PROPERTY(bool fanRevealed READ fanRevealed NOTIFY fanRevealedChanged)
    Q_PROPERTY(bool hoverArmed READ hoverArmed NOTIFY hoverArmedChanged)
    Q_PROPERTY(int modeStamp READ modeStamp NOTIFY modeStampChanged)

public:
    enum class Panel { modes, settings, tones };
    static constexpr Duration collapseDelay = milliseconds(280);

    // The slots start from the capsuleSlots setting.
    explicit CapsuleHub(Clock& clock = Clock::shared(), QObject* parent = nullptr);
    ~CapsuleHub() override;

    bool expanded() const { return m_expanded; }
    std::optional<Panel> panel() const { return m_panel; }
    QString panelName() const;
    bool isFolded() const { return !m_expanded && !m_panel; }
    const QList<PetalAction>& petalSlots() const { return m_slots; }
    QStringList petalSlotNames() const;
    bool fanRevealed() const { return m_fanRevealed; }
    void setFanRevealed(bool revealed);
    bool hoverArmed() const { return m_hoverArmed; }
    void setHoverArmed(bool armed);
    int modeStamp() const { return m_modeStamp; }
    void bumpModeStamp();

    // Called after every change of `expanded` or `panel` made by the operations below.
    std::function<void()> onLayout;
    // Installed by the dictation controller through the capsule window.
    std::function<void(PolishMode)> onModeSelect = [](PolishMode) {};
    // The mode the views mark as current; by default the stored mode.
    std::function<PolishMode()> currentMode = [] { return Settings::mode(); };

    void hoverChanged(bool inside);
    void scheduleCollapse();
    void collapse();
    void openPanel(Panel kind);
    void closePanel(bool reopen);
    void tapPetal(PetalAction action);
    void chooseMode(PolishMode mode);
    void chooseTone(ToneLevel tone);
    void setSlot(int index, PetalAction action);

    bool collapsePending() const { return m_collapseTask.isValid() && !m_collapseTask.isFinished(); }

Q_SIGNALS:
    void expandedChanged();
    void panelChanged();
    void petalSlotsChanged();
    void fanRevealedChanged();
    void hoverArmedChanged();
    void modeStampChanged();

private:
    void setExpanded(bool expanded);
    void setPanel(std::optional<Panel> panel);
    void layout();
    void cancelCollapse();

    Clock& m_clock;
    bool m_expanded = false;
    std::optional<Panel> m_panel;
    QList<PetalAction> m_slots;
    bool m_fanRevealed = false;
    bool m_hoverArmed = true;
    int m_modeStamp = 0;
    TaskHandle m_collapseTask;
    Lifetime m_lifetime;
};

QString rawValue(CapsuleHub::Panel panel);
std::optional<CapsuleHub::Panel> hubPanelFromRaw(const QString& raw);

} // namespace zelk
