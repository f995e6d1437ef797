// The running application as a user has it: the `zelk` tray started in a fresh
// home with the real English streaming model, driven by its own commands
// (`zelk --toggle`, `zelk --show`), a private PulseAudio daemon's FIFO
// microphone fed with speech at a microphone's pace, and mousepad as the
// target; watched through /proc. Run it on the test desktop:
//
//   tools/desktop-session.sh build/release/bench/bench_app rest window soak=50 recording session=10
//
// Each scenario prints "name: value" lines. $ZELK_BENCH_PROGRAM measures
// another build's zelk (for before/after figures).
#include "asr/asr_test_support.h"
#include "asr/model_locator.h"
#include "audio/pulse_daemon.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace zelk;
using namespace zelk::test;

namespace {

// ---- /proc ------------------------------------------------------------------

QByteArray readProc(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

qint64 statusKiB(qint64 pid, const char* field) {
    const QRegularExpression re(QStringLiteral("%1:\\s+(\\d+)").arg(QLatin1String(field)));
    return re.match(QString::fromLatin1(readProc(QStringLiteral("/proc/%1/status").arg(pid)))).captured(1).toLongLong();
}

double rssMiB(qint64 pid) { return statusKiB(pid, "VmRSS") / 1024.0; }

double pssMiB(qint64 pid) {
    const QRegularExpression re(QStringLiteral("Pss:\\s+(\\d+)"));
    return re.match(QString::fromLatin1(readProc(QStringLiteral("/proc/%1/smaps_rollup").arg(pid)))).captured(1).toLongLong() /
           1024.0;
}

bool maps(qint64 pid, const char* what) { return readProc(QStringLiteral("/proc/%1/maps").arg(pid)).contains(what); }

QList<qint64> childrenOf(qint64 pid) {
    QList<qint64> out;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 child = name.toLongLong(&ok);
        if (!ok)
            continue;
        const QByteArray stat = readProc(QStringLiteral("/proc/%1/stat").arg(child));
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == pid)
            out << child;
    }
    return out;
}

double treeRssMiB(qint64 pid) {
    double sum = rssMiB(pid);
    for (qint64 child : childrenOf(pid))
        sum += treeRssMiB(child);
    return sum;
}

struct ThreadSample {
    QString name;
    qint64 cpuTicks = 0; // utime + stime
    qint64 switches = 0; // voluntary context switches: each is a sleep after a wake-up
};

QMap<qint64, ThreadSample> threads(qint64 pid) {
    QMap<qint64, ThreadSample> out;
    const QString task = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString dir = task + u'/' + tid;
        const QByteArray stat = readProc(dir + QStringLiteral("/stat"));
        const QList<QByteArray> f = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (f.size() < 13)
            continue;
        ThreadSample s;
        s.name = QString::fromUtf8(readProc(dir + QStringLiteral("/comm"))).trimmed();
        s.cpuTicks = f[11].toLongLong() + f[12].toLongLong();
        const QRegularExpression re(QStringLiteral("voluntary_ctxt_switches:\\s+(\\d+)"));
        s.switches = re.match(QString::fromLatin1(readProc(dir + QStringLiteral("/status")))).captured(1).toLongLong();
        out.insert(tid.toLongLong(), s);
    }
    return out;
}

struct Activity {
    double cpuPercent = 0; // of one core
    double wakeupsPerSecond = 0;
    int threadCount = 0;
    // Per thread name (threads of one name summed): CPU % and wake-ups/s.
    QMap<QString, std::pair<double, double>> byName;
};

