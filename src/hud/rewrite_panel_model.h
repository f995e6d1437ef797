#pragma once

#include "core/clock.h"
#include "core/lifetime.h"
#include "core/task.h"
#include "core/ui_text.h"
#include "session/rewrite_panel.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

namespace zelk {

// What the rewrite panel shows: the selection, the trail of spoken
// instructions, the result revealed like a typewriter, and the phase. It
// also maps the panel's keys to its actions, so every rule here runs without
// a display. Main thread only; observers hear of real changes only.
class RewritePanelModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString original READ original NOTIFY originalChanged)
    Q_PROPERTY(QStringList trail READ trail NOTIFY trailChanged)
    Q_PROPERTY(QStringList visibleTrail READ visibleTrail NOTIFY trailChanged)
    Q_PROPERTY(QString targetLanguage READ targetLanguageText NOTIFY targetLanguageChanged)
    Q_PROPERTY(QString result READ result NOTIFY resultChanged)
    Q_PROPERTY(int shownCount READ shownCount NOTIFY shownCountChanged)
    Q_PROPERTY(QString shownText READ shownText NOTIFY shownTextChanged)
    Q_PROPERTY(QString phaseName READ phaseName NOTIFY phaseChanged)
    Q_PROPERTY(int version READ version NOTIFY versionChanged)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    Q_PROPERTY(bool canAct READ canAct NOTIFY canActChanged)
    Q_PROPERTY(bool zh READ zh NOTIFY textsChanged)
    // Derived display state; all notified through textsChanged.
    Q_PROPERTY(QString headerIcon READ headerIcon NOTIFY textsChanged)
    Q_PROPERTY(QString headerIconUrl READ headerIconUrl NOTIFY textsChanged)
    Q_PROPERTY(QString translateLabel READ translateLabel NOTIFY textsChanged)
    Q_PROPERTY(bool translateEnabled READ translateEnabled NOTIFY textsChanged)
    Q_PROPERTY(QString pulsingText READ pulsingText NOTIFY textsChanged)
    Q_PROPERTY(bool showsOldResult READ showsOldResult NOTIFY textsChanged)
    Q_PROPERTY(bool showsFailure READ showsFailure NOTIFY textsChanged)
    Q_PROPERTY(bool showsCursor READ showsCursor NOTIFY textsChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY textsChanged)
    Q_PROPERTY(QString versionText READ versionText NOTIFY textsChanged)
    Q_PROPERTY(QString replaceLabel READ replaceLabel NOTIFY textsChanged)
    Q_PROPERTY(QString copyLabel READ copyLabel NOTIFY textsChanged)
    Q_PROPERTY(QString appendLabel READ appendLabel NOTIFY textsChanged)
    Q_PROPERTY(QString discardLabel READ discardLabel NOTIFY textsChanged)
    Q_PROPERTY(QString micLabel READ micLabel NOTIFY textsChanged)
    Q_PROPERTY(QString micIcon READ micIcon NOTIFY textsChanged)
    Q_PROPERTY(bool micEnabled READ micEnabled NOTIFY textsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY textsChanged)
    Q_PROPERTY(QVariantList translateMenu READ translateMenu CONSTANT)
    // Set by the view while the translate menu is open: its keys are the menu's.
    Q_PROPERTY(bool menuOpen READ menuOpen WRITE setMenuOpen NOTIFY menuOpenChanged)

