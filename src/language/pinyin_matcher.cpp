#include "language/pinyin_matcher.h"

#include "core/text.h"
#include "language/chars.h"
#include "language/pinyin.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

namespace zelk::PinyinMatcher {

namespace {

struct Candidate {
    qsizetype length;
    QStringList keys; // one or two readings; a list iterates far faster than a set
    bool toned;
    QString to;
};

// Pinyin of each character, computed once per text; a window's pinyin is the
// concatenation of its characters' readings.
struct CharReadings {
    explicit CharReadings(const Chars& cs) {
        toned.reserve(cs.size());
        toneless.reserve(cs.size());
        for (qsizetype i = 0; i < cs.size(); ++i) {
            const bool single = cs.at(i).size() == 1 || (cs.at(i).size() == 2 && cs.scalar(i) > 0xFFFF);
            toned.append(single ? Pinyin::tonedOf(cs.scalar(i)) : Pinyin::toned(cs.at(i)));
            toneless.append(single ? Pinyin::tonelessOf(cs.scalar(i)) : Pinyin::toneless(cs.at(i)));
        }
    }
    QStringList toned, toneless;
};

bool allHan(const Chars& cs, qsizetype from, qsizetype n) {
    for (qsizetype i = from; i < from + n; ++i)
        if (!chars::isIdeograph(cs.scalar(i)))
            return false;
    return n > 0;
}

} // namespace

bool isAllHan(const QString& text) { return chars::isAllHan(text); }

namespace {

// Readings of the windows starting at one character, longest first, built in
// one reused buffer: the walk looks up several lengths at every character.
class WindowReadings {
public:
    explicit WindowReadings(const QStringList& readings) : m_readings(readings) {}

    // Prepares the windows at `from`, up to `longest` characters.
    void start(qsizetype from, qsizetype longest) {
        m_buffer.resize(0);
        m_ends.resize(0);
        for (qsizetype i = from; i < from + longest && i < m_readings.size(); ++i) {
            if (m_readings[i].isEmpty())
                break;
            m_buffer += m_readings[i];
            m_ends.append(m_buffer.size());
        }
    }
    // The reading of the first n characters, or nothing when one lacks a
    // reading. Call with decreasing n after start().
    const QString* window(qsizetype n) {
        if (n > m_ends.size())
            return nullptr;
        m_buffer.truncate(m_ends[n - 1]);
        return &m_buffer;
    }

private:
    const QStringList& m_readings;
    QString m_buffer;
    QList<qsizetype> m_ends;
};

// Distinct lengths, longest first.
QList<qsizetype> lengthsOf(const QList<qsizetype>& all) {
    QList<qsizetype> out = all;
    std::sort(out.begin(), out.end(), std::greater<>());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace

struct RuleHomophones::Data {
    QList<Candidate> candidates; // longest first, rule order within a length
    QList<qsizetype> lengths;
    // For a window of a given length only its reading matters, so the first
    // candidate of that length with that key is the one the walk would pick.
    std::array<QHash<QString, qsizetype>, 9> firstByKey; // by length (2…8)
    QSet<QString> protectedTexts;
    PrefixIndex keep;

    Data(const QList<std::pair<QString, QString>>& rules, const QSet<QString>& protectedSet) : protectedTexts(protectedSet) {
        QStringList keepWords;
        for (const auto& [from, to] : rules) {
            if (!to.isEmpty())
                keepWords.append(to);
            const qsizetype n = chars::count(from);
            if (n < 2 || n > 8 || !isAllHan(from))
                continue;
            Candidate c{n, {}, n == 2, to};
            c.keys.append(c.toned ? Pinyin::toned(from) : Pinyin::toneless(from));
            if (chars::count(to) == n && isAllHan(to)) {
                const QString key = c.toned ? Pinyin::toned(to) : Pinyin::toneless(to);
                if (!c.keys.contains(key))
                    c.keys.append(key);
            }
            candidates.append(std::move(c));
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.length > b.length; });
        QList<qsizetype> all;
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            all.append(candidates[i].length);
            for (const QString& key : candidates[i].keys)
                firstByKey[candidates[i].length].insert(key, std::min(i, firstByKey[candidates[i].length].value(key, i)));
        }
        lengths = lengthsOf(all);
        keep = PrefixIndex(keepWords);
    }
};

RuleHomophones::RuleHomophones(const QList<std::pair<QString, QString>>& rules, const QSet<QString>& protectedTexts)
    : d(std::make_shared<const Data>(rules, protectedTexts)) {}

QString RuleHomophones::apply(const QString& text) const {
    if (d->candidates.isEmpty())
        return text;
    const Chars cs(text);
    const CharReadings readings(cs);
    WindowReadings toned(readings.toned), toneless(readings.toneless);
    const qsizetype longest = d->lengths.front();
    QString out;
    out.reserve(text.size());
    qsizetype k = 0;
    while (k < cs.size()) {
        const Candidate* hit = nullptr;
        if (d->keep.firstAt(cs, k) < 0) {
            toned.start(k, 2);
            toneless.start(k, longest);
            for (qsizetype n : d->lengths) {
                if (k + n > cs.size() || !allHan(cs, k, n))
                    continue;
                const QString* key = n == 2 ? toned.window(n) : toneless.window(n);
                if (!key)
                    continue;
                const qsizetype found = d->firstByKey[n].value(*key, -1);
                if (found < 0 || d->protectedTexts.contains(cs.mid(k, n)))
                    continue;
                hit = &d->candidates[found];
                break;
            }
        }
        if (hit) {
            out += hit->to;
            k += hit->length;
        } else {
            out += cs.at(k);
            ++k;
        }
    }
    return out;
}

struct NearHomophones::Data {
    struct Term {
        QStringList chars;
        QString key;
    };
    QList<Term> terms; // longest first
    QList<qsizetype> lengths;
    std::array<QHash<QString, QList<qsizetype>>, 7> byKey; // by length (2…6), in term order

