#include "openai_stand_in.h"

#include "polish/endpoint_client.h"
#include "polish/event_stream.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace zelk;
using namespace zelk::test;
using Kind = EndpointContract::Failure::Kind;
using Response = LoopbackHttpServer::Response;

namespace {

const QString key = QStringLiteral("sk-loopback-4f1c9e");

class Client : public ::testing::Test {
protected:
    EndpointClient::ChatResult chat(std::optional<QString> withKey = key) {
        auto call = start(withKey);
        EXPECT_TRUE(call.wait(10'000));
        return call.value();
    }
    Launched<EndpointClient::ChatResult> start(std::optional<QString> withKey = key) {
        const QByteArray body = EndpointContract::chatBody(QStringLiteral("qwen2.5:7b"),
                                                           {{QStringLiteral("user"), QStringLiteral("<text>\n你好\n</text>")}});
        return Launched<EndpointClient::ChatResult>(
            client.chat({standIn.base(), withKey}, body, [this](const QString& soFar) { shown.append(soFar); }));
    }
    void wait(int held) {
        ASSERT_TRUE(waitUntil([&] { return standIn.server.heldCount() == held; }));
    }

    TestHome home;
    VirtualClock clock;
    OpenAiStandIn standIn;
    EndpointClient client{clock};
    QStringList shown;
};

TEST_F(Client, StreamedAnswerArrivesPieceByPieceWithTheKey) {
    const auto result = chat();
    EXPECT_FALSE(result.failure);
    EXPECT_EQ(result.text, standIn.reply);
    ASSERT_GE(shown.size(), 3);
    EXPECT_EQ(shown.first(), standIn.reply.left(3));
    EXPECT_EQ(shown.last(), standIn.reply);

    const auto& request = standIn.server.requests().constLast();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.headers.value("authorization"), "Bearer " + key.toUtf8());
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    const QJsonObject body = standIn.chatRequest();
    EXPECT_EQ(body.value("model").toString(), QStringLiteral("qwen2.5:7b"));
    EXPECT_TRUE(body.value("stream").toBool());
}

TEST_F(Client, NoKeyNoAuthorizationHeader) {
    EXPECT_FALSE(chat(std::nullopt).failure);
    EXPECT_FALSE(standIn.server.requests().constLast().headers.contains("authorization"));
}

TEST_F(Client, WholeJsonAnswerIsAcceptedToo) {
    standIn.chat = [](const auto&) { return OpenAiStandIn::whole(QStringLiteral("整段回答。")); };
    const auto result = chat();
    EXPECT_FALSE(result.failure);
    EXPECT_EQ(result.text, QStringLiteral("整段回答。"));
}

TEST_F(Client, ThinkingIsNeitherShownNorDelivered) {
    standIn.reply = QStringLiteral("<think>用户想要整理</think>\n\n整理好了。");
    const auto result = chat();
    EXPECT_EQ(result.text.trimmed(), QStringLiteral("整理好了。"));
    for (const QString& s : shown)
        EXPECT_FALSE(s.contains(QStringLiteral("用户想要"))) << s.toStdString();
}

struct StatusCase {
    const char* name;
    int status;
    QByteArray body;
    Kind kind;
    const char* says; // part of the English sentence
};

class StatusAnswers : public Client, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusAnswers, EachGivesAPlainReasonWithoutTheKey) {
    standIn.chat = [](const auto&) { return Response::json(GetParam().status, GetParam().body); };
    const auto result = chat();
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->kind, GetParam().kind);
    EXPECT_EQ(result.failure->status, GetParam().status);
    const QString said = EndpointContract::describe(*result.failure, UiLanguage::english);
    EXPECT_TRUE(said.contains(QString::fromUtf8(GetParam().says))) << said.toStdString();
    EXPECT_FALSE(said.contains(key)) << said.toStdString();
    EXPECT_TRUE(result.text.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Endpoint, StatusAnswers,
    ::testing::Values(StatusCase{"WrongKey", 401, R"({"error":{"message":"Incorrect API key provided: sk-loopback-4f1c9e"}})",
                                 Kind::unauthorized, "wrong API key"},
                      StatusCase{"Forbidden", 403, "{}", Kind::unauthorized, "no permission"},
                      StatusCase{"UnknownModel", 404, R"({"error":"model 'qwen9' not found"})", Kind::notFound,
                                 "wrong model name"},
                      StatusCase{"RateLimit", 429, "{}", Kind::rateLimited, "rate limit"},
                      StatusCase{"ServerError", 500, "oops", Kind::serverError, "server failed"},
                      StatusCase{"Overloaded", 503, "{}", Kind::serverError, "(HTTP 503)"},
                      StatusCase{"BadRequestEchoesTheKey", 400, R"({"error":{"message":"bad header Bearer sk-loopback-4f1c9e"}})",
                                 Kind::refused, "bad header Bearer •••"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Client, RedirectIsNotFollowedAndTheOtherHostGetsNothing) {
    OpenAiStandIn elsewhere;
    const QByteArray target = elsewhere.server.baseUrl().toString().toUtf8() + "/v1/chat/completions";
    standIn.chat = [target](const auto&) { return Response::redirect(307, target); };
    const auto result = chat();
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->kind, Kind::redirected);
    EXPECT_EQ(result.failure->detail, elsewhere.server.baseUrl().toString());
    EXPECT_TRUE(elsewhere.server.requests().isEmpty());
}

struct BrokenCase {
    const char* name;
    QByteArray body;
    Kind kind;
};

class BrokenStreams : public Client, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenStreams, FailCleanly) {
    standIn.chat = [](const auto&) { return OpenAiStandIn::eventBody(GetParam().body); };
    const auto result = chat();
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->kind, GetParam().kind);
    EXPECT_TRUE(result.text.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Endpoint, BrokenStreams,
    ::testing::Values(
        BrokenCase{"MalformedEvent", OpenAiStandIn::event("你好") + "data: {\"choices\": [\n\n", Kind::brokenStream},
        BrokenCase{"EndsWithoutItsEndMark", OpenAiStandIn::event("你好"), Kind::brokenStream},
        BrokenCase{"ErrorInsideTheStream", OpenAiStandIn::event("你") + "data: {\"error\":{\"message\":\"context full\"}}\n\n",
                   Kind::serverError},
        BrokenCase{"NotAnEventStreamAtAll", "<html>hello</html>", Kind::brokenStream},
        BrokenCase{"OnlyThinking", OpenAiStandIn::events(QStringLiteral("<think>hm</think>")), Kind::emptyAnswer}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Client, ConnectionCutMidStreamIsBroken) {
    standIn.chat = [](const auto&) { return Response::events(OpenAiStandIn::event("你好")); };
    auto call = start();
    wait(1);
    standIn.server.closeStreams();
    ASSERT_TRUE(call.wait());
    ASSERT_TRUE(call.value().failure);
    EXPECT_EQ(call.value().failure->kind, Kind::brokenStream);
}

TEST_F(Client, ServerThatNeverAnswersTimesOutAtTheFirstToken) {
    standIn.chat = [](const auto&) { return Response::hold(); };
    auto call = start();
    wait(1);
    // The client learns the request left from a signal queued by the network thread, which can
    // come after the server has read it; with the clock past the connect limit before that, the
    // call would end as a connect timeout.
    QTest::qWait(200);
    clock.advance(client.limits.firstToken - std::chrono::seconds(1));
    QCoreApplication::processEvents();
    EXPECT_FALSE(call.done());
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(call.wait());
    ASSERT_TRUE(call.value().failure);
    EXPECT_EQ(call.value().failure->kind, Kind::firstTokenTimeout);
}

TEST_F(Client, SlowDripIsCutAtTheWholeAnswerLimit) {
    standIn.chat = [](const auto&) { return Response::events(OpenAiStandIn::event("一")); };
    auto call = start();
    wait(1);
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }));
    // Text keeps coming, so the first-token limit has been met...
    clock.advance(client.limits.firstToken + std::chrono::seconds(1));
    standIn.server.trickle(OpenAiStandIn::event("二"));
    ASSERT_TRUE(waitUntil([&] { return shown.constLast() == QStringLiteral("一二"); }));
    EXPECT_FALSE(call.done());
    // ...but the whole answer may take only so long.
    clock.advance(client.limits.whole);
    ASSERT_TRUE(call.wait());
    ASSERT_TRUE(call.value().failure);
    EXPECT_EQ(call.value().failure->kind, Kind::answerTimeout);
}

