#pragma once

#include <QDBusContext>
#include <QObject>
#include <QString>

#include <functional>

namespace zelk {

// The running copy's D-Bus interface (name cn.zelk.mac, object /cn/zelk/mac),
// so users can bind their own shortcuts where global keys cannot be grabbed
// (Wayland, tiling window managers): `zelk --toggle` and friends call it.
class ControlService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "cn.zelk.mac.Control")
public:
    static constexpr const char* serviceName = "cn.zelk.mac";
    static constexpr const char* objectPath = "/cn/zelk/mac";
    static constexpr const char* interfaceName = "cn.zelk.mac.Control";

    struct Handlers {
        std::function<void()> toggle;
        std::function<void()> ask;
        std::function<void()> cancel;
        // A page name, or empty for the current page.
        std::function<void(const QString& page)> show;
    };

    // The longest page name accepted; longer ones are refused before any handler
    // sees them.
    static constexpr qsizetype maxPageChars = 64;

    explicit ControlService(Handlers handlers, QObject* parent = nullptr);
    // Claims the name on the session bus; false when another owner holds it.
    // The connection keeps reading whatever size a peer's call has.
    bool registerOnSessionBus();

public Q_SLOTS:
    Q_SCRIPTABLE void Toggle();
    Q_SCRIPTABLE void Ask();
    Q_SCRIPTABLE void Cancel();
    Q_SCRIPTABLE void Show(const QString& page);

private:
    Handlers m_handlers;
};

// Client side: calls `method` (with optional arguments) on the running copy.
// Answers an empty text on success, else the reason.
QString callRunningCopy(const QString& method, const QVariantList& arguments = {});

} // namespace zelk