// What the process does during `seconds`, from its threads' counters.
Activity watch(qint64 pid, double seconds) {
    const auto before = threads(pid);
    QElapsedTimer timer;
    timer.start();
    QThread::msleep(qint64(seconds * 1000));
    const auto after = threads(pid);
    const double elapsed = timer.elapsed() / 1000.0;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    Activity a;
    a.threadCount = int(after.size());
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const ThreadSample old = before.value(it.key(), ThreadSample{it->name, 0, 0});
        const double cpu = (it->cpuTicks - old.cpuTicks) / ticks / elapsed * 100;
        const double wakeups = (it->switches - old.switches) / elapsed;
        a.cpuPercent += cpu;
        a.wakeupsPerSecond += wakeups;
        auto& named = a.byName[it->name];
        named.first += cpu;
        named.second += wakeups;
    }
    return a;
}

void print(const char* key, double value, const char* unit = "") { std::printf("  %-34s %10.1f %s\n", key, value, unit); }
void print(const char* key, const QString& value) { std::printf("  %-34s %s\n", key, qPrintable(value)); }

void printActivity(const Activity& a, int top = 8) {
    print("cpu", a.cpuPercent, "% of a core");
    print("wake-ups", a.wakeupsPerSecond, "/s");
    print("threads", a.threadCount);
    QList<std::pair<QString, std::pair<double, double>>> rows;
    for (auto it = a.byName.cbegin(); it != a.byName.cend(); ++it)
        rows.append({it.key(), it.value()});
    std::sort(rows.begin(), rows.end(), [](const auto& x, const auto& y) {
        return x.second.first + x.second.second / 100 > y.second.first + y.second.second / 100;
    });
    for (int i = 0; i < std::min<int>(top, int(rows.size())); ++i)
        std::printf("    thread %-24s %6.1f %% %8.1f wake-ups/s\n", qPrintable(rows[i].first), rows[i].second.first,
                    rows[i].second.second);
}

int countThreads(qint64 pid, const QString& prefix) {
    int n = 0;
    for (const ThreadSample& t : threads(pid))
        n += t.name.startsWith(prefix);
    return n;
}

double median(QList<double> v) {
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// ---- the application ---------------------------------------------------------

QString program() {
    const QString other = qEnvironmentVariable("ZELK_BENCH_PROGRAM");
    return other.isEmpty() ? QStringLiteral(ZELK_BUILD_DIR "/zelk") : other;
}

// CPU time (user + system) of running `zelk args` to its end, in ms.
double cpuMsOf(const QStringList& args) {
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program(), args);
    p.waitForFinished(30000);
    getrusage(RUSAGE_CHILDREN, &after);
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(after.ru_utime) - ms(before.ru_utime) + ms(after.ru_stime) - ms(before.ru_stime);
}

