// links: zelk_language
#include "language/chinese_typography.h"
#include "language/personal_dictionary.h"
#include "language/pinyin.h"
#include "language/pinyin_matcher.h"
#include "language/spoken_math.h"
#include "language/term_sound.h"

#include "core/text.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <unistd.h>

#include <chrono>
#include <thread>

using namespace zelk;

namespace {

// A dictation-like mix of Chinese, Latin product names, mis-heard terms and punctuation.
QString transcript(qsizetype characters) {
    static const QString chunk = QStringLiteral(
        "今天下午我们在腾讯会议上讨论了新版本的发布计划,大家觉得用Git Hub管理代码比较方便."
        "然后我打开扣扣音乐听了一会儿歌,顺便用Chat GBT查了一下资料,发现非书文档里的表格需要更新。"
        "另外请把iPhone和Mac Book Pro的测试结果整理一下发到钉钉群里,明天上午十点之前完成好吗?");
    QString s;
    while (text::graphemeCount(s) < characters)
        s += chunk;
    return text::graphemePrefix(s, characters);
}

// 200 user terms: Chinese names, Latin product words, explicit corrections.
QStringList userTerms() {
    QStringList terms;
    const QString han = QStringLiteral(
        "张王李赵刘陈杨黄周吴徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾萧田董潘袁蔡蒋余于杜叶程魏苏吕丁任沈姚卢");
    for (int i = 0; i < 70; ++i)
        terms << han.mid(i % han.size(), 1) + han.mid((i * 7 + 3) % han.size(), 1) + han.mid((i * 13 + 5) % han.size(), 1);
    for (int i = 0; i < 70; ++i)
        terms << QStringLiteral("Proj%1Name").arg(i);
    for (int i = 0; i < 60; ++i)
        terms << QStringLiteral("错%1词%2=Right%3").arg(han.mid(i % han.size(), 1)).arg(han.mid((i + 9) % han.size(), 1)).arg(i);
    return terms;
}

double residentMB() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// The first Chinese text of a process: range(0) = 0 reads it cold, 1 after
// Pinyin::prepare() ran on a worker thread (as the app does at launch; its
// time is the prepareMs counter). Only the first run in a process is cold: run
// each variant in its own process, e.g. --benchmark_filter=BM_PinyinFirstUse/0.
void BM_PinyinFirstUse(benchmark::State& state) {
    const QString text = transcript(500);
    if (state.range(0) == 1) {
        const double before = residentMB();
        const auto t0 = std::chrono::steady_clock::now();
        std::thread(Pinyin::prepare).join();
        state.counters["prepareMs"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        state.counters["prepareMB"] = residentMB() - before;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(Pinyin::toneless(text));
}
BENCHMARK(BM_PinyinFirstUse)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CorrectionsAndTypography(benchmark::State& state) {
    const QString text = transcript(500);
    const QStringList terms = userTerms();
    for (auto _ : state)
        benchmark::DoNotOptimize(ChineseTypography::format(PersonalDictionary::corrections(text, terms, true)));
    state.SetLabel("500 characters, 200 user terms, built-in lexicon");
}
BENCHMARK(BM_CorrectionsAndTypography)->Unit(benchmark::kMicrosecond);

void BM_CorrectionsOnly(benchmark::State& state) {
    const QString text = transcript(500);
    const QStringList terms = userTerms();
    for (auto _ : state)
        benchmark::DoNotOptimize(PersonalDictionary::corrections(text, terms, state.range(0) != 0));
}
BENCHMARK(BM_CorrectionsOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Typography500(benchmark::State& state) {
    const QString text = transcript(500);
    for (auto _ : state)
        benchmark::DoNotOptimize(ChineseTypography::format(text));
}
BENCHMARK(BM_Typography500)->Unit(benchmark::kMicrosecond);

void BM_MentionedTerms10k(benchmark::State& state) {
    const QString text = transcript(10000);
    for (auto _ : state)
        benchmark::DoNotOptimize(TermSound::mentionedTerms(text, 30));
}
BENCHMARK(BM_MentionedTerms10k)->Unit(benchmark::kMicrosecond);

void BM_Pinyin10k(benchmark::State& state) {
    const QString text = transcript(10000);
    for (auto _ : state)
        benchmark::DoNotOptimize(Pinyin::toneless(text));
}
BENCHMARK(BM_Pinyin10k)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// Where the time of the correction pipeline goes, pass by pass.
void BM_Pass(benchmark::State& state) {
    const QString text = transcript(500);
    const QStringList terms = userTerms();
    const auto rules = PersonalDictionary::replacementsOf(terms);
    const QStringList plain = PersonalDictionary::plainTermsOf(terms);
    QSet<QString> protectedTexts(plain.begin(), plain.end());
    QList<std::pair<QString, QString>> pairs;
    for (const auto& r : rules) {
        protectedTexts.insert(r.to);
        pairs.append({r.from, r.to});
    }
    const QStringList spellings = PersonalDictionary::preferredSpellingsOf(terms);
    const int pass = int(state.range(0));
    for (auto _ : state) {
        switch (pass) {
        case 0: benchmark::DoNotOptimize(PinyinMatcher::applyRuleHomophones(text, pairs, protectedTexts)); break;
        case 1: benchmark::DoNotOptimize(PinyinMatcher::applyNearHomophones(text, plain)); break;
        case 2: benchmark::DoNotOptimize(TermSound::applyLetterReadings(text, spellings, protectedTexts)); break;
        case 3: benchmark::DoNotOptimize(TermSound::applySpacing(text, spellings, protectedTexts)); break;
        case 4: benchmark::DoNotOptimize(TermSound::applyAliases(text, protectedTexts)); break;
        case 5: benchmark::DoNotOptimize(TermSound::correctBuiltin(text, protectedTexts)); break;
        }
    }
    static const char* names[] = {"rule homophones", "near homophones", "letter readings (user)",
                                  "spacing (user)",  "aliases",         "built-in lexicon"};
    state.SetLabel(names[pass]);
}
BENCHMARK(BM_Pass)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// A large dictionary of `n` terms in the proportions a heavy user might reach:
// Chinese names, Latin product words, explicit corrections and mixed
// letter-and-Chinese names (the kind the letter-reading pass reads).
QStringList manyTerms(int n) {
    const QString han = QStringLiteral(
        "张王李赵刘陈杨黄周吴徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾萧田董潘袁蔡蒋余于杜叶程魏苏吕丁任沈姚卢"
        "云海山川风雨星月光明天地春秋冬夏金木水火土");
    quint32 seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
    auto hanName = [&](int len) {
        QString s;
        for (int i = 0; i < len; ++i)
            s += han[qsizetype(next() % quint32(han.size()))];
        return s;
    };
    QStringList terms;
    for (int i = 0; terms.size() < n; ++i) {
        switch (i % 5) {
        case 0: terms << hanName(2 + int(next() % 3)); break;
        case 1: terms << QStringLiteral("Proj%1Name").arg(i); break;
        case 2: terms << hanName(2) + QStringLiteral("=") + hanName(2) + QStringLiteral("%1").arg(i); break;
        case 3: terms << QString(QChar(u'A' + int(next() % 26))) + QChar(u'A' + int(next() % 26)) + hanName(2); break;
        default: terms << QStringLiteral("team%1 Hub").arg(i); break;
        }
    }
    return terms;
}

// The whole correction pipeline against a large dictionary: range(0) terms,
// range(1) characters. The same term list is passed every call, as the
// dictionary does between edits.
void BM_CorrectionsLargeDictionary(benchmark::State& state) {
    const QStringList terms = manyTerms(int(state.range(0)));
    const QString text = transcript(state.range(1));
    benchmark::DoNotOptimize(PersonalDictionary::corrections(text, terms, true)); // after an edit: see below
    for (auto _ : state)
        benchmark::DoNotOptimize(PersonalDictionary::corrections(text, terms, true));
    state.SetLabel(QStringLiteral("%1 terms, %2 characters").arg(state.range(0)).arg(state.range(1)).toStdString());
}
BENCHMARK(BM_CorrectionsLargeDictionary)
    ->Args({2000, 500})
    ->Args({20000, 500})
    ->Args({20000, 5000})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

// The first transcript after the dictionary changed: everything derived from
// the terms is built again, once.
void BM_CorrectionsAfterDictionaryEdit(benchmark::State& state) {
    QStringList terms = manyTerms(int(state.range(0)));
    const QString text = transcript(500);
    int edit = 0;
    for (auto _ : state) {
        terms.append(QStringLiteral("新词%1").arg(edit++));
        benchmark::DoNotOptimize(PersonalDictionary::corrections(text, terms, true));
    }
    state.SetLabel(QStringLiteral("%1 terms, 500 characters").arg(state.range(0)).toStdString());
}
BENCHMARK(BM_CorrectionsAfterDictionaryEdit)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Spoken arithmetic on a request with range(0) number units: must grow
// linearly (or be refused early), never quadratically.
void BM_SpokenMathManyUnits(benchmark::State& state) {
    const qsizetype n = state.range(0);
    const QString wan = QStringLiteral("帮我算一下三") + QString(n, QChar(u'万')) + QStringLiteral("加一");
    const QString signs = QStringLiteral("帮我算一下") + QString(n, QChar(u'负')) + QStringLiteral("三加一");
    const QString sum = QStringLiteral("帮我算一下") + QStringLiteral("一加").repeated(n / 2) + QStringLiteral("一");
    const QString noise = QString(n, QChar(u'，')) + QStringLiteral("帮我算一下一加一");
    for (auto _ : state) {
        benchmark::DoNotOptimize(SpokenMath::route(wan));
        benchmark::DoNotOptimize(SpokenMath::route(signs));
        benchmark::DoNotOptimize(SpokenMath::route(sum));
        benchmark::DoNotOptimize(SpokenMath::route(noise));
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_SpokenMathManyUnits)->RangeMultiplier(4)->Range(4096, 65536)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace
