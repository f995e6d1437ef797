#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

// Replaces homophones of the user's terms in a transcript (飞书 heard as 非书):
// once for explicit corrections, once for plain Chinese terms. Latin text is
// untouched. Pure; any thread.
namespace zelk::PinyinMatcher {

// `rules` are the dictionary's replacements as (from, to), in term order.
QString applyRuleHomophones(const QString& text, const QList<std::pair<QString, QString>>& rules,
                            const QSet<QString>& protectedTexts);
QString applyNearHomophones(const QString& text, const QStringList& terms);
bool isAllHan(const QString& text);

// The same passes prepared once for a dictionary used on many transcripts:
// candidates are indexed by length and reading, so a window is looked up
// rather than compared with every rule.
class RuleHomophones {
public:
    struct Data;
    RuleHomophones(const QList<std::pair<QString, QString>>& rules, const QSet<QString>& protectedTexts);
    QString apply(const QString& text) const;

private:
    std::shared_ptr<const Data> d;
};

class NearHomophones {
public:
    struct Data;
    explicit NearHomophones(const QStringList& terms);
    QString apply(const QString& text) const;

private:
    std::shared_ptr<const Data> d;
};

} // namespace zelk::PinyinMatcher
