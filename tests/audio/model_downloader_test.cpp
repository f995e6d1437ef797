#include "asr/asr_model_downloader.h"
#include "asr/model_locator.h"
#include "audio/log_capture.h"
#include "audio/model_archives.h"
#include "core/clock.h"
#include "core/settings.h"
#include "core/texts/asr.h"
#include "support/loopback_http_server.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonValue>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace zelk;
using namespace zelk::test;
using namespace std::chrono_literals;

namespace {

using Phase = ASRModelDownloader::Phase;
using Kind = Phase::Kind;
using Reply = LoopbackHttpServer::Response;

const QString streaming = ModelLocator::streamingModelName;
const QString qwen = ModelLocator::qwen3ModelName;
QString notFound() { return uiText(txt::asr::modelNotFound); }

// Writes `bytes` to `path`, making its folders.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

class ModelDownloader : public testing::Test {
protected:
    void SetUp() override {
        m_modelDirEnv = qgetenv(ModelLocator::modelDirEnv);
        qunsetenv(ModelLocator::modelDirEnv);
        home.preferences().setValue(Settings::Key::appLanguage, QJsonValue("en"));
        const Archives& a = Archives::get();
        models = {{streaming, double(a.bytes[streaming].size())},
                  {qwen, double(a.bytes[qwen].size()), OfflineModelKind::Family::qwen3}};
        serveFrom("/primary");
        server.setHandler([this](const LoopbackHttpServer::Request& request) { return route(request.path); });
    }
    void TearDown() override {
        if (!m_modelDirEnv.isNull())
            qputenv(ModelLocator::modelDirEnv, m_modelDirEnv);
    }

    // Which paths answer what: by default every archive under /primary and /fallback.
    std::function<Reply(const QString&)> route;
    void serveFrom(const QString& prefix, std::function<Reply(const QString& name)> other = {}) {
        route = [prefix, other](const QString& path) {
            const QString name = path.section('/', -1).chopped(int(strlen(".tar.bz2")));
            if (path.startsWith(prefix + "/") && Archives::get().bytes.contains(name))
                return Reply::bytes(Archives::get().bytes[name]);
            return other ? other(path) : Reply::withStatus(404);
        };
    }
    QString base(const QString& prefix) const { return server.baseUrl().toString() + prefix; }