class Tray {
public:
    Tray() {
        const QString home = m_home.path();
        for (const char* sub : {"config", "data", "cache"})
            QDir().mkpath(home + u'/' + QLatin1String(sub));
        qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/cache")).toUtf8());
        const QString silent = syntheticModel(QStringLiteral("offline-silent"));
        m_models.install(ModelLocator::streamingModelName, sharedModelsDir());
        m_models.install(kFinalPass, silent);
        const QString catalogue = home + QStringLiteral("/catalogue.json");
        QFile file(catalogue);
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral(R"({"models": [{"name": "%1", "role": "finalPass", "kind": "transducer",
            "languages": ["en"], "bytes": 2600, "source": "https://models.invalid/",
            "files": [{"use": "encoder", "pattern": "encoder.onnx"}, {"use": "decoder", "pattern": "decoder.onnx"},
                      {"use": "joiner", "pattern": "joiner.onnx"}, {"use": "tokens", "pattern": "tokens.txt"}]}]})")
                       .arg(kFinalPass)
                       .toUtf8());
        file.close();
        qputenv("ZELK_MODEL_CATALOGUE", catalogue.toUtf8());
        qputenv("PULSE_SERVER", m_pulse.server().toUtf8());
        qputenv("QT_LOGGING_RULES", "cn.zelk.mac.*.debug=true");
        QFile prefs(home + QStringLiteral("/config/Zelk/preferences.json"));
        QDir().mkpath(QFileInfo(prefs).path());
        prefs.open(QIODevice::WriteOnly);
        prefs.write(R"({"cloudPolishUserDisabled": true})");
        prefs.close();
        cpuMsOf({QStringLiteral("models"), QStringLiteral("use"), QStringLiteral("final"), kFinalPass});

        m_mousepad.setProgram(QStringLiteral("mousepad"));
        m_mousepad.setArguments({QStringLiteral("--disable-server")});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        m_mousepad.setProcessEnvironment(env);
        m_mousepad.start();

        m_app.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_app, &QProcess::readyRead, [this] { m_log += QString::fromUtf8(m_app.readAll()); });
        m_app.start(program(), {});
        m_started.start();
        if (!waitForLog(QStringLiteral("识别引擎已就绪"), 1, 90000) || !waitForLog(QStringLiteral("Zelk 启动完成"), 1, 10000))
            std::fprintf(stderr, "bench_app: zelk did not become ready:\n%s\n", qPrintable(m_log.right(3000)));
    }
    ~Tray() {
        m_app.terminate();
        m_app.waitForFinished(5000);
        m_mousepad.kill();
        m_mousepad.waitForFinished(2000);
    }

    bool ok() const { return m_pulse.failure().isEmpty() && m_app.state() == QProcess::Running; }
    qint64 pid() const { return m_app.processId(); }
    const QString& log() const { return m_log; }
    qint64 msSinceStart() const { return m_started.elapsed(); }

    bool waitForLog(const QString& line, int times, int timeoutMs) {
        return waitUntil([&] { return m_log.count(line) >= times; }, timeoutMs);
    }
    void command(const QStringList& args) {
        QProcess p;
        p.start(program(), args);
        waitUntil([&] { return p.state() == QProcess::NotRunning; }, 10000);
    }

    // One dictation of `speechSeconds` (the sample sentence, repeated) into mousepad.
    bool dictate(double speechSeconds) {
        const int frames = int(m_log.count(QStringLiteral("麦克风首帧到达")));
        const int done = int(m_log.count(QStringLiteral("识别完成")));
        command({QStringLiteral("--toggle")});
        if (!waitForLog(QStringLiteral("麦克风首帧到达"), frames + 1, 20000))
            return false;
        speak(speechSeconds);
        command({QStringLiteral("--toggle")});
        return waitForLog(QStringLiteral("识别完成"), done + 1, 60000);
    }

    // Feeds the sample sentence at a microphone's pace for `seconds`, then a
    // little silence, keeping this thread's event loop (and the log) going.
    void speak(double seconds) {
        const QByteArray sentence = SpeechSample::get().pcm48k + silence48k(0.4);
        QByteArray audio;
        while (audio.size() < qsizetype(seconds * 48000 * 2))
            audio += sentence;
        audio += silence48k(0.6);
        std::atomic<bool> fed{false};
        std::thread feeder([&] {
            m_pulse.feedInRealTime(audio);
            fed = true;
        });
        waitUntil([&] { return fed.load(); }, int(seconds * 1000) + 60000);
        feeder.join();
    }

    // While speaking for `seconds`, runs `during` on another thread.
    template <typename F>
    auto speakWhile(double seconds, F during) {
        decltype(during()) result{};
        std::thread measurer([&] { result = during(); });
        speak(seconds);
        measurer.join();
        return result;
    }

private:
    static inline const QString kFinalPass = QStringLiteral("zelk-test-final-silent");
    QTemporaryDir m_home;
    ModelRoot m_models;
    PulseDaemon m_pulse;
    QProcess m_mousepad;
    QProcess m_app;
    QString m_log;
    QElapsedTimer m_started;
};

// ---- scenarios ------------------------------------------------------------

