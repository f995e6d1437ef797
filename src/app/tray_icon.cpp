#include "app/tray_icon.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace zelk {

namespace {

QIcon iconFor(TrayPort::Look look) {
    const char* file = "zelk-idle.svg";
    if (look == TrayPort::Look::recording)
        file = "zelk-recording.svg";
    else if (look == TrayPort::Look::refining)
        file = "zelk-refining.svg";
    QIcon icon(QStringLiteral(":/zelk/icons/") + QLatin1String(file));
    if (icon.pixmap(22, 22).isNull())
        icon = QIcon::fromTheme(QStringLiteral("audio-input-microphone"));
    return icon;
}

} // namespace

TrayIcon::TrayIcon(QObject* parent) : QObject(parent), m_tray(new QSystemTrayIcon(this)), m_menu(new QMenu()) {
    m_menu->setTitle(QStringLiteral("Zelk"));
    m_tray->setToolTip(QStringLiteral("Zelk"));
    m_tray->setIcon(iconFor(m_look));
    m_tray->setContextMenu(m_menu);
    connect(m_menu, &QMenu::aboutToHide, this, [this] {
        if (m_pending)
            QMetaObject::invokeMethod(
                this, [this] { rebuild(); }, Qt::QueuedConnection);
    });
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            if (onActivated)
                onActivated();
    });
}

TrayIcon::~TrayIcon() {
    m_tray->hide();
    delete m_menu;
}

void TrayIcon::setItems(const QList<MenuItem>& items) {
    if (items == m_items && !m_pending && !m_menu->isEmpty())
        return;
    m_items = items;
    m_pending = true;
    if (!m_menu->isVisible())
        rebuild();
}

void TrayIcon::rebuild() {
    if (!m_pending)
        return;
    m_pending = false;
    for (QAction* action : m_menu->actions())
        if (action->menu())
            action->menu()->deleteLater();
    m_menu->clear();
    fill(m_menu, m_items);
}

void TrayIcon::fill(QMenu* menu, const QList<MenuItem>& items) {
    for (const auto& item : items) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        if (!item.submenu.isEmpty()) {
            auto* sub = new QMenu(item.title);
            fill(sub, item.submenu);
            menu->addMenu(sub);
            continue;
        }
        QAction* action = menu->addAction(item.title);
        action->setEnabled(item.enabled);
        action->setCheckable(item.checkable);
        action->setChecked(item.checked);
        action->setData(item.data);
        if (!item.toolTip.isEmpty())
            action->setToolTip(item.toolTip);
        if (!item.shortcut.isEmpty()) {
            // Shown only: the shortcut is not a global one.
            action->setShortcut(QKeySequence(item.shortcut));
            action->setShortcutVisibleInContextMenu(true);
        }
        if (item.action) {
            const MenuAction what = *item.action;
            const QVariant data = item.data;
            connect(action, &QAction::triggered, this, [this, what, data] {
                if (onTriggered)
                    onTriggered(what, data);
            });
        }
    }
    menu->setToolTipsVisible(true);
}

void TrayIcon::setLook(Look look) {
    if (look == m_look)
        return;
    m_look = look;
    m_tray->setIcon(iconFor(look));
}

void TrayIcon::show() { m_tray->show(); }

} // namespace zelk
