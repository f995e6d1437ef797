// Which URLs the main window's page may load: only its own folder.
#include "webwindow/web_lockdown.h"

#include <gtest/gtest.h>

using namespace zelk;

namespace {

struct UrlRow {
    const char* name;
    const char* url;
    bool allowed;
};

TEST(WebLockdown, OnlyTheBundledFolderLoads) {
    const QUrl qrcBase(QStringLiteral("qrc:/WebUI/"));
    const UrlRow rows[] = {
        {"the page", "qrc:/WebUI/index.html", true},
        {"its script", "qrc:/WebUI/assets/index.js", true},
        {"with a fragment", "qrc:/WebUI/index.html#settings", true},
        {"the web channel script", "qrc:///qtwebchannel/qwebchannel.js", true},
        {"another resource folder", "qrc:/secrets/key.txt", false},
        {"climbing out of the folder", "qrc:/WebUI/../secrets/key.txt", false},
        {"a folder with the same prefix", "qrc:/WebUIx/index.html", false},
        {"https", "https://example.com/", false},
        {"loopback http", "http://127.0.0.1:8080/", false},
        {"a local file", "file:///etc/passwd", false},
        {"javascript", "javascript:alert(1)", false},
        {"a websocket", "ws://127.0.0.1:9222/devtools", false},
        {"qrc with a host", "qrc://evil/WebUI/index.html", false},
        {"a data page", "data:text/html;charset=UTF-8,%3Cscript%3E", false},
        {"empty", "", false},
    };
    for (const UrlRow& row : rows)
        EXPECT_EQ(WebLockdown::allows(QUrl(QString::fromUtf8(row.url)), qrcBase), row.allowed) << row.name;
}

TEST(WebLockdown, AFolderOnDiskAllowsOnlyItsFiles) {
    const QUrl base = QUrl::fromLocalFile(QStringLiteral("/opt/zelk/WebUI/"));
    EXPECT_TRUE(WebLockdown::allows(QUrl(QStringLiteral("file:///opt/zelk/WebUI/index.html")), base));
    EXPECT_FALSE(WebLockdown::allows(QUrl(QStringLiteral("file:///opt/zelk/WebUI/../config")), base));
    EXPECT_FALSE(WebLockdown::allows(QUrl(QStringLiteral("file:///home/user/.ssh/id_rsa")), base));
    EXPECT_FALSE(WebLockdown::allows(QUrl(QStringLiteral("qrc:/WebUI/index.html")), base));
}

TEST(WebLockdown, WithoutAPageFolderOnlyTheHeadingShows) {
    EXPECT_TRUE(WebLockdown::allows(QUrl(QStringLiteral("data:text/html;charset=UTF-8,%3Ch2%3E")), QUrl()));
    EXPECT_FALSE(WebLockdown::allows(QUrl(QStringLiteral("data:image/png;base64,AAAA")), QUrl()));
    EXPECT_FALSE(WebLockdown::allows(QUrl(QStringLiteral("qrc:/WebUI/index.html")), QUrl()));
    EXPECT_FALSE(WebLockdown::allows(QUrl(QStringLiteral("https://example.com/")), QUrl()));
}

// The window shows the page and nothing else: a navigation of the main frame
// to anything the page may load (its script, the web channel's) empties it.
TEST(WebLockdown, TheMainFrameShowsOnlyThePage) {
    const QUrl base(QStringLiteral("qrc:/WebUI/"));
    const UrlRow rows[] = {
        {"the page", "qrc:/WebUI/index.html", true},
        {"the page with a fragment", "qrc:/WebUI/index.html#settings", true},
        {"the page written with an empty authority", "qrc:///WebUI/index.html", true},
        {"the page with a query", "qrc:/WebUI/index.html?x=1", false},
        {"its script", "qrc:/WebUI/assets/index.js", false},
        {"the web channel script", "qrc:///qtwebchannel/qwebchannel.js", false},
        {"a blank page", "about:blank", false},
        {"a data page", "data:text/html,%3Ch1%3Ex", false},
        {"https", "https://example.com/", false},
    };
    for (const UrlRow& row : rows)
        EXPECT_EQ(WebLockdown::allowsTopFrame(QUrl(QString::fromUtf8(row.url)), base), row.allowed) << row.name;
    EXPECT_TRUE(WebLockdown::allowsTopFrame(QUrl(QStringLiteral("data:text/html;charset=UTF-8,%3Ch2%3E")), QUrl()));
    EXPECT_FALSE(WebLockdown::allowsTopFrame(QUrl(QStringLiteral("about:blank")), QUrl()));
}

} // namespace
