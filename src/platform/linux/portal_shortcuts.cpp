#include "platform/linux/portal_shortcuts.h"

#include "core/log.h"
#include "core/texts/desktop.h"
#include "core/ui_text.h"
#include "platform/linux/portal_requests.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>

namespace zelk {

namespace {

const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// One entry of BindShortcuts' a(sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& arg, const PortalShortcut& s) {
    arg.beginStructure();
    arg << s.id << s.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, PortalShortcut& s) {
    arg.beginStructure();
    arg >> s.id >> s.properties;
    arg.endStructure();
    return arg;
}

using GlobalKeyShortcut = GlobalKeySource::Event::Shortcut;

GlobalKeyShortcut shortcutFor(const QString& id) {
    if (id == QLatin1String("toggle"))
        return GlobalKeyShortcut::toggle;
    if (id == QLatin1String("ask"))
        return GlobalKeyShortcut::ask;
    if (id == QLatin1String("cancel"))
        return GlobalKeyShortcut::cancel;
    return GlobalKeyShortcut::none;
}

QList<PortalShortcut> ourShortcuts() {
    auto entry = [](const char* id, const QString& description, const char* trigger) {
        return PortalShortcut{
            QString::fromLatin1(id),
            {{QStringLiteral("description"), description}, {QStringLiteral("preferred_trigger"), QString::fromLatin1(trigger)}}};
    };
    // The desktop shows the descriptions where the user changes the keys.
    return {entry("toggle", uiText(txt::desktop::shortcutToggle), "F2"), entry("ask", uiText(txt::desktop::shortcutAsk), "F3"),
            entry("cancel", uiText(txt::desktop::shortcutCancel), "SHIFT+Escape")};
}

} // namespace

} // namespace zelk

Q_DECLARE_METATYPE(zelk::PortalShortcut)

namespace zelk {

PortalShortcuts::PortalShortcuts(QString appId, QDBusConnection bus, QObject* parent)
    : QObject(parent), m_appId(std::move(appId)), m_bus(bus), m_requests(new PortalRequests(bus, shortcutsInterface, this)) {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

PortalShortcuts::~PortalShortcuts() {
    if (m_session.path().isEmpty())
        return;
    m_bus.call(QDBusMessage::createMethodCall(portalService, m_session.path(), QStringLiteral("org.freedesktop.portal.Session"),
                                              QStringLiteral("Close")),
               QDBus::NoBlock);
}

bool PortalShortcuts::install(Handler handler, const QSet<int>&) {
    if (m_installed)
        return true;
    if (!m_bus.isConnected())
        return false;
    m_handler = std::move(handler);
    m_installed = true;
    // The whole message: its arguments are taken apart here.
    for (const QString& member : {QStringLiteral("Activated"), QStringLiteral("Deactivated")})
        m_bus.connect(portalService, portalObjectPath, shortcutsInterface, member, this, SLOT(onShortcutSignal(QDBusMessage)));
    // Nothing here blocks: the portal may be slow to start, and the desktop may ask the user.
    registerWithPortal(m_bus, m_appId, this, [this] { createSession(); });
    return true;
}

void PortalShortcuts::createSession() {
    m_requests->call(
        QStringLiteral("CreateSession"), {},
        {{QStringLiteral("session_handle_token"), m_requests->token(QStringLiteral("shortcuts"))}},
        [this](uint response, const QVariantMap& results) {
            if (response != 0) {
                fail(QStringLiteral("门户未能创建快捷键会话"));
                return;
            }
            m_session = QDBusObjectPath(portalObjectPathOf(results.value(QStringLiteral("session_handle"))));
            if (m_session.path().isEmpty()) {
                fail(QStringLiteral("门户未给出会话"));
                return;
            }
            bindShortcuts();
        },
        [this](const QString& why) { fail(why); });
}

void PortalShortcuts::bindShortcuts() {
    m_requests->call(
        QStringLiteral("BindShortcuts"), {QVariant::fromValue(m_session), QVariant::fromValue(ourShortcuts()), QString()}, {},
        [this](uint response, const QVariantMap& results) {
            if (response != 0) {
                fail(response == 1 ? QStringLiteral("用户拒绝了快捷键") : QStringLiteral("门户未能绑定快捷键"));
                return;
            }
            m_bound = true;
            QStringList bound;
            const QDBusArgument shortcuts = results.value(QStringLiteral("shortcuts")).value<QDBusArgument>();
            QList<PortalShortcut> list;
            if (shortcuts.currentType() == QDBusArgument::ArrayType)
                shortcuts >> list;
            for (const PortalShortcut& s : list)
                bound << s.id + QLatin1Char('=') + s.properties.value(QStringLiteral("trigger_description")).toString();
            qCInfo(Log::hotkey).noquote() << QStringLiteral("门户快捷键已绑定：%1").arg(bound.join(QStringLiteral("，")));
        },
        [this](const QString& why) { fail(why); });
}

void PortalShortcuts::onShortcutSignal(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2 || args.at(0).value<QDBusObjectPath>() != m_session || !m_handler)
        return;
    const QString id = args.at(1).toString();
    if (message.member() == QLatin1String("Deactivated")) {
        m_held.remove(id);
        return;
    }
    // A desktop that repeats a held shortcut sends presses without releases.
    const bool repeat = m_held.contains(id);
    m_held.insert(id);
    Event event;
    event.type = Event::Type::keyDown;
    event.isAutoRepeat = repeat;
    event.shortcut = shortcutFor(id);
    if (event.shortcut != Event::Shortcut::none)
        m_handler(event);
}

void PortalShortcuts::fail(const QString& why) {
    qCInfo(Log::hotkey).noquote() << QStringLiteral("门户快捷键不可用：%1").arg(why);
    if (onFailed)
        onFailed(why);
}

} // namespace zelk
