#pragma once

#include "app/app_ports.h"

#include <QObject>
#include <QPointer>

class QMenu;
class QSystemTrayIcon;

namespace zelk {

// The tray item: shows the menu it is given and reports what the user chose.
// It knows nothing of dictation; every action is in the context menu, since
// tray hosts differ on what a left click does.
class TrayIcon : public QObject, public TrayPort {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    // Replaces the menu; while it is open the change waits until it closes.
    void setItems(const QList<MenuItem>& items) override;
    const QList<MenuItem>& items() const { return m_items; }
    void setLook(Look look) override;
    Look look() const { return m_look; }
    void show() override;
    QMenu* menu() const { return m_menu; }

private:
    void rebuild();
    void fill(QMenu* menu, const QList<MenuItem>& items);

    QSystemTrayIcon* m_tray;
    QMenu* m_menu;
    QList<MenuItem> m_items;
    bool m_pending = false;
    Look m_look = Look::idle;
};

} // namespace zelk