    std::unique_ptr<ASRModelDownloader> make(std::optional<qint64> capacity = 100'000'000'000) {
        ModelDownloadConfig config;
        config.models = models;
        config.makerMirror = base("/primary");
        config.fallback = base("/fallback");
        config.availableCapacity = [capacity] { return capacity; };
        if (unpackLimit)
            config.unpackLimit = [limit = *unpackLimit](const RecognitionModel&) { return limit; };
        auto d = std::make_unique<ASRModelDownloader>(config, clock);
        QObject::connect(d.get(), &ASRModelDownloader::phaseChanged, [this, raw = d.get()] { phases.append(raw->phase()); });
        QObject::connect(d.get(), &ASRModelDownloader::progressChanged,
                         [this, raw = d.get()] { progress.append(raw->progress()); });
        d->onInstalled = [this] { ++installed; };
        return d;
    }
    bool settle(ASRModelDownloader& d, int ms = 30000) {
        return waitUntil([&] { return !d.isBusy(); }, ms);
    }
    QString modelDir(const QString& name) const { return ModelLocator::cacheDir() + "/" + name; }
    void preinstall(const QString& name) { Archives::fillModel(modelDir(name), 100); }
    QStringList cacheEntries() const {
        return QDir(ModelLocator::cacheDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // What the cache holds besides the lock file.
    QStringList leftovers() const {
        QStringList entries = cacheEntries();
        entries.removeAll(".download.lock");
        return entries;
    }

    TestHome home;
    VirtualClock clock;
    LoopbackHttpServer server;
    QList<RecognitionModel> models;
    QList<Phase> phases;
    QList<double> progress;
    std::optional<qint64> unpackLimit;
    int installed = 0;
    LogCapture log;
    QByteArray m_modelDirEnv;
};

TEST_F(ModelDownloader, InstallsEveryMissingModelWithProgressInQuarterMebibyteSteps) {
    auto d = make();
    EXPECT_EQ(d->missing().size(), 2);
    d->start();
    ASSERT_TRUE(settle(*d));
    EXPECT_EQ(d->phase(), Phase{}) << d->phase().detail.toStdString();
    EXPECT_EQ(installed, 1);
    EXPECT_TRUE(d->missing().isEmpty());
    EXPECT_TRUE(QFile::exists(modelDir(streaming) + "/tokens.txt"));
    EXPECT_TRUE(QFile::exists(modelDir(qwen) + "/encoder.int8.onnx"));
    EXPECT_EQ(leftovers(), (QStringList{qwen, streaming})); // no archives, .part files or staging left

    const QList<Phase> expectedPhases{{Kind::downloading, {}, {}, {}}, {Kind::extracting, {}, {}, {}},
                                      {Kind::downloading, {}, {}, {}}, {Kind::extracting, {}, {}, {}},
                                      {Kind::downloading, {}, {}, {}}, {}};
    EXPECT_EQ(phases, expectedPhases);

    // 5 MiB of the first archive: a report at least every 256 KiB received
    // (never more often), then one per finished model.
    const double total = models[0].bytes + models[1].bytes;
    ASSERT_GE(progress.size(), 4);
    const qsizetype firstModelDone = progress.indexOf(models[0].bytes / total);
    ASSERT_GE(firstModelDone, 0);
    EXPECT_GE(firstModelDone, 4) << "no finer than 2 MiB steps";
    EXPECT_LE(firstModelDone, 5 * 4 + 1);
    for (qsizetype i = 1; i < progress.size(); ++i)
        EXPECT_GT(progress[i], progress[i - 1]) << i;
    for (qsizetype i = 1; i < firstModelDone; ++i)
        EXPECT_GE((progress[i] - progress[i - 1]) * total, double(ASRModelDownloader::progressStepBytes) - 0.5) << i;
    EXPECT_EQ(progress.last(), 1.0);
    EXPECT_EQ(log.count(QStringLiteral("模型安装完成：") + streaming), 1);
    EXPECT_EQ(log.count(QStringLiteral("模型安装完成：") + qwen), 1);
}

TEST_F(ModelDownloader, NothingMissingOnlyResetsThePhase) {
    preinstall(streaming);
    preinstall(qwen);
    auto d = make();
    d->start();
    EXPECT_EQ(d->phase(), Phase{});
    EXPECT_EQ(installed, 0);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ModelDownloader, OnlyTheMissingModelIsFetchedAndTheOtherIsUntouched) {
    preinstall(streaming);
    Archives::write(modelDir(streaming) + "/tokens.txt", "installed before\n");
    auto d = make();
    EXPECT_EQ(d->missing(), (QList<RecognitionModel>{models[1]}));
    d->start();
    ASSERT_TRUE(settle(*d));
    EXPECT_EQ(d->phase(), Phase{});
    // How many steps show depends on how the bytes arrive; the download ends whole.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 1.0);
    EXPECT_EQ(server.requestCount("/primary/" + streaming + ".tar.bz2"), 0);
    QFile f(modelDir(streaming) + "/tokens.txt");
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), "installed before\n");
}

// A folder with the right name but not everything in it is not installed:
// it is listed as missing and replaced by the download.
TEST_F(ModelDownloader, IncompleteFolderCountsAsMissingAndIsReplaced) {
    struct Case {
        const char* name;
        std::function<void(const QString& dir)> damage;
    };
    const std::vector<Case> cases{
        {"empty folder",
         [](const QString& dir) {
             QDir(dir).removeRecursively();
             QDir().mkpath(dir);
         }},
        {"joiner missing", [](const QString& dir) { QFile::remove(dir + "/joiner.int8.onnx"); }},
        {"empty tokens", [](const QString& dir) { Archives::write(dir + "/tokens.txt", ""); }},
        {"tokens is a folder",
         [](const QString& dir) {
             QFile::remove(dir + "/tokens.txt");
             QDir().mkpath(dir + "/tokens.txt");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(ModelLocator::cacheDir()).removeRecursively();
        preinstall(qwen);
        preinstall(streaming);
        c.damage(modelDir(streaming));
        auto d = make();
        ASSERT_EQ(d->missing(), (QList<RecognitionModel>{models[0]}));
        d->start();
        ASSERT_TRUE(settle(*d));
        EXPECT_EQ(d->phase(), Phase{}) << d->phase().detail.toStdString();
        EXPECT_TRUE(d->missing().isEmpty());
        EXPECT_EQ(QFileInfo(modelDir(streaming) + "/encoder.int8.onnx").size(), 5 * 1024 * 1024);
        EXPECT_EQ(leftovers(), (QStringList{qwen, streaming}));
    }
}

TEST_F(ModelDownloader, ModelUnderTheEnvironmentRootCountsAsPresent) {
    QTemporaryDir root;
    Archives::fillModel(root.path() + "/" + streaming, 10);
    qputenv(ModelLocator::modelDirEnv, root.path().toUtf8());
    auto d = make();
    EXPECT_EQ(d->missing(), (QList<RecognitionModel>{models[1]}));
}

TEST_F(ModelDownloader, PrimaryFailureFallsBackToTheSecondSource) {
    serveFrom("/fallback");
    auto d = make();
    d->start();
    ASSERT_TRUE(settle(*d));
    EXPECT_EQ(d->phase(), Phase{}) << d->phase().detail.toStdString();
    EXPECT_EQ(installed, 1);
    EXPECT_EQ(server.requestCount("/primary/" + streaming + ".tar.bz2"), 1);
    EXPECT_EQ(server.requestCount("/fallback/" + streaming + ".tar.bz2"), 1);
    EXPECT_EQ(log.count(QStringLiteral("主源下载失败（Bad server response from 127.0.0.1 (HTTP 404)），回退备用源 127.0.0.1")),
              2);
}

TEST_F(ModelDownloader, PreferenceBaseReplacesTheMirrorAndEqualToFallbackMeansNoSecondTry) {
    serveFrom("/fallback");
    home.preferences().setValue(Settings::Key::asrModelBase, QJsonValue(base("/fallback")));
    auto d = make();
    d->start();
    ASSERT_TRUE(settle(*d));
    EXPECT_EQ(d->phase(), Phase{});
    EXPECT_EQ(server.requestCount("/primary/" + streaming + ".tar.bz2"), 0);

    // Now the fallback itself answers 404: one request, then failed.
    QDir(modelDir(qwen)).removeRecursively();
    serveFrom("/nowhere");
    d->start();
    ASSERT_TRUE(settle(*d));
    EXPECT_EQ(d->phase(), Phase::failed("Bad server response from 127.0.0.1 (HTTP 404)",
                                        "Bad server response from 127.0.0.1 (HTTP 404)", qwen));
    EXPECT_EQ(server.requestCount("/fallback/" + qwen + ".tar.bz2"), 2);
    EXPECT_EQ(log.count("error: 模型下载失败：Bad server response from 127.0.0.1 (HTTP 404)"), 1);
    EXPECT_EQ(installed, 1);
}

// When both sources fail, the user hears what the source they chose said;
// when both say "not found", that the model is not published, and where to
// pick another.
TEST_F(ModelDownloader, FailureNamesThePrimarySourcesOwnError) {
    struct Case {
        const char* name;
        Reply primary;
        QString message;
    };
    const std::vector<Case> cases{
        {"server error", Reply::withStatus(500), "Bad server response from 127.0.0.1 (HTTP 500)"},
        {"web page", Reply{Reply::Kind::answer, 200, "<html><body>Sign in</body></html>", "text/html", {}, -1},
         "127.0.0.1 sent a web page instead of the model archive"},
        {"web page without its type", Reply::bytes("  <!DOCTYPE html><html></html>"),
         "127.0.0.1 sent a web page instead of the model archive"},
        {"no archive at all", Reply::bytes("PK\x03\x04 a zip file"), "127.0.0.1 did not send a model archive"},
        {"empty body", Reply::bytes(""), "127.0.0.1 did not send a model archive"},
        {"cut short", Reply::cut(Archives::get().bytes[qwen].left(1000), Archives::get().bytes[qwen].size()),
         QStringLiteral("The download from 127.0.0.1 was cut off (1000 of %1 bytes)").arg(Archives::get().bytes[qwen].size())},
    };
    preinstall(streaming);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        route = [&c](const QString& path) { return path.startsWith("/primary") ? c.primary : Reply::drop(); };
        auto d = make();
        d->start();
        ASSERT_TRUE(settle(*d));
        EXPECT_EQ(d->phase(), Phase::failed(c.message, c.message, qwen));
        EXPECT_FALSE(QFile::exists(modelDir(qwen)));
        EXPECT_EQ(leftovers(), QStringList{streaming}) << "no archive or .part of the failed transfer";
    }

    route = [](const QString&) { return Reply::withStatus(404); };
    auto d = make();
    d->start();
    ASSERT_TRUE(settle(*d));
    EXPECT_EQ(d->phase().message,
              "The chosen recognition model is on neither download source; pick another one on the "
              "settings page");
    EXPECT_EQ(d->phase().detail, qwen +
                                     " is not published on 127.0.0.1 or 127.0.0.1 (both answered HTTP 404); run `zelk "
                                     "models` to see the catalogue and `zelk models use ROLE NAME` to pick another model");
}

struct BadArchiveCase {
    const char* name;
    std::function<QByteArray()> body;
    const char* reason; // part of the detail
};

void PrintTo(const BadArchiveCase& c, std::ostream* os) { *os << c.name; }

class ModelDownloaderBadArchive : public ModelDownloader, public testing::WithParamInterface<BadArchiveCase> {};

// A broken or hostile archive fails with the public text, leaves no folder
// that would count as installed, and keeps the model installed before it.
TEST_P(ModelDownloaderBadArchive, FailsWithoutLeavingAHalfModel) {
    models = {models[1], models[0]}; // the intact one first
    unpackLimit = 8 << 20;
    const QByteArray body = GetParam().body();
    route = [body](const QString& path) {
        if (path.endsWith(streaming + ".tar.bz2"))
            return Reply::bytes(body);
        return Reply::bytes(Archives::get().bytes[qwen]);
    };
    auto d = make();
    d->start();
    ASSERT_TRUE(settle(*d));
    EXPECT_EQ(d->phase().message, notFound());
    EXPECT_TRUE(d->phase().detail.startsWith(streaming + ".tar.bz2 (from 127.0.0.1) is not a usable model: "))
        << d->phase().detail.toStdString();
    EXPECT_TRUE(d->phase().detail.contains(GetParam().reason)) << d->phase().detail.toStdString();
    EXPECT_EQ(installed, 0);
    EXPECT_TRUE(QFile::exists(modelDir(qwen) + "/encoder.int8.onnx"));
    EXPECT_FALSE(QFile::exists(modelDir(streaming)));
    EXPECT_EQ(d->missing().size(), 1);
    EXPECT_FALSE(QFile::exists("/tmp/zelk-escaped")) << "an archive wrote outside the model folder";
    for (const QString& entry : cacheEntries())
        EXPECT_FALSE(entry.startsWith(".unpacking")) << entry.toStdString();
    const QStringList errors = log.lines().filter("error: 模型下载失败：modelNotFound(");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(streaming)); // the log keeps the real name
}

INSTANTIATE_TEST_SUITE_P(
    Archives, ModelDownloaderBadArchive,
    testing::Values(
        BadArchiveCase{"truncated", [] { return Archives::get().bytes[streaming].left(3 * 1024 * 1024); }, "damaged archive"},
        BadArchiveCase{"wrong_folder", [] { return Archives::get().bytes["other"]; }, "not a folder"},
        BadArchiveCase{"missing_joiner",
                       [] {
                           QStringList members = completeModelMembers(streaming);
                           members.removeAt(2);
                           return craftedArchive(members);
                       },
                       "/joiner*.onnx: missing"},
        BadArchiveCase{"empty_folder", [] { return craftedArchive({"dir " + streaming}); }, "missing"},
        BadArchiveCase{"decompression_bomb",
                       [] { return craftedArchive(completeModelMembers(streaming) << "zeros " + streaming + "/pad 16777216"); },
                       "unpacks to more than 8388608 bytes"},
        BadArchiveCase{
            "absolute_link",
            [] { return craftedArchive(QStringList{"link " + streaming + "/x /etc/passwd"} + completeModelMembers(streaming)); },
            "points outside the model folder (/etc/passwd)"},
        BadArchiveCase{
            "escaping_link",
            [] { return craftedArchive(QStringList{"link " + streaming + "/x ../../.."} + completeModelMembers(streaming)); },
            "points outside the model folder"},
        BadArchiveCase{"escaping_path",
                       [] {
                           return craftedArchive(QStringList{"file ../../../../../../tmp/zelk-escaped 3"} +
                                                 completeModelMembers(streaming));
                       },
                       "entry outside the model folder"},
        BadArchiveCase{"absolute_path",
                       [] { return craftedArchive(QStringList{"file /tmp/zelk-escaped 3"} + completeModelMembers(streaming)); },
                       "entry outside the model folder"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelDownloader, UnpacksWithoutPermissionsOrSpecialFilesAndKeepsInnerLinks) {
    models = {models[0]};
    const QByteArray archive =
        craftedArchive(completeModelMembers(streaming) << "mode " + streaming + "/run.sh 6777"
                                                       << "fifo " + streaming + "/pipe"
                                                       << "link " + streaming + "/tokens-link.txt tokens.txt");
    route = [archive](const QString&) { return Reply::bytes(archive); };
    auto d = make();
    d->start();
    ASSERT_TRUE(settle(*d));
    ASSERT_EQ(d->phase(), Phase{}) << d->phase().detail.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(modelDir(streaming) + "/run.sh").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07111, 0u) << "no set-id or execute bits from the archive";
    EXPECT_FALSE(QFileInfo::exists(modelDir(streaming) + "/pipe"));
    EXPECT_EQ(QFileInfo(modelDir(streaming) + "/tokens-link.txt").symLinkTarget(), modelDir(streaming) + "/tokens.txt");
}

TEST_F(ModelDownloader, DiskSpaceIsCheckedBeforeAnything) {
    struct Case {
        std::optional<qint64> capacity;
        QString language;
        std::optional<QString> failure;
    };
    const std::vector<Case> cases{
        {2'000'000'000, "zh", QStringLiteral("磁盘空间不足（需约 3 GB 可用）")},
        {3'221'225'471, "en", QStringLiteral("Not enough disk space (~3 GB needed)")},
        {3'221'225'472, "en", std::nullopt},
        {std::nullopt, "en", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity ? *c.capacity : -1);
        home.preferences().setValue(Settings::Key::appLanguage, QJsonValue(c.language));
        auto d = make(c.capacity);
        d->start();
        if (c.failure) {
            EXPECT_EQ(d->phase(), Phase::failed(*c.failure, *c.failure));
            EXPECT_TRUE(server.requests().isEmpty());
        } else {
            EXPECT_EQ(d->phase().kind, Kind::downloading);
            ASSERT_TRUE(settle(*d));
            EXPECT_EQ(d->phase(), Phase{});
            QDir(ModelLocator::cacheDir()).removeRecursively();
        }
    }
}

TEST_F(ModelDownloader, SecondStartWhileDownloadingIsIgnored) {
    route = [](const QString&) { return Reply::hold(); };
    auto d = make();
    d->start();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    d->start();
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(d->phase().kind, Kind::downloading);
    EXPECT_EQ(phases.size(), 1);
}

TEST_F(ModelDownloader, SecondDownloaderOnTheSameCacheIsLockedOut) {
    route = [](const QString&) { return Reply::hold(); };
    auto first = make();
    first->start();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    auto second = make();
    second->start();
    ASSERT_TRUE(settle(*second));
    EXPECT_EQ(second->phase(),
              Phase::failed("Another recognition model download is running", "Another recognition model download is running"));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(first->phase().kind, Kind::downloading);

    // Once the first is gone, the lock is free again.
    first.reset();
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(ModelLocator::cacheDir() + "/.download.lock"); }));
    serveFrom("/primary");
    auto third = make();
    third->start();
    ASSERT_TRUE(settle(*third));
    EXPECT_EQ(third->phase(), Phase{}) << third->phase().detail.toStdString();
}

TEST_F(ModelDownloader, SilentOrDrippingServerGivesUpAndTriesTheFallback) {
    struct Case {
        const char* name;
        bool drip; // a byte every 4 s after the first three; otherwise total silence
    };
    models = {models[0]};
    for (const Case& c : {Case{"silent", false}, Case{"dripping", true}}) {
        SCOPED_TRACE(c.name);
        const qsizetype requestsBefore = server.requests().size();
        const qsizetype linesBefore = log.lines().size();
        const qint64 size = Archives::get().bytes[streaming].size();
        route = [&c, size](const QString& path) {
            if (!path.startsWith("/primary"))
                return Reply::withStatus(503);
            return c.drip ? Reply::stream("BZh", size) : Reply::hold();
        };
        auto d = make();
        d->start();
        ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
        // Up to 59 s: a byte every 4 s keeps the connection alive, but far too slowly.
        for (int second = 4; second < 60; second += 4) {
            if (c.drip)
                server.trickle("x");
            clock.advance(4s);
        }
        EXPECT_TRUE(d->isBusy());
        EXPECT_EQ(server.requests().size(), requestsBefore + 1);
        clock.advance(4s);
        ASSERT_TRUE(settle(*d));
        // The primary's own failure is what the user sees, not the fallback's 503.
        EXPECT_EQ(d->phase().kind, Kind::failed);
        EXPECT_TRUE(d->phase().detail.startsWith("Download t")) << d->phase().detail.toStdString();
        const QStringList fellBack = log.lines().mid(linesBefore).filter(QStringLiteral("主源下载失败（Download t"));
        ASSERT_EQ(fellBack.size(), 1) << log.lines().join('\n').toStdString();
        EXPECT_TRUE(fellBack[0].contains("Download timed out: 127.0.0.1 stopped responding") ||
                    fellBack[0].contains(QRegularExpression("Download too slow: 127.0.0.1 sent only [0-9]+ bytes in 60 s")))
            << fellBack[0].toStdString();
        server.releaseHeld(Reply::withStatus(500));
    }
}

TEST_F(ModelDownloader, TheTransferShowsItsModelBytesAndSize) {
    models = {models[0]};
    auto d = make();
    QList<ASRModelDownloader::Transfer> seen;
    QObject::connect(d.get(), &ASRModelDownloader::transferChanged, [&] {
        if (d->transfer())
            seen << *d->transfer();
    });
    d->start();
    ASSERT_TRUE(settle(*d));
    const qint64 size = Archives::get().bytes[streaming].size();
    ASSERT_GE(seen.size(), 2);
    EXPECT_EQ(seen.first(), (ASRModelDownloader::Transfer{streaming, 0, qint64(models[0].bytes)}));
    for (qsizetype i = 1; i < seen.size(); ++i) {
        EXPECT_GT(seen[i].received, seen[i - 1].received) << i;
        EXPECT_EQ(seen[i].total, size) << "the size the server announced";
    }
    EXPECT_FALSE(d->transfer()) << "nothing on its way once installed";
}

// Stopping is not failing: the phase returns to idle, nothing is reported as
// an error, and the next start installs as usual.
TEST_F(ModelDownloader, CancelStopsAStalledTransfer) {
    models = {models[0]};
    route = [](const QString&) { return Reply::hold(); };
    auto d = make();
    d->start();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    ASSERT_TRUE(d->transfer());
    EXPECT_EQ(d->transfer()->received, 0);
    d->cancel();
    EXPECT_EQ(d->phase(), Phase{});
    EXPECT_FALSE(d->transfer());
    clock.advance(90s); // past the throughput window of the stopped transfer
    EXPECT_TRUE(drainPostedWork());
    EXPECT_EQ(d->phase(), Phase{});
    for (const Phase& p : phases)
        EXPECT_NE(p.kind, Kind::failed) << p.message.toStdString();
    server.releaseHeld(Reply::withStatus(500));

    serveFrom("/primary");
    d->start();
    ASSERT_TRUE(settle(*d));
    EXPECT_EQ(d->phase(), Phase{}) << d->phase().detail.toStdString();
    EXPECT_EQ(installed, 1);
    d->cancel(); // nothing runs: nothing happens
    EXPECT_EQ(d->phase(), Phase{});
}

struct WordedFailure {
    const char* name;
    const char* base;
    const char* message; // how the user interface says it begins
    const char* detail;  // the network's own words, for the command line
};

// A failure names the model it stopped at, and says what it means in words.
TEST_F(ModelDownloader, AFailureNamesItsModelAndSaysWhatItMeans) {
    const WordedFailure rows[] = {
        {"offline", "http://zelk-test.invalid/models", "Can't reach zelk-test.invalid: this computer seems to be offline",
         "Download from zelk-test.invalid failed: "},
        {"refused", "http://127.0.0.1:1/models", "127.0.0.1 isn't answering", "Download from 127.0.0.1 failed: "},
    };
    for (const WordedFailure& row : rows) {
        home.preferences().setValue(Settings::Key::asrModelBase, QJsonValue(QLatin1String(row.base)));
        auto d = make();
        d->start();
        ASSERT_TRUE(settle(*d)) << row.name;
        EXPECT_EQ(d->phase().kind, Kind::failed) << row.name;
        EXPECT_EQ(d->phase().model, streaming) << row.name;
        EXPECT_TRUE(d->phase().message.startsWith(QLatin1String(row.message)))
            << row.name << ": " << d->phase().message.toStdString();
        EXPECT_TRUE(d->phase().detail.startsWith(QLatin1String(row.detail)))
            << row.name << ": " << d->phase().detail.toStdString();
    }
}

TEST_F(ModelDownloader, DestroyedWhileUnpackingLeavesNoStagingOrModel) {
    // An archive that unpacks to 256 MiB keeps the unpacking busy long enough.
    QTemporaryDir big;
    const QByteArray archive = Archives::makeSlowToUnpack(big.path(), streaming);
    models = {{streaming, double(archive.size())}};
    unpackLimit = qint64(1) << 30;
    route = [archive](const QString&) { return Reply::bytes(archive); };
    auto d = make();
    d->start();
    ASSERT_TRUE(waitUntil([&] { return d->phase().kind == Kind::extracting; }, 120000));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(ModelLocator::cacheDir() + "/.unpacking-" + streaming); }, 5000));
    d.reset();
    EXPECT_FALSE(QFileInfo::exists(modelDir(streaming)));
    for (const QString& entry : cacheEntries())
        EXPECT_FALSE(entry.startsWith(".unpacking")) << entry.toStdString();
}

