// The settings page's polish route and own endpoint through the bridge: what
// the form may store, where the key goes (the keyring, never the page), the
// check, and the servers found on loopback, against an OpenAI stand-in.
#include "polish/openai_stand_in.h"

#include "core/settings.h"
#include "fakes/fake_main_actions.h"
#include "fakes/fake_web_page.h"
#include "language/personal_dictionary.h"
#include "language/word_suggestion_store.h"
#include "mainwindow/main_router.h"
#include "mainwindow/web_bridge.h"
#include "polish/endpoint_polish_service.h"
#include "polish/route_choice.h"
#include "session/app_state.h"
#include "storage/history_store.h"
#include "storage/notes_store.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace zelk;
using namespace zelk::test;
namespace K = Settings::Key;

namespace {

const QString key = QStringLiteral("sk-page-5f1e");

class EndpointPage : public ::testing::Test {
protected:
    void SetUp() override {
        home.preferences().setValue(K::appLanguage, QStringLiteral("en"));
        MainDeps deps{&state, &history, &notes, &dictionary, &suggestions, &router, actions.actions(), {}};
        deps.services.clock = &clock;
        deps.services.endpoint = &service;
        bridge = std::make_unique<WebBridge>(deps);
        bridge->attach(&page);
        bridge->receive(QJsonObject{{"cmd", "ready"}});
    }
    void TearDown() override {
        bridge.reset();
        drainPostedWork();
    }
    void send(const QString& name, QJsonObject args = {}) {
        args.insert(QStringLiteral("cmd"), name);
        bridge->receive(args);
    }
    // Sends a command and waits for what it started (storing, checking) to end.
    QJsonObject settle(const QString& name, QJsonObject args = {}) {
        send(name, std::move(args));
        EXPECT_TRUE(waitUntil([&] { return !bridge->endpoint().isBusy() && !bridge->endpoint().isScanning(); }, 10'000));
        return shown();
    }
    QJsonObject shown() const { return bridge->snapshot(Snapshot::config).value("endpoint").toObject(); }
    QJsonObject route() const { return bridge->snapshot(Snapshot::config).value("polishRoute").toObject(); }
    QString everythingSent() const { return page.scripts.join(QLatin1Char('\n')); }

    TestHome home;
    VirtualClock clock{QDateTime(QDate(2026, 3, 10), QTime(12, 0))};
    AppState state;
    HistoryStore history{home.path() + QStringLiteral("/history.db"), clock};
    NotesStore notes{home.path() + QStringLiteral("/notes.db"), clock};
    PersonalDictionary dictionary{home.path() + QStringLiteral("/dictionary.json")};
    WordSuggestionStore suggestions{home.path() + QStringLiteral("/word_suggestions.json"), &clock};
    MainRouter router;
    FakeMainActions actions;
    FakeWebPage page;
    MemorySecretStore secrets;
    EndpointPolishService service{secrets, Clock::shared()};
    OpenAiStandIn standIn;
    std::unique_ptr<WebBridge> bridge;
};

struct FormCase {
    const char* name;
    QJsonObject args;
    QString error; // empty: accepted
};

// Refused forms store nothing and say why; malformed ones are ignored outright.
TEST_F(EndpointPage, TheFormIsCheckedAsTheCommandLineChecksIt) {
    const QString plainHttp = PolishEndpoint::describe(PolishEndpoint::UrlProblem::plainHttp, UiLanguage::english);
    const QString malformedKey = QStringLiteral("the API key must be one line without spaces");
    const FormCase cases[] = {
        {"plain http to another machine", {{"url", "http://192.0.2.7:11434/v1"}, {"model", "m"}}, plainHttp},
        {"not a web address",
         {{"url", "ftp://127.0.0.1/v1"}, {"model", "m"}},
         PolishEndpoint::describe(PolishEndpoint::UrlProblem::notWebAddress, UiLanguage::english)},
        {"credentials in the address",
         {{"url", "http://user:pw@127.0.0.1:1/v1"}, {"model", "m"}},
         PolishEndpoint::describe(PolishEndpoint::UrlProblem::credentials, UiLanguage::english)},
        {"a key with a space", {{"url", standIn.base().toString()}, {"model", "m"}, {"key", "sk one"}}, malformedKey},
        {"a key beyond the longest",
         {{"url", standIn.base().toString()}, {"model", "m"}, {"key", QString(9000, 'k')}},
         malformedKey},
        {"the address as a number", {{"url", 5}, {"model", "m"}}, {}},
        {"allow-http as text", {{"url", "http://192.0.2.7/v1"}, {"model", "m"}, {"allowHttp", "yes"}}, {}},
        {"a model name of 201 characters", {{"url", standIn.base().toString()}, {"model", QString(201, 'm')}}, {}},
    };
    for (const FormCase& c : cases) {
        const QJsonObject after = settle(QStringLiteral("endpointSave"), c.args);
        EXPECT_FALSE(PolishEndpoint::load()) << c.name;
        EXPECT_TRUE(secrets.values.isEmpty()) << c.name;
        if (c.error.isEmpty())
            EXPECT_EQ(standIn.server.requests().size(), 0) << c.name;
        else
            EXPECT_TRUE(after.value("error").toString().startsWith(c.error))
                << c.name << ": " << after.value("error").toString().toStdString();
    }
    EXPECT_EQ(standIn.server.requests().size(), 0);
}

TEST_F(EndpointPage, SavingStoresTheKeyInTheKeyringAndChecksTheEndpoint) {
    const QJsonObject after = settle(QStringLiteral("endpointSave"),
                                     {{"url", standIn.base().toString() + "/"}, {"model", ""}, {"key", " " + key + " "}});
    ASSERT_TRUE(PolishEndpoint::load());
    // No model given: the server's first one is taken.
    EXPECT_EQ(*PolishEndpoint::load(), (PolishEndpoint{standIn.base(), QStringLiteral("qwen2.5:7b"), false}));
    EXPECT_EQ(PolishRouteChoice::chosen(), ChosenRoute::endpoint);
    EXPECT_TRUE(secrets.values.value(EndpointPolishService::keyName).contains(key));
    EXPECT_EQ(after.value("keyStored"), true);
    EXPECT_EQ(after.value("error").toString(), QString());
    EXPECT_EQ(after.value("check").toObject(),
              QJsonObject({{"state", "ok"}, {"models", QJsonArray{"qwen2.5:7b", "llama3.2:3b"}}}));
    EXPECT_EQ(standIn.server.requests().last().headers.value("authorization"), "Bearer " + key.toUtf8());
    EXPECT_EQ(route().value("current"), "endpoint");
    EXPECT_EQ(route().value("label"), "My endpoint");

    // The page learns that a key is kept, never the key.
    bridge->flush();
    drainPostedWork();
    EXPECT_FALSE(everythingSent().contains(key));

    // Saved again without a key (another model): the stored one stays.
    settle(QStringLiteral("endpointSave"), {{"url", standIn.base().toString()}, {"model", "llama3.2:3b"}});
    EXPECT_EQ(PolishEndpoint::load()->model, QStringLiteral("llama3.2:3b"));
    EXPECT_EQ(shown().value("keyStored"), true);
    EXPECT_EQ(standIn.server.requests().last().headers.value("authorization"), "Bearer " + key.toUtf8());

    const QJsonObject forgotten = settle(QStringLiteral("endpointForget"));
    EXPECT_FALSE(PolishEndpoint::load());
    EXPECT_TRUE(secrets.values.isEmpty());
    EXPECT_EQ(forgotten.value("configured"), false);
    EXPECT_EQ(forgotten.value("keyStored"), false);
    EXPECT_EQ(route().value("current"), "off");
}

TEST_F(EndpointPage, TheCheckSaysWhyTheEndpointDoesNotAnswer) {
    settle(QStringLiteral("endpointSave"), {{"url", standIn.base().toString()}, {"model", "qwen2.5:7b"}});
    standIn.modelsAnswer = LoopbackHttpServer::Response::withStatus(401);
    const QJsonObject after = settle(QStringLiteral("endpointCheck"));
    EXPECT_EQ(after.value("check").toObject().value("state"), "failed");
    EXPECT_TRUE(after.value("check").toObject().value("text").toString().contains("wrong API key"));
    // Saved all the same: the user may fix the server rather than the form.
    EXPECT_TRUE(PolishEndpoint::load());
}

TEST_F(EndpointPage, TheKeyringRefusingLeavesEverythingAsItWas) {
    secrets.failing = true;
    const QJsonObject after =
        settle(QStringLiteral("endpointSave"), {{"url", standIn.base().toString()}, {"model", "m"}, {"key", key}});
    EXPECT_FALSE(PolishEndpoint::load());
    EXPECT_TRUE(after.value("error").toString().startsWith("the keyring could not be written"));
    EXPECT_EQ(PolishRouteChoice::chosen(), ChosenRoute::cloud);
}

TEST_F(EndpointPage, ServersOnLoopbackAreListedAndOneClickUsesOne) {
    const int port = standIn.server.baseUrl().port();
    const QJsonObject after = settle(QStringLiteral("endpointScan"), {{"port", port}});
    QJsonObject ours;
    for (const QJsonValue& s : after.value("servers").toArray())
        if (s.toObject().value("port").toInt() == port)
            ours = s.toObject();
    EXPECT_EQ(ours, QJsonObject({{"port", port},
                                 {"url", QStringLiteral("http://127.0.0.1:%1/v1").arg(port)},
                                 {"models", QJsonArray{"qwen2.5:7b", "llama3.2:3b"}}}));
    EXPECT_EQ(standIn.server.requests().size(), 1);
    EXPECT_TRUE(standIn.server.requests().first().headers.value("authorization").isEmpty());

    settle(QStringLiteral("endpointUseServer"), {{"port", port}, {"model", "llama3.2:3b"}});
    ASSERT_TRUE(PolishEndpoint::load());
    EXPECT_EQ(PolishEndpoint::load()->baseUrl.toString(), QStringLiteral("http://127.0.0.1:%1/v1").arg(port));
    EXPECT_EQ(PolishEndpoint::load()->model, QStringLiteral("llama3.2:3b"));
    EXPECT_EQ(PolishRouteChoice::chosen(), ChosenRoute::endpoint);

    // A port out of range, or no model, is no server to use.
    for (const QJsonObject& bad : {QJsonObject{{"port", 70000}, {"model", "x"}}, QJsonObject{{"port", port}, {"model", ""}},
                                   QJsonObject{{"port", "8080"}, {"model", "x"}}})
        send(QStringLiteral("endpointUseServer"), bad);
    EXPECT_EQ(PolishEndpoint::load()->model, QStringLiteral("llama3.2:3b"));
}

TEST_F(EndpointPage, OpeningSettingsLooksForServersWithoutBeingAsked) {
    router.setPage(MainPage::settings);
    drainPostedWork();
    EXPECT_TRUE(bridge->endpoint().isScanning() || shown().value("scanned").toBool());
    ASSERT_TRUE(waitUntil([&] { return shown().value("scanned").toBool(); }, 10'000));
    const QJsonObject after = shown();
    // Nothing of ours listens on the usual ports here unless a real server does.
    if (after.value("servers").toArray().isEmpty()) {
        EXPECT_TRUE(after.value("noServers").toString().contains("11434, 8080, 1234"));
    }
}

struct RouteCase {
    const char* name;
    QString route;
    bool endpointSetUp; // before this row
    ChosenRoute chosen; // afterwards
};

TEST_F(EndpointPage, OnlyARouteThatCanPolishIsPicked) {
    const RouteCase cases[] = {
        {"off", "off", false, ChosenRoute::off},
        {"the cloud while signed out", "cloud", false, ChosenRoute::off},
        {"an endpoint not set up", "endpoint", false, ChosenRoute::off},
        {"the local engine, switched off", "local", false, ChosenRoute::off},
        {"an unknown route", "ollama", false, ChosenRoute::off},
        {"a route that is no text", "", false, ChosenRoute::off},
        {"off, with an endpoint set up", "off", true, ChosenRoute::off},
        {"the endpoint once set up", "endpoint", true, ChosenRoute::endpoint},
    };
    for (const RouteCase& c : cases) {
        if (c.endpointSetUp && !PolishEndpoint::load())
            settle(QStringLiteral("endpointSave"), {{"url", standIn.base().toString()}, {"model", "qwen2.5:7b"}});
        send(QStringLiteral("polishRouteSet"), {{"route", c.route.isEmpty() ? QJsonValue(3) : QJsonValue(c.route)}});
        EXPECT_EQ(PolishRouteChoice::chosen(), c.chosen) << c.name;
        EXPECT_EQ(route().value("current"), PolishRouteChoice::rawValue(c.chosen)) << c.name;
    }
    // The choices as the page lists them, in the interface language.
    QStringList listed;
    for (const QJsonValue& v : route().value("choices").toArray())
        listed << v.toObject().value("label").toString() + (v.toObject().value("available").toBool() ? "+" : "-");
    EXPECT_EQ(listed, (QStringList{"Zelk cloud-", "My endpoint+", "Local-", "Off+"}));
}

TEST_F(EndpointPage, PickingTheEndpointTurnsVerbatimOutputOff) {
    settle(QStringLiteral("endpointSave"), {{"url", standIn.base().toString()}, {"model", "qwen2.5:7b"}});
    home.preferences().setValue(K::skipPolish, true);
    EXPECT_EQ(route().value("current"), "off");
    send(QStringLiteral("polishRouteSet"), {{"route", "endpoint"}});
    EXPECT_EQ(home.preferences().boolean(K::skipPolish), false);
    EXPECT_EQ(route().value("current"), "endpoint");
}

} // namespace
