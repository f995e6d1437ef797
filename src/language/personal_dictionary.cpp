#include "language/personal_dictionary.h"

#include "core/atomic_file.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/regular_file.h"
#include "core/text.h"
#include "language/chars.h"
#include "language/pinyin_matcher.h"
#include "language/term_sound.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <memory>
#include <mutex>
#include <optional>

namespace zelk {

namespace {

std::optional<QStringList> readStringArray(const QString& path, FileFailure* failure, QString* error) {
    const FileContents file = readRegularFile(path, fileCap::settings);
    *failure = file.failure;
    if (!file) {
        if (error)
            *error = file.error;
        return std::nullopt;
    }
    auto notAnArray = [&] {
        if (error)
            *error = QStringLiteral("%1: not a JSON array of strings").arg(path);
        return std::nullopt;
    };
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.bytes, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isArray())
        return notAnArray();
    QStringList out;
    for (const QJsonValue& v : doc.array()) {
        if (!v.isString())
            return notAnArray();
        out.append(v.toString());
    }
    return out;
}

} // namespace

std::optional<QStringList> PersonalDictionary::readTerms(const QString& path, QString* error) {
    FileFailure failure = FileFailure::none;
    return readStringArray(path, &failure, error);
}

PersonalDictionary::PersonalDictionary(const QString& path, QObject* parent)
    : QObject(parent), m_path(path.isEmpty() ? defaultPath() : path) {}

QString PersonalDictionary::defaultPath() {
    return QDir(folders::applicationSupport()).filePath(QStringLiteral("dictionary.json"));
}

void PersonalDictionary::setTerms(const QStringList& terms) {
    if (terms == m_terms)
        return;
    m_terms = terms;
    Q_EMIT termsChanged();
}

void PersonalDictionary::load() {
    FileFailure failure = FileFailure::none;
    QString error;
    if (auto stored = readStringArray(m_path, &failure, &error)) {
        setTerms(*stored);
        return;
    }
    // An existing file we cannot read is kept aside before any later save can
    // replace it: the user's terms are never lost to a bad read.
    if (failure != FileFailure::missing) {
        const auto aside = preserveUnreadableFile(m_path);
        qCCritical(Log::app()).noquote()
            << QStringLiteral("词典无法读取（%1），已另存为 %2").arg(error, aside.value_or(QStringLiteral("(未能另存)")));
    }
    const QStringList migrated = migrateLegacy();
    setTerms(migrated);
    if (!migrated.isEmpty()) {
        save();
        qCInfo(Log::app()).noquote() << QStringLiteral("已从旧版 Zelk 迁移 %1 条热词").arg(migrated.size());
    }
}

QStringList PersonalDictionary::migrateLegacy() const {
    const FileContents legacy =
        readRegularFile(QFileInfo(m_path).dir().filePath(QStringLiteral("zelk_settings.json")), fileCap::settings);
    if (!legacy)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(legacy.bytes);
    if (!doc.isObject())
        return {};
    const QJsonValue hotwords = doc.object().value(QStringLiteral("hotwords"));
    if (!hotwords.isString())
        return {};
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    return normalize(hotwords.toString().split(whitespace, Qt::SkipEmptyParts));
}

void PersonalDictionary::save() {
    QJsonArray array;
    for (const QString& t : m_terms)
        array.append(t);
    QString error;
    if (!writeFileAtomically(m_path, QJsonDocument(array).toJson(QJsonDocument::Compact), &error, FileAccess::ownerOnly))
        qCCritical(Log::app()).noquote() << QStringLiteral("词典保存失败：%1").arg(error);
}

void PersonalDictionary::add(const QString& term) {
    for (const QString& t : m_terms)
        if (t.compare(term, Qt::CaseInsensitive) == 0)
            return;
    setTerms(normalize(m_terms + QStringList{term}));
    save();
}

void PersonalDictionary::remove(const QString& term) {
    QStringList rest;
    for (const QString& t : m_terms)
        if (t.compare(term, Qt::CaseInsensitive) != 0)
            rest.append(t);
    if (rest.size() == m_terms.size())
        return;
    setTerms(normalize(rest));
    save();
}

void PersonalDictionary::replaceAll(const QStringList& list) {
    setTerms(normalize(list));
    save();
}

std::optional<PersonalDictionary::Replacement> PersonalDictionary::replacement(const QString& term) {
    static const QStringList separators{QStringLiteral("="), QStringLiteral("＝"), QStringLiteral("→"), QStringLiteral("->")};
    for (const QString& sep : separators) {
        const qsizetype at = term.indexOf(sep);
        if (at < 0)
            continue;
        const QString from = text::trimmedSpacesAndTabs(term.left(at));
        const QString to = text::trimmedSpacesAndTabs(term.mid(at + sep.size()));
        if (from.isEmpty() || to.isEmpty() || from == to)
            return std::nullopt;
        return Replacement{from, to};
    }
    return std::nullopt;
}

QList<PersonalDictionary::Replacement> PersonalDictionary::replacementsOf(const QStringList& terms) {
    QList<Replacement> out;
    for (const QString& t : terms)
        if (auto r = replacement(t))
            out.append(*r);
    return out;
}

QStringList PersonalDictionary::plainTermsOf(const QStringList& terms) {
    QStringList out;
    for (const QString& t : terms)
        if (!replacement(t))
            out.append(t);
    return out;
}

QStringList PersonalDictionary::preferredSpellings() const {
    QStringList out = plainTerms();
    for (const auto& r : replacements())
        out.append(r.to);
    return out;
}