TEST_F(ModelDownloader, UnusableBasesAndFoldersFailWithAMessage) {
    // A base that is no URL: the model counts as not found.
    home.preferences().setValue(Settings::Key::asrModelBase, QJsonValue("not a url"));
    serveFrom("/fallback");
    auto d = make();
    d->start();
    ASSERT_TRUE(settle(*d));
    EXPECT_EQ(d->phase(), Phase{}) << "fell back to the second source";
    EXPECT_EQ(log.count(QStringLiteral("主源下载失败（%1），回退备用源 127.0.0.1").arg(notFound())), 2);

    // A cache folder that cannot be created.
    QDir(ModelLocator::cacheDir()).removeRecursively();
    QFile blocker(ModelLocator::cacheDir());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto again = make();
    again->start();
    ASSERT_TRUE(settle(*again));
    EXPECT_EQ(again->phase().kind, Kind::failed);
    EXPECT_TRUE(again->phase().message.startsWith("Cannot create the model folder: "));
    EXPECT_TRUE(again->phase().message.endsWith("/.cache/zelk-asr"));
    EXPECT_EQ(installed, 1); // only the first downloader finished
}

TEST_F(ModelDownloader, LeftoversOfAKilledDownloadAreReplaced) {
    QDir().mkpath(ModelLocator::cacheDir() + "/.unpacking-" + qwen + "/" + qwen);
    QFile stale(ModelLocator::cacheDir() + "/" + qwen + ".tar.bz2.part");
    stale.open(QIODevice::WriteOnly);
    stale.write(QByteArray(10'000'000, 'x'));
    stale.close();
    preinstall(streaming);
    auto d = make();
    d->start();
    ASSERT_TRUE(settle(*d));
    EXPECT_EQ(d->phase(), Phase{});
    EXPECT_FALSE(QFile::exists(stale.fileName()));
    EXPECT_EQ(leftovers(), (QStringList{qwen, streaming}));
}

