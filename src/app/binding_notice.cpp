#include "app/binding_notice.h"

#include "core/log.h"
#include "core/preference_store.h"
#include "core/settings.h"
#include "core/texts/desktop.h"
#include "core/ui_text.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>

namespace zelk {

namespace {

const QString noticeShownKey = QStringLiteral("desktopBindingNoticeShown");
const QString mediaKeys = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString bindingRoot = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");

struct Binding {
    const char* id;
    const char* flag;
    const char* gnomeKey;
    TextKey name;
};
const Binding bindings[] = {
    {"zelk-toggle", "--toggle", "F2", txt::desktop::shortcutToggle},
    {"zelk-ask", "--ask", "F3", txt::desktop::shortcutAsk},
    {"zelk-cancel", "--cancel", "<Shift>Escape", txt::desktop::shortcutCancel},
};

QString gsettings(const QStringList& args, bool* ok) {
    QProcess p;
    p.start(QStringLiteral("gsettings"), args);
    *ok = p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromUtf8(*ok ? p.readAllStandardOutput() : p.readAllStandardError()).trimmed();
}

QString quoted(const QString& s) {
    QString escaped = s;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

} // namespace

QStringList withZelkBindingPaths(const QString& gsettingsList) {
    QStringList paths;
    static const QRegularExpression entry(QStringLiteral("'((?:[^'\\\\]|\\\\.)*)'"));
    for (auto it = entry.globalMatch(gsettingsList); it.hasNext();)
        paths << it.next().captured(1);
    for (const Binding& b : bindings) {
        const QString path = bindingRoot + QLatin1String(b.id) + QLatin1Char('/');
        if (!paths.contains(path))
            paths << path;
    }
    return paths;
}

QString addGnomeBindings(const QString& program) {
    bool ok = false;
    const QString current = gsettings({QStringLiteral("get"), mediaKeys, QStringLiteral("custom-keybindings")}, &ok);
    if (!ok)
        return current;
    for (const Binding& b : bindings) {
        const QString schema =
            mediaKeys + QStringLiteral(".custom-keybinding:") + bindingRoot + QLatin1String(b.id) + QLatin1Char('/');
        const QString name = uiText(b.name);
        for (const auto& [key, value] : {std::pair{QStringLiteral("name"), name},
                                         std::pair{QStringLiteral("command"), program + QLatin1Char(' ') + QLatin1String(b.flag)},
                                         std::pair{QStringLiteral("binding"), QString::fromLatin1(b.gnomeKey)}}) {
            const QString error = gsettings({QStringLiteral("set"), schema, key, value}, &ok);
            if (!ok)
                return error;
        }
    }
    QStringList items;
    for (const QString& path : withZelkBindingPaths(current))
        items << quoted(path);
    const QString error = gsettings({QStringLiteral("set"), mediaKeys, QStringLiteral("custom-keybindings"),
                                     QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']')},
                                    &ok);
    return ok ? QString() : error;
}

void showBindingNoticeOnce(const SessionFacts& facts, const SessionRoutes& routes) {
    if (routes.hotkeys != HotkeyRoute::desktopBinding)
        return;
    PreferenceStore& store = Settings::defaults();
    if (store.boolean(noticeShownKey).value_or(false))
        return;
    store.setValue(noticeShownKey, true);

    const QString list = QStringLiteral("F2 → zelk --toggle\nF3 → zelk --ask\nShift+Escape → zelk --cancel");
    auto* box =
        new QMessageBox(QMessageBox::Information, QStringLiteral("Zelk"), uiText(txt::desktop::bindingNotice{.bindings = list}));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* add = nullptr;
    if (facts.family == DesktopFamily::gnome) {
        add = box->addButton(uiText(txt::desktop::addBindings), QMessageBox::AcceptRole);
        box->addButton(uiText(txt::desktop::bindOwn), QMessageBox::RejectRole);
    }
    QObject::connect(box, &QMessageBox::buttonClicked, box, [add](QAbstractButton* clicked) {
        if (!add || clicked != add)
            return;
        const QString error = addGnomeBindings(QCoreApplication::applicationFilePath());
        if (error.isEmpty()) {
            qCInfo(Log::hotkey) << "已添加 GNOME 自定义快捷键";
            return;
        }
        qCInfo(Log::hotkey).noquote() << QStringLiteral("添加 GNOME 快捷键失败：%1").arg(error);
        auto* failed = new QMessageBox(QMessageBox::Warning, QStringLiteral("Zelk"),
                                       uiText(txt::desktop::addBindingsFailed{.error = error}));
        failed->setAttribute(Qt::WA_DeleteOnClose);
        failed->open();
    });
    box->open();
}

} // namespace zelk