    explicit Data(const QStringList& list) {
        QList<qsizetype> all;
        for (const QString& t : chars::byLengthDescending(list)) {
            const qsizetype n = chars::count(t);
            if (n < 2 || n > 6 || !isAllHan(t))
                continue;
            byKey[n][Pinyin::toneless(t)].append(terms.size());
            terms.append({chars::split(t), Pinyin::toneless(t)});
            all.append(n);
        }
        lengths = lengthsOf(all);
    }
};

NearHomophones::NearHomophones(const QStringList& terms) : d(std::make_shared<const Data>(terms)) {}

QString NearHomophones::apply(const QString& text) const {
    if (d->terms.isEmpty())
        return text;
    const Chars cs(text);
    QStringList current = chars::split(text);
    QList<char32_t> scalars;
    QStringList toneless = CharReadings(cs).toneless;
    for (qsizetype i = 0; i < cs.size(); ++i)
        scalars.append(cs.scalar(i));

    WindowReadings windows(toneless);
    const qsizetype longest = d->lengths.front();
    qsizetype j = 0;
    while (j < current.size()) {
        bool replaced = false;
        windows.start(j, longest);
        for (qsizetype n : d->lengths) {
            if (j + n > current.size())
                continue;
            bool han = true;
            for (qsizetype i = 0; i < n && han; ++i)
                han = chars::isIdeograph(scalars[j + i]);
            const QString* key = han ? windows.window(n) : nullptr;
            if (!key)
                continue;
            const auto bucket = d->byKey[n].constFind(*key);
            if (bucket == d->byKey[n].constEnd())
                continue;
            for (qsizetype ti : *bucket) {
                const auto& term = d->terms[ti];
                bool equal = true;
                for (qsizetype i = 0; i < n && equal; ++i)
                    equal = current[j + i] == term.chars[i];
                if (equal)
                    continue;
                for (qsizetype i = 0; i < n; ++i) {
                    current[j + i] = term.chars[i];
                    scalars[j + i] = chars::firstScalar(term.chars[i]);
                    toneless[j + i] = Pinyin::tonelessOf(scalars[j + i]);
                }
                j += n;
                replaced = true;
                break;
            }
            if (replaced)
                break;
        }
        if (!replaced)
            ++j;
    }
    return current.join(QString());
}

QString applyRuleHomophones(const QString& text, const QList<std::pair<QString, QString>>& rules,
                            const QSet<QString>& protectedTexts) {
    return RuleHomophones(rules, protectedTexts).apply(text);
}

QString applyNearHomophones(const QString& text, const QStringList& terms) { return NearHomophones(terms).apply(text); }

} // namespace zelk::PinyinMatcher