public:
    static constexpr int maxTrail = 6;
    static constexpr int visibleTrailCount = 3;
    // A whole result is revealed in about this many ticks, whatever its length.
    static constexpr int revealTicks = 55;
    static constexpr Duration revealTick = milliseconds(16);

    // What the panel's buttons, menu and keys ask for; installed by the window.
    struct Actions {
        std::function<void()> replace, copy, append, discard, iterate;
        std::function<void(const QString& language)> retarget;
    };
    // The translate menu: the title shown and the wire language name passed on.
    struct Language {
        QString title;
        QString value;
    };
    static const QList<Language>& translateLanguages();

    explicit RewritePanelModel(Clock& clock = Clock::shared(), QObject* parent = nullptr);
    ~RewritePanelModel() override;

    // The operations of the panel, without the window.
    void open(const QString& original, const QString& instruction, const std::optional<QString>& targetLanguage);
    void beginRound(const QString& instruction, const std::optional<QString>& targetLanguage);
    void stream(const QString& partial);
    void deliver(const QString& result);
    void fail(const QString& message);
    void setListening(bool on);
    // Stops a running reveal where it is (the panel closes).
    void stopReveal();
    bool isRevealing() const { return m_reveal.isValid() && !m_reveal.isFinished() && !m_reveal.isCancelled(); }

    // A key pressed in the panel: Return / keypad Enter replace, Esc discards,
    // Ctrl+C (with any other modifiers) copies. Answers whether the key is the
    // panel's: those never reach another window, even when they do nothing.
    // While the translate menu is open every key is the menu's.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);

    // Re-reads the interface language.
    Q_INVOKABLE void refreshLanguage();

    // For the view.
    Q_INVOKABLE void replace();
    Q_INVOKABLE void copy();
    Q_INVOKABLE void append();
    Q_INVOKABLE void discard();
    Q_INVOKABLE void iterate();
    Q_INVOKABLE void retarget(const QString& language);
    Q_INVOKABLE QString iconUrl(const QString& symbolName) const;

    Actions actions;

    QString original() const { return m_original; }
    QStringList trail() const { return m_trail; }
    QStringList visibleTrail() const;
    std::optional<QString> targetLanguage() const { return m_targetLanguage; }
    QString targetLanguageText() const { return m_targetLanguage.value_or(QString()); }
    QString result() const { return m_result; }
    int shownCount() const { return m_shownCount; }
    // The first shownCount characters (grapheme clusters) of the result.
    QString shownText() const;
    RewritePhase phase() const { return m_phase; }
    QString phaseName() const;
    int version() const { return m_version; }
    bool copied() const { return m_copied; }
    void setCopied(bool copied);
    bool canAct() const { return m_phase.kind == RewritePhase::Kind::done && !m_result.isEmpty(); }
    bool zh() const { return m_zh; }
    // A request runs: thinking or streaming.
    bool busy() const;

    QString headerIcon() const;
    QString headerIconUrl() const;
    QString translateLabel() const;
    bool translateEnabled() const;
    QString pulsingText() const;
    bool showsOldResult() const;
    bool showsFailure() const;
    bool showsCursor() const { return m_phase.kind == RewritePhase::Kind::streaming; }
    QString statusText() const;
    QString versionText() const;
    QString replaceLabel() const;
    QString copyLabel() const;
    QString appendLabel() const;
    QString discardLabel() const;
    QString micLabel() const;
    QString micIcon() const;
    bool micEnabled() const { return !busy(); }
    QVariantList translateMenu() const;
    bool menuOpen() const { return m_menuOpen; }
    void setMenuOpen(bool open);

Q_SIGNALS:
    void originalChanged();
    void trailChanged();
    void targetLanguageChanged();
    void resultChanged();
    void shownCountChanged();
    void shownTextChanged();
    void phaseChanged();
    void versionChanged();
    void copiedChanged();
    void canActChanged();
    void textsChanged();
    void menuOpenChanged();

private:
    // The panel keeps the language it opened in until the next round.
    QString text(TextKey key) const { return uiText(key, m_zh ? UiLanguage::chinese : UiLanguage::english); }
    int resultLength() const { return int(m_boundaries.size()) - 1; }
    void setOriginal(const QString& original);
    void setTrail(const QStringList& trail);
    void setTargetLanguage(const std::optional<QString>& language);
    void setResult(const QString& result);
    void setShownCount(int count);
    void setPhase(const RewritePhase& phase);
    void setVersion(int version);
    void changeCopied(bool copied);
    // Emits the derived signals once the fields they follow have changed.
    void settle();
    void startReveal();
    Task<void> revealLoop(int total, int step, CancellationToken token);
    static void call(const std::function<void()>& action);

    Clock& m_clock;
    QString m_original;
    QStringList m_trail;
    std::optional<QString> m_targetLanguage;
    QString m_result;
    // This round's answer is arriving piece by piece; a failure brings back the
    // result the round started from, so a broken partial is never acted on.
    bool m_streamed = false;
    QString m_roundBase;
    // Where the result's grapheme clusters start, plus its end.
    QList<qsizetype> m_boundaries{0};
    int m_shownCount = 0;
    RewritePhase m_phase;
    int m_version = 0;
    bool m_copied = false;
    bool m_zh = true;
    bool m_menuOpen = false;
    bool m_textsDirty = false;
    bool m_shownTextDirty = false;
    bool m_canActBefore = false;
    TaskHandle m_reveal;
    Lifetime m_lifetime;
};

} // namespace zelk
