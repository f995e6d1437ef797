#include "hud/capsule_view_model.h"

#include "core/settings.h"
#include "core/texts/capsule.h"
#include "core/texts/petal.h"
#include "core/ui_text.h"
#include "hud/capsule_geometry.h"
#include "hud/capsule_hub.h"
#include "hud/icons.h"
#include "hud/petal_action.h"
#include "polish/polish_vocabulary.h"
#include "session/app_state.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace zelk {

namespace {
QFont badgeFont() {
    QFont font = CapsuleMetrics::captionFont();
    font.setPixelSize(10);
    font.setWeight(QFont::DemiBold);
    return font;
}

QString toneSymbol(ToneLevel tone) {
    switch (tone) {
    case ToneLevel::casual: return QStringLiteral("face.smiling");
    case ToneLevel::natural: return {};
    case ToneLevel::written: return QStringLiteral("text.alignleft");
    case ToneLevel::formal: return QStringLiteral("briefcase");
    case ToneLevel::ceremonious: return QStringLiteral("building.columns");
    case ToneLevel::custom: return QStringLiteral("wand.and.stars");
    }
    return {};
}

QFont trailingFont() {
    QFont font = CapsuleMetrics::captionFont();
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    return font;
}

// A growing caption ignores smaller steps to avoid jitter.
constexpr double minimumGrowth = 24;
// The capsule row's layout (CapsuleView.qml): padding at each end and the
// spacing between its items, and the fixed items' widths.
constexpr double rowPadding = 14;
constexpr double rowSpacing = 8;
constexpr double waveformWidth = 20;
constexpr double toneIconWidth = 18;
constexpr double badgePadding = 14;
constexpr double spinnerWidth = 12;
constexpr double stageSpacing = 5;
} // namespace

CapsuleViewModel::CapsuleViewModel(AppState& state, CapsuleGeometry& geometry, CapsuleHub& hub, Clock& clock, QObject* parent)
    : QObject(parent), m_state(state), m_geometry(geometry), m_hub(hub), m_clock(clock) {
    m_elapsedTimer.setInterval(1000);
    connect(&m_elapsedTimer, &QTimer::timeout, this, &CapsuleViewModel::refreshElapsed);
    connect(&state, &AppState::captionChanged, this,
            [this] { updateWidth(m_state.caption().committed + m_state.caption().pending); });
    connect(&state, &AppState::sessionChanged, this, &CapsuleViewModel::onSessionChanged);
    // An undo button set after the result (a learned word's notice) widens the receipt.
    connect(&state, &AppState::undoActionChanged, this, [this] {
        if (m_state.session().isDone())
            applySessionSize();
    });
    connect(&hub, &CapsuleHub::modeStampChanged, this, &CapsuleViewModel::refresh);
    connect(&state, &AppState::micWarningChanged, this, &CapsuleViewModel::onPlaceholderInputsChanged);
    connect(&state, &AppState::micReadyChanged, this, &CapsuleViewModel::onPlaceholderInputsChanged);
    connect(&state, &AppState::micNoticeChanged, this, &CapsuleViewModel::onPlaceholderInputsChanged);
    connect(this, &CapsuleViewModel::refreshed, this, &CapsuleViewModel::onPlaceholderInputsChanged);
    refresh();
}

QFont CapsuleViewModel::captionFont() const { return CapsuleMetrics::captionFont(); }

void CapsuleViewModel::setScreenWidth(double width) {
    if (m_screenWidth == width)
        return;
    m_screenWidth = width;
    Q_EMIT screenWidthChanged();
}

PolishMode CapsuleViewModel::currentMode() const { return m_hub.currentMode(); }
QString CapsuleViewModel::currentModeName() const { return rawValue(currentMode()); }
QString CapsuleViewModel::defaultModeName() const { return rawValue(Settings::mode()); }

QString CapsuleViewModel::badgeText() const {
    const auto mode = currentMode();
    return mode == PolishMode::ask ? uiText(txt::capsule::rewriteBadge) : label(mode);
}

int CapsuleViewModel::storedTone() const { return rawValue(currentToneLevel()); }
QString CapsuleViewModel::toneIcon() const { return toneSymbol(currentToneLevel()); }

QString CapsuleViewModel::customPrompt() const { return Settings::customPrompt().value_or(QString()); }
QString CapsuleViewModel::customTonePrompt() const { return Settings::customTonePrompt().value_or(QString()); }