TEST_F(Client, HugeAnswerIsStoppedAtTheByteCap) {
    client.limits.maxBytes = 64 * 1024;
    standIn.chat = [](const auto&) { return Response::events({}); };
    auto call = start();
    wait(1);
    const QByteArray piece = OpenAiStandIn::event(QString(200, QChar(u'字')));
    for (int i = 0; i < 200 && !call.done(); ++i) {
        standIn.server.trickle(piece);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(call.wait());
    ASSERT_TRUE(call.value().failure);
    EXPECT_EQ(call.value().failure->kind, Kind::tooLarge);
}

TEST_F(Client, TextCapStopsAnAnswerThatIsSmallOnTheWire) {
    client.limits.maxTextUnits = 1000;
    standIn.reply = QString(1200, QChar(u'x'));
    const auto result = chat();
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->kind, Kind::tooLarge);
}

TEST_F(Client, NobodyListeningIsUnreachable) {
    QUrl closed = standIn.base();
    {
        OpenAiStandIn gone;
        closed = gone.base();
    }
    Launched<EndpointClient::ChatResult> call(client.chat({closed, key}, "{}", {}));
    ASSERT_TRUE(call.wait());
    ASSERT_TRUE(call.value().failure);
    EXPECT_EQ(call.value().failure->kind, Kind::unreachable);
}

