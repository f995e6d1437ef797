#include "engine_harness.h"
#include "openai_stand_in.h"

#include "core/settings.h"
#include "language/personal_dictionary.h"
#include "polish/endpoint_discovery.h"
#include "polish/endpoint_polish_service.h"
#include "polish/polish_source.h"
#include "polish/polish_step.h"
#include "polish/route_choice.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace zelk;
using namespace zelk::test;
using Response = LoopbackHttpServer::Response;
namespace K = Settings::Key;

namespace {

const QString sentence = QStringLiteral("那个我们明天下午开会讨论一下预算");
const QString key = QStringLiteral("sk-route-7d2a");

class Route : public ::testing::Test {
protected:
    void SetUp() override {
        set(K::appLanguage, "zh");
        set(K::builtinLexicon, false);
    }
    void set(const QString& k, const QJsonValue& value) { cloud.home.preferences().setValue(k, value); }
    bool useEndpoint(const OpenAiStandIn& at, std::optional<QString> withKey = std::nullopt) {
        Launched<bool> call(endpoint.configure({at.base(), QStringLiteral("qwen2.5:7b"), false}, withKey));
        return call.wait() && call.value();
    }
    PolishStep& step() {
        if (!local.engine)
            local.start("good");
        if (!m_step)
            m_step.emplace(PolishStep::Display{[this] { ++polishingShown; }, [this](const QString& c) { captions << c; }},
                           cloud.service, *local.engine, dictionary.get(), &endpoint);
        return *m_step;
    }
    PolishStep::Result run(const QString& text, PolishMode mode, std::optional<QString> app = QStringLiteral("Mousepad")) {
        Launched<PolishStep::Result> call(step().polishIfNeeded(text, mode, app));
        EXPECT_TRUE(call.wait(10'000));
        return call.done() ? call.value() : PolishStep::Result{};
    }
    PolishStep::RewriteAnswer rewrite(const QString& base, const QString& instruction, std::optional<QString> lang = {}) {
        Launched<PolishStep::RewriteAnswer> call(step().rewrite(base, instruction, lang));
        EXPECT_TRUE(call.wait(10'000));
        return call.done() ? call.value() : PolishStep::RewriteAnswer{};
    }
    std::optional<QString> precheck() {
        Launched<std::optional<QString>> call(step().rewritePrecheck());
        EXPECT_TRUE(call.wait(10'000));
        return call.done() ? call.value() : QStringLiteral("<hung>");
    }

    CloudHarness cloud;
    EngineHarness local{cloud.clock};
    OpenAiStandIn standIn;
    MemorySecretStore secrets;
    EndpointPolishService endpoint{secrets, cloud.clock};
    std::unique_ptr<PersonalDictionary> dictionary;
    std::optional<PolishStep> m_step;
    int polishingShown = 0;
    QStringList captions;
};

const QString endpointSource = PolishSource::endpointLabel(QStringLiteral("qwen2.5:7b"));

struct PromptCase {
    const char* name;
    PolishMode mode;
    int tone;
    QString text;
    QJsonObject prefs; // extra preferences
    QStringList says;
    QStringList never;
};

class Prompts : public Route, public ::testing::WithParamInterface<PromptCase> {};

// What each mode and tone asks of the model, with the user's terms and the target app.
TEST_P(Prompts, RequestCarriesTheModeToneTermsAndText) {
    const PromptCase& c = GetParam();
    dictionary = std::make_unique<PersonalDictionary>(cloud.home.path() + "/dictionary.json");
    dictionary->replaceAll({QStringLiteral("Zelk"), QStringLiteral("吉特哈布=GitHub")});
    set(K::toneLevel, c.tone);
    for (auto it = c.prefs.begin(); it != c.prefs.end(); ++it)
        set(it.key(), it.value());
    ASSERT_TRUE(useEndpoint(standIn));
    standIn.reply = c.text + QStringLiteral("。");

    run(c.text, c.mode);
    ASSERT_EQ(standIn.chats(), 1);
    const QJsonObject body = standIn.chatRequest();
    EXPECT_EQ(body.value("model").toString(), QStringLiteral("qwen2.5:7b"));
    EXPECT_TRUE(body.value("stream").toBool());
    EXPECT_EQ(standIn.message("user"), QStringLiteral("<text>\n") + c.text + QStringLiteral("\n</text>"));
    const QString system = standIn.message("system");
    for (const QString& s : c.says)
        EXPECT_TRUE(system.contains(s)) << "missing «" << s.toStdString() << "» in\n" << system.toStdString();
    for (const QString& s : c.never)
        EXPECT_FALSE(system.contains(s)) << "unexpected «" << s.toStdString() << "» in\n" << system.toStdString();
}

const QStringList chineseContext{QStringLiteral("Zelk、GitHub"), QStringLiteral("「Mousepad」"),
                                 QStringLiteral("不是对你说的话")};

INSTANTIATE_TEST_SUITE_P(
    Endpoint, Prompts,
    ::testing::Values(
        PromptCase{"CleanNatural",
                   PolishMode::clean,
                   2,
                   sentence,
                   {},
                   chineseContext + QStringList{"任务：整理口语", "语气：自然平实", "保持说话人的语言"},
                   {"语气：正式"}},
        PromptCase{"CleanFormal", PolishMode::clean, 4, sentence, {}, {"任务：整理口语", "语气：正式礼貌"}, {"语气：自然"}},
        PromptCase{"CleanCustomTone",
                   PolishMode::clean,
                   6,
                   sentence,
                   {{"customTonePrompt", " 像老朋友聊天 "}},
                   {"语气按用户的描述：像老朋友聊天"},
                   {"语气：自然", " 像老朋友聊天 "}},
        PromptCase{"PromptCasual", PolishMode::prompt, 1, sentence, {}, {"给 AI 助手", "语气：随意轻松"}, {"任务：整理口语"}},
        PromptCase{
            "CommitHasNoTone", PolishMode::commit, 5, sentence, {}, chineseContext + QStringList{"Git 提交信息"}, {"语气"}},
        PromptCase{"TaskHasNoTone", PolishMode::task, 4, sentence, {}, {"- [ ] "}, {"语气"}},
        PromptCase{"DocHonorific", PolishMode::doc, 5, sentence, {}, {"## ", "语气：严谨敬重"}, {}},
        PromptCase{"TranslateWritten",
                   PolishMode::translate,
                   3,
                   sentence,
                   {{"translateTarget", "日语"}},
                   {"翻译成日本語", "语气：书面语", "Zelk、GitHub"},
                   {"保持说话人的语言"}},
        PromptCase{"CustomPrompt",
                   PolishMode::custom,
                   2,
                   sentence,
                   {{"customPrompt", " 改成七言诗 "}},
                   {"用户的要求：改成七言诗", "以用户的要求为准"},
                   {}},
        PromptCase{"EnglishSpeechGetsEnglishRules",
                   PolishMode::clean,
                   4,
                   QStringLiteral("so um we meet tomorrow at three to talk about the budget"),
                   {},
                   {"Task: tidy the transcript", "Tone: formal and polite", "Zelk, GitHub", "\"Mousepad\"",
                    "Keep the speaker's language"},
                   {"任务"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Route, AnswerStreamsIntoTheCaptionAndHistoryNamesTheEndpoint) {
    ASSERT_TRUE(useEndpoint(standIn));
    cloud.refresh(); // signed in and serving: the chosen endpoint still wins
    const auto r = run(sentence, PolishMode::clean);
    EXPECT_EQ(r, (PolishStep::Result{standIn.reply, endpointSource, std::nullopt}));
    EXPECT_EQ(polishingShown, 1);
    ASSERT_GE(captions.size(), 3);
    EXPECT_EQ(captions.first(), standIn.reply.left(3));
    EXPECT_EQ(captions.last(), standIn.reply);
    EXPECT_EQ(cloud.server.requestCount("/v1/polish"), 0);
    EXPECT_EQ(PolishSource::displayLabel(r.source), PolishSource::endpoint);
}

TEST_F(Route, GuardRejectsChatterAndTheCleanTextIsDeliveredWithTheReason) {
    ASSERT_TRUE(useEndpoint(standIn));
    standIn.reply = QStringLiteral("好的，我来帮你整理：我们明天下午开会，讨论一下预算。");
    LogCapture log;
    EXPECT_EQ(run(sentence, PolishMode::clean),
              (PolishStep::Result{sentence, PolishSource::original,
                                  QStringLiteral("我的接口润色失败（回答未通过输出检查），本次已写入原文")}));
    EXPECT_TRUE(log.contains(QStringLiteral("接口润色被输出守卫拦截")));
}

TEST_F(Route, RestructuredAnswerLosesTheFenceAroundIt) {
    ASSERT_TRUE(useEndpoint(standIn));
    standIn.reply = QStringLiteral("```text\nfeat: 明天下午开预算会\n```");
    EXPECT_EQ(run(sentence, PolishMode::commit).text, QStringLiteral("feat: 明天下午开预算会"));
}

TEST_F(Route, FailureGivesTheEndpointsReasonInTheInterfaceLanguage) {
    ASSERT_TRUE(useEndpoint(standIn));
    standIn.chat = [](const auto&) { return Response::json(401, "{}"); };
    EXPECT_EQ(run(sentence, PolishMode::clean).notice,
              QStringLiteral("我的接口润色失败（API 密钥不对或无权限（HTTP 401）），本次已写入原文"));
    set(K::appLanguage, "en");
    standIn.chat = [](const auto&) { return Response::json(404, "{}"); };
    EXPECT_EQ(run(sentence, PolishMode::prompt),
              (PolishStep::Result{sentence, PolishSource::original,
                                  QStringLiteral("My endpoint failed (wrong model name or address (HTTP 404)) — original "
                                                 "text inserted")}));
}

TEST_F(Route, KeyGoesOnlyToTheOriginItWasGivenFor) {
    ASSERT_TRUE(useEndpoint(standIn, key));
    run(sentence, PolishMode::clean);
    EXPECT_EQ(standIn.server.requests().constLast().headers.value("authorization"), "Bearer " + key.toUtf8());

    // Another host, no new key: the old one is forgotten, not sent there.
    OpenAiStandIn other;
    ASSERT_TRUE(useEndpoint(other));
    run(sentence, PolishMode::clean);
    ASSERT_EQ(other.chats(), 1);
    EXPECT_FALSE(other.server.requests().constLast().headers.contains("authorization"));
    EXPECT_FALSE(secrets.values.contains(EndpointPolishService::keyName));

    // Back to the first host with its key, then the same host again without one: it stays.
    ASSERT_TRUE(useEndpoint(standIn, key));
    ASSERT_TRUE(useEndpoint(standIn));
    run(sentence, PolishMode::clean);
    EXPECT_EQ(standIn.server.requests().constLast().headers.value("authorization"), "Bearer " + key.toUtf8());

    QFile prefs(cloud.home.preferences().filePath());
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    EXPECT_FALSE(prefs.readAll().contains(key.toUtf8()));
}

TEST_F(Route, KeyThatCannotBeStoredChangesNothing) {
    ASSERT_TRUE(useEndpoint(standIn));
    secrets.failing = true;
    OpenAiStandIn other;
    EXPECT_FALSE(useEndpoint(other, key));
    EXPECT_EQ(PolishEndpoint::load()->baseUrl, standIn.base());
}

TEST_F(Route, KeyNeverReachesTheLog) {
    ASSERT_TRUE(useEndpoint(standIn, key));
    standIn.chat = [](const auto&) { return Response::json(400, R"({"error":{"message":"header was Bearer sk-route-7d2a"}})"); };
    LogCapture log;
    const auto r = run(sentence, PolishMode::clean);
    ASSERT_TRUE(r.notice);
    EXPECT_FALSE(r.notice->contains(key));
    EXPECT_TRUE(log.contains(QStringLiteral("接口润色失败")));
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(key)) << line.toStdString();
}

TEST_F(Route, ChoosingARouteDecidesWhoIsAsked) {
    ASSERT_TRUE(useEndpoint(standIn));
    cloud.refresh();

    PolishRouteChoice::choose(ChosenRoute::cloud);
    EXPECT_EQ(run(sentence, PolishMode::clean).source, PolishSource::cloud);
    EXPECT_EQ(standIn.chats(), 0);

    PolishRouteChoice::choose(ChosenRoute::off);
    EXPECT_EQ(run(sentence, PolishMode::clean), (PolishStep::Result{sentence, PolishSource::original, std::nullopt}));

    PolishRouteChoice::choose(ChosenRoute::endpoint);
    set(K::skipPolish, true); // verbatim output wins over every route
    EXPECT_EQ(run(sentence, PolishMode::translate), (PolishStep::Result{sentence, PolishSource::original, std::nullopt}));
    set(K::skipPolish, false);
    EXPECT_EQ(run(sentence, PolishMode::translate).source, endpointSource);

    EXPECT_EQ(cloud.server.requestCount("/v1/polish"), 1);
    EXPECT_EQ(standIn.chats(), 1);
}

TEST_F(Route, EffectiveRouteAsSettingsAndTheTrayShowIt) {
    EXPECT_EQ(PolishRouteChoice::effective(false), ChosenRoute::off);
    EXPECT_EQ(PolishRouteChoice::effective(true), ChosenRoute::cloud);
    set(K::localPolish, true);
    EXPECT_EQ(PolishRouteChoice::effective(false), ChosenRoute::local);
    EXPECT_EQ(PolishRouteChoice::effective(false, false), ChosenRoute::off) << "an engine that cannot run here";
    set(K::cloudPolishUserDisabled, true);
    EXPECT_EQ(PolishRouteChoice::effective(true), ChosenRoute::local);
    // A chosen endpoint that was never set up is no route at all.
    PolishRouteChoice::choose(ChosenRoute::endpoint);
    EXPECT_EQ(PolishRouteChoice::chosen(), ChosenRoute::cloud);
    ASSERT_TRUE(useEndpoint(standIn));
    EXPECT_EQ(PolishRouteChoice::effective(true), ChosenRoute::endpoint);
    set(K::skipPolish, true);
    EXPECT_EQ(PolishRouteChoice::effective(true), ChosenRoute::off);
    EXPECT_EQ(PolishRouteChoice::label(ChosenRoute::endpoint, UiLanguage::english), QStringLiteral("My endpoint"));
    EXPECT_EQ(PolishRouteChoice::label(ChosenRoute::cloud, UiLanguage::english), QStringLiteral("Zelk cloud"));

    Launched<bool> forgetting(endpoint.forget());
    ASSERT_TRUE(forgetting.wait());
    EXPECT_FALSE(PolishEndpoint::load());
    EXPECT_EQ(PolishRouteChoice::chosen(), ChosenRoute::cloud);
}

// Picking a route in a menu makes it the one that polishes, whatever switch was off.
TEST_F(Route, PickingARouteTurnsBackOnWhatWouldKeepItFromPolishing) {
    using Offers = QList<PolishRouteChoice::Offer>;
    EXPECT_EQ(
        PolishRouteChoice::offers(false, true),
        (Offers{
            {ChosenRoute::cloud, false}, {ChosenRoute::endpoint, false}, {ChosenRoute::local, false}, {ChosenRoute::off, true}}));
    set(K::localPolish, true);
    ASSERT_TRUE(useEndpoint(standIn));
    EXPECT_EQ(
        PolishRouteChoice::offers(true, true),
        (Offers{
            {ChosenRoute::cloud, true}, {ChosenRoute::endpoint, true}, {ChosenRoute::local, true}, {ChosenRoute::off, true}}));
    // A local engine that cannot run here is no choice, switched on or not.
    EXPECT_FALSE(PolishRouteChoice::offers(true, false)[2].available);

    set(K::skipPolish, true);
    set(K::cloudPolishUserDisabled, true);
    PolishRouteChoice::select(ChosenRoute::cloud);
    EXPECT_EQ(PolishRouteChoice::effective(true), ChosenRoute::cloud);
    PolishRouteChoice::select(ChosenRoute::off);
    EXPECT_EQ(PolishRouteChoice::effective(true), ChosenRoute::off);
    EXPECT_FALSE(Settings::skipPolish()); // off is a route of its own, not verbatim output
    set(K::skipPolish, true);
    PolishRouteChoice::select(ChosenRoute::endpoint);
    EXPECT_EQ(PolishRouteChoice::effective(true), ChosenRoute::endpoint);
    EXPECT_EQ(run(sentence, PolishMode::clean).source, endpointSource);
}

// Nobody set polish up: the plain text arrives without a complaint.
TEST_F(Route, SignedOutWithoutEndpointIsQuiet) {
    secrets.values.clear();
    cloud.secrets.values.clear();
    for (PolishMode mode : {PolishMode::clean, PolishMode::translate, PolishMode::prompt})
        EXPECT_EQ(run(sentence, mode), (PolishStep::Result{sentence, PolishSource::original, std::nullopt}));
    EXPECT_TRUE(cloud.server.requests().isEmpty());
}

TEST_F(Route, SignedInButUnservedStillSaysSo) {
    cloud.meAnswer = Response::withStatus(500);
    EXPECT_EQ(run(sentence, PolishMode::clean).notice, QStringLiteral("云润色暂不可用，本次已写入原文"));
}

TEST_F(Route, FirstDictationAfterLaunchWaitsForTheCloudStatus) {
    // No refresh has run yet, as right after launch.
    const auto r = run(sentence, PolishMode::clean);
    EXPECT_EQ(r.source, PolishSource::cloud);
    EXPECT_EQ(cloud.server.requestCount("/v1/me"), 1);
}

TEST_F(Route, StatusWaitIsBounded) {
    cloud.meAnswer = Response::hold();
    Launched<PolishStep::Result> call(step().polishIfNeeded(sentence, PolishMode::clean, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return cloud.server.heldCount() == 1; }));
    cloud.clock.advance(PolishStep::firstStatusWait);
    ASSERT_TRUE(call.wait());
    EXPECT_EQ(call.value().notice, QStringLiteral("云润色暂不可用，本次已写入原文"));
    cloud.server.releaseHeld(Response::json(200, servingMe()));
}

TEST_F(Route, RewriteRoundsGoThroughTheEndpoint) {
    ASSERT_TRUE(useEndpoint(standIn));
    EXPECT_EQ(precheck(), std::nullopt);
    standIn.reply = QStringLiteral("尊敬的各位：预算会议定于明天下午举行。");
    EXPECT_EQ(rewrite(sentence, QStringLiteral("改得更正式")), (PolishStep::RewriteAnswer{standIn.reply, endpointSource, {}}));
    EXPECT_EQ(standIn.message("user"),
              QStringLiteral("<instruction>\n改得更正式\n</instruction>\n<text>\n") + sentence + QStringLiteral("\n</text>"));
    EXPECT_TRUE(standIn.message("system").contains(QStringLiteral("按指令改写选中的文字")));
    EXPECT_FALSE(standIn.message("system").contains(QStringLiteral("Mousepad")));

    standIn.reply = QStringLiteral("The budget meeting is tomorrow afternoon.");
    EXPECT_EQ(rewrite(sentence, QStringLiteral("翻译成英文"), QStringLiteral("English")).text, standIn.reply);
    EXPECT_TRUE(standIn.message("system", 1).contains(QStringLiteral("翻译成English")));

    standIn.chat = [](const auto&) { return Response::json(429, "{}"); };
    EXPECT_EQ(rewrite(sentence, QStringLiteral("改得更正式")).failure,
              QStringLiteral("我的接口改写失败（请求太频繁，已被限流，请稍后再试（HTTP 429）），选区未改动"));
    EXPECT_EQ(rewrite(QString(4001, QChar(u'字')), QStringLiteral("改得更正式")).failure,
              QStringLiteral("选区或指令太长（选区 ≤4000 字、指令 ≤500 字）"));
    EXPECT_EQ(standIn.chats(), 3);
}

TEST_F(Route, ARewriteRoundStreamsItsAnswerAsItIsWritten) {
    ASSERT_TRUE(useEndpoint(standIn));
    standIn.reply = QStringLiteral("尊敬的各位：预算会议定于明天下午举行。");
    QStringList seen;
    Launched<PolishStep::RewriteAnswer> call(
        step().rewrite(sentence, QStringLiteral("改得更正式"), std::nullopt, {}, [&](const QString& soFar) { seen << soFar; }));
    ASSERT_TRUE(call.wait(10'000));
    EXPECT_EQ(call.value().text, standIn.reply);
    ASSERT_GE(seen.size(), 2) << "the answer arrived whole";
    EXPECT_EQ(seen.first(), standIn.reply.left(3));
    EXPECT_EQ(seen.last(), standIn.reply);
}

TEST_F(Route, RewriteNeedsARouteThatCanRewrite) {
    cloud.secrets.values.clear();
    EXPECT_EQ(precheck(), QStringLiteral("改写需要润色服务——请在设置里登录 Zelk 云或设置你自己的接口"));
    PolishRouteChoice::choose(ChosenRoute::local);
    EXPECT_EQ(precheck(), QStringLiteral("改写需要 Zelk 云或你自己的接口——请在设置里选择润色方式"));
}

TEST(EndpointAddress, PlainHttpOnlyToThisMachine) {
    struct Case {
        const char* url;
        bool allowHttp;
        std::optional<PolishEndpoint::UrlProblem> problem;
    };
    using P = PolishEndpoint::UrlProblem;
    const Case cases[] = {
        {"http://127.0.0.1:11434/v1", false, std::nullopt},
        {"http://localhost:8080/v1/", false, std::nullopt},
        {"http://[::1]:1234/v1", false, std::nullopt},
        {"http://127.8.9.10/v1", false, std::nullopt},
        {"https://api.example.com/v1", false, std::nullopt},
        {"http://192.168.1.20:11434/v1", false, P::plainHttp},
        {"http://localhost.example.com/v1", false, P::plainHttp},
        {"http://192.168.1.20:11434/v1", true, std::nullopt},
        {"https://user:pw@api.example.com/v1", false, P::credentials},
        {"https://api.example.com/v1?key=x", false, P::queryOrFragment},
        {"ftp://example.com", false, P::notWebAddress},
        {"127.0.0.1:11434", false, P::notWebAddress},
        {"http:///v1", false, P::noHost},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PolishEndpoint::urlProblem(PolishEndpoint::parse(QString::fromUtf8(c.url)), c.allowHttp), c.problem) << c.url;
    EXPECT_EQ(PolishEndpoint::parse(QStringLiteral(" http://localhost:8080/v1// ")).toString(),
              QStringLiteral("http://localhost:8080/v1"));
}

TEST(EndpointDiscoveryOnLoopback, FindsTheServersThatSpeakTheApi) {
    TestHome home;
    VirtualClock clock;
    EndpointClient client(clock);
    OpenAiStandIn ollama, lmStudio;
    lmStudio.models = {};
    LoopbackHttpServer notAnApi; // answers 404 to everything
    const int a = ollama.server.baseUrl().port(), b = lmStudio.server.baseUrl().port(), c = notAnApi.baseUrl().port();

    Launched<QList<EndpointDiscovery::Server>> call(EndpointDiscovery::probe(client, {a, c, b, a}));
    ASSERT_TRUE(call.wait(10'000));
    QList<EndpointDiscovery::Server> ours;
    for (const auto& s : call.value())
        if (s.port == a || s.port == b || s.port == c)
            ours.append(s);
    EXPECT_EQ(ours, (QList<EndpointDiscovery::Server>{{a, EndpointDiscovery::loopbackBase(a), ollama.models},
                                                      {b, EndpointDiscovery::loopbackBase(b), {}}}));
    EXPECT_EQ(ollama.server.requestCount("/v1/models"), 1);
    EXPECT_FALSE(ollama.server.requests().constFirst().headers.contains("authorization"));
}

} // namespace
