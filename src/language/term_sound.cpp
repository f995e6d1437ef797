#include "language/term_sound.h"

#include "core/text.h"
#include "language/chars.h"
#include "language/pinyin.h"
#include "language/product_lexicon_data.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <mutex>

namespace zelk::TermSound {

namespace {

const QString kLookBehind = QStringLiteral("(?<![A-Za-z0-9])");
const QString kLookAhead = QStringLiteral("(?![A-Za-z0-9])");
const QString kSeparators = QStringLiteral("[ \\t\\-_]*");

bool isSeparator(QChar c) { return c == u' ' || c == u'\t' || c == u'-' || c == u'_'; }

// Outlines and patterns depend only on the term; the same few hundred terms
// come back with every transcript, so both are kept once computed.
template <typename Value>
class TermCache {
public:
    template <typename Make>
    Value get(const QString& term, Make make) {
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_map.constFind(term);
            if (it != m_map.constEnd())
                return *it;
        }
        Value v = make(term);
        std::lock_guard lock(m_mutex);
        if (m_map.size() > 20000)
            m_map.clear();
        m_map.insert(term, v);
        return v;
    }

private:
    std::mutex m_mutex;
    QHash<QString, Value> m_map;
};

std::optional<QList<Slot>> computeSlots(const QString& term) {
    QList<Slot> slots;
    const Chars cs(term);
    qsizetype i = 0;
    int letters = 0, hans = 0;
    while (i < cs.size()) {
        const char32_t c = cs.scalar(i);
        if (text::isWhitespaceOrNewline(c)) {
            ++i;
            continue;
        }
        if (chars::isIdeograph(c)) {
            slots.append({Slot::Kind::han, cs.at(i).toString()});
            ++hans;
            ++i;
            continue;
        }
        if (!chars::isAsciiAlnum(c) || cs.at(i).size() != 1)
            return std::nullopt;
        QString word;
        while (i < cs.size() && cs.at(i).size() == 1 && chars::isAsciiAlnum(cs.scalar(i)))
            word.append(QChar(char16_t(cs.scalar(i++))));
        bool allCapitals = true;
        for (QChar w : word)
            allCapitals = allCapitals && w.unicode() >= u'A' && w.unicode() <= u'Z';
        if (allCapitals && word.size() < 5) {
            for (QChar w : word)
                slots.append({Slot::Kind::letter, QString(w)});
            letters += int(word.size());
        } else {
            slots.append({Slot::Kind::word, word});
        }
    }
    if (letters == 0 || hans == 0 || letters + hans <= 2)
        return std::nullopt;
    return slots;
}

TermCache<std::optional<QList<Slot>>>& slotCache() {
    static TermCache<std::optional<QList<Slot>>> cache;
    return cache;
}

TermCache<std::optional<QRegularExpression>>& patternCache() {
    static TermCache<std::optional<QRegularExpression>> cache;
    return cache;
}

// The regular-expression engine refuses text with unpaired surrogates outright.
// Matching runs on a copy with each unpaired surrogate as U+FFFD (also one code
// unit), so offsets into the original stay valid and the rest of the text is
// still corrected.
QString regexSubject(const QString& s) {
    bool broken = false;
    for (qsizetype i = 0; i < s.size() && !broken; ++i) {
        const QChar c = s[i];
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            broken = true;
    }
    if (!broken)
        return s;
    QString out = s;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i].isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate())
            ++i;
        else if (out[i].isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

bool contains(const QRegularExpression& re, const QString& s) { return re.match(s).hasMatch(); }

std::optional<QRegularExpression> computeSpacingRegex(const QString& term) {
    const auto insensitive = spacingCaseInsensitive(term);
    if (!insensitive)
        return std::nullopt;
    QString compact;
    for (QChar c : term)
        if (!text::isWhitespaceOrNewline(c.unicode()))
            compact.append(c);
    const QStringList parts = chars::split(compact);
    QStringList escaped;
    for (const QString& p : parts)
        escaped.append(QRegularExpression::escape(p));
    QString pattern = escaped.join(kSeparators);
    if (!compact.isEmpty() && chars::isAsciiAlnum(compact.front().unicode()))
        pattern.prepend(kLookBehind);
    if (!compact.isEmpty() && chars::isAsciiAlnum(compact.back().unicode()))
        pattern.append(kLookAhead);
    QRegularExpression re(pattern,
                          *insensitive ? QRegularExpression::CaseInsensitiveOption : QRegularExpression::NoPatternOption);
    if (!re.isValid())
        return std::nullopt;
    re.optimize();
    return re;
}

// The text with separators removed and case folded: a necessary condition
// for a spacing pattern to match is that this contains the folded term.
QString squeezed(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (!isSeparator(c) && !text::isWhitespaceOrNewline(c.unicode()))
            out.append(c);
    return out.toCaseFolded();
}

struct Entry {
    QString term;
    QList<Slot> slots;
};

// Ideographs match themselves or a homophone.
bool hanMatches(const QString& want, const QString& have) {
    if (want == have)
        return true;
    const char32_t a = chars::firstScalar(want), b = chars::firstScalar(have);
    if (!chars::isIdeograph(a) || !chars::isIdeograph(b))
        return false;
    return Pinyin::tonelessOf(a) == Pinyin::tonelessOf(b);
}

bool lastSlotIsLatin(const QList<Slot>& slots) { return !slots.isEmpty() && slots.back().kind != Slot::Kind::han; }

const QStringList& lexiconByLength() {
    static const QStringList list = byLengthDescending(ProductLexiconData::terms());
    return list;
}

} // namespace

