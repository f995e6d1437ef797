#include "desktop/desktop_fixture.h"
#include "support/test_env.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRect>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace zelk;

// The whole application as a user starts it, on the test desktop.
namespace {

QString zelkPath() { return qEnvironmentVariable("ZELK_BUILD_DIR") + QStringLiteral("/zelk"); }

struct Finished {
    bool finished = false;
    int exitCode = -1;
    QString output;
};

Finished runZelk(const QStringList& args, int timeoutMs) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(zelkPath(), args);
    Finished f;
    f.finished = p.waitForFinished(timeoutMs);
    if (!f.finished)
        p.kill(), p.waitForFinished(2000);
    f.exitCode = p.exitCode();
    f.output = QString::fromUtf8(p.readAll());
    return f;
}

// The tray item a process registered with the StatusNotifierWatcher: "service/path".
std::optional<std::pair<QString, QString>> trayItemOf(qint64 pid) {
    QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
                           QStringLiteral("org.kde.StatusNotifierWatcher"));
    if (!watcher.isValid())
        return std::nullopt;
    const auto items = watcher.property("RegisteredStatusNotifierItems").toStringList();
    auto* bus = QDBusConnection::sessionBus().interface();
    for (const auto& item : items) {
        const qsizetype slash = item.indexOf(u'/');
        const QString service = slash < 0 ? item : item.left(slash);
        const QString path = slash < 0 ? QStringLiteral("/StatusNotifierItem") : item.mid(slash);
        if (bus->servicePid(service).value() == pid)
            return std::pair{service, path};
    }
    return std::nullopt;
}

QString dbusSend(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("dbus-send"), QStringList{QStringLiteral("--session"), QStringLiteral("--print-reply")} + args);
    test::waitUntil([&] { return p.state() == QProcess::NotRunning; }, 10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Child processes of `pid`, from /proc.
QList<qint64> childrenOf(qint64 pid) {
    QList<qint64> children;
    for (const auto& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 child = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const auto fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == pid)
            children << child;
    }
    return children;
}

bool processGone(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const char state = line.at(line.lastIndexOf(')') + 2);
    return state == 'Z' || state == 'X';
}

bool mainWindowVisible() { return test::windowVisible(QStringLiteral("^Zelk$")); }

bool mapsLibrary(qint64 pid, const char* name) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

// The child of `pid` that runs the main window, or 0.
qint64 windowProcessOf(qint64 pid) {
    for (const qint64 child : childrenOf(pid)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(child));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("__main-window"))
            return child;
    }
    return 0;
}

