#include "core/web_network_access.h"

#include "support/loopback_http_server.h"
#include "support/test_env.h"

#include <QFile>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

using namespace zelk;
using zelk::test::LoopbackHttpServer;

namespace {

// Anything but a web address fails after get() returns, reading nothing: a FIFO
// behind a file: address used to block the calling thread for good.
TEST(WebNetworkAccess, FetchesWebAddressesOnly) {
    QTemporaryDir folder;
    const QString fifo = folder.filePath(QStringLiteral("answer"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString refused[] = {
        QUrl::fromLocalFile(fifo).toString(),    QStringLiteral("file:///dev/zero"),
        QStringLiteral("data:text/plain,hello"), QStringLiteral("qrc:/qt-project.org/qmime/freedesktop.org.xml"),
        QStringLiteral("ftp://127.0.0.1/file"),  QStringLiteral("http:///no-host"),
    };
    WebNetworkAccess network;
    for (const QString& address : refused) {
        SCOPED_TRACE(address.toStdString());
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(address))));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        EXPECT_FALSE(reply->isFinished()) << "signals come from the event loop";
        ASSERT_TRUE(finished.wait(5000));
        EXPECT_TRUE(reply->isFinished());
        EXPECT_EQ(reply->error(), QNetworkReply::ProtocolUnknownError);
        EXPECT_TRUE(reply->readAll().isEmpty()); // bounded: a refused reply holds nothing
    }

    LoopbackHttpServer server;
    server.setHandler([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response::json(200, "{}"); });
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(server.baseUrl())));
    ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(reply->readAll(), QByteArray("{}")); // bounded: two bytes from the test's server
}

} // namespace