QStringList byLengthDescending(const QStringList& terms) { return chars::byLengthDescending(terms); }

std::optional<QList<Slot>> soundSlots(const QString& term) { return slotCache().get(term, computeSlots); }

std::optional<qsizetype> matchSlots(const QStringList& cs, qsizetype start, const QList<Slot>& slots, qsizetype slotIndex,
                                    bool readingUsed) {
    qsizetype i = start;
    if (slotIndex >= slots.size())
        return readingUsed ? std::optional<qsizetype>(i) : std::nullopt;
    if (slotIndex > 0)
        while (i < cs.size() && cs[i] == u" ")
            ++i;
    if (i >= cs.size())
        return std::nullopt;
    const Slot& slot = slots[slotIndex];
    switch (slot.kind) {
    case Slot::Kind::han:
        if (hanMatches(slot.text, cs[i]))
            return matchSlots(cs, i + 1, slots, slotIndex + 1, readingUsed);
        return std::nullopt;
    case Slot::Kind::letter: {
        const QChar letter = slot.text[0];
        if (cs[i].size() == 1 && chars::isAsciiLetter(cs[i][0].unicode()) && cs[i][0].toUpper() == letter)
            if (auto end = matchSlots(cs, i + 1, slots, slotIndex + 1, readingUsed))
                return end;
        for (const auto& reading : ProductLexiconData::letterReadings(letter)) {
            const qsizetype k = reading.size();
            if (i + k > cs.size())
                continue;
            bool ok = true;
            for (qsizetype s = 0; s < k && ok; ++s)
                ok = cs[i + s].size() == 1 && chars::isIdeograph(cs[i + s][0].unicode()) && reading[s].contains(cs[i + s]);
            if (ok)
                if (auto end = matchSlots(cs, i + k, slots, slotIndex + 1, true))
                    return end;
        }
        return std::nullopt;
    }
    case Slot::Kind::word: {
        const qsizetype n = slot.text.size();
        if (i + n > cs.size())
            return std::nullopt;
        QString got;
        for (qsizetype s = 0; s < n; ++s)
            got += cs[i + s];
        if (got.toLower() != slot.text.toLower())
            return std::nullopt;
        return matchSlots(cs, i + n, slots, slotIndex + 1, readingUsed);
    }
    }
    return std::nullopt;
}

