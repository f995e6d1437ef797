#include "system/hotkey_option.h"

#include "core/settings.h"
#include "core/texts/hotkey.h"
#include "platform/key_codes.h"

namespace zelk::HotkeyOption {

const QList<Option>& all() {
    static const QList<Option> options = [] {
        QList<Option> list;
        for (const Settings::HotkeyChoice& choice : Settings::hotkeyChoices())
            list.append({choice.keyCode, choice.label});
        return list;
    }();
    return options;
}

QString label(qint64 code) {
    for (const Option& o : all()) {
        if (o.keyCode == code)
            return o.label;
    }
    return QStringLiteral("键 ") + QString::number(code);
}

QString displayLabel(qint64 code) {
    const QString l = label(code);
    if (l.startsWith(QStringLiteral("右 ")))
        return uiText(txt::hotkey::rightKey{.key = l.mid(2)});
    if (l.startsWith(QStringLiteral("键 ")))
        return uiText(txt::hotkey::keyCode{.code = code});
    return l;
}

quint64 modifierFlag(qint64 code) { return keycode::modifierFlag(code); }

bool isModifier(qint64 code) { return modifierFlag(code) != 0; }

} // namespace zelk::HotkeyOption
