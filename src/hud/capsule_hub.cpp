#include "hud/capsule_hub.h"

#include "core/timer.h"

namespace zelk {

QString rawValue(CapsuleHub::Panel panel) {
    switch (panel) {
    case CapsuleHub::Panel::modes: return QStringLiteral("modes");
    case CapsuleHub::Panel::settings: return QStringLiteral("settings");
    case CapsuleHub::Panel::tones: return QStringLiteral("tones");
    }
    return {};
}

std::optional<CapsuleHub::Panel> hubPanelFromRaw(const QString& raw) {
    for (auto panel : {CapsuleHub::Panel::modes, CapsuleHub::Panel::settings, CapsuleHub::Panel::tones})
        if (rawValue(panel) == raw)
            return panel;
    return std::nullopt;
}

CapsuleHub::CapsuleHub(Clock& clock, QObject* parent) : QObject(parent), m_clock(clock), m_slots(Settings::capsuleSlots()) {}

CapsuleHub::~CapsuleHub() = default;

QString CapsuleHub::panelName() const { return m_panel ? rawValue(*m_panel) : QString(); }

QStringList CapsuleHub::petalSlotNames() const {
    QStringList names;
    for (auto action : m_slots)
        names << rawValue(action);
    return names;
}

void CapsuleHub::setExpanded(bool expanded) {
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    Q_EMIT expandedChanged();
}

void CapsuleHub::setPanel(std::optional<Panel> panel) {
    if (m_panel == panel)
        return;
    m_panel = panel;
    Q_EMIT panelChanged();
}

void CapsuleHub::setFanRevealed(bool revealed) {
    if (m_fanRevealed == revealed)
        return;
    m_fanRevealed = revealed;
    Q_EMIT fanRevealedChanged();
}

void CapsuleHub::setHoverArmed(bool armed) {
    if (m_hoverArmed == armed)
        return;
    m_hoverArmed = armed;
    Q_EMIT hoverArmedChanged();
}

void CapsuleHub::bumpModeStamp() {
    ++m_modeStamp;
    Q_EMIT modeStampChanged();
}

void CapsuleHub::layout() {
    if (onLayout)
        onLayout();
}

void CapsuleHub::cancelCollapse() {
    m_collapseTask.cancel();
    m_collapseTask = {};
}

void CapsuleHub::hoverChanged(bool inside) {
    if (inside) {
        cancelCollapse();
        if (m_hoverArmed && !m_panel && !m_expanded) {
            setExpanded(true);
            layout();
        }
        return;
    }
    setHoverArmed(true);
    if (!m_panel)
        scheduleCollapse();
}

void CapsuleHub::scheduleCollapse() {
    cancelCollapse();
    m_collapseTask = after(
        m_clock, collapseDelay, [this] { collapse(); }, m_lifetime.token());
}

void CapsuleHub::collapse() {
    cancelCollapse();
    if (isFolded())
        return;
    setExpanded(false);
    setPanel(std::nullopt);
    setFanRevealed(false);
    layout();
}

void CapsuleHub::openPanel(Panel kind) {
    cancelCollapse();
    setPanel(kind);
    setExpanded(false);
    setFanRevealed(false);
    layout();
}

void CapsuleHub::closePanel(bool reopen) {
    setPanel(std::nullopt);
    setExpanded(reopen);
    layout();
    if (reopen)
        scheduleCollapse();
}

void CapsuleHub::tapPetal(PetalAction action) {
    switch (action) {
    case PetalAction::modes: openPanel(Panel::modes); return;
    case PetalAction::tone: openPanel(Panel::tones); return;
    case PetalAction::settings: openPanel(Panel::settings); return;
    case PetalAction::custom:
        onModeSelect(PolishMode::custom);
        bumpModeStamp();
        openPanel(Panel::modes); // the modes panel holds the custom prompt's editor
        return;
    default:
        if (const auto mode = polishModeFromRaw(rawValue(action))) {
            onModeSelect(*mode);
            bumpModeStamp();
        }
        collapse();
        return;
    }
}

void CapsuleHub::chooseMode(PolishMode mode) {
    onModeSelect(mode);
    bumpModeStamp();
    if (mode == PolishMode::custom)
        layout();
    else
        closePanel(true);
}

void CapsuleHub::chooseTone(ToneLevel tone) {
    Settings::defaults().setValue(Settings::Key::toneLevel, rawValue(tone));
    bumpModeStamp();
    if (tone == ToneLevel::custom)
        layout();
    else
        closePanel(true);
}

void CapsuleHub::setSlot(int index, PetalAction action) {
    if (index < 0 || index >= m_slots.size() || m_slots[index] == action)
        return;
    if (const auto other = m_slots.indexOf(action); other >= 0)
        m_slots[other] = m_slots[index];
    m_slots[index] = action;
    Settings::setCapsuleSlots(m_slots);
    Q_EMIT petalSlotsChanged();
}

} // namespace zelk
