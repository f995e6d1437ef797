#include "asr/asr_model_downloader.h"
#include "asr/model_catalogue.h"
#include "asr/model_locator.h"
#include "core/settings.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace zelk;

namespace {

using F = OfflineModelKind::Family;

QJsonObject validEntry(const QString& name = QStringLiteral("sherpa-onnx-test-model")) {
    return QJsonObject{{"name", name},
                       {"role", "finalPass"},
                       {"kind", "paraformer"},
                       {"languages", QJsonArray{"zh", "en"}},
                       {"bytes", 1000},
                       {"source", "https://example.org/asr-models"},
                       {"files", QJsonArray{QJsonObject{{"use", "model"}, {"pattern", "model*.onnx"}},
                                            QJsonObject{{"use", "tokens"}, {"pattern", "tokens.txt"}, {"bytes", 20}}}}};
}

QByteArray document(const QJsonArray& models) { return QJsonDocument(QJsonObject{{"models", models}}).toJson(); }

TEST(ShippedCatalogue, IsValidAndKeepsTheDefaults) {
    QStringList errors;
    const ModelCatalogue catalogue = ModelCatalogue::parse(ModelCatalogue::shippedJson(), &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    const auto streaming = catalogue.defaultEntry(ModelRole::streaming);
    ASSERT_TRUE(streaming);
    EXPECT_EQ(streaming->name, ModelLocator::streamingModelName);
    EXPECT_EQ(streaming->bytes, 133'898'007);
    const auto finalPass = catalogue.defaultEntry(ModelRole::finalPass);
    ASSERT_TRUE(finalPass);
    EXPECT_EQ(finalPass->name, ModelLocator::qwen3ModelName);
    EXPECT_EQ(finalPass->kind, F::qwen3);
    EXPECT_EQ(finalPass->bytes, 878'702'423);

    // Choice beyond the defaults: a Chinese-English model for each role, and a
    // small one (under 100 MB) for each role.
    for (ModelRole role : {ModelRole::streaming, ModelRole::finalPass}) {
        SCOPED_TRACE(modelRoleName(role).toStdString());
        bool bilingual = false, small = false;
        for (const CatalogueEntry& e : catalogue.entries(role)) {
            if (e.isDefault)
                continue;
            bilingual |= e.languages.contains("zh") && e.languages.contains("en");
            small |= e.bytes < 100'000'000;
            EXPECT_EQ(e.source, ModelSources::fallback);
        }
        EXPECT_TRUE(bilingual);
        EXPECT_TRUE(small);
    }
}

struct BrokenEntryCase {
    const char* name;
    std::function<void(QJsonObject&)> damage;
    const char* fault;
};

void PrintTo(const BrokenEntryCase& c, std::ostream* os) { *os << c.name; }

class BrokenCatalogueEntry : public testing::TestWithParam<BrokenEntryCase> {};

QJsonArray filesWith(const QJsonObject& extra) {
    return QJsonArray{QJsonObject{{"use", "model"}, {"pattern", "model*.onnx"}},
                      QJsonObject{{"use", "tokens"}, {"pattern", "tokens.txt"}}, extra};
}

// A broken entry is left out whole, with a reason that names it; the good
// entry beside it stays.
TEST_P(BrokenCatalogueEntry, IsRefusedWholeAndTheOthersStay) {
    QJsonObject broken = validEntry(QStringLiteral("broken-entry"));
    GetParam().damage(broken);
    QStringList errors;
    const ModelCatalogue catalogue = ModelCatalogue::parse(document({validEntry(), broken}), &errors);
    ASSERT_EQ(catalogue.entries().size(), 1);
    EXPECT_EQ(catalogue.entries()[0].name, "sherpa-onnx-test-model");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("entry 2 (")) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(GetParam().fault)) << errors[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenCatalogueEntry,
    testing::Values(
        BrokenEntryCase{"unknown_kind", [](QJsonObject& o) { o["kind"] = "whisper"; }, "unknown kind"},
        BrokenEntryCase{"unknown_role", [](QJsonObject& o) { o["role"] = "both"; }, "unknown role"},
        BrokenEntryCase{"streaming_paraformer", [](QJsonObject& o) { o["role"] = "streaming"; }, "must be transducers"},
        BrokenEntryCase{"name_with_slash", [](QJsonObject& o) { o["name"] = "a/b"; }, "plain folder name"},
        BrokenEntryCase{"name_dot_dot", [](QJsonObject& o) { o["name"] = ".."; }, "plain folder name"},
        BrokenEntryCase{"no_languages", [](QJsonObject& o) { o["languages"] = QJsonArray{}; }, "languages missing"},
        BrokenEntryCase{"negative_bytes", [](QJsonObject& o) { o["bytes"] = -5; }, "positive whole number"},
        BrokenEntryCase{"bytes_as_text", [](QJsonObject& o) { o["bytes"] = "1000"; }, "positive whole number"},
        BrokenEntryCase{"ftp_source", [](QJsonObject& o) { o["source"] = "ftp://example.org/x"; }, "http(s) URL"},
        BrokenEntryCase{"missing_tokens",
                        [](QJsonObject& o) {
                            o["files"] = QJsonArray{QJsonObject{{"use", "model"}, {"pattern", "m.onnx"}}};
                        },
                        "no file for input \"tokens\""},
        BrokenEntryCase{"escaping_pattern",
                        [](QJsonObject& o) {
                            o["files"] = filesWith({{"pattern", "../other/tokens.txt"}});
                        },
                        "not a plain relative path"},
        BrokenEntryCase{"absolute_pattern",
                        [](QJsonObject& o) {
                            o["files"] = filesWith({{"pattern", "/etc/passwd"}});
                        },
                        "not a plain relative path"},
        BrokenEntryCase{"use_twice",
                        [](QJsonObject& o) {
                            o["files"] = filesWith({{"use", "model"}, {"pattern", "other.onnx"}});
                        },
                        "listed twice"},
        BrokenEntryCase{"foreign_use",
                        [](QJsonObject& o) {
                            o["files"] = filesWith({{"use", "joiner"}, {"pattern", "joiner.onnx"}});
                        },
                        "has no input \"joiner\""},
        BrokenEntryCase{"zero_file_size",
                        [](QJsonObject& o) {
                            o["files"] = filesWith({{"pattern", "x.bin"}, {"bytes", 0}});
                        },
                        "positive whole number"},
        BrokenEntryCase{"same_name_twice", [](QJsonObject& o) { o["name"] = "sherpa-onnx-test-model"; }, "listed twice"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CatalogueDocument, UnreadableOrForeignDocumentsGiveAnEmptyCatalogue) {
    for (const QByteArray& json :
         {QByteArray("not json"), QByteArray("[1,2]"), QByteArray("{\"models\": 3}"), QByteArray(2 << 20, ' ')}) {
        QStringList errors;
        EXPECT_TRUE(ModelCatalogue::parse(json, &errors).entries().isEmpty());
        EXPECT_EQ(errors.size(), 1);
    }
}

TEST(CatalogueDocument, SecondDefaultForARoleIsRefused) {
    QJsonObject a = validEntry("a-model"), b = validEntry("b-model");
    a["default"] = true;
    b["default"] = true;
    QStringList errors;
    const ModelCatalogue catalogue = ModelCatalogue::parse(document({a, b}), &errors);
    ASSERT_EQ(catalogue.entries().size(), 1);
    EXPECT_EQ(catalogue.defaultEntry(ModelRole::finalPass)->name, "a-model");
    EXPECT_TRUE(errors.value(0).contains("second default")) << errors.value(0).toStdString();
}

// The extra catalogue file adds models; it may not name defaults or shadow a
// shipped model.
class ExtraCatalogue : public testing::Test {
protected:
    void install(const QJsonArray& models) {
        QFile f(dir.filePath("extra.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(document(models));
        f.close();
        qputenv(ModelCatalogue::extraCatalogueEnv, f.fileName().toUtf8());
    }
    void TearDown() override { qunsetenv(ModelCatalogue::extraCatalogueEnv); }
    QTemporaryDir dir;
    test::TestHome home;
};

TEST_F(ExtraCatalogue, AddsEntriesButNoDefaultsOrShadows) {
    QJsonObject extraDefault = validEntry("extra-default");
    extraDefault["default"] = true;
    install({validEntry("extra-model"), extraDefault, validEntry(ModelLocator::qwen3ModelName)});
    const ModelCatalogue catalogue = ModelCatalogue::installed();
    EXPECT_TRUE(catalogue.find("extra-model"));
    EXPECT_FALSE(catalogue.find("extra-default"));
    EXPECT_EQ(catalogue.find(ModelLocator::qwen3ModelName)->kind, F::qwen3); // the shipped one
    EXPECT_EQ(catalogue.defaultEntry(ModelRole::finalPass)->name, ModelLocator::qwen3ModelName);
}

TEST_F(ExtraCatalogue, ChoiceIsPersistedAndOnlyAnEntryOfTheRightRoleCounts) {
    install({validEntry("extra-model")});
    struct Case {
        const char* name;
        std::optional<QString> streaming, finalPass;
        QString streamingInUse, finalInUse;
    };
    const QString defaultStreaming = ModelLocator::streamingModelName, defaultFinal = ModelLocator::qwen3ModelName;
    const std::vector<Case> cases{
        {"nothing chosen", std::nullopt, std::nullopt, defaultStreaming, defaultFinal},
        {"final pass chosen", std::nullopt, "extra-model", defaultStreaming, "extra-model"},
        {"final-pass model as streaming", "extra-model", std::nullopt, defaultStreaming, defaultFinal},
        {"unknown name", "no-such-model", "no-such-model", defaultStreaming, defaultFinal},
        {"shipped streaming model", "sherpa-onnx-streaming-zipformer-bilingual-zh-en-2023-02-20", std::nullopt,
         "sherpa-onnx-streaming-zipformer-bilingual-zh-en-2023-02-20", defaultFinal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& prefs = home.preferences();
        c.streaming ? prefs.setValue(Settings::Key::streamingModel, *c.streaming) : prefs.remove(Settings::Key::streamingModel);
        c.finalPass ? prefs.setValue(Settings::Key::finalPassModel, *c.finalPass) : prefs.remove(Settings::Key::finalPassModel);
        home.reopenPreferences(); // as a new launch reads it
        EXPECT_EQ(ModelLocator::entryInUse(ModelRole::streaming)->name, c.streamingInUse);
        EXPECT_EQ(ModelLocator::entryInUse(ModelRole::finalPass)->name, c.finalInUse);
        EXPECT_EQ(ModelLocator::streamingName(), c.streamingInUse);
        QStringList wanted;
        for (const RecognitionModel& m : recognitionModels())
            wanted << m.name;
        EXPECT_EQ(wanted, (QStringList{c.streamingInUse, c.finalInUse}));
    }
}

} // namespace