namespace {

QList<Entry> entriesOf(const QStringList& targets) {
    QList<Entry> entries;
    for (const QString& t : targets)
        if (auto slots = soundSlots(t))
            entries.append({t, *slots});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.slots.size() > b.slots.size(); });
    return entries;
}

// Index keys of what a text character can be to start a match: its toneless
// reading (a han slot; readings are numbered), itself (the first syllable of
// a letter reading), its capital (a spelled letter) and its lower case (a
// Latin word).
enum class KeyKind : quint64 { reading = 1, syllable, capital, lower };
quint64 key(KeyKind kind, quint64 value) { return quint64(kind) << 40 | value; }

QList<quint64> firstSlotKeys(const Slot& slot, QHash<QString, quint64>& readingIds) {
    QList<quint64> keys;
    switch (slot.kind) {
    case Slot::Kind::han: {
        const QString& reading = Pinyin::tonelessOf(chars::firstScalar(slot.text));
        auto id = readingIds.constFind(reading);
        if (id == readingIds.constEnd())
            id = readingIds.insert(reading, quint64(readingIds.size()));
        keys.append(key(KeyKind::reading, *id));
        break;
    }
    case Slot::Kind::letter:
        keys.append(key(KeyKind::capital, slot.text[0].unicode()));
        for (const auto& reading : ProductLexiconData::letterReadings(slot.text[0]))
            if (!reading.isEmpty())
                for (QChar c : reading.front())
                    keys.append(key(KeyKind::syllable, c.unicode()));
        break;
    case Slot::Kind::word: keys.append(key(KeyKind::lower, slot.text[0].toLower().unicode())); break;
    }
    return keys;
}

QVarLengthArray<quint64, 4> textKeys(const Chars& cs, qsizetype k, const QHash<QString, quint64>& readingIds) {
    QVarLengthArray<quint64, 4> keys;
    const QStringView c = cs.at(k);
    const char32_t scalar = cs.scalar(k);
    if (chars::isIdeograph(scalar)) {
        const auto id = readingIds.constFind(Pinyin::tonelessOf(scalar));
        if (id != readingIds.constEnd())
            keys.append(key(KeyKind::reading, *id));
    }
    if (c.size() == 1) {
        if (chars::isIdeograph(scalar))
            keys.append(key(KeyKind::syllable, c[0].unicode()));
        if (chars::isAsciiLetter(scalar))
            keys.append(key(KeyKind::capital, c[0].toUpper().unicode()));
        const QString lower = c.toString().toLower();
        if (lower.size() == 1)
            keys.append(key(KeyKind::lower, lower[0].unicode()));
    }
    return keys;
}

} // namespace

struct LetterReadings::Data {
    QList<Entry> entries;
    QSet<QString> protectedTexts;
    PrefixIndex keep;
    QStringList longProtected;
    QHash<char16_t, QList<qsizetype>> longProtectedByFirst;
    QHash<QString, quint64> readingIds;
    QHash<quint64, QList<qsizetype>> entriesByKey; // in entry order

    Data(QList<Entry> list, const QSet<QString>& protectedSet) : entries(std::move(list)), protectedTexts(protectedSet) {
        QStringList keepWords;
        for (const Entry& e : entries)
            keepWords.append(e.term);
        QStringList protectedList(protectedTexts.begin(), protectedTexts.end());
        // Sets have no order; sort them first so equal lengths tie-break the same way every run.
        std::sort(protectedList.begin(), protectedList.end());
        keepWords += protectedList;
        keepWords.removeAll(QString());
        keep = PrefixIndex(chars::byLengthDescending(keepWords));
        for (const QString& p : protectedList)
            if (chars::count(p) > 1) {
                longProtectedByFirst[p[0].unicode()].append(longProtected.size());
                longProtected.append(p);
            }
        for (qsizetype i = 0; i < entries.size(); ++i) {
            for (quint64 k : firstSlotKeys(entries[i].slots.front(), readingIds)) {
                auto& list = entriesByKey[k];
                if (list.isEmpty() || list.back() != i)
                    list.append(i);
            }
        }
    }