namespace {
void storeOrRemove(const QString& key, const QString& text) {
    if (text.isEmpty())
        Settings::defaults().remove(key);
    else
        Settings::defaults().setValue(key, text);
}
} // namespace

// No refresh: the editor that typed the text already shows it.
void CapsuleViewModel::setCustomPrompt(const QString& text) { storeOrRemove(Settings::Key::customPrompt, text); }
void CapsuleViewModel::setCustomTonePrompt(const QString& text) { storeOrRemove(Settings::Key::customTonePrompt, text); }

QVariantMap CapsuleViewModel::texts() const {
    return {
        {QStringLiteral("ready"), uiText(txt::capsule::ready)},
        {QStringLiteral("modesTitle"), uiText(txt::petal::modesTitle)},
        {QStringLiteral("tonesTitle"), uiText(txt::petal::tonesTitle)},
        {QStringLiteral("settingsTitle"), uiText(txt::petal::settingsTitle)},
        {QStringLiteral("customPromptCaption"), uiText(txt::petal::customPromptCaption)},
        {QStringLiteral("customToneCaption"), uiText(txt::petal::customToneCaption)},
        {QStringLiteral("slotsHint"), uiText(txt::petal::slotsHint)},
        {QStringLiteral("defaultOutput"), uiText(txt::petal::defaultOutput)},
    };
}

QStringList CapsuleViewModel::slotLabels() const {
    QStringList labels;
    for (qsizetype i = 0; i < m_hub.petalSlots().size(); ++i)
        labels << uiText(txt::petal::slot{.number = i + 1});
    return labels;
}

QString CapsuleViewModel::undoLabel() const { return uiText(txt::capsule::undo); }

QVariantList CapsuleViewModel::modes() const {
    QVariantList rows;
    for (auto mode : allPolishModes)
        if (mode != PolishMode::ask)
            rows << QVariantMap{{QStringLiteral("mode"), rawValue(mode)}, {QStringLiteral("label"), label(mode)}};
    return rows;
}

QVariantList CapsuleViewModel::tones() const {
    QVariantList rows;
    for (auto tone : allToneLevels)
        rows << QVariantMap{{QStringLiteral("tone"), rawValue(tone)}, {QStringLiteral("label"), label(tone)}};
    return rows;
}

QVariantList CapsuleViewModel::petalActions() const {
    QVariantList rows;
    for (auto action : allPetalActions)
        rows << QVariantMap{{QStringLiteral("action"), rawValue(action)},
                            {QStringLiteral("label"), label(action)},
                            {QStringLiteral("shortLabel"), shortLabel(action)},
                            {QStringLiteral("icon"), zelk::iconUrl(iconName(action))}};
    return rows;
}

QString CapsuleViewModel::placeholder() const {
    if (m_state.micWarning())
        return uiText(txt::capsule::noSound);
    if (m_state.micReady() || !m_state.session().isRecording()) {
        if (askMode())
            return uiText(txt::capsule::sayInstruction);
        return uiText(txt::capsule::listening);
    }
    return uiText(txt::capsule::gettingReady);
}

// A warning or hint in place of an empty caption widens the pill to its whole
// width (it is not a ticker that scrolls), so it is read whole.
void CapsuleViewModel::onPlaceholderInputsChanged() {
    const QString text = placeholder();
    if (text != m_placeholder) {
        m_placeholder = text;
        Q_EMIT placeholderChanged();
    }
    if (!m_state.session().isRecording())
        return;
    // A microphone notice takes the caption's place whatever the caption holds.
    const auto& caption = m_state.caption();
    if (m_state.micNotice())
        updateWidth(*m_state.micNotice(), true);
    else if (caption.committed.isEmpty() && caption.pending.isEmpty())
        updateWidth(text, true);
}

