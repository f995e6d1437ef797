#include "platform/linux/portal_keyboard.h"

#include "core/log.h"
#include "core/regular_file.h"
#include "core/texts/delivery.h"
#include "core/ui_text.h"
#include "platform/linux/portal_requests.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace zelk {

namespace {

const QString remoteDesktopInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

constexpr uint keyboardDevice = 1;
// persist_mode: until the user revokes it.
constexpr uint persistUntilRevoked = 2;
// Restore tokens and persist_mode came with the interface's version 2.
constexpr uint persistingVersion = 2;

constexpr unsigned keysymControlL = 0xffe3, keysymShiftL = 0xffe1, keysymC = 0x63, keysymV = 0x76;

// A press waits for the portal's answer, so a key is not reported sent when it was not.
constexpr int notifyTimeoutMs = 1000;

} // namespace

PortalKeyboard::PortalKeyboard(QString appId, uint portalVersion, QString tokenFile, Hooks hooks, QDBusConnection bus,
                               QObject* parent)
    : QObject(parent), m_appId(std::move(appId)), m_tokenFile(std::move(tokenFile)), m_hooks(std::move(hooks)), m_bus(bus),
      m_requests(new PortalRequests(bus, remoteDesktopInterface, this)), m_version(portalVersion) {
    if (!m_hooks.keycodeFor)
        m_hooks.keycodeFor = usKeycode;
}

PortalKeyboard::~PortalKeyboard() {
    if (m_session.path().isEmpty())
        return;
    m_bus.call(QDBusMessage::createMethodCall(portalService, m_session.path(), sessionInterface, QStringLiteral("Close")),
               QDBus::NoBlock);
}

std::optional<int> PortalKeyboard::usKeycode(unsigned keysym) {
    switch (keysym) {
    case keysymControlL: return 29;
    case keysymShiftL: return 42;
    case keysymC: return 46;
    case keysymV: return 47;
    default: return std::nullopt;
    }
}

void PortalKeyboard::start() {
    if (m_state != State::idle || !m_bus.isConnected())
        return;
    setState(State::asking);
    registerWithPortal(m_bus, m_appId, this, [this] { createSession(); });
}

void PortalKeyboard::createSession() {
    m_requests->call(
        QStringLiteral("CreateSession"), {},
        {{QStringLiteral("session_handle_token"), m_requests->token(QStringLiteral("keyboard"))}},
        [this](uint response, const QVariantMap& results) {
            const QString session = portalObjectPathOf(results.value(QStringLiteral("session_handle")));
            if (response != 0 || session.isEmpty()) {
                setState(State::failed, QStringLiteral("门户未能创建远程桌面会话"));
                return;
            }
            m_session = QDBusObjectPath(session);
            m_bus.connect(portalService, session, sessionInterface, QStringLiteral("Closed"), this, SLOT(onSessionClosed()));
            selectDevices();
        },
        [this](const QString& why) { setState(State::failed, why); });
}

void PortalKeyboard::selectDevices() {
    QVariantMap options{{QStringLiteral("types"), keyboardDevice}};
    if (m_version >= persistingVersion) {
        options.insert(QStringLiteral("persist_mode"), persistUntilRevoked);
        if (const auto token = savedToken())
            options.insert(QStringLiteral("restore_token"), *token);
    }
    m_requests->call(
        QStringLiteral("SelectDevices"), {QVariant::fromValue(m_session)}, options,
        [this](uint response, const QVariantMap&) {
            if (response != 0) {
                setState(State::failed, QStringLiteral("门户未接受键盘设备"));
                return;
            }
            startSession();
        },
        [this](const QString& why) { setState(State::failed, why); });
}

void PortalKeyboard::startSession() {
    // No parent window: ours go through XWayland, which the portal cannot name.
    m_requests->call(
        QStringLiteral("Start"), {QVariant::fromValue(m_session), QString()}, {},
        [this](uint response, const QVariantMap& results) {
            if (response == 1) {
                setState(State::refused, QStringLiteral("用户未允许模拟按键"));
                return;
            }
            if (response != 0) {
                setState(State::failed, QStringLiteral("门户未能启动远程桌面会话"));
                return;
            }
            if (!(results.value(QStringLiteral("devices")).toUInt() & keyboardDevice)) {
                setState(State::refused, QStringLiteral("门户没有给出键盘"));
                return;
            }
            const QString token = results.value(QStringLiteral("restore_token")).toString();
            if (!token.isEmpty())
                saveToken(token);
            setState(State::ready);
        },
        [this](const QString& why) { setState(State::failed, why); });
}