    // Whether `matched` holds a protected text (longer than one character)
    // that the term itself does not contain.
    bool holdsForeignProtected(const QString& matched, const QString& term) const {
        for (qsizetype j = 0; j < matched.size(); ++j) {
            const auto it = longProtectedByFirst.constFind(matched[j].unicode());
            if (it == longProtectedByFirst.constEnd())
                continue;
            const QStringView rest = QStringView(matched).mid(j);
            for (qsizetype pi : *it)
                if (rest.startsWith(longProtected[pi]) && !term.contains(longProtected[pi]))
                    return true;
        }
        return false;
    }

    // Entries whose first slot can match character k, in entry order.
    QList<qsizetype> candidatesAt(const Chars& cs, qsizetype k) const {
        QList<qsizetype> out;
        int buckets = 0;
        for (quint64 key : textKeys(cs, k, readingIds)) {
            const auto it = entriesByKey.constFind(key);
            if (it == entriesByKey.constEnd())
                continue;
            out += *it;
            ++buckets;
        }
        if (buckets > 1) {
            std::sort(out.begin(), out.end());
            out.erase(std::unique(out.begin(), out.end()), out.end());
        }
        return out;
    }
};

LetterReadings::LetterReadings(const QStringList& targets, const QSet<QString>& protectedTexts)
    : d(std::make_shared<const Data>(entriesOf(targets), protectedTexts)) {}

QString LetterReadings::apply(const QString& text) const {
    if (d->entries.isEmpty() || text.isEmpty())
        return text;
    const Chars cs(text);
    const QStringList list = chars::split(text);
    QString out;
    out.reserve(text.size());
    qsizetype k = 0;
    while (k < cs.size()) {
        const qsizetype kw = d->keep.firstAt(cs, k);
        if (kw >= 0) {
            const QString& w = d->keep.word(kw);
            out += w;
            k = cs.indexAtOffset(cs.offset(k) + w.size());
            continue;
        }
        if (k > 0 && chars::isAsciiAlnum(cs.scalar(k - 1))) {
            out += cs.at(k);
            ++k;
            continue;
        }
        bool written = false;
        for (qsizetype ei : d->candidatesAt(cs, k)) {
            const Entry& e = d->entries[ei];
            const auto r = matchSlots(list, k, e.slots, 0, false);
            if (!r)
                continue;
            const QString matched = cs.mid(k, *r - k);
            if (matched == e.term || d->protectedTexts.contains(matched) || d->holdsForeignProtected(matched, e.term))
                continue;
            if (lastSlotIsLatin(e.slots) && *r < cs.size() && chars::isAsciiAlnum(cs.scalar(*r)))
                continue;
            out += e.term;
            k = *r;
            written = true;
            break;
        }
        if (!written) {
            out += cs.at(k);
            ++k;
        }
    }
    return out;
}

namespace {

struct SpacingTarget {
    QString term;
    QString squeezed;
    bool always; // has an ideograph or a digit: every match is written the term's way
};

} // namespace

struct Spacing::Data {
    QList<SpacingTarget> targets; // longest first
    QSet<QString> protectedTexts;
    // Each target is filed under the rarest pair of adjacent units of its
    // squeezed form: a target whose pair the text lacks cannot match.
    QHash<quint32, QList<qsizetype>> byPair;

    static quint32 pairAt(const QString& s, qsizetype i) { return quint32(s[i].unicode()) << 16 | s[i + 1].unicode(); }

