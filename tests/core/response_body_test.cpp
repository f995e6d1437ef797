#include "core/response_body.h"

#include "support/loopback_http_server.h"
#include "support/test_env.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

#include <memory>

using namespace zelk;
using zelk::test::LoopbackHttpServer;
using Response = LoopbackHttpServer::Response;

namespace {

constexpr qint64 cap = 64 * 1024;

struct BodyCase {
    const char* name;
    Response response;
    bool endless;                       // the test keeps sending until the reply ends
    std::optional<qsizetype> delivered; // size of the body read, nothing when refused
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class CappedBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(CappedBody, DeliversOrRefusesWithoutHoldingMore) {
    const BodyCase& c = GetParam();
    LoopbackHttpServer server;
    server.setHandler([&](const LoopbackHttpServer::Request&) { return c.response; });
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(server.baseUrl())));
    capResponseBody(reply.get(), cap);
    qint64 sent = 0;
    const QByteArray chunk(16 * 1024, 'x');
    ASSERT_TRUE(test::waitUntil(
        [&] {
            if (c.endless && !reply->isFinished() && sent < 64 * cap) {
                server.trickle(chunk);
                sent += chunk.size();
            }
            return reply->isFinished();
        },
        20'000));
    const auto body = readCappedBody(reply.get());
    ASSERT_EQ(body.has_value(), c.delivered.has_value());
    if (body) {
        EXPECT_EQ(body->size(), *c.delivered);
    }
    EXPECT_EQ(responseBodyTooLarge(reply.get()), !c.delivered.has_value());
    // An endless answer is stopped near the cap, not after the server gave up.
    EXPECT_LT(sent, 8 * cap);
}

INSTANTIATE_TEST_SUITE_P(ResponseBody, CappedBody,
                         ::testing::Values(BodyCase{"Small", Response::json(200, QByteArray(1000, 'a')), false, 1000},
                                           BodyCase{"ExactlyTheCap", Response::bytes(QByteArray(cap, 'a')), false, cap},
                                           BodyCase{"ErrorAnswerStillRead", Response::json(500, "{\"error\":\"x\"}"), false, 13},
                                           BodyCase{"OneByteOver", Response::bytes(QByteArray(cap + 1, 'a')), false,
                                                    std::nullopt},
                                           // Refused on its header: no byte of the body is needed.
                                           BodyCase{"AnnouncedHuge", Response::stream("", qint64(1) << 40), false, std::nullopt},
                                           BodyCase{"EndlessWithoutALength", Response::endless("start"), true, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
