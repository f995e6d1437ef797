#pragma once

#include "platform/synthetic_keys.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>

#include <functional>
#include <optional>

namespace zelk {

class PortalRequests;

// Paste and copy keystrokes through the desktop's remote-desktop portal
// (org.freedesktop.portal.RemoteDesktop, a keyboard device only), the one way
// GNOME and KDE let a program type into native Wayland windows. The desktop
// asks the user once when the session starts; where the portal can persist
// that answer (version 2 and later) its restore token is kept in
// `tokenFile`, so the next start is not asked again.
class PortalKeyboard final : public QObject, public SyntheticKeys {
    Q_OBJECT
public:
    enum class State { idle, asking, ready, refused, failed, closed };

    struct Hooks {
        // Asked before a paste: false when Wayland clients would not read what we put on the clipboard.
        std::function<bool()> clipboardReady;
        // Whether the focused window is a terminal (Ctrl+Shift+V there).
        std::function<bool()> terminalFocused;
        // The evdev code of the key that gives an X keysym on the desktop's keymap.
        std::function<std::optional<int>(unsigned keysym)> keycodeFor;
    };

    // `portalVersion`: the RemoteDesktop interface's version, as probed.
    PortalKeyboard(QString appId, uint portalVersion, QString tokenFile, Hooks hooks,
                   QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~PortalKeyboard() override;

    // Starts the session; the desktop may ask the user, so this answers at once.
    void start();
    State state() const { return m_state; }
    std::function<void(State)> onStateChanged;

    bool postPaste() override;
    bool postCopy() override;
    QString refusalReason() const override;

    // The keys of X keysyms on a US layout, where no keymap answers.
    static std::optional<int> usKeycode(unsigned keysym);

private Q_SLOTS:
    void onSessionClosed();

private:
    void createSession();
    void selectDevices();
    void startSession();
    void setState(State state, const QString& why = {});
    bool postChord(unsigned keysym);
    bool notifyKey(int keycode, bool pressed);
    std::optional<QString> savedToken() const;
    void saveToken(const QString& token) const;

    QString m_appId;
    QString m_tokenFile;
    Hooks m_hooks;
    QDBusConnection m_bus;
    PortalRequests* m_requests;
    uint m_version;
    QDBusObjectPath m_session;
    State m_state = State::idle;
    bool m_clipboardUnread = false;
};

} // namespace zelk
