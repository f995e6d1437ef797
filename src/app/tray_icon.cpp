#include "app/tray_icon.h"

#include <QAction>
#include <QActionGroup>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QSystemTrayIcon>

namespace zelk {

namespace {

QString lookName(TrayPort::Look look) {
    switch (look) {
    case TrayPort::Look::idle: return QStringLiteral("idle");
    case TrayPort::Look::recording: return QStringLiteral("recording");
    case TrayPort::Look::refining: return QStringLiteral("refining");
    }
    return {};
}

// Whether Qt shows the tray through a StatusNotifierItem host (which draws the
// icon and the menu itself) rather than an XEmbed tray: Qt asks the same
// question once, when the first tray icon is made.
bool statusNotifierHost() {
    QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
                           QStringLiteral("org.kde.StatusNotifierWatcher"), QDBusConnection::sessionBus());
    return watcher.isValid() && watcher.property("IsStatusNotifierHostRegistered").toBool();
}

} // namespace

QIcon TrayIcon::iconFor(Look look, bool statusNotifier) {
    // Drawn to read on light and dark panels alike; recording in a clear red.
    QIcon bundled(QStringLiteral(":/zelk/icons/zelk-%1.svg").arg(lookName(look)));
    if (!statusNotifier)
        return bundled;
    // A host finds an installed icon by its name and recolours a symbolic one
    // to suit its panel; recording keeps its colour.
    return QIcon::fromTheme(themeIconName(look), bundled);
}

QString TrayIcon::themeIconName(Look look) {
    return look == Look::recording ? QStringLiteral("cn.zelk.Zelk-recording")
                                   : QStringLiteral("cn.zelk.Zelk-%1-symbolic").arg(lookName(look));
}

TrayIcon::TrayIcon(QObject* parent, std::optional<bool> statusNotifier)
    : QObject(parent), m_statusNotifier(statusNotifier ? *statusNotifier : statusNotifierHost()),
      m_tray(new QSystemTrayIcon(this)), m_menu(new QMenu()) {
    m_menu->setTitle(QStringLiteral("Zelk"));
    m_menu->installEventFilter(this);
    m_tray->setToolTip(QStringLiteral("Zelk"));
    m_tray->setIcon(iconFor(m_look, m_statusNotifier));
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
    QActionGroup* group = nullptr; // the radio items of this menu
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
        if (item.radio) {
            if (!group)
                group = new QActionGroup(menu);
            group->addAction(action);
        }
        action->setData(item.data);
        if (!item.toolTip.isEmpty())
            action->setToolTip(item.toolTip);
        // A host-drawn menu sends no keys here, and a key of a menu without a
        // window never fires by itself: shown only where eventFilter runs it.
        if (!item.shortcut.isEmpty() && !m_statusNotifier) {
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

bool TrayIcon::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_menu || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
    for (QAction* action : m_menu->actions()) {
        if (!action->shortcut().isEmpty() && action->shortcut() == pressed && action->isEnabled()) {
            m_menu->close();
            action->trigger();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TrayIcon::setLook(Look look) {
    if (look == m_look)
        return;
    m_look = look;
    m_tray->setIcon(iconFor(look, m_statusNotifier));
}

void TrayIcon::show() { m_tray->show(); }

} // namespace zelk