QString CapsuleViewModel::formatElapsed(double seconds) {
    const auto whole = static_cast<long long>(std::floor(std::max(seconds, 0.0)));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

void CapsuleViewModel::refreshElapsed() {
    const auto start = m_state.recordingStartedAt();
    const QString text = start.isValid() ? formatElapsed(start.msecsTo(m_clock.wallNow()) / 1000.0) : QString();
    if (text == m_elapsedText)
        return;
    m_elapsedText = text;
    Q_EMIT elapsedTextChanged();
}

double CapsuleViewModel::receiptChrome(bool isDone) const {
    double chrome = CapsuleMetrics::width(badgeText(), badgeFont()) + 14 + 42 + 12;
    if (toneSelected())
        chrome += 28;
    if (isDone) {
        chrome += 22;
        if (m_state.hasUndoAction())
            chrome += CapsuleMetrics::width(undoLabel(), CapsuleMetrics::receiptFont()) + 6;
    }
    return chrome;
}

double CapsuleViewModel::captionChrome() const {
    const auto& session = m_state.session();
    double chrome = 2 * rowPadding;
    if (session.isRecording() || session.isRefining())
        chrome += waveformWidth + rowSpacing;
    if (toneSelected())
        chrome += toneIconWidth + rowSpacing;
    chrome += rowSpacing + CapsuleMetrics::width(badgeText(), badgeFont()) + badgePadding;
    if (session.isRecording()) {
        const QString elapsed = m_elapsedText.isEmpty() ? formatElapsed(0) : m_elapsedText;
        chrome += rowSpacing + CapsuleMetrics::width(elapsed, trailingFont());
    } else if (session.isRefining()) {
        chrome += rowSpacing + spinnerWidth + stageSpacing + CapsuleMetrics::width(m_state.refineStageText(), trailingFont());
    }
    return chrome;
}

void CapsuleViewModel::updateWidth(const QString& text, bool exact) {
    const double cap = CapsulePlacement::pillCap(m_screenWidth);
    const double target =
        std::min(std::max(CapsuleMetrics::textWidth(text) + captionChrome(), CapsuleGeometry::initialWidth), cap);
    const double now = m_geometry.width();
    if (now >= target)
        return;
    if (target >= cap || exact || target - now >= minimumGrowth)
        m_geometry.setWidth(target);
}

void CapsuleViewModel::applyStateSize() {
    applySessionSize();
    if (!m_state.session().isRecording())
        return;
    const auto& caption = m_state.caption();
    if (!caption.committed.isEmpty() || !caption.pending.isEmpty())
        updateWidth(caption.committed + caption.pending);
    onPlaceholderInputsChanged();
}

void CapsuleViewModel::applySessionSize() {
    const auto& session = m_state.session();
    if (!session.isDone() && !session.isError()) {
        m_geometry.setHeight(CapsuleGeometry::initialHeight);
        return;
    }
    const auto size = CapsuleMetrics::receiptSize(m_state.sessionText(), receiptChrome(session.isDone()),
                                                  CapsulePlacement::pillCap(m_screenWidth));
    m_geometry.setWidth(size.width());
    m_geometry.setHeight(size.height());
}

void CapsuleViewModel::onSessionChanged() {
    // The badge may change with the session (a rewrite shows its own mode).
    refresh();
    refreshElapsed();
    applySessionSize();
    onPlaceholderInputsChanged();
    if (m_state.session().isRecording())
        m_elapsedTimer.start();
    else
        m_elapsedTimer.stop();
}

void CapsuleViewModel::refresh() { Q_EMIT refreshed(); }

QString CapsuleViewModel::iconUrl(const QString& symbolName) const { return zelk::iconUrl(symbolName); }

void CapsuleViewModel::hoverChanged(bool inside) { m_hub.hoverChanged(inside); }
void CapsuleViewModel::openSettingsPanel() { m_hub.openPanel(CapsuleHub::Panel::settings); }
void CapsuleViewModel::closePanel() { m_hub.closePanel(false); }

void CapsuleViewModel::tapPetal(const QString& action) {
    if (const auto petal = petalActionFromRaw(action))
        m_hub.tapPetal(*petal);
}

void CapsuleViewModel::chooseMode(const QString& mode) {
    if (const auto m = polishModeFromRaw(mode))
        m_hub.chooseMode(*m);
}

void CapsuleViewModel::chooseTone(int tone) {
    if (const auto t = toneLevelFromRaw(tone))
        m_hub.chooseTone(*t);
}

void CapsuleViewModel::setSlot(int index, const QString& action) {
    if (const auto petal = petalActionFromRaw(action))
        m_hub.setSlot(index, *petal);
}

void CapsuleViewModel::setDefaultMode(const QString& mode) {
    // Stored only: a running session keeps its mode.
    if (const auto m = polishModeFromRaw(mode)) {
        Settings::setMode(*m);
        m_hub.bumpModeStamp();
    }
}

bool CapsuleViewModel::isModeAction(const QString& action) const {
    const auto petal = petalActionFromRaw(action);
    return petal && selectedMode(*petal);
}

} // namespace zelk
