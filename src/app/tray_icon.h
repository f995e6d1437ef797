#pragma once

#include "app/app_ports.h"

#include <QObject>
#include <QPointer>

#include <optional>

class QIcon;
class QMenu;
class QSystemTrayIcon;

namespace zelk {

// The tray item: shows the menu it is given and reports what the user chose.
// It knows nothing of dictation; every action is in the context menu, since
// tray hosts differ on what a left click does.
class TrayIcon : public QObject, public TrayPort {
    Q_OBJECT
public:
    // `statusNotifier`: whether a StatusNotifierItem host shows the tray; asked
    // of the session bus when not given.
    explicit TrayIcon(QObject* parent = nullptr, std::optional<bool> statusNotifier = std::nullopt);
    ~TrayIcon() override;

    // Replaces the menu; while it is open the change waits until it closes.
    void setItems(const QList<MenuItem>& items) override;
    const QList<MenuItem>& items() const { return m_items; }
    void setLook(Look look) override;
    Look look() const { return m_look; }
    void show() override;
    QMenu* menu() const { return m_menu; }
    QSystemTrayIcon* trayIcon() const { return m_tray; }
    // Whether a StatusNotifierItem host draws the icon and the menu.
    bool statusNotifier() const { return m_statusNotifier; }

    // The icon of a state: for a StatusNotifierItem host the installed theme
    // icon when there is one, else (and for an XEmbed tray) the built-in one.
    static QIcon iconFor(Look look, bool statusNotifier);
    // "cn.zelk.Zelk-idle-symbolic", "cn.zelk.Zelk-recording", "cn.zelk.Zelk-refining-symbolic".
    static QString themeIconName(Look look);

protected:
    // The menu's own keys while it is open (the only time they can work).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void fill(QMenu* menu, const QList<MenuItem>& items);

    bool m_statusNotifier;
    QSystemTrayIcon* m_tray;
    QMenu* m_menu;
    QList<MenuItem> m_items;
    bool m_pending = false;
    Look m_look = Look::idle;
};

} // namespace zelk
