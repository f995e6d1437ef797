#include "language/chinese_number.h"

#include "core/text.h"

#include <cstdlib>
#include <string>

namespace zelk::ChineseNumber {

namespace {

constexpr double kWan = 10'000;
constexpr double kYi = 100'000'000;

std::optional<double> smallUnit(QChar c) {
    switch (c.unicode()) {
    case u'十': return 10;
    case u'百': return 100;
    case u'千': return 1000;
    default: return std::nullopt;
    }
}

std::optional<double> suffixMultiplier(QChar c) {
    if (c == u'万')
        return kWan;
    if (c == u'亿')
        return kYi;
    return std::nullopt;
}

bool isAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

double decimalValue(const QString& digits) {
    const std::string s = digits.toStdString();
    return std::strtod(s.c_str(), nullptr); // overflow answers HUGE_VAL; the caller checks finiteness
}

std::optional<double> parseInteger(const QString& text) {
    if (text.isEmpty())
        return 0.0;
    bool allDigits = true;
    for (QChar c : text)
        if (!isAsciiDigit(c)) {
            allDigits = false;
            break;
        }
    if (allDigits)
        return decimalValue(text);

    QString digitRun;
    double l = 0, m = 0, e = 0, f = 0;
    bool counted = false; // a digit or a small unit: big units alone (亿万) are no number
    for (QChar c : text) {
        if (isAsciiDigit(c)) {
            digitRun.append(c);
            counted = true;
            continue;
        }
        if (!digitRun.isEmpty()) {
            l = decimalValue(digitRun);
            digitRun.clear();
        }
        if (const auto d = digitValue(c)) {
            l = *d;
            counted = true;
            if (c == u'零')
                f = 0;
        } else if (const auto u = smallUnit(c)) {
            m += (l != 0 ? l : 1) * *u;
            f = *u;
            l = 0;
            counted = true;
        } else if (c == u'亿') {
            e = (e + m + l) * kYi;
            m = 0;
            l = 0;
        } else if (c == u'万') {
            e = e + (m + l) * kWan;
            m = 0;
            l = 0;
        } else {
            return std::nullopt;
        }
    }
    if (!digitRun.isEmpty())
        l = decimalValue(digitRun);
    if (!counted)
        return std::nullopt;

    // Abbreviated endings: 一百五 is 150, 一万五 is 15 000.
    if (l > 0 && l < 10) {
        if (f >= 100 && e == 0)
            return m + f * l / 10;
        if (m == 0 && e > 0) {
            const double r = e >= kYi ? 10'000'000 : e >= 100'000 ? 10'000 : e >= kWan ? 1'000 : 1;
            return e + l * r;
        }
    }
    return m + e + l;
}

} // namespace

std::optional<int> digitValue(QChar c) {
    static const QString chinese = QStringLiteral("零一二三四五六七八九");
    if (isAsciiDigit(c))
        return c.unicode() - u'0';
    if (c == u'两')
        return 2;
    const qsizetype i = chinese.indexOf(c);
    if (i >= 0)
        return int(i);
    return std::nullopt;
}

std::optional<double> parse(const QString& input) {
    // Signs and suffix multipliers nest (负三万亿 is −(3 × 10⁴) × 10⁸); they are
    // unwound by moving the ends of a window over the input, so a long run of
    // 万 costs one pass and no stack.
    qsizetype begin = 0, end = input.size();
    qsizetype yi = input.count(u'亿'); // inside the window
    const bool dotted = input.contains(u'点') || input.contains(u'.');
    double sign = 1, multiplier = 1;
    for (;;) {
        while (begin < end && text::isSpaceOrTab(input[begin].unicode()))
            ++begin;
        while (end > begin && text::isSpaceOrTab(input[end - 1].unicode()))
            --end;
        if (begin == end)
            return std::nullopt;
        if (input[begin] == u'负' || input[begin] == u'-') {
            sign = -sign;
            ++begin;
        }
        if (begin < end) {
            const QChar last = input[end - 1];
            // 一亿二千万 is one number with 万 as its inner unit, not (一亿二千) × 10⁴.
            const bool innerWan = last == u'万' && yi > 0 && !dotted;
            const auto mult = innerWan ? std::nullopt : suffixMultiplier(last);
            if (mult) {
                yi -= last == u'亿';
                --end;
                if (begin == end)
                    return std::nullopt;
                multiplier *= *mult;
                continue;
            }
        }
        break;
    }
    const QString s = input.mid(begin, end - begin);

    qsizetype split = -1;
    for (qsizetype i = 0; i < s.size(); ++i)
        if (s[i] == u'点' || s[i] == u'.') {
            split = i;
            break;
        }
    const QString integerPart = split < 0 ? s : s.left(split);
    const QString fractionPart = split < 0 ? QString() : s.mid(split + 1);

    auto value = parseInteger(integerPart);
    if (!value)
        return std::nullopt;
    double place = 0.1;
    for (QChar c : fractionPart) {
        const auto d = digitValue(c);
        if (!d)
            return std::nullopt;
        *value += *d * place;
        place /= 10;
    }
    return sign * *value * multiplier;
}

} // namespace zelk::ChineseNumber