class TrayApp : public ::testing::Test {
protected:
    void SetUp() override {
        ZELK_SKIP_WITHOUT_DESKTOP(false);
        if (!QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")))
            GTEST_SKIP() << "no StatusNotifierWatcher: run through tools/desktop-session.sh";
        // Model folders that hold their files keep the first-run window away;
        // the tray does not need working models.
        const QString models = home.path() + QStringLiteral("/models");
        const std::pair<const char*, QStringList> folders[] = {
            {"sherpa-onnx-x-asr-160ms-streaming-zipformer-transducer-zh-en-punct-int8-2026-06-05",
             {"encoder.onnx", "decoder.onnx", "joiner.onnx", "tokens.txt"}},
            {"sherpa-onnx-qwen3-asr-0.6B-int8-2026-03-25",
             {"conv_frontend.onnx", "encoder.onnx", "decoder.onnx", "tokenizer/vocab.json", "tokenizer/merges.txt",
              "tokenizer/tokenizer_config.json"}}};
        for (const auto& [name, files] : folders)
            for (const QString& file : files) {
                const QString path = models + u'/' + QLatin1String(name) + u'/' + file;
                QDir().mkpath(QFileInfo(path).path());
                QFile f(path);
                f.open(QIODevice::WriteOnly);
                f.write("x\n");
            }
        home.preferences().setValue(QStringLiteral("appLanguage"), QStringLiteral("zh"));
        app = std::make_unique<test::LaunchedApp>(zelkPath(), QStringList{},
                                                  QStringList{QStringLiteral("ZELK_MODEL_DIR=") + models});
        ASSERT_TRUE(test::waitUntil([&] { return bool(item = trayItemOf(app->pid())); }, 15000)) << app->output().toStdString();
    }

    QString menuLayout() {
        QDBusInterface sni(item->first, item->second, QStringLiteral("org.kde.StatusNotifierItem"));
        menuPath = sni.property("Menu").value<QDBusObjectPath>().path();
        return dbusSend({QStringLiteral("--dest=") + item->first, menuPath, QStringLiteral("com.canonical.dbusmenu.GetLayout"),
                         QStringLiteral("int32:0"), QStringLiteral("int32:-1"), QStringLiteral("array:string:")});
    }

    // The dbusmenu id of the item labelled `label`.
    static std::optional<int> menuId(const QString& layout, const QString& label) {
        const qsizetype at = layout.indexOf(QStringLiteral("string \"%1\"").arg(label));
        if (at < 0)
            return std::nullopt;
        static const QRegularExpression id(QStringLiteral("struct \\{\\s*int32 (\\d+)"));
        std::optional<int> found;
        for (auto it = id.globalMatch(layout.left(at)); it.hasNext();)
            found = it.next().captured(1).toInt();
        return found;
    }

    test::TestHome home;
    std::unique_ptr<test::LaunchedApp> app;
    std::optional<std::pair<QString, QString>> item;
    QString menuPath;
};

TEST_F(TrayApp, MenuReadableOverDBusAndQuitEndsEverything) {
    const QString layout = menuLayout();
    for (const char* label : {"打开 Zelk", "开始 / 停止听写（F2）", "历史", "检查更新…", "退出 Zelk"})
        EXPECT_TRUE(layout.contains(QString::fromUtf8(label))) << label << "\n" << layout.toStdString();

    // With the main window open the web engine runs helper processes.
    ASSERT_EQ(runZelk({QStringLiteral("--show")}, 10000).exitCode, 0);
    ASSERT_TRUE(test::waitUntil(mainWindowVisible, 20000)) << app->output().toStdString();
    const auto children = childrenOf(app->pid());
    EXPECT_FALSE(children.isEmpty());
    const auto quit = menuId(layout, QStringLiteral("退出 Zelk"));
    ASSERT_TRUE(quit) << layout.toStdString();
    dbusSend({QStringLiteral("--dest=") + item->first, menuPath, QStringLiteral("com.canonical.dbusmenu.Event"),
              QStringLiteral("int32:%1").arg(*quit), QStringLiteral("string:clicked"), QStringLiteral("variant:int32:0"),
              QStringLiteral("uint32:0")});
    const qint64 pid = app->pid();
    ASSERT_TRUE(test::waitUntil([&] { return processGone(pid); }, 10000)) << app->output().toStdString();
    for (const qint64 child : children)
        EXPECT_TRUE(test::waitUntil([&] { return processGone(child); }, 5000)) << "child " << child << " outlived zelk";
}

// The browser engine lives in the main window's own process: the tray never
// maps it, and closing the window ends that process.
TEST_F(TrayApp, OnlyTheWindowsProcessLoadsTheWebEngine) {
    const char* engine = "libQt6WebEngineCore";
    EXPECT_FALSE(mapsLibrary(app->pid(), engine));
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(runZelk({QStringLiteral("--show"), QStringLiteral("notes")}, 10000).exitCode, 0);
        ASSERT_TRUE(test::waitUntil(mainWindowVisible, 20000)) << app->output().toStdString();
        qint64 window = 0;
        ASSERT_TRUE(test::waitUntil([&] { return (window = windowProcessOf(app->pid())) != 0; }, 5000));
        EXPECT_TRUE(mapsLibrary(window, engine));
        EXPECT_FALSE(mapsLibrary(app->pid(), engine));
        // Closed by its keyboard shortcut, as a user would. The page handles the shortcut, so it is
        // pressed until the page has loaded and passed it on; a fresh browser engine under the
        // sanitizers takes a while to get there. Each press first brings the window forward again:
        // other tests of the run may map windows of their own and take the focus meanwhile. Only
        // the mapped window: the window's process can hold unmapped ones of the same title, and
        // activating one of those fails.
        ASSERT_TRUE(test::waitUntil(
            [&] {
                test::xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                               QStringLiteral("^Zelk$"), QStringLiteral("windowactivate"), QStringLiteral("--sync")});
                return test::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+w")}) && processGone(window);
            },
            45000))
            << app->output().toStdString();
        EXPECT_FALSE(mainWindowVisible());
        EXPECT_FALSE(mapsLibrary(app->pid(), engine));
    }
}