void PortalKeyboard::onSessionClosed() {
    m_session = {};
    setState(State::closed, QStringLiteral("桌面关闭了远程桌面会话"));
}

void PortalKeyboard::setState(State state, const QString& why) {
    if (m_state == state)
        return;
    m_state = state;
    if (state == State::ready)
        qCInfo(Log::app) << "远程桌面门户的键盘已就绪";
    else if (!why.isEmpty())
        qCInfo(Log::app).noquote() << QStringLiteral("远程桌面门户的键盘不可用：%1").arg(why);
    if (onStateChanged)
        onStateChanged(state);
}

bool PortalKeyboard::postPaste() {
    m_clipboardUnread = false;
    if (m_state != State::ready)
        return false;
    if (m_hooks.clipboardReady && !m_hooks.clipboardReady()) {
        qCWarning(Log::app) << "剪贴板内容未到达 Wayland 应用：不发送粘贴键";
        m_clipboardUnread = true;
        return false;
    }
    return postChord(keysymV);
}

bool PortalKeyboard::postCopy() {
    m_clipboardUnread = false;
    return m_state == State::ready && postChord(keysymC);
}

QString PortalKeyboard::refusalReason() const {
    if (m_clipboardUnread)
        return uiText(txt::delivery::clipboardUnread);
    switch (m_state) {
    case State::idle:
    case State::asking: return uiText(txt::delivery::keyboardAsking);
    case State::refused: return uiText(txt::delivery::keyboardRefused);
    case State::closed: return uiText(txt::delivery::keyboardLost);
    case State::failed: return uiText(txt::delivery::noKeystrokes);
    case State::ready: break;
    }
    return uiText(txt::delivery::pasteRefused);
}

bool PortalKeyboard::postChord(unsigned keysym) {
    const bool terminal = m_hooks.terminalFocused && m_hooks.terminalFocused();
    const auto control = m_hooks.keycodeFor(keysymControlL);
    const auto shift = m_hooks.keycodeFor(keysymShiftL);
    const auto key = m_hooks.keycodeFor(keysym);
    if (!control || !key || (terminal && !shift))
        return false;
    QList<int> chord{*control};
    if (terminal)
        chord << *shift;
    chord << *key;
    // Press in order, release in reverse; every release goes out even when a press failed.
    bool sent = true;
    for (const int code : chord)
        sent = notifyKey(code, true) && sent;
    for (auto it = chord.crbegin(); it != chord.crend(); ++it)
        sent = notifyKey(*it, false) && sent;
    return sent;
}

bool PortalKeyboard::notifyKey(int keycode, bool pressed) {
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalObjectPath, remoteDesktopInterface,
                                                       QStringLiteral("NotifyKeyboardKeycode"));
    call << QVariant::fromValue(m_session) << QVariantMap{} << keycode << uint(pressed ? 1 : 0);
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, notifyTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    qCWarning(Log::app).noquote() << QStringLiteral("远程桌面门户拒绝了按键：%1").arg(reply.errorMessage());
    return false;
}

std::optional<QString> PortalKeyboard::savedToken() const {
    if (m_tokenFile.isEmpty())
        return std::nullopt;
    const FileContents file = readRegularFile(m_tokenFile, 4096);
    if (!file)
        return std::nullopt;
    const QString token = QString::fromUtf8(file.bytes).trimmed();
    return token.isEmpty() ? std::nullopt : std::optional(token);
}

void PortalKeyboard::saveToken(const QString& token) const {
    if (m_tokenFile.isEmpty())
        return;
    QDir().mkpath(QFileInfo(m_tokenFile).absolutePath());
    QSaveFile file(m_tokenFile);
    // The token lets us type without asking: readable by the user alone.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(token.toUtf8()) < 0 || !file.commit())
        qCWarning(Log::app).noquote() << QStringLiteral("无法保存远程桌面许可：%1").arg(file.errorString());
}

} // namespace zelk