void rest(Tray& tray) {
    std::puts("rest: the tray 20 s after the engines are ready, no window, no dictation yet");
    QThread::sleep(20);
    print("rss", rssMiB(tray.pid()), "MiB");
    print("pss", pssMiB(tray.pid()), "MiB");
    print("GL driver mapped (llvmpipe)", maps(tray.pid(), "swrast_dri") || maps(tray.pid(), "libLLVM") ? 1 : 0);
    print("QtWebEngine mapped", maps(tray.pid(), "libQt6WebEngineCore") ? 1 : 0);
    printActivity(watch(tray.pid(), 20));
    QList<double> version, text, chinese;
    for (int i = 0; i < 10; ++i) {
        version << cpuMsOf({QStringLiteral("--version")});
        text << cpuMsOf({QStringLiteral("text"), QStringLiteral("hello world")});
        chinese << cpuMsOf({QStringLiteral("text"), QStringLiteral("明天下午三点开会")});
    }
    print("zelk --version cpu (median of 10)", median(version), "ms");
    print("zelk text (Latin) cpu (median)", median(text), "ms");
    print("zelk text (Chinese) cpu (median)", median(chinese), "ms");
}

void window(Tray& tray, int rounds) {
    std::printf("window: %d opens with `zelk --show` and closes with Ctrl+W\n", rounds);
    const double alone = rssMiB(tray.pid());
    print("tray rss before", alone, "MiB");
    QList<double> opens;
    for (int i = 0; i < rounds; ++i) {
        const int before = int(tray.log().count(QStringLiteral("主窗口页面就绪")));
        tray.command({QStringLiteral("--show"), QStringLiteral("history")});
        if (!tray.waitForLog(QStringLiteral("主窗口页面就绪"), before + 1, 30000)) {
            std::puts("  the page did not report ready");
            return;
        }
        static const QRegularExpression ms(QStringLiteral("主窗口页面就绪：打开后 (\\d+) ms"));
        QRegularExpressionMatch last;
        for (auto it = ms.globalMatch(tray.log()); it.hasNext();)
            last = it.next();
        opens << last.captured(1).toDouble();
        QThread::sleep(2);
        qint64 child = 0;
        for (qint64 c : childrenOf(tray.pid()))
            if (readProc(QStringLiteral("/proc/%1/cmdline").arg(c)).contains("__main-window"))
                child = c;
        std::printf("  round %d: open %.0f ms; tray %.1f MiB, window process tree %.1f MiB, QtWebEngine in tray %d\n", i + 1,
                    opens.last(), rssMiB(tray.pid()), child ? treeRssMiB(child) : 0.0,
                    maps(tray.pid(), "libQt6WebEngineCore") ? 1 : 0);
        // Closed by its keyboard shortcut, as a user would; the key is sent again until the process is gone
        // (the first may arrive before the window manager has given the window the focus).
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Zelk$"),
                           QStringLiteral("windowactivate"), QStringLiteral("--sync")});
        const bool closed = waitUntil(
            [&] {
                QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+w")});
                return child && !QFile::exists(QStringLiteral("/proc/%1").arg(child));
            },
            20000);
        if (!closed) {
            std::puts("  the window did not close");
            return;
        }
        QThread::sleep(5);
        std::printf("  round %d: closed; tray %.1f MiB\n", i + 1, rssMiB(tray.pid()));
    }
    print("open, show -> page ready (median)", median(opens), "ms");
    print("tray rss after the last close", rssMiB(tray.pid()), "MiB");
}

void soak(Tray& tray, int dictations) {
    std::printf("soak: %d dictations of about 3 s into mousepad, then 40 s of rest\n", dictations);
    const Activity start = watch(tray.pid(), 10);
    const int pulseStart = countThreads(tray.pid(), QStringLiteral("pulse"));
    int failed = 0;
    for (int i = 0; i < dictations; ++i)
        failed += !tray.dictate(3.0);
    QThread::sleep(40);
    const Activity after = watch(tray.pid(), 20);
    print("dictations that did not finish", failed);
    std::puts("  before the first dictation:");
    printActivity(start, 4);
    std::puts("  40 s after the last dictation:");
    printActivity(after);
    print("PulseAudio threads before", pulseStart);
    print("PulseAudio threads after", countThreads(tray.pid(), QStringLiteral("pulse")));
    print("rss after", rssMiB(tray.pid()), "MiB");
}