TEST_F(Client, CancelledCallEndsAtOnce) {
    standIn.chat = [](const auto&) { return Response::hold(); };
    CancellationSource cancel;
    Launched<EndpointClient::ChatResult> call(client.chat({standIn.base(), key}, "{}", {}, cancel.token()));
    wait(1);
    cancel.cancel();
    ASSERT_TRUE(call.wait());
    EXPECT_EQ(call.value().failure->kind, Kind::cancelled);
}

TEST_F(Client, ModelListOfEitherShape) {
    Launched<EndpointClient::ModelsResult> openAi(client.models({standIn.base(), std::nullopt}, std::chrono::seconds(2)));
    ASSERT_TRUE(openAi.wait());
    EXPECT_EQ(openAi.value().models, standIn.models);

    standIn.modelsAnswer = Response::json(200, R"({"models":[{"name":"gemma.gguf","model":"gemma.gguf"}],"data":null})");
    Launched<EndpointClient::ModelsResult> llama(client.models({standIn.base(), std::nullopt}, std::chrono::seconds(2)));
    ASSERT_TRUE(llama.wait());
    EXPECT_EQ(llama.value().models, QStringList{"gemma.gguf"});

    standIn.modelsAnswer = Response::json(200, "<html>not an API</html>");
    Launched<EndpointClient::ModelsResult> html(client.models({standIn.base(), std::nullopt}, std::chrono::seconds(2)));
    ASSERT_TRUE(html.wait());
    EXPECT_TRUE(html.value().failure);
}

// The stream may be cut anywhere by the network; the events must not change.
TEST(EventStream, ChunksSplitAnywhereGiveTheSameEvents) {
    const QByteArray stream =
        ": keep-alive\r\n"
        "data: {\"a\":1}\r\n\r\n"
        "event: message\n"
        "data: line one\n"
        "data: line two\n\n"
        "id: 7\r"
        "data:no space\r\r"
        "data: [DONE]\n\n";
    const QList<QByteArray> expected{"{\"a\":1}", "line one\nline two", "no space", "[DONE]"};
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        EventStreamReader reader;
        QList<QByteArray> events = reader.feed(stream.left(cut));
        events += reader.feed(stream.mid(cut));
        events += reader.finish();
        EXPECT_EQ(events, expected) << "cut at " << cut;
    }
}

TEST(EventStream, LastEventWithoutItsBlankLineIsKeptAtTheEnd) {
    EventStreamReader reader;
    EXPECT_TRUE(reader.feed("data: tail").isEmpty());
    EXPECT_EQ(reader.finish(), QList<QByteArray>{"tail"});
}

TEST(EndpointWords, FencesAndThinkingAreUnwrapped) {
    EXPECT_EQ(EndpointContract::unwrapFence("```\nfeat: add x\n```"), QStringLiteral("feat: add x"));
    EXPECT_EQ(EndpointContract::unwrapFence("```markdown\n- [ ] a\n- [ ] b\n```\n"), QStringLiteral("- [ ] a\n- [ ] b"));
    EXPECT_EQ(EndpointContract::unwrapFence("see ```x``` here"), QStringLiteral("see ```x``` here"));
    EXPECT_EQ(EndpointContract::visibleText("<think>a"), QString());
    EXPECT_EQ(EndpointContract::visibleText("answer <think>quoted</think>"), QStringLiteral("answer <think>quoted</think>"));
}

} // namespace