// The window's geometry on the screen, from the window manager's view.
std::optional<QRect> mainWindowGeometry() {
    QProcess p;
    p.start(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^Zelk$"),
             QStringLiteral("getwindowgeometry"), QStringLiteral("--shell")});
    test::waitUntil([&] { return p.state() == QProcess::NotRunning; }, 10000);
    QMap<QString, int> values;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
        const auto parts = line.split(u'=');
        if (parts.size() == 2)
            values[parts[0]] = parts[1].toInt();
    }
    if (!values.contains(QStringLiteral("WIDTH")))
        return std::nullopt;
    return QRect(values[QStringLiteral("X")], values[QStringLiteral("Y")], values[QStringLiteral("WIDTH")],
                 values[QStringLiteral("HEIGHT")]);
}

QString mainWindowState() {
    QProcess p;
    p.start(QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("xprop -id $(xdotool search --onlyvisible --name '^Zelk$' | "
                                                  "head -1) _NET_WM_STATE")});
    test::waitUntil([&] { return p.state() == QProcess::NotRunning; }, 10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool mainWindowMaximized() { return mainWindowState().contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT")); }

// Without a title bar, the window is resized from its edges (here narrowed:
// the test screen leaves no room to widen it); maximised and
// minimised, it comes back maximised when opened again.
TEST_F(TrayApp, MainWindowResizesFromItsEdgesAndComesBackMaximised) {
    ASSERT_EQ(runZelk({QStringLiteral("--show")}, 10000).exitCode, 0);
    ASSERT_TRUE(test::waitUntil(mainWindowVisible, 20000)) << app->output().toStdString();
    std::optional<QRect> before;
    ASSERT_TRUE(test::waitUntil([&] { return (before = mainWindowGeometry()) && before->width() > 0; }, 5000));
    const int y = before->center().y();
    const int edge = before->right() - 1;
    ASSERT_TRUE(test::xdotool({QStringLiteral("mousemove"), QString::number(edge),      QString::number(y),
                               QStringLiteral("sleep"),     QStringLiteral("0.3"),      QStringLiteral("mousedown"),
                               QStringLiteral("1"),         QStringLiteral("sleep"),    QStringLiteral("0.3"),
                               QStringLiteral("mousemove"), QString::number(edge - 40), QString::number(y),
                               QStringLiteral("sleep"),     QStringLiteral("0.3"),      QStringLiteral("mousemove"),
                               QString::number(edge - 80),  QString::number(y),         QStringLiteral("sleep"),
                               QStringLiteral("0.3"),       QStringLiteral("mouseup"),  QStringLiteral("1")}));
    std::optional<QRect> after;
    EXPECT_TRUE(test::waitUntil([&] { return (after = mainWindowGeometry()) && after->width() <= before->width() - 60; }, 5000))
        << before->width() << " -> " << (after ? after->width() : -1);

    // The top strip moves the window, as a title bar would (from where the pointer has travelled far
    // enough to tell a drag from a click).
    const QRect resized = mainWindowGeometry().value_or(*before);
    ASSERT_TRUE(test::xdotool({QStringLiteral("mousemove"),
                               QString::number(resized.x() + 200),
                               QString::number(resized.y() + 20),
                               QStringLiteral("sleep"),
                               QStringLiteral("0.3"),
                               QStringLiteral("mousedown"),
                               QStringLiteral("1"),
                               QStringLiteral("sleep"),
                               QStringLiteral("0.3"),
                               QStringLiteral("mousemove"),
                               QString::number(resized.x() + 220),
                               QString::number(resized.y() + 40),
                               QStringLiteral("sleep"),
                               QStringLiteral("0.3"),
                               QStringLiteral("mousemove"),
                               QString::number(resized.x() + 300),
                               QString::number(resized.y() + 60),
                               QStringLiteral("sleep"),
                               QStringLiteral("0.3"),
                               QStringLiteral("mouseup"),
                               QStringLiteral("1")}));
    std::optional<QRect> moved;
    EXPECT_TRUE(test::waitUntil([&] { return (moved = mainWindowGeometry()) && moved->x() >= resized.x() + 30; }, 5000))
        << resized.x() << " -> " << (moved ? moved->x() : -1);

    // A double click on the top strip maximises, as on a title bar. Clicked again if it did not:
    // right after the window manager's move, the first press can be taken as the end of that drag.
    const QRect now = mainWindowGeometry().value_or(*before);
    bool maximised = false;
    for (int attempt = 0; attempt < 3 && !maximised; ++attempt) {
        ASSERT_TRUE(test::xdotool({QStringLiteral("mousemove"), QString::number(now.x() + 200), QString::number(now.y() + 20),
                                   QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("click"),
                                   QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")}));
        maximised = test::waitUntil(mainWindowMaximized, 4000);
    }
    ASSERT_TRUE(maximised) << mainWindowState().toStdString();
    // Asked again until it is done: a window that is still settling into its maximised state can refuse.
    ASSERT_TRUE(test::waitUntil(
        [] {
            test::xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                           QStringLiteral("^Zelk$"), QStringLiteral("windowminimize")});
            return test::waitUntil([] { return !mainWindowVisible(); }, 1000);
        },
        10000));
    ASSERT_EQ(runZelk({QStringLiteral("--show"), QStringLiteral("history")}, 10000).exitCode, 0);
    ASSERT_TRUE(test::waitUntil(mainWindowVisible, 20000));
    EXPECT_TRUE(test::waitUntil(mainWindowMaximized, 5000)) << "opened again, the window lost its maximised state";
}

TEST_F(TrayApp, SecondLaunchWakesTheFirstAndExits) {
    ASSERT_TRUE(test::waitUntil([&] { return app->output().contains(QStringLiteral("Zelk 启动完成")); }, 10000));
    EXPECT_FALSE(mainWindowVisible());
    // The copy waits 1.5 s for an older one that may be quitting; the rest is
    // start-up. The time is recorded, not asserted: this machine is shared.
    QElapsedTimer timer;
    timer.start();
    const auto second = runZelk({}, 15000);
    RecordProperty("secondLaunchMs", int(timer.elapsed()));
    EXPECT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(second.output.contains(QStringLiteral("已有 Zelk 在运行（pid %1），唤起它后退出").arg(app->pid())))
        << second.output.toStdString();
    EXPECT_TRUE(test::waitUntil(mainWindowVisible, 20000)) << "the first copy shows its main window\n"
                                                           << app->output().toStdString();
}

TEST_F(TrayApp, RemoteCommandsReachTheRunningCopy) {
    const auto show = runZelk({QStringLiteral("--show"), QStringLiteral("history")}, 10000);
    EXPECT_EQ(show.exitCode, 0) << show.output.toStdString();
    EXPECT_EQ(runZelk({QStringLiteral("--show"), QStringLiteral("nowhere")}, 10000).exitCode, 2);
    EXPECT_EQ(runZelk({QStringLiteral("--cancel")}, 10000).exitCode, 0);
}

TEST(TrayAppAbsent, RemoteCommandWithoutARunningCopyFails) {
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    const auto run = runZelk({QStringLiteral("--toggle")}, 10000);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output.contains(QStringLiteral("Zelk is not running"))) << run.output.toStdString();
}

} // namespace
