#include "platform/linux/portal_shortcuts.h"

#include "core/log.h"
#include "core/texts/desktop.h"
#include "core/ui_text.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace zelk {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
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
    : QObject(parent), m_appId(std::move(appId)), m_bus(std::move(bus)) {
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
        m_bus.connect(portalService, portalPath, shortcutsInterface, member, this, SLOT(onShortcutSignal(QDBusMessage)));
    // Portals of 1.21 and later want to know who we are before any call;
    // older ones do not have the registry, which is fine. Nothing here
    // blocks: the portal may be slow to start, and the desktop may ask the user.
    QDBusMessage reg = QDBusMessage::createMethodCall(
        portalService, portalPath, QStringLiteral("org.freedesktop.host.portal.Registry"), QStringLiteral("Register"));
    reg << m_appId << QVariantMap{};
    auto* registering = new QDBusPendingCallWatcher(m_bus.asyncCall(reg), this);
    connect(registering, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage answer = w->reply();
        if (answer.type() == QDBusMessage::ErrorMessage &&
            answer.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") &&
            answer.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownInterface"))
            qCInfo(Log::hotkey).noquote() << QStringLiteral("门户应用注册失败：%1").arg(answer.errorMessage());
        m_step = Step::creatingSession;
        request(QStringLiteral("CreateSession"), {},
                {{QStringLiteral("session_handle_token"), QStringLiteral("zelk_shortcuts%1").arg(++m_tokens)}});
    });
    return true;
}

void PortalShortcuts::request(const QString& method, QList<QVariant> args, QVariantMap options) {
    const QString token = QStringLiteral("zelk%1").arg(++m_tokens);
    QString sender = m_bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    // Listen before asking: the answer may come before the call returns.
    if (!m_requestPath.isEmpty())
        m_bus.disconnect(portalService, m_requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                         QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
    m_requestPath = path;
    m_bus.connect(portalService, path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"), this,
                  SLOT(onResponse(uint, QVariantMap)));
    options.insert(QStringLiteral("handle_token"), token);
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, shortcutsInterface, method);
    args.append(options);
    call.setArguments(args);
    auto* calling = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(calling, &QDBusPendingCallWatcher::finished, this, [this, method](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError())
            fail(QStringLiteral("%1：%2").arg(method, w->error().message()));
    });
}

void PortalShortcuts::onResponse(uint response, const QVariantMap& results) {
    const Step step = std::exchange(m_step, Step::none);
    if (response != 0) {
        fail(response == 1 ? QStringLiteral("用户拒绝了快捷键") : QStringLiteral("门户未能创建快捷键会话"));
        return;
    }
    if (step == Step::creatingSession) {
        m_session = QDBusObjectPath(results.value(QStringLiteral("session_handle")).toString());
        if (m_session.path().isEmpty()) {
            fail(QStringLiteral("门户未给出会话"));
            return;
        }
        m_step = Step::binding;
        request(QStringLiteral("BindShortcuts"), {QVariant::fromValue(m_session), QVariant::fromValue(ourShortcuts()), QString()},
                {});
    } else if (step == Step::binding) {
        m_bound = true;
        QStringList bound;
        const QDBusArgument shortcuts = results.value(QStringLiteral("shortcuts")).value<QDBusArgument>();
        QList<PortalShortcut> list;
        if (shortcuts.currentType() == QDBusArgument::ArrayType)
            shortcuts >> list;
        for (const PortalShortcut& s : list)
            bound << s.id + QLatin1Char('=') + s.properties.value(QStringLiteral("trigger_description")).toString();
        qCInfo(Log::hotkey).noquote() << QStringLiteral("门户快捷键已绑定：%1").arg(bound.join(QStringLiteral("，")));
    }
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
