#include "update/manual_update_check.h"
#include "update/update_checker.h"

#include "core/settings.h"
#include "support/loopback_http_server.h"
#include "support/test_env.h"

#include "core/sync_wait.h"

#include <QLabel>
#include <QMessageBox>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zelk;
using zelk::test::LoopbackHttpServer;
using Kind = UpdateChecker::CheckResult::Kind;

namespace {

UpdateChecker::Release release(QString version, QString display, bool hasDisplay,
                               QString url = QStringLiteral("https://zelk.example/download")) {
    return {std::move(version), std::move(display), QUrl(url), hasDisplay};
}

// ---- manifest parsing ------------------------------------------------------

struct ManifestCase {
    const char* name;
    QByteArray body;
    std::optional<UpdateChecker::Release> expected;
};

void PrintTo(const ManifestCase& c, std::ostream* os) { *os << c.name; }

class ManifestParsing : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestParsing, Reads) { EXPECT_EQ(UpdateChecker::parseManifest(GetParam().body), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    UpdateChecker, ManifestParsing,
    ::testing::Values(
        ManifestCase{"DisplayVersionTrimmed",
                     R"({"version":"1.4.0","displayVersion":"  1.4 \n","url":"https://zelk.example/download"})",
                     release("1.4.0", "1.4", true)},
        ManifestCase{"WithoutDisplayVersion", R"({"version":"3.4.1","url":"https://zelk.example/download"})",
                     release("3.4.1", "3.4.1", false)},
        ManifestCase{"BlankDisplayVersionFallsBack",
                     R"({"version":"2.1","displayVersion":"   ","url":"https://zelk.example/download","extra":1})",
                     release("2.1", "2.1", false)},
        ManifestCase{"PlainHttpUrlRefused", R"({"version":"9.0","url":"http://zelk.example/download"})", std::nullopt},
        ManifestCase{"UrlWithoutSchemeRefused", R"({"version":"9.0","url":"zelk.example/download"})", std::nullopt},
        ManifestCase{"MissingUrl", R"({"version":"9.0"})", std::nullopt},
        ManifestCase{"EmptyVersion", R"({"version":"","url":"https://zelk.example/d"})", std::nullopt},
        ManifestCase{"NumericVersion", R"({"version":9,"url":"https://zelk.example/d"})", std::nullopt},
        ManifestCase{"DisplayVersionOfAnotherType", R"({"version":"9","displayVersion":9,"url":"https://zelk.example/d"})",
                     std::nullopt},
        // Shown in the tray and the dialog: control characters never pass, nor a long text.
        ManifestCase{"DisplayVersionMadePrintable",
                     "{\"version\":\"9\",\"displayVersion\":\"9\\u001b]0;x\\u0007\\n.1\","
                     "\"url\":\"https://zelk.example/d\"}",
                     release("9", "9?]0;x??.1", true, "https://zelk.example/d")},
        ManifestCase{"LongDisplayVersionCut",
                     "{\"version\":\"9\",\"displayVersion\":\"" + QByteArray(300, '9') + "\",\"url\":\"https://zelk.example/d\"}",
                     release("9", QString(64, u'9') + QStringLiteral("…"), true, "https://zelk.example/d")},
        ManifestCase{"NotAnObject", R"(["version","9"])", std::nullopt},
        ManifestCase{"NotJson", "<html>502</html>", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- version rules ---------------------------------------------------------

struct VersionCase {
    const char* name;
    UpdateChecker::Release release;
    QString current;
    bool isUpdate;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class UpdateDecision : public ::testing::TestWithParam<VersionCase> {};

TEST_P(UpdateDecision, Decides) {
    EXPECT_EQ(UpdateChecker::isUpdate(GetParam().release, GetParam().current), GetParam().isUpdate);
}

INSTANTIATE_TEST_SUITE_P(
    UpdateChecker, UpdateDecision,
    ::testing::Values(VersionCase{"DisplayNewerThanRunning", release("1.4.0", "1.4", true), "1.3.9", true},
                      VersionCase{"TenIsNewerThanNine", release("x", "1.9", true), "1.10", false},
                      VersionCase{"TrailingZeroIsEqual", release("x", "2.0.0", true), "2.0", false},
                      VersionCase{"WordPieceCountsAsZero", release("x", "2.0.beta", true), "2.0.0", false},
                      VersionCase{"DoubleDotsDropEmptyPieces", release("x", "1..3", true), "1.2", true},
                      VersionCase{"BuildNumberJudgedAgainstBase", release("3.4.1", "3.4.1", false), "4.0", true},
                      VersionCase{"BuildNumberEqualToBase", release("3.3.0", "3.3.0", false), "0.1.0", false},
                      VersionCase{"SmallVersionAgainstRunning", release("2.9", "2.9", false), "2.8", true},
                      VersionCase{"SmallVersionOlderThanRunning", release("2.9", "2.9", false), "2.10", false},
                      VersionCase{"NonNumericFirstPieceUsesRunning", release("v5.1", "v5.1", false), "0.0.9", true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- checks against a loopback server ---------------------------------------

class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override {
        server.setHandler([this](const LoopbackHttpServer::Request&) { return answer; });
        home.preferences().setValue(Settings::Key::updateEndpoint, server.baseUrl().toString() + QStringLiteral("/version.json"));
    }

    UpdateChecker::CheckResult check() { return syncWait(checker.checkNow()); }

    static LoopbackHttpServer::Response manifest(const QByteArray& json) { return LoopbackHttpServer::Response::json(200, json); }

    test::TestHome home;
    LoopbackHttpServer server;
    VirtualClock clock;
    UpdateChecker checker{clock};
    LoopbackHttpServer::Response answer =
        manifest(R"({"version":"99.0","displayVersion":"99.0","url":"https://zelk.example/99"})");
};

struct FailureCase {
    const char* name;
    LoopbackHttpServer::Response response;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class UpdateCheckFailure : public UpdateCheck, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UpdateCheckFailure, ChangesNothing) {
    answer = GetParam().response;
    const auto result = check();
    EXPECT_EQ(result.kind, Kind::failed);
    EXPECT_FALSE(checker.available());
    EXPECT_FALSE(Settings::updateCheckedAt());
    EXPECT_GE(server.requestCount(QStringLiteral("/version.json")), 1);
}

INSTANTIATE_TEST_SUITE_P(
    UpdateChecker, UpdateCheckFailure,
    ::testing::Values(
        FailureCase{"PlainHttpDownloadUrl",
                    LoopbackHttpServer::Response::json(200, R"({"version":"99.0","url":"http://zelk.example/99"})")},
        FailureCase{"ServerError", LoopbackHttpServer::Response::json(500, R"({"version":"99.0","url":"https://z.example"})")},
        FailureCase{"NotFound", LoopbackHttpServer::Response::withStatus(404)},
        FailureCase{"ConnectionDropped", LoopbackHttpServer::Response::drop()},
        FailureCase{"GarbageBody", LoopbackHttpServer::Response::json(200, "not json")},
        // Padding after a valid manifest: refused unread rather than held in memory.
        FailureCase{"ManifestLargerThanTheCap",
                    LoopbackHttpServer::Response::json(200, R"({"version":"99.0","url":"https://z.example"})" +
                                                                QByteArray(512 * 1024, ' '))}),
    [](const auto& info) { return std::string(info.param.name); });

// The deadline covers the whole exchange: a server that never answers fails the
// check after 10 s (on the test's clock), not at the network's own time-out.
TEST_F(UpdateCheck, SilentServerFailsAfterTenSeconds) {
    answer = LoopbackHttpServer::Response::hold();
    std::optional<UpdateChecker::CheckResult> result;
    spawn([&](CancellationToken) -> Task<void> {
        Task<UpdateChecker::CheckResult> checking = checker.checkNow();
        result = co_await std::move(checking);
    });
    ASSERT_TRUE(test::waitUntil([&] { return server.heldCount() == 1; }));
    clock.advance(std::chrono::milliseconds(9'999));
    ASSERT_TRUE(test::drainPostedWork());
    EXPECT_FALSE(result) << "still within the time-out";
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->kind, Kind::failed);
    EXPECT_FALSE(Settings::updateCheckedAt());
    // A late answer changes nothing.
    server.releaseHeld(manifest(R"({"version":"99.0","displayVersion":"99.0","url":"https://zelk.example/99"})"));
    ASSERT_TRUE(test::drainPostedWork());
    EXPECT_FALSE(checker.available());
}

// Only a web address is asked: a local file there (a FIFO would block the
// tray at launch) or any other scheme fails the check without reading anything.
TEST_F(UpdateCheck, AnEndpointThatIsNoWebAddressFailsWithoutARequest) {
    QTemporaryDir folder;
    const QString fifo = folder.filePath(QStringLiteral("version.json"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString endpoints[] = {
        QStringLiteral("http://[::1"),
        QUrl::fromLocalFile(fifo).toString(),
        QStringLiteral("file:///dev/zero"),
        QStringLiteral("data:application/json,{\"version\":\"99.0\",\"url\":\"https://zelk.example/99\"}"),
        QStringLiteral("qrc:/version.json"),
    };
    for (const QString& endpoint : endpoints) {
        home.preferences().setValue(Settings::Key::updateEndpoint, endpoint);
        EXPECT_EQ(check().kind, Kind::failed) << endpoint.toStdString();
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(UpdateCheck, UpToDateRecordsTheCheckTime) {
    answer = manifest(R"({"version":"0.0.1","url":"https://zelk.example/old"})");
    EXPECT_EQ(check().kind, Kind::upToDate);
    EXPECT_EQ(Settings::updateCheckedAt(), clock.wallNow());
    EXPECT_FALSE(checker.available());
}

TEST_F(UpdateCheck, OnFoundOncePerRelease) {
    int found = 0;
    checker.onFound = [&] { ++found; };
    auto first = check();
    ASSERT_EQ(first.kind, Kind::update);
    EXPECT_EQ(first.release->url, QUrl("https://zelk.example/99"));
    EXPECT_EQ(found, 1);
    EXPECT_EQ(check().kind, Kind::update);
    EXPECT_EQ(found, 1) << "the same release again";

    answer = manifest(R"({"version":"99.0","displayVersion":"99.0","url":"https://zelk.example/99-mirror"})");
    EXPECT_EQ(check().kind, Kind::update);
    EXPECT_EQ(found, 2) << "only the url changed";
    EXPECT_EQ(checker.available()->url, QUrl("https://zelk.example/99-mirror"));

    // A later failure or an older manifest never clears what was found.
    answer = LoopbackHttpServer::Response::withStatus(503);
    EXPECT_EQ(check().kind, Kind::failed);
    answer = manifest(R"({"version":"0.0.1","url":"https://zelk.example/old"})");
    EXPECT_EQ(check().kind, Kind::upToDate);
    ASSERT_TRUE(checker.available());
    EXPECT_EQ(checker.available()->version, QStringLiteral("99.0"));
}

TEST_F(UpdateCheck, LaunchCheckThrottledForADay) {
    int found = 0;
    checker.onFound = [&] { ++found; };
    home.preferences().setDate(Settings::Key::updateCheckedAt, clock.wallNow().addSecs(-23 * 3600));
    checker.checkOnLaunch();
    // The 25-hour launch is the marker: one request in all means the first sent none.
    home.preferences().setDate(Settings::Key::updateCheckedAt, clock.wallNow().addSecs(-25 * 3600));
    checker.checkOnLaunch();
    ASSERT_TRUE(test::waitUntil([&] { return found == 1; }));
    EXPECT_EQ(server.requestCount(QStringLiteral("/version.json")), 1);
    EXPECT_EQ(Settings::updateCheckedAt(), clock.wallNow());
}

TEST_F(UpdateCheck, FailedLaunchCheckLeavesTheNextLaunchFree) {
    answer = LoopbackHttpServer::Response::withStatus(500);
    checker.checkOnLaunch();
    ASSERT_TRUE(test::waitUntil([&] { return server.requestCount(QStringLiteral("/version.json")) == 1; }));
    EXPECT_FALSE(Settings::updateCheckedAt());
}

// ---- manual check ----------------------------------------------------------

TEST_F(UpdateCheck, ManualCheckTwiceShowsOneAlertAndOpensTheDownload) {
    home.preferences().setValue(Settings::Key::appLanguage, QStringLiteral("en"));
    QList<std::pair<ManualUpdateCheck::Message, bool>> shown;
    QList<QUrl> opened;
    auto present = [&](const ManualUpdateCheck::Message& m, bool warning) {
        shown.append({m, warning});
        return true;
    };
    auto open = [&](const QUrl& url) { opened.append(url); };
    ManualUpdateCheck::run(checker, present, open);
    EXPECT_TRUE(ManualUpdateCheck::isRunning());
    ManualUpdateCheck::run(checker, present, open);
    ASSERT_TRUE(test::waitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_FALSE(ManualUpdateCheck::isRunning());
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(server.requestCount(QStringLiteral("/version.json")), 1);
    EXPECT_EQ(shown[0].first.title, QStringLiteral("Zelk 99.0 is available"));
    EXPECT_FALSE(shown[0].second);
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://zelk.example/99")});
}

TEST_F(UpdateCheck, ManualCheckFailureWarnsAndOpensNothing) {
    answer = LoopbackHttpServer::Response::drop();
    QList<bool> warnings;
    int opened = 0;
    ManualUpdateCheck::run(
        checker,
        [&](const ManualUpdateCheck::Message&, bool warning) {
            warnings.append(warning);
            return true;
        },
        [&](const QUrl&) { ++opened; });
    ASSERT_TRUE(test::waitUntil([&] { return !warnings.isEmpty(); }));
    EXPECT_EQ(warnings, QList<bool>{true});
    EXPECT_EQ(opened, 0);
}

// The menu's check against a server that never answers ends with the failure
// alert at the deadline, and the menu item works again afterwards.
TEST_F(UpdateCheck, ManualCheckOfASilentServerWarnsAtTheDeadline) {
    home.preferences().setValue(Settings::Key::appLanguage, QStringLiteral("en"));
    answer = LoopbackHttpServer::Response::hold();
    QList<std::pair<ManualUpdateCheck::Message, bool>> shown;
    auto present = [&](const ManualUpdateCheck::Message& m, bool warning) {
        shown.append({m, warning});
        return true;
    };
    ManualUpdateCheck::run(checker, present, [](const QUrl&) {});
    ASSERT_TRUE(test::waitUntil([&] { return server.heldCount() == 1; }));
    clock.advance(UpdateChecker::requestTimeout - std::chrono::milliseconds(1));
    ASSERT_TRUE(test::drainPostedWork());
    EXPECT_TRUE(shown.isEmpty()) << "still within the time-out";
    EXPECT_TRUE(ManualUpdateCheck::isRunning());
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(test::waitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown[0].first.title, QStringLiteral("Couldn't check for updates"));
    EXPECT_EQ(shown[0].first.detail, QStringLiteral("Please check your internet connection and try again."));
    EXPECT_TRUE(shown[0].second) << "shown as a warning";
    EXPECT_FALSE(ManualUpdateCheck::isRunning());

    answer = manifest(R"({"version":"99.0","displayVersion":"99.0","url":"https://zelk.example/99"})");
    ManualUpdateCheck::run(checker, present, [](const QUrl&) {});
    ASSERT_TRUE(test::waitUntil([&] { return shown.size() == 2; }));
    EXPECT_EQ(shown[1].first.title, QStringLiteral("Zelk 99.0 is available"));
    server.releaseHeld(LoopbackHttpServer::Response::withStatus(500));
}

// The manifest's texts reach the dialog: markup in them shows as written and
// no link in them can be followed (a file: link would bypass the https rule).
TEST(UpdateDialog, ShowsManifestTextsAsPlainText) {
    const QString hostile = QStringLiteral("<a href=\"file:///etc/passwd\">1.5</a>");
    const auto box = ManualUpdateCheck::messageBox({hostile, hostile, true}, false);
    int labels = 0;
    for (const QLabel* label : box->findChildren<QLabel*>()) {
        if (!label->text().contains(QStringLiteral("href")))
            continue;
        ++labels;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
    EXPECT_EQ(labels, 2) << "title and detail";
}

struct MessageCase {
    const char* name;
    const char* language;
    UpdateChecker::CheckResult result;
    ManualUpdateCheck::Message expected;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class AlertTexts : public ::testing::TestWithParam<MessageCase> {};

TEST_P(AlertTexts, Read) {
    test::TestHome home;
    home.preferences().setValue(Settings::Key::appLanguage, QString::fromLatin1(GetParam().language));
    EXPECT_EQ(ManualUpdateCheck::message(GetParam().result, QStringLiteral("1.2")), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    UpdateChecker, AlertTexts,
    ::testing::Values(
        MessageCase{"UpdateChinese",
                    "zh",
                    UpdateChecker::CheckResult::update(release("1.4.0", "1.4", true)),
                    {"有新版本 Zelk 1.4", "当前版本 Zelk 1.2。打开下载页获取新版本？", true}},
        MessageCase{"UpdateEnglish",
                    "en",
                    UpdateChecker::CheckResult::update(release("1.4.0", "1.4", true)),
                    {"Zelk 1.4 is available", "You have Zelk 1.2. Open the download page to get the new version?", true}},
        MessageCase{"UpToDateChinese", "zh", UpdateChecker::CheckResult::upToDate(), {"已是最新版本（Zelk 1.2）", "", false}},
        MessageCase{"UpToDateEnglish", "en", UpdateChecker::CheckResult::upToDate(), {"You're up to date (Zelk 1.2)", "", false}},
        MessageCase{"FailedChinese",
                    "zh",
                    UpdateChecker::CheckResult::failed(),
                    {"暂时无法检查更新", "请检查网络连接后再试一次。", false}},
        MessageCase{"FailedEnglish",
                    "en",
                    UpdateChecker::CheckResult::failed(),
                    {"Couldn't check for updates", "Please check your internet connection and try again.", false}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
