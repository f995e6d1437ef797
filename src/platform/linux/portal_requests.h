#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <QVariantMap>

#include <functional>

namespace zelk {

inline const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString portalObjectPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Calls to one desktop portal interface whose results come later, as the
// Response signal of a request object (the desktop may first ask the user).
// Nothing blocks: a portal can be slow to start.
class PortalRequests final : public QObject {
    Q_OBJECT
public:
    using Answer = std::function<void(uint response, const QVariantMap& results)>;
    using Failure = std::function<void(const QString& why)>;

    PortalRequests(QDBusConnection bus, QString interface, QObject* parent = nullptr);

    // Calls `method` with `args` and then `options` (a fresh handle_token added).
    // `answer` gets the Response; `failed` an error of the call itself.
    void call(const QString& method, QList<QVariant> args, QVariantMap options, Answer answer, Failure failed);
    // A token unique within this connection, for handle and session tokens.
    QString token(const QString& prefix);

    const QDBusConnection& bus() const { return m_bus; }
    const QString& interface() const { return m_interface; }

private Q_SLOTS:
    void onResponse(const QDBusMessage& message);

private:
    QDBusConnection m_bus;
    QString m_interface;
    QHash<QString, Answer> m_pending; // request path → answer
};

// An object path from a portal's results, sent as a string or as a path.
QString portalObjectPathOf(const QVariant& value);

// Tells the portal which desktop entry we are (xdg-desktop-portal 1.21 and
// later refuse a host program's calls until it has); once per connection.
// `then` runs when the registry has answered, also when the portal has none.
void registerWithPortal(const QDBusConnection& bus, const QString& appId, QObject* context, std::function<void()> then);

} // namespace zelk
