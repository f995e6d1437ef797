#include "asr/asr_error.h"
#include "asr/model_folder.h"
#include "asr/model_locator.h"
#include "asr/sherpa_config.h"
#include "asr/sherpa_model_file.h"
#include "core/settings.h"
#include "core/text.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>

#include <cstring>

using namespace zelk;

namespace {

void touch(const QString& path, const QByteArray& content = {}) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
}

void writeTokens(const QString& dir) { touch(QDir(dir).filePath("tokens.txt"), "<blk> 0\na 1\n"); }

// A folder that holds every file a `kind` model needs (tiny contents).
void makeComplete(const QString& dir, OfflineModelKind::Family kind) {
    for (const ModelFile& f : defaultModelFiles(kind)) {
        if (f.use == QLatin1String("tokenizer"))
            QDir().mkpath(QDir(dir).filePath(f.pattern));
        else
            touch(QDir(dir).filePath(QString(f.pattern).replace('*', "")), "x\n");
    }
}

struct FindCase {
    const char* name;
    QStringList files;
    QString expected; // file name, or the modelNotFound payload when `missing`
    bool missing = false;
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << c.files.join(QLatin1Char(' ')).toStdString(); }

class ModelFileFind : public ::testing::TestWithParam<FindCase> {};

TEST_P(ModelFileFind, PicksTheInt8VariantFirstInTextOrder) {
    QTemporaryDir root;
    const QString dir = root.filePath(QStringLiteral("model-x"));
    QDir().mkpath(dir);
    for (const QString& f : GetParam().files)
        touch(QDir(dir).filePath(f));
    if (GetParam().missing) {
        try {
            SherpaModelFile::find(dir, QStringLiteral("encoder"), QStringLiteral(".onnx"));
            FAIL() << "expected modelNotFound";
        } catch (const ASRError& e) {
            EXPECT_EQ(e, ASRError::modelNotFound(GetParam().expected));
        }
    } else {
        EXPECT_EQ(SherpaModelFile::find(dir + QLatin1Char('/'), QStringLiteral("encoder"), QStringLiteral(".onnx")),
                  QDir(dir).filePath(GetParam().expected));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModelFileFind,
    ::testing::Values(
        FindCase{
            "int8First", {"encoder-epoch-99.onnx", "encoder-epoch-99.int8.onnx", "decoder.onnx"}, "encoder-epoch-99.int8.onnx"},
        FindCase{"onlyFullPrecision", {"encoder.onnx", "joiner.onnx"}, "encoder.onnx"},
        FindCase{"textOrder", {"encoder-b.onnx", "encoder-a.onnx"}, "encoder-a.onnx"},
        FindCase{"int8InTextOrder", {"encoder-b.int8.onnx", "encoder-a.int8.onnx", "encoder.onnx"}, "encoder-a.int8.onnx"},
        FindCase{"nearMissesAreMissing", {"encoder.onnx.part", "decoder.onnx", "my-encoder.onnx"}, "model-x/encoder*.onnx", true},
        FindCase{"emptyFolder", {}, "model-x/encoder*.onnx", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModelFileFind, MissingDirectoryIsModelNotFound) {
    EXPECT_THROW(SherpaModelFile::find(QStringLiteral("/nonexistent/m"), QStringLiteral("encoder"), QStringLiteral(".onnx")),
                 ASRError);
}

TEST(ASRErrorText, UserMessageAndLogForm) {
    test::TestHome home;
    home.preferences().setValue(Settings::Key::appLanguage, QStringLiteral("zh"));
    const auto missing = ASRError::modelNotFound(QStringLiteral("m/encoder*.onnx"));
    EXPECT_EQ(missing.userMessage(), QStringLiteral("语音识别模型未找到或不完整，请在设置中重新下载"));
    EXPECT_EQ(missing.logDetail(), QStringLiteral("modelNotFound(m/encoder*.onnx)"));
    const auto refused = ASRError::createFailed(QStringLiteral("OnlineStream"));
    EXPECT_EQ(refused.userMessage(), QStringLiteral("语音识别引擎启动失败，请在设置中重新下载语音识别模型"));
    EXPECT_EQ(refused.logDetail(), QStringLiteral("createFailed(OnlineStream)"));
    home.preferences().setValue(Settings::Key::appLanguage, QStringLiteral("en"));
    EXPECT_EQ(missing.userMessage(),
              QStringLiteral("Speech recognition model missing or incomplete; download it again in Settings"));
}

// ---- ModelLocator ----

class Locator : public ::testing::Test {
protected:
    void install(const QString& root, const QString& name) { QDir().mkpath(QDir(root).filePath(name)); }
    QString cache() const { return home.path() + QStringLiteral("/.cache/zelk-asr"); }
    test::TestHome home;
};

TEST_F(Locator, CacheFolderIsUnderHome) {
    qunsetenv("ZELK_MODEL_DIR");
    EXPECT_EQ(ModelLocator::cacheDir(), cache());
    EXPECT_FALSE(ModelLocator::dir(ModelLocator::streamingModelName));
    install(cache(), ModelLocator::streamingModelName);
    EXPECT_EQ(ModelLocator::dir(ModelLocator::streamingModelName), cache() + QLatin1Char('/') + ModelLocator::streamingModelName);
}

TEST_F(Locator, EnvironmentRootWinsAndFallsBackToTheCachePerModel) {
    QTemporaryDir root;
    qputenv("ZELK_MODEL_DIR", root.path().toUtf8());
    install(cache(), ModelLocator::streamingModelName);
    install(cache(), ModelLocator::fireRedModelName);
    install(root.path(), ModelLocator::fireRedModelName);
    EXPECT_EQ(ModelLocator::resolvedDir(ModelLocator::streamingModelName),
              cache() + QLatin1Char('/') + ModelLocator::streamingModelName);
    EXPECT_EQ(ModelLocator::resolvedDir(ModelLocator::fireRedModelName),
              QDir(root.path()).filePath(ModelLocator::fireRedModelName));
    EXPECT_FALSE(ModelLocator::resolvedDir(ModelLocator::qwen3ModelName));
    qunsetenv("ZELK_MODEL_DIR");
}

using F = OfflineModelKind::Family;

struct FinalPassCase {
    const char* name;
    QStringList present;
    std::optional<OfflineModelKind::Family> expected;
    QString expectedName;
    QStringList incomplete = {}; // folders with the name but not the files
};

void PrintTo(const FinalPassCase& c, std::ostream* os) {
    *os << c.present.join(QLatin1Char(' ')).toStdString() << " incomplete: " << c.incomplete.join(' ').toStdString();
}

class PreferredFinalPass : public ::testing::TestWithParam<FinalPassCase> {};

TEST_P(PreferredFinalPass, FirstPresentWins) {
    test::TestHome home;
    qunsetenv("ZELK_MODEL_DIR");
    const QString cache = home.path() + QStringLiteral("/.cache/zelk-asr");
    const std::map<QString, OfflineModelKind::Family> kinds{{ModelLocator::qwen3ModelName, F::qwen3},
                                                            {ModelLocator::transducerModelName, F::transducer},
                                                            {ModelLocator::fireRedModelName, F::fireRedAED},
                                                            {ModelLocator::streamingModelName, F::transducer}};
    for (const QString& name : GetParam().present)
        makeComplete(QDir(cache).filePath(name), kinds.at(name));
    for (const QString& name : GetParam().incomplete)
        QDir().mkpath(QDir(cache).filePath(name));
    const auto kind = ModelLocator::preferredFinalPass();
    if (!GetParam().expected) {
        EXPECT_FALSE(kind);
        return;
    }
    ASSERT_TRUE(kind);
    EXPECT_EQ(kind->family, *GetParam().expected);
    EXPECT_EQ(kind->dir, QDir(cache).filePath(GetParam().expectedName));
}

INSTANTIATE_TEST_SUITE_P(Cases, PreferredFinalPass,
                         ::testing::Values(FinalPassCase{"fireRedAlone",
                                                         {ModelLocator::fireRedModelName},
                                                         F::fireRedAED,
                                                         ModelLocator::fireRedModelName},
                                           FinalPassCase{"qwen3BeforeFireRed",
                                                         {ModelLocator::fireRedModelName, ModelLocator::qwen3ModelName},
                                                         F::qwen3,
                                                         ModelLocator::qwen3ModelName},
                                           FinalPassCase{"transducerBeforeFireRed",
                                                         {ModelLocator::fireRedModelName, ModelLocator::transducerModelName},
                                                         F::transducer,
                                                         ModelLocator::transducerModelName},
                                           FinalPassCase{"streamingOnly", {ModelLocator::streamingModelName}, std::nullopt, {}},
                                           FinalPassCase{"incompleteQwen3FolderSkipped",
                                                         {ModelLocator::fireRedModelName},
                                                         F::fireRedAED,
                                                         ModelLocator::fireRedModelName,
                                                         {ModelLocator::qwen3ModelName}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PublicTextCase {
    const char* name;
    QString input;
    QString expected;
};

void PrintTo(const PublicTextCase& c, std::ostream* os) { *os << c.input.toStdString(); }

class PublicText : public ::testing::TestWithParam<PublicTextCase> {
protected:
    test::TestHome home;
    void SetUp() override { home.preferences().setValue(Settings::Key::appLanguage, QStringLiteral("zh")); }
};

TEST_P(PublicText, HidesModelNamesAndPaths) { EXPECT_EQ(ModelLocator::publicText(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, PublicText,
    ::testing::Values(PublicTextCase{"modelNameInCall", "OfflineRecognizer(sherpa-onnx-fire-red-asr2-zh_en-int8-2026-02-26)",
                                     "OfflineRecognizer(语音识别模型)"},
                      PublicTextCase{"modelFolderInPath",
                                     "/a/.cache/zelk-asr/sherpa-onnx-qwen3-asr-0.6B-int8-2026-03-25/encoder.int8.onnx",
                                     "语音识别模型/encoder.int8.onnx"},
                      PublicTextCase{"mixedCaseName", "下载 Sherpa-ONNX-X-ASR-zipformer 失败", "下载 语音识别模型 失败"},
                      PublicTextCase{"windowsPath", "C:\\models\\FireRed-v2.onnx missing", "语音识别模型 missing"},
                      PublicTextCase{"userMessageUnchanged", "语音识别模型未找到或不完整，请在设置中重新下载",
                                     "语音识别模型未找到或不完整，请在设置中重新下载"},
                      PublicTextCase{"plainTextUnchanged", "network timeout", "network timeout"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- recogniser configurations ----

TEST(SherpaConfig, StreamingFieldsFromTheModelDirectory) {
    QTemporaryDir root;
    for (const char* f : {"encoder-epoch-99.int8.onnx", "encoder-epoch-99.onnx", "decoder.onnx", "joiner.int8.onnx"})
        touch(root.filePath(QString::fromLatin1(f)));
    writeTokens(root.path());
    CStringArena arena;
    const auto c = SherpaConfig::streaming(root.path(), 2, arena);
    EXPECT_EQ(c.feat_config.sample_rate, 16000);
    EXPECT_EQ(c.feat_config.feature_dim, 80);
    EXPECT_EQ(QString::fromUtf8(c.model_config.transducer.encoder), root.filePath("encoder-epoch-99.int8.onnx"));
    EXPECT_EQ(QString::fromUtf8(c.model_config.transducer.decoder), root.filePath("decoder.onnx"));
    EXPECT_EQ(QString::fromUtf8(c.model_config.transducer.joiner), root.filePath("joiner.int8.onnx"));
    EXPECT_EQ(QString::fromUtf8(c.model_config.tokens), root.filePath("tokens.txt"));
    EXPECT_EQ(c.model_config.num_threads, 2);
    EXPECT_STREQ(c.model_config.provider, "cpu");
    EXPECT_STREQ(c.decoding_method, "greedy_search");
    EXPECT_EQ(c.max_active_paths, 4);
    EXPECT_EQ(c.enable_endpoint, 1);
    EXPECT_FLOAT_EQ(c.rule1_min_trailing_silence, 2.4f);
    EXPECT_FLOAT_EQ(c.rule2_min_trailing_silence, 0.8f);
    EXPECT_FLOAT_EQ(c.rule3_min_utterance_length, 20.0f);
    EXPECT_EQ(c.hotwords_file, nullptr);
    EXPECT_EQ(c.model_config.model_type, nullptr);
    EXPECT_EQ(c.hr.lexicon, nullptr);
}

struct ThreadCase {
    const char* name;
    int cores;
    SherpaConfig::ThreadCounts expected;
};

class RecogniserThreads : public ::testing::TestWithParam<ThreadCase> {};

// Both recognisers run at once; below 6 cores they must not ask for more
// onnxruntime threads than there are cores, and the live caption keeps one.
TEST_P(RecogniserThreads, FitTheCores) { EXPECT_EQ(SherpaConfig::threadCounts(GetParam().cores), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Cores, RecogniserThreads,
                         ::testing::Values(ThreadCase{"unknownCount", 0, {1, 1}}, ThreadCase{"one", 1, {1, 1}},
                                           ThreadCase{"two", 2, {1, 1}}, ThreadCase{"three", 3, {1, 2}},
                                           ThreadCase{"five", 5, {1, 4}}, ThreadCase{"six", 6, {2, 4}},
                                           ThreadCase{"sixtyFour", 64, {2, 4}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SherpaConfig, Qwen3BlockInFieldOrderWithHotwordsCutTo160Characters) {
    QTemporaryDir root;
    for (const char* f : {"conv_frontend.onnx", "encoder.int8.onnx", "decoder.int8.onnx"})
        touch(root.filePath(QString::fromLatin1(f)));
    QDir().mkpath(root.filePath("tokenizer"));
    QString hotwords;
    for (int i = 0; i < 40; ++i)
        hotwords += QStringLiteral("飞书👍🏽 ");
    CStringArena arena;
    const auto c = SherpaConfig::offline(OfflineModelKind::qwen3(root.path()), 4, hotwords, arena);
    const auto& q = c.model_config.qwen3_asr;
    EXPECT_EQ(QString::fromUtf8(q.conv_frontend), root.filePath("conv_frontend.onnx"));
    EXPECT_EQ(QString::fromUtf8(q.encoder), root.filePath("encoder.int8.onnx"));
    EXPECT_EQ(QString::fromUtf8(q.decoder), root.filePath("decoder.int8.onnx"));
    EXPECT_EQ(QString::fromUtf8(q.tokenizer), root.filePath("tokenizer"));
    EXPECT_EQ(q.max_total_len, 512);
    EXPECT_EQ(q.max_new_tokens, 256);
    EXPECT_FLOAT_EQ(q.temperature, 1e-6f);
    EXPECT_FLOAT_EQ(q.top_p, 0.8f);
    EXPECT_EQ(q.seed, 42);
    EXPECT_EQ(QString::fromUtf8(q.hotwords), text::graphemePrefix(hotwords, 160));
    EXPECT_EQ(text::graphemeCount(QString::fromUtf8(q.hotwords)), 160);
    EXPECT_EQ(c.model_config.tokens, nullptr);
    EXPECT_EQ(c.model_config.num_threads, 4);
    EXPECT_EQ(c.model_config.transducer.encoder, nullptr);

    CStringArena other;
    EXPECT_EQ(SherpaConfig::offline(OfflineModelKind::qwen3(root.path()), 4, QString(), other).model_config.qwen3_asr.hotwords,
              nullptr);
}

TEST(SherpaConfig, EachOfflineKindFillsOnlyItsOwnBlock) {
    QTemporaryDir root;
    for (const char* f : {"encoder.onnx", "decoder.onnx", "joiner.onnx", "model.int8.onnx"})
        touch(root.filePath(QString::fromLatin1(f)));
    writeTokens(root.path());
    const QString tokens = root.filePath("tokens.txt");
    CStringArena arena;

    const auto t = SherpaConfig::offline(OfflineModelKind::transducer(root.path()), 4, QStringLiteral("飞书"), arena);
    EXPECT_EQ(QString::fromUtf8(t.model_config.transducer.joiner), root.filePath("joiner.onnx"));
    EXPECT_EQ(QString::fromUtf8(t.model_config.tokens), tokens);
    EXPECT_EQ(t.model_config.fire_red_asr.encoder, nullptr);
    EXPECT_EQ(t.model_config.qwen3_asr.hotwords, nullptr);
    EXPECT_EQ(t.feat_config.sample_rate, 0);

    const auto aed = SherpaConfig::offline(OfflineModelKind::fireRedAED(root.path()), 4, {}, arena);
    EXPECT_EQ(QString::fromUtf8(aed.model_config.fire_red_asr.encoder), root.filePath("encoder.onnx"));
    EXPECT_EQ(QString::fromUtf8(aed.model_config.fire_red_asr.decoder), root.filePath("decoder.onnx"));
    EXPECT_EQ(aed.model_config.transducer.encoder, nullptr);
    EXPECT_EQ(QString::fromUtf8(aed.model_config.tokens), tokens);

    const auto ctc = SherpaConfig::offline(OfflineModelKind::fireRedCTC(root.path()), 4, {}, arena);
    EXPECT_EQ(QString::fromUtf8(ctc.model_config.fire_red_asr_ctc.model), root.filePath("model.int8.onnx"));
    EXPECT_EQ(ctc.model_config.fire_red_asr.encoder, nullptr);
    EXPECT_EQ(QString::fromUtf8(ctc.model_config.tokens), tokens);

    const auto para = SherpaConfig::offline({F::paraformer, root.path()}, 4, {}, arena);
    EXPECT_EQ(QString::fromUtf8(para.model_config.paraformer.model), root.filePath("model.int8.onnx"));
    EXPECT_EQ(para.model_config.sense_voice.model, nullptr);
    EXPECT_EQ(QString::fromUtf8(para.model_config.tokens), tokens);

    const auto sense = SherpaConfig::offline({F::senseVoice, root.path()}, 4, {}, arena);
    EXPECT_EQ(QString::fromUtf8(sense.model_config.sense_voice.model), root.filePath("model.int8.onnx"));
    EXPECT_STREQ(sense.model_config.sense_voice.language, "auto");
    EXPECT_EQ(sense.model_config.sense_voice.use_itn, 1);
    EXPECT_EQ(sense.model_config.paraformer.model, nullptr);
    EXPECT_EQ(QString::fromUtf8(sense.model_config.tokens), tokens);
}

TEST(SherpaConfig, FirstMissingFileEndsConstruction) {
    QTemporaryDir root;
    touch(root.filePath("encoder.onnx"));
    CStringArena arena;
    try {
        SherpaConfig::offline(OfflineModelKind::transducer(root.path()), 4, {}, arena);
        FAIL();
    } catch (const ASRError& e) {
        EXPECT_EQ(e.payload(), QFileInfo(root.path()).fileName() + QStringLiteral("/decoder*.onnx"));
    }
}

// ---- files of a model folder ----

// Each family finds its files by its own list; a catalogue entry's list wins
// over the family's usual names.
TEST(ModelFolderFiles, EachFamilyFindsItsInputs) {
    struct Case {
        OfflineModelKind::Family kind;
        QStringList files;
        std::map<QString, QString> expected; // use -> file name
    };
    const std::vector<Case> cases{
        {F::transducer,
         {"encoder-epoch-99-avg-1.int8.onnx", "encoder-epoch-99-avg-1.onnx", "decoder-epoch-99-avg-1.onnx",
          "joiner-epoch-99-avg-1.int8.onnx", "tokens.txt"},
         {{"encoder", "encoder-epoch-99-avg-1.int8.onnx"},
          {"decoder", "decoder-epoch-99-avg-1.onnx"},
          {"joiner", "joiner-epoch-99-avg-1.int8.onnx"},
          {"tokens", "tokens.txt"}}},
        {F::paraformer,
         {"model.int8.onnx", "model.onnx", "tokens.txt"},
         {{"model", "model.int8.onnx"}, {"tokens", "tokens.txt"}}},
        {F::senseVoice, {"model.onnx", "tokens.txt"}, {{"model", "model.onnx"}, {"tokens", "tokens.txt"}}},
        {F::fireRedAED,
         {"encoder.int8.onnx", "decoder.int8.onnx", "tokens.txt"},
         {{"encoder", "encoder.int8.onnx"}, {"decoder", "decoder.int8.onnx"}, {"tokens", "tokens.txt"}}},
        {F::qwen3,
         {"conv_frontend.onnx", "encoder.int8.onnx", "decoder.int8.onnx", "tokenizer/vocab.json"},
         {{"conv_frontend", "conv_frontend.onnx"}, {"encoder", "encoder.int8.onnx"}, {"tokenizer", "tokenizer"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(familyName(c.kind).toStdString());
        QTemporaryDir root;
        for (const QString& f : c.files)
            touch(root.filePath(f), "x");
        const auto files = ModelFolder::filesFor(root.path(), c.kind);
        for (const auto& [use, name] : c.expected)
            EXPECT_EQ(ModelFolder::pathFor(root.path(), files, use), root.filePath(name)) << use.toStdString();
    }
}

TEST(ModelFolderFiles, CatalogueListDecidesBetweenLookAlikes) {
    test::TestHome home;
    QTemporaryDir catalogue;
    QFile extra(catalogue.filePath("extra.json"));
    ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
    extra.write(R"({"models": [{"name": "epoch-model", "role": "streaming", "kind": "transducer", "languages": ["en"],
        "bytes": 100, "source": "https://example.org/m", "files": [
        {"use": "encoder", "pattern": "encoder-epoch-99*.onnx"}, {"use": "decoder", "pattern": "decoder-epoch-99*.onnx"},
        {"use": "joiner", "pattern": "joiner-epoch-99*.onnx"}, {"use": "tokens", "pattern": "tokens.txt", "bytes": 12}]}]})");
    extra.close();
    qputenv(ModelCatalogue::extraCatalogueEnv, extra.fileName().toUtf8());
    QTemporaryDir root;
    const QString dir = root.filePath("epoch-model");
    for (const char* f : {"encoder-averaged.int8.onnx", "encoder-epoch-99.onnx", "decoder-epoch-99.onnx", "joiner-epoch-99.onnx"})
        touch(QDir(dir).filePath(QString::fromLatin1(f)), "x");
    writeTokens(dir);
    CStringArena arena;
    const auto c = SherpaConfig::streaming(dir, 1, arena);
    EXPECT_EQ(QString::fromUtf8(c.model_config.transducer.encoder), QDir(dir).filePath("encoder-epoch-99.onnx"));
    EXPECT_FALSE(ModelFolder::fault(dir, ModelFolder::filesFor(dir, F::transducer)));
    touch(QDir(dir).filePath("tokens.txt"), "<blk> 0\n"); // cut to 8 of the 12 bytes listed
    EXPECT_EQ(ModelFolder::fault(dir, ModelFolder::filesFor(dir, F::transducer)),
              "epoch-model/tokens.txt: 8 bytes instead of 12");
    qunsetenv(ModelCatalogue::extraCatalogueEnv);
}

TEST(ModelFolderFiles, FaultNamesTheFirstUnusableFile) {
    const QList<ModelFile> files{{"model", "model*.onnx", {}}, {"tokens", "tokens.txt", 6}, {"tokenizer", "tokenizer", {}}};
    struct Case {
        const char* name;
        std::function<void(const QString&)> damage;
        std::optional<QString> fault;
    };
    const std::vector<Case> cases{
        {"complete", [](const QString&) {}, std::nullopt},
        {"model missing", [](const QString& d) { QFile::remove(d + "/model.onnx"); }, "m/model*.onnx: missing"},
        {"model empty", [](const QString& d) { touch(d + "/model.onnx"); }, "m/model*.onnx: empty"},
        {"model is a folder",
         [](const QString& d) {
             QFile::remove(d + "/model.onnx");
             QDir().mkpath(d + "/model.onnx");
         },
         "m/model*.onnx: not a regular file"},
        {"tokens of the wrong size", [](const QString& d) { touch(d + "/tokens.txt", "a 0\n"); },
         "m/tokens.txt: 4 bytes instead of 6"},
        {"tokenizer is a file",
         [](const QString& d) {
             QDir(d + "/tokenizer").removeRecursively();
             touch(d + "/tokenizer", "x");
         },
         "m/tokenizer: not a folder"},
        {"folder gone", [](const QString& d) { QDir(d).removeRecursively(); }, "m: not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QString dir = root.filePath("m");
        touch(dir + "/model.onnx", "x");
        touch(dir + "/tokens.txt", "<b> 0\n");
        QDir().mkpath(dir + "/tokenizer");
        c.damage(dir);
        EXPECT_EQ(ModelFolder::fault(dir, files), c.fault);
    }
}

// A tokens file the library would choke on, or silently decode nothing with,
// is refused before it is loaded.
TEST(ModelFolderFiles, TokensFileMustBeWholeText) {
    struct Case {
        const char* name;
        QByteArray content;
        bool usable;
    };
    const std::vector<Case> cases{
        {"symbols and ids", "<blk> 0\n\xe2\x96\x81the 1\nA 2\n", true},
        {"id alone is a space", "<blk> 0\n1\n", true},
        {"tab separated", "<blk>\t0\na\t1\n", true},
        {"empty", "", false},
        {"cut in the last line", "<blk> 0\na 1\nb", false},
        {"binary", QByteArray("<blk> 0\n\0\x01\x02 1\n", 14), false},
        {"not utf-8", "<blk> 0\n\xff\xfe 1\n", false},
        {"three fields", "<blk> 0\na b 1\n", false},
        {"id not a number", "<blk> zero\n", false},
        {"an id missing", "<blk> 0\na 2\n", false},
        {"negative id", "<blk> -1\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        touch(root.filePath("m/tokens.txt"), c.content);
        if (c.usable) {
            EXPECT_NO_THROW(ModelFolder::checkTokens(root.filePath("m/tokens.txt")));
        } else {
            try {
                ModelFolder::checkTokens(root.filePath("m/tokens.txt"));
                ADD_FAILURE() << "accepted";
            } catch (const ASRError& e) {
                EXPECT_EQ(e, ASRError::modelNotFound("m/tokens.txt"));
            }
        }
    }
}

TEST(CStringArena, OwnsUtf8Copies) {
    CStringArena arena;
    const char* a = arena.ptr(QStringLiteral("飞书"));
    const char* b = arena.ptr(QString());
    EXPECT_STREQ(a, "飞书");
    EXPECT_STREQ(b, "");
    EXPECT_EQ(arena.size(), 2u);
}

} // namespace