void recording(Tray& tray) {
    std::puts("recording: 10 s measured in the middle of 20 s of speech");
    const int frames = int(tray.log().count(QStringLiteral("麦克风首帧到达")));
    tray.command({QStringLiteral("--toggle")});
    tray.waitForLog(QStringLiteral("麦克风首帧到达"), frames + 1, 20000);
    const Activity a = tray.speakWhile(20, [&] {
        QThread::sleep(5);
        return watch(tray.pid(), 10);
    });
    tray.command({QStringLiteral("--toggle")});
    printActivity(a, 12);
    tray.waitForLog(QStringLiteral("识别完成"), int(tray.log().count(QStringLiteral("识别完成"))) + 1, 60000);
}

void session(Tray& tray, int minutes) {
    std::printf("session: one dictation of %d minutes of speech, resident memory every 30 s\n", minutes);
    const int frames = int(tray.log().count(QStringLiteral("麦克风首帧到达")));
    tray.command({QStringLiteral("--toggle")});
    tray.waitForLog(QStringLiteral("麦克风首帧到达"), frames + 1, 20000);
    const QList<std::pair<double, double>> series = tray.speakWhile(minutes * 60.0, [&] {
        QList<std::pair<double, double>> out;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < minutes * 60'000) {
            out.append({t.elapsed() / 60000.0, rssMiB(tray.pid())});
            QThread::sleep(30);
        }
        return out;
    });
    tray.command({QStringLiteral("--toggle")});
    tray.waitForLog(QStringLiteral("识别完成"), int(tray.log().count(QStringLiteral("识别完成"))) + 1, 120000);
    for (const auto& [m, mib] : series)
        std::printf("    %5.1f min %8.1f MiB\n", m, mib);
    // Least squares over the second half on: the first minutes fill caches and pools.
    QList<std::pair<double, double>> tail = series.mid(series.size() / 2);
    const double n = tail.size();
    if (n >= 2) {
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const auto& [x, y] : tail)
            sx += x, sy += y, sxx += x * x, sxy += x * y;
        print("growth over the second half", (n * sxy - sx * sy) / (n * sxx - sx * sx), "MiB/min");
    }
    QThread::sleep(10);
    print("rss 10 s after the session", rssMiB(tray.pid()), "MiB");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qputenv("ZELK_SOURCE_DIR", ZELK_SOURCE_DIR);
    qputenv("ZELK_BUILD_DIR", ZELK_BUILD_DIR);
    if (sharedModelsDir().isEmpty() || SpeechSample::get().pcm48k.isEmpty()) {
        std::fputs("bench_app: needs ../shared/models, espeak-ng and sox\n", stderr);
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("bench_app: run it through tools/desktop-session.sh\n", stderr);
        return 1;
    }
    Tray tray;
    if (!tray.ok()) {
        std::fputs("bench_app: the tray did not start\n", stderr);
        return 1;
    }
    std::printf("zelk: %s (ready %lld ms after start)\n", qPrintable(program()), tray.msSinceStart());
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const QString name = arg.section(u'=', 0, 0);
        const int n = arg.section(u'=', 1).toInt();
        if (name == QLatin1String("rest"))
            rest(tray);
        else if (name == QLatin1String("window"))
            window(tray, n > 0 ? n : 5);
        else if (name == QLatin1String("soak"))
            soak(tray, n > 0 ? n : 50);
        else if (name == QLatin1String("recording"))
            recording(tray);
        else if (name == QLatin1String("session"))
            session(tray, n > 0 ? n : 10);
        else
            std::fprintf(stderr, "bench_app: unknown scenario %s\n", argv[i]);
        std::fflush(stdout);
    }
    return 0;
}
