#pragma once

#include "platform/global_key_source.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>

#include <functional>

namespace zelk {

class PortalRequests;

// Global shortcuts through the desktop portal (org.freedesktop.portal.
// GlobalShortcuts): the desktop owns the keys and lets the user change them in
// its settings; we ask for F2, F3 and Shift+Escape and hear which of our
// shortcuts was pressed and released. The app id is registered with the
// portal first where it asks for that (xdg-desktop-portal 1.21 and later).
// install() starts the session and answers at once; a session the portal
// refuses is logged and reported through onFailed.
class PortalShortcuts final : public QObject, public GlobalKeySource {
    Q_OBJECT
public:
    explicit PortalShortcuts(QString appId, QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~PortalShortcuts() override;

    bool install(Handler handler, const QSet<int>& grabbed) override;
    bool isInstalled() const override { return m_installed; }
    // The shortcuts are the desktop's: nothing to grab or release.
    bool setGrabbedKeys(const QSet<int>&) override { return m_installed; }

    // Whether the portal has bound our shortcuts.
    bool isBound() const { return m_bound; }
    std::function<void(const QString& why)> onFailed;

private Q_SLOTS:
    void onShortcutSignal(const QDBusMessage& message);

private:
    void createSession();
    void bindShortcuts();
    void fail(const QString& why);

    QString m_appId;
    QDBusConnection m_bus;
    PortalRequests* m_requests;
    Handler m_handler;
    bool m_installed = false;
    bool m_bound = false;
    QDBusObjectPath m_session;
    QSet<QString> m_held;
};

} // namespace zelk