    Data(const QStringList& terms, const QSet<QString>& protectedSet) : protectedTexts(protectedSet) {
        static TermCache<QString> squeezedTerms;
        // Patterns are compiled (and cached) only when a target may occur in a
        // text: most of a large dictionary never does.
        for (const QString& t : chars::byLengthDescending(terms)) {
            if (!spacingCaseInsensitive(t))
                continue;
            const QString sq = squeezedTerms.get(t, squeezed);
            if (sq.size() < 2)
                continue;
            const bool always = chars::containsIdeograph(t) ||
                                std::any_of(t.begin(), t.end(), [](QChar c) { return chars::isAsciiDigit(c.unicode()); });
            targets.append({t, sq, always});
        }
        QHash<quint32, qsizetype> frequency;
        for (const SpacingTarget& t : targets)
            for (qsizetype i = 0; i + 1 < t.squeezed.size(); ++i)
                ++frequency[pairAt(t.squeezed, i)];
        for (qsizetype ti = 0; ti < targets.size(); ++ti) {
            const QString& sq = targets[ti].squeezed;
            quint32 rarest = pairAt(sq, 0);
            for (qsizetype i = 1; i + 1 < sq.size(); ++i)
                if (frequency.value(pairAt(sq, i)) < frequency.value(rarest))
                    rarest = pairAt(sq, i);
            byPair[rarest].append(ti);
        }
    }

    // Targets from `from` on that may occur in the squeezed text, in order.
    QList<qsizetype> candidates(const QString& folded, qsizetype from) const {
        QList<qsizetype> out;
        for (qsizetype i = 0; i + 1 < folded.size(); ++i) {
            const auto it = byPair.constFind(pairAt(folded, i));
            if (it == byPair.constEnd())
                continue;
            for (qsizetype ti : *it)
                if (ti >= from)
                    out.append(ti);
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }
};

Spacing::Spacing(const QStringList& targets, const QSet<QString>& protectedTexts)
    : d(std::make_shared<const Data>(targets, protectedTexts)) {}

QString Spacing::apply(const QString& input) const {
    QString text = input;
    QString folded = squeezed(text);
    std::optional<PairFilter> filter(std::in_place, folded);
    QList<qsizetype> todo = d->candidates(folded, 0);
    for (qsizetype next = 0; next < todo.size();) {
        const qsizetype ti = todo[next++];
        const SpacingTarget& target = d->targets[ti];
        if (!filter->mayContain(target.squeezed) || !folded.contains(target.squeezed))
            continue;
        const auto pattern = spacingRegex(target.term);
        if (!pattern)
            continue;
        QString rebuilt;
        qsizetype last = 0;
        bool changed = false;
        auto it = pattern->globalMatch(regexSubject(text));
        while (it.hasNext()) {
            const auto m = it.next();
            const QString matched = text.mid(m.capturedStart(0), m.capturedLength(0));
            if (matched.isEmpty())
                continue;
            rebuilt += QStringView(text).mid(last, m.capturedStart(0) - last);
            QString replacement = matched;
            if (!d->protectedTexts.contains(matched) &&
                (target.always || std::any_of(matched.begin(), matched.end(), isSeparator)))
                replacement = target.term;
            changed = changed || replacement != matched;
            rebuilt += replacement;
            last = m.capturedEnd(0);
        }
        if (!changed)
            continue;
        rebuilt += QStringView(text).mid(last);
        text = rebuilt;
        folded = squeezed(text);
        filter.emplace(folded);
        // The rewrite may have made later targets possible.
        todo = d->candidates(folded, ti + 1);
        next = 0;
    }
    return text;
}

namespace {

// Lexicon terms by their lower-cased form, for the protected test.
const QHash<QString, QString>& lexiconOfLower() {
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        for (const QString& t : ProductLexiconData::terms())
            m.insert(t.toLower(), t);
        return m;
    }();
    return map;
}

QSet<QString> lowered(const QSet<QString>& texts) {
    QSet<QString> out;
    out.reserve(texts.size());
    for (const QString& t : texts)
        out.insert(t.toLower());
    return out;
}

QString aliasPass(const QString& input, const QSet<QString>& protectedTexts, const QSet<QString>& protectedLower);

} // namespace