// At start the cache is tidied: archives, ".part" files and staging folders of
// installs that failed or were killed go; models, other files and whatever a
// link points at stay. Nothing goes while an install holds the cache.
TEST_F(ModelDownloader, StartRemovesWhatFailedInstallsLeft) {
    const QString cache = ModelLocator::cacheDir();
    preinstall(streaming);
    const QStringList files{qwen + ".tar.bz2", qwen + ".tar.bz2.part"};
    const QStringList folders{".unpacking-" + qwen, ".replaced-" + streaming};
    for (const QString& name : files)
        ASSERT_TRUE(writeFile(cache + "/" + name, "half"));
    for (const QString& name : folders)
        ASSERT_TRUE(writeFile(cache + "/" + name + "/" + qwen + "/tokens.txt", "half"));
    ASSERT_TRUE(writeFile(cache + "/notes.txt", "mine"));
    QTemporaryDir outside;
    ASSERT_TRUE(writeFile(outside.path() + "/kept.tar.bz2", "not ours"));
    ASSERT_TRUE(QFile::link(outside.path(), cache + "/.unpacking-elsewhere"));
    ASSERT_TRUE(QFile::link(outside.path() + "/kept.tar.bz2", cache + "/linked.tar.bz2"));

    {
        QLockFile installing(cache + "/.download.lock");
        ASSERT_TRUE(installing.tryLock(0));
        make()->removeLeftovers();
        for (const QString& name : files + folders)
            EXPECT_TRUE(QFileInfo::exists(cache + "/" + name)) << name.toStdString() << " is in use by the running install";
    }
    make()->removeLeftovers();
    EXPECT_EQ(leftovers(), (QStringList{".unpacking-elsewhere", "notes.txt", streaming}));
    EXPECT_TRUE(QFile::exists(outside.path() + "/kept.tar.bz2"));
    EXPECT_TRUE(QFile::exists(modelDir(streaming) + "/tokens.txt"));
}

