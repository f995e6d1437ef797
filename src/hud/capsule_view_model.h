#pragma once

#include "core/clock.h"
#include "core/vocabulary.h"

#include <QFont>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

namespace zelk {

class AppState;
class CapsuleGeometry;
class CapsuleHub;

// What the capsule and hub views show beyond AppState's own fields, and the
// sizing rules they apply to the pill: the width follows the live caption and
// never shrinks within a session; results size the pill to their text.
// QML binds to its properties and calls its operations. Main thread only.
class CapsuleViewModel : public QObject {
    Q_OBJECT
    // The fixed texts of the views, by name, in the interface language.
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY refreshed)
    // "Slot 1" … for the settings panel's pickers, one per hub slot.
    Q_PROPERTY(QStringList slotLabels READ slotLabels NOTIFY refreshed)
    Q_PROPERTY(QFont captionFont READ captionFont CONSTANT)
    Q_PROPERTY(double screenWidth READ screenWidth NOTIFY screenWidthChanged)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY refreshed)
    Q_PROPERTY(bool askMode READ askMode NOTIFY refreshed)
    Q_PROPERTY(QString currentMode READ currentModeName NOTIFY refreshed)
    Q_PROPERTY(QString defaultMode READ defaultModeName NOTIFY refreshed)
    Q_PROPERTY(int storedTone READ storedTone NOTIFY refreshed)
    Q_PROPERTY(QString toneIcon READ toneIcon NOTIFY refreshed)
    Q_PROPERTY(bool toneSelected READ toneSelected NOTIFY refreshed)
    Q_PROPERTY(QString customPrompt READ customPrompt WRITE setCustomPrompt NOTIFY refreshed)
    Q_PROPERTY(QString customTonePrompt READ customTonePrompt WRITE setCustomTonePrompt NOTIFY refreshed)
    Q_PROPERTY(QString undoLabel READ undoLabel NOTIFY refreshed)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedTextChanged)
    // What the empty live caption shows: the microphone warning, the listening line or "getting ready".
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY placeholderChanged)
    Q_PROPERTY(QVariantList modes READ modes NOTIFY refreshed)
    Q_PROPERTY(QVariantList tones READ tones NOTIFY refreshed)
    Q_PROPERTY(QVariantList petalActions READ petalActions NOTIFY refreshed)

public:
    CapsuleViewModel(AppState& state, CapsuleGeometry& geometry, CapsuleHub& hub, Clock& clock = Clock::shared(),
                     QObject* parent = nullptr);

    QVariantMap texts() const;
    QStringList slotLabels() const;
    QFont captionFont() const;
    double screenWidth() const { return m_screenWidth; }
    void setScreenWidth(double width);

    PolishMode currentMode() const;
    QString currentModeName() const;
    QString defaultModeName() const;
    QString badgeText() const;
    bool askMode() const { return currentMode() == PolishMode::ask; }
    int storedTone() const;
    QString toneIcon() const;
    bool toneSelected() const { return !toneIcon().isEmpty(); }
    QString customPrompt() const;
    void setCustomPrompt(const QString& text);
    QString customTonePrompt() const;
    void setCustomTonePrompt(const QString& text);
    QString undoLabel() const;
    QString elapsedText() const { return m_elapsedText; }
    QString placeholder() const;
    QVariantList modes() const;
    QVariantList tones() const;
    QVariantList petalActions() const;

    // "%d:%02d" of whole seconds; a negative interval counts as 0.
    static QString formatElapsed(double seconds);
    // The room the badge, tone icon, check mark and undo button take beside a result text.
    double receiptChrome(bool isDone) const;
    // The room the row takes beside the caption area in the current state: padding,
    // waveform, tone icon, mode badge and the time or stage, as the row draws them.
    double captionChrome() const;
    // Widens the pill for the live caption `text`; `exact` also takes growth
    // under the jitter step (for a placeholder, which does not scroll).
    void updateWidth(const QString& text, bool exact = false);
    // Sizes the pill for a result or error, or back to one line.
    void applySessionSize();
    // The pill's whole size for the current state: the result's size, or the
    // width the caption or its placeholder needs. For a pill that was just reset.
    void applyStateSize();
    // Re-reads the settings the views show (language, mode, tone, prompts).
    Q_INVOKABLE void refresh();
    void refreshElapsed();

    // For the views.
    Q_INVOKABLE QString iconUrl(const QString& symbolName) const;
    Q_INVOKABLE void hoverChanged(bool inside);
    Q_INVOKABLE void openSettingsPanel();
    Q_INVOKABLE void closePanel();
    Q_INVOKABLE void tapPetal(const QString& action);
    Q_INVOKABLE void chooseMode(const QString& mode);
    Q_INVOKABLE void chooseTone(int tone);
    Q_INVOKABLE void setSlot(int index, const QString& action);
    Q_INVOKABLE void setDefaultMode(const QString& mode);
    Q_INVOKABLE bool isModeAction(const QString& action) const;

Q_SIGNALS:
    void refreshed();
    void screenWidthChanged();
    void elapsedTextChanged();
    void placeholderChanged();

private:
    void onSessionChanged();
    void onPlaceholderInputsChanged();

    AppState& m_state;
    CapsuleGeometry& m_geometry;
    CapsuleHub& m_hub;
    Clock& m_clock;
    double m_screenWidth = 1440;
    QString m_elapsedText;
    QString m_placeholder;
    QTimer m_elapsedTimer;
};

} // namespace zelk