QString applyLetterReadings(const QString& text, const QStringList& targets, const QSet<QString>& protectedTexts) {
    return LetterReadings(targets, protectedTexts).apply(text);
}

std::optional<bool> spacingCaseInsensitive(const QString& term) {
    int alnum = 0;
    bool letter = false, digit = false, han = false;
    for (QChar c : term) {
        const char16_t u = c.unicode();
        if (chars::isAsciiAlnum(u))
            ++alnum;
        letter = letter || chars::isAsciiLetter(u);
        digit = digit || chars::isAsciiDigit(u);
        han = han || chars::isIdeograph(u);
    }
    if (alnum < 4 || !letter)
        return std::nullopt;
    if (digit || han)
        return true;
    // "[a-z][A-Z]" and "[A-Z]{2}" anywhere in the term.
    bool lowerUpper = false, caps = false;
    for (qsizetype i = 0; i + 1 < term.size(); ++i) {
        const char16_t a = term[i].unicode(), b = term[i + 1].unicode();
        const bool upperB = b >= u'A' && b <= u'Z';
        lowerUpper = lowerUpper || (a >= u'a' && a <= u'z' && upperB);
        caps = caps || (a >= u'A' && a <= u'Z' && upperB);
    }
    const QString trimmed = text::trimmedWhitespaceAndNewlines(term);
    const bool innerSpace = trimmed.contains(QLatin1Char(' '));
    if (lowerUpper || caps || innerSpace)
        return caps;
    return std::nullopt;
}

std::optional<QRegularExpression> spacingRegex(const QString& term) { return patternCache().get(term, computeSpacingRegex); }

QString applySpacing(const QString& input, const QStringList& targets, const QSet<QString>& protectedTexts) {
    return Spacing(targets, protectedTexts).apply(input);
}

QString applyAliases(const QString& input, const QSet<QString>& protectedTexts) {
    return aliasPass(input, protectedTexts, lowered(protectedTexts));
}

namespace {

QString aliasPass(const QString& input, const QSet<QString>& protectedTexts, const QSet<QString>& protectedLower) {
    const QString lowText = input.toLower();
    QList<ProductLexiconData::Alias> active;
    for (const auto& a : ProductLexiconData::aliasesIfKnown()) {
        bool known = protectedLower.contains(a.written.toLower());
        for (const QString& w : a.written.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            known = known || (chars::count(w) > 3 && protectedLower.contains(w.toLower()));
        if (!known)
            continue;
        bool blocked = false;
        for (const QString& u : ProductLexiconData::aliasUnless().value(a.written))
            blocked = blocked || lowText.contains(u.toLower());
        if (!blocked)
            active.append(a);
    }
    active += ProductLexiconData::aliases();

    QString text = input;
    for (const auto& a : active) {
        if (protectedTexts.contains(a.heard) || a.heard.compare(a.written, Qt::CaseInsensitive) == 0)
            continue;
        // Every alias word is Latin: skip texts that lack its first word.
        const QStringList words = a.heard.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty() || !text.contains(words.front(), Qt::CaseInsensitive))
            continue;
        QStringList escaped;
        for (const QString& w : words)
            escaped.append(QRegularExpression::escape(w));
        static TermCache<QRegularExpression> cache;
        const QRegularExpression re = cache.get(a.heard, [&](const QString&) {
            return QRegularExpression(kLookBehind + escaped.join(QStringLiteral("\\s*")) + kLookAhead,
                                      QRegularExpression::CaseInsensitiveOption);
        });
        QString rebuilt;
        qsizetype last = 0;
        auto it = re.globalMatch(regexSubject(text));
        while (it.hasNext()) {
            const auto m = it.next();
            if (m.capturedLength(0) == 0)
                continue;
            rebuilt += QStringView(text).mid(last, m.capturedStart(0) - last);
            rebuilt += a.written;
            last = m.capturedEnd(0);
        }
        if (last > 0) {
            rebuilt += QStringView(text).mid(last);
            text = rebuilt;
        }
    }
    return text;
}

} // namespace