TEST(FileSizeLabel, UsesDecimalUnits) {
    const std::vector<std::pair<qint64, QString>> cases{
        {999, "999 bytes"},         {1000, "1 KB"}, {12'345, "12 KB"}, {133'898'007, "133.9 MB"}, {878'702'423, "878.7 MB"},
        {1'012'600'430, "1.01 GB"},
    };
    for (const auto& [bytes, label] : cases)
        EXPECT_EQ(fileSizeLabel(bytes), label) << bytes;
}

TEST(ModelDownloaderTable, DefaultsAreTheStreamingModelAndQwen3WithTheirSizes) {
    TestHome home;
    const QByteArray env = qgetenv(ModelLocator::modelDirEnv);
    qunsetenv(ModelLocator::modelDirEnv);
    ASRModelDownloader d;
    const QList<RecognitionModel> expected{{streaming, 133'898'007, OfflineModelKind::Family::transducer, ModelSources::fallback},
                                           {qwen, 878'702'423, OfflineModelKind::Family::qwen3, ModelSources::fallback}};
    EXPECT_EQ(d.missing(), expected);
    EXPECT_EQ(d.missingSizeLabel(), "1.01 GB");
    if (!env.isNull())
        qputenv(ModelLocator::modelDirEnv, env);
}

} // namespace