QStringList PersonalDictionary::preferredSpellingsOf(const QStringList& terms) {
    QStringList out;
    QSet<QString> seen;
    for (const QString& t : terms) {
        const auto r = replacement(t);
        const QString spelling = text::trimmedWhitespaceAndNewlines(r ? r->to : t);
        if (spelling.isEmpty())
            continue;
        const QString key = spelling.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        out.append(spelling);
    }
    return out;
}

QString PersonalDictionary::hotwordText() const { return hotwordTextOf(m_terms); }

QString PersonalDictionary::hotwordTextOf(const QStringList& terms) {
    QStringList newestFirst(terms.rbegin(), terms.rend());
    return cappedHotwords(preferredSpellingsOf(newestFirst), 160);
}

QStringList PersonalDictionary::normalize(const QStringList& list) {
    static const QRegularExpression separators(QStringLiteral("[,，\\n]"));
    QStringList out;
    QSet<QString> seen;
    for (const QString& entry : list)
        for (const QString& piece : entry.split(separators, Qt::SkipEmptyParts)) {
            const QString t = text::trimmedSpacesAndTabs(piece);
            if (t.isEmpty())
                continue;
            const QString key = t.toLower();
            if (seen.contains(key))
                continue;
            seen.insert(key);
            out.append(t);
        }
    return out;
}

QString PersonalDictionary::cappedHotwords(const QStringList& list, qsizetype limit) {
    QString text;
    for (const QString& entry : list) {
        const QString candidate = text.isEmpty() ? entry : text + QLatin1Char(' ') + entry;
        if (chars::count(candidate) <= limit)
            text = candidate;
    }
    return text;
}

QString PersonalDictionary::replaceExact(const QString& from, const QString& to, const QString& text) {
    if (text.isEmpty() || from.isEmpty())
        return text;
    if (!to.contains(from)) {
        QString out = text;
        return out.replace(from, to);
    }
    // The right spelling contains the wrong one (Git → GitHub): existing right
    // spellings are copied, never expanded again.
    QString out;
    out.reserve(text.size() + to.size());
    const QStringView view(text);
    qsizetype i = 0;
    while (i < text.size()) {
        const QStringView rest = view.mid(i);
        if (rest.startsWith(to)) {
            out += to;
            i += to.size();
        } else if (rest.startsWith(from)) {
            out += to;
            i += from.size();
        } else {
            out += text[i];
            ++i;
        }
    }
    return out;
}

namespace {

// Everything the correction pipeline derives from a term list, built once per
// list. Immutable, so transcripts on several threads share one.
struct CorrectionSet {
    explicit CorrectionSet(const QStringList& terms)
        : rules(PersonalDictionary::replacementsOf(terms)), protectedTexts(protectedOf(terms, rules)),
          ruleHomophones(pairsOf(rules), protectedTexts), nearHomophones(PersonalDictionary::plainTermsOf(terms)),
          letters(PersonalDictionary::preferredSpellingsOf(terms), protectedTexts),
          spacing(PersonalDictionary::preferredSpellingsOf(terms), protectedTexts), builtin(protectedTexts) {}

    static QSet<QString> protectedOf(const QStringList& terms, const QList<PersonalDictionary::Replacement>& rules) {
        const QStringList plain = PersonalDictionary::plainTermsOf(terms);
        QSet<QString> out(plain.begin(), plain.end());
        for (const auto& r : rules)
            out.insert(r.to);
        return out;
    }

    static QList<std::pair<QString, QString>> pairsOf(const QList<PersonalDictionary::Replacement>& rules) {
        QList<std::pair<QString, QString>> out;
        for (const auto& r : rules)
            out.append({r.from, r.to});
        return out;
    }

    // The explicit corrections in term order; most cannot occur in a given
    // text, and a pair filter rules those out without a search.
    QString replaceRules(const QString& input) const {
        QString text = input;
        std::optional<PairFilter> filter(std::in_place, text);
        for (const auto& r : rules) {
            if (!filter->mayContain(r.from) || !text.contains(r.from))
                continue;
            text = PersonalDictionary::replaceExact(r.from, r.to, text);
            filter.emplace(text);
        }
        return text;
    }

    QList<PersonalDictionary::Replacement> rules;
    QSet<QString> protectedTexts;
    PinyinMatcher::RuleHomophones ruleHomophones;
    PinyinMatcher::NearHomophones nearHomophones;
    TermSound::LetterReadings letters;
    TermSound::Spacing spacing;
    TermSound::Builtin builtin;
};

// The set of the last term list seen: the dictionary passes the same list
// until it changes, and comparing a shared list is immediate.
std::shared_ptr<const CorrectionSet> correctionSetFor(const QStringList& terms) {
    static std::mutex mutex;
    static QStringList lastTerms;
    static std::shared_ptr<const CorrectionSet> last;
    {
        std::lock_guard lock(mutex);
        if (last && std::as_const(lastTerms) == terms)
            return last;
    }
    auto built = std::make_shared<const CorrectionSet>(terms);
    std::lock_guard lock(mutex);
    lastTerms = terms;
    last = built;
    return built;
}

} // namespace

QString PersonalDictionary::corrections(const QString& input, const QStringList& terms, bool builtin) {
    const auto set = correctionSetFor(terms);
    QString text = set->replaceRules(input);
    text = set->ruleHomophones.apply(text);
    text = set->nearHomophones.apply(text);
    text = set->letters.apply(text);
    text = set->spacing.apply(text);
    if (builtin)
        text = set->builtin.apply(text);
    return text;
}

} // namespace zelk