namespace {

// The lexicon without the terms the user spells their own way (a protected
// text equal ignoring case takes the term's place).
QStringList lexiconTargets(const QSet<QString>& protectedTexts) {
    QSet<QString> excluded;
    for (const QString& p : protectedTexts) {
        const auto it = lexiconOfLower().constFind(p.toLower());
        if (it != lexiconOfLower().constEnd())
            excluded.insert(*it);
    }
    QStringList out;
    for (const QString& t : ProductLexiconData::terms())
        if (!excluded.contains(t))
            out.append(t);
    return out;
}

} // namespace

Builtin::Builtin(const QSet<QString>& protectedTexts)
    : m_protected(protectedTexts), m_protectedLower(lowered(protectedTexts)),
      m_letters(lexiconTargets(protectedTexts), protectedTexts), m_spacing(lexiconTargets(protectedTexts), protectedTexts) {}

QString Builtin::apply(const QString& text) const {
    const QString out = aliasPass(text, m_protected, m_protectedLower);
    return m_spacing.apply(m_letters.apply(out));
}

QString correctBuiltin(const QString& text, const QSet<QString>& protectedTexts) { return Builtin(protectedTexts).apply(text); }

bool isDistinctive(const QString& term) {
    static const QRegularExpression mixed(QStringLiteral("[a-z][A-Z]|[A-Z]{2}"));
    if (std::any_of(term.begin(), term.end(), [](QChar c) { return chars::isAsciiDigit(c.unicode()); }))
        return true;
    if (contains(mixed, term))
        return true;
    return text::trimmedWhitespaceAndNewlines(term).contains(QLatin1Char(' '));
}

QStringList mentionedTerms(const QString& text, qsizetype limit) {
    QStringList chosen;
    if (limit <= 0)
        return chosen;
    struct Term {
        QString term;
        QString compact; // lower-cased without white space, for terms with ideographs
        bool han;
        bool distinctive;
    };
    static const QList<Term> lexicon = [] {
        QList<Term> out;
        for (const QString& t : lexiconByLength()) {
            QString compact;
            for (QChar c : t.toLower())
                if (!text::isWhitespaceOrNewline(c.unicode()))
                    compact.append(c);
            out.append({t, compact, chars::containsIdeograph(t), isDistinctive(t)});
        }
        return out;
    }();
    static TermCache<QRegularExpression> patterns;

    QString compact;
    for (QChar c : text.toLower())
        if (!text::isWhitespaceOrNewline(c.unicode()))
            compact.append(c);
    const PairFilter compactPairs(compact), textPairs(text);
    for (const Term& t : lexicon) {
        bool mentioned = false;
        if (t.han) {
            mentioned = compactPairs.mayContain(t.compact) && compact.contains(t.compact);
        } else if (t.distinctive && textPairs.mayContain(t.term) && text.contains(t.term)) {
            const QRegularExpression re = patterns.get(t.term, [](const QString& term) {
                QRegularExpression r(kLookBehind + QRegularExpression::escape(term) + kLookAhead);
                r.optimize();
                return r;
            });
            mentioned = contains(re, regexSubject(text));
        }
        if (!mentioned)
            continue;
        const bool hidden =
            std::any_of(chosen.begin(), chosen.end(), [&](const QString& c) { return c.contains(t.term, Qt::CaseInsensitive); });
        if (hidden)
            continue;
        chosen.append(t.term);
        if (chosen.size() >= limit)
            break;
    }
    return chosen;
}

} // namespace zelk::TermSound
