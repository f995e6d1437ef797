#include "mainwindow/bridge_prefs.h"

#include "core/settings.h"
#include "mainwindow/bridge_args.h"
#include "mainwindow/main_router.h"
#include "platform/system_info.h"
#include "polish/cloud_polish_service.h"
#include "system/hotkey_option.h"

namespace zelk::BridgePrefs {

std::optional<QJsonValue> boolean(const QJsonValue& value) {
    const auto b = BridgeArgs::boolean(value);
    if (!b)
        return std::nullopt;
    return QJsonValue(*b);
}

std::optional<QJsonValue> text(const QJsonValue& value) {
    if (!BridgeArgs::string(value, textChars))
        return std::nullopt;
    return value;
}

PrefRule::Parser oneOf(QStringList allowed) {
    return [allowed = std::move(allowed)](const QJsonValue& value) -> std::optional<QJsonValue> {
        if (!value.isString() || !allowed.contains(value.toString()))
            return std::nullopt;
        return value;
    };
}

PrefRule::Setter store(QString storedKey) {
    return [storedKey = std::move(storedKey)](const QJsonValue& parsed, const MainDeps&) {
        Settings::defaults().setValue(storedKey, parsed);
    };
}

namespace {

PrefRule::Parser integerIn(qint64 low, qint64 high) {
    return [low, high](const QJsonValue& value) -> std::optional<QJsonValue> {
        const auto n = BridgeArgs::integer(value);
        if (!n || *n < low || *n > high)
            return std::nullopt;
        return QJsonValue(*n);
    };
}

std::optional<QJsonValue> hotkeyCode(const QJsonValue& value) {
    const auto code = BridgeArgs::integer(value);
    if (!code)
        return std::nullopt;
    const auto& options = HotkeyOption::all();
    if (std::none_of(options.begin(), options.end(), [&](const auto& o) { return o.keyCode == *code; }))
        return std::nullopt;
    return QJsonValue(*code);
}

// The two keys never share a code: taking the other key's code swaps them.
PrefRule::Setter setHotkey(const QString& key, const QString& otherKey) {
    return [key, otherKey](const QJsonValue& parsed, const MainDeps& deps) {
        const qint64 code = parsed.toInteger();
        PreferenceStore& prefs = Settings::defaults();
        auto current = [](const QString& k) {
            return k == Settings::Key::toggleKey ? Settings::toggleKey() : Settings::askKey();
        };
        if (current(otherKey) == code)
            prefs.setValue(otherKey, current(key));
        prefs.setValue(key, code);
        if (deps.actions.hotkeyChanged)
            deps.actions.hotkeyChanged();
    };
}

std::optional<QJsonValue> nonEmptyText(const QJsonValue& value) {
    auto t = text(value);
    if (!t || t->toString().isEmpty())
        return std::nullopt;
    return t;
}

QList<PrefRule> makeRules() {
    using namespace Settings;
    return {
        {QStringLiteral("orbStyle"), integerIn(1, orbStyleCount), store(Key::orbStyle)},
        {QStringLiteral("toggleKey"), hotkeyCode, setHotkey(Key::toggleKey, Key::askKey)},
        {QStringLiteral("askKey"), hotkeyCode, setHotkey(Key::askKey, Key::toggleKey)},
        {QStringLiteral("mode"),
         [](const QJsonValue& v) -> std::optional<QJsonValue> {
             if (!v.isString() || !polishModeFromRaw(v.toString()))
                 return std::nullopt;
             return v;
         },
         [](const QJsonValue& parsed, const MainDeps&) { setMode(*polishModeFromRaw(parsed.toString())); }},
        {QStringLiteral("tone"),
         [](const QJsonValue& v) -> std::optional<QJsonValue> {
             const auto n = BridgeArgs::integer(v);
             if (!n || !toneLevelFromRaw(*n))
                 return std::nullopt;
             return QJsonValue(*n);
         },
         store(Key::toneLevel)},
        {QStringLiteral("translateTarget"), nonEmptyText, store(Key::translateTarget)},
        {QStringLiteral("micDevice"), text, store(Key::micDeviceUID)},
        {QStringLiteral("appLanguage"), oneOf({QStringLiteral("auto"), QStringLiteral("zh"), QStringLiteral("en")}),
         store(Key::appLanguage)},
        {QStringLiteral("cleanSpeech"), boolean,
         [](const QJsonValue& parsed, const MainDeps&) {
             const bool on = parsed.toBool();
             defaults().setValue(Key::skipPolish, !on);
             if (on)
                 defaults().setValue(Key::mode, QStringLiteral("clean"));
         }},
        {QStringLiteral("writtenTone"), boolean,
         [](const QJsonValue& parsed, const MainDeps&) {
             defaults().setValue(Key::toneLevel, parsed.toBool() ? rawValue(ToneLevel::written) : rawValue(ToneLevel::natural));
         }},
        {QStringLiteral("crystalDark"), boolean,
         [](const QJsonValue& parsed, const MainDeps& deps) {
             deps.router->setCrystalDark(parsed.toBool());
             defaults().setValue(Key::crystalDark, parsed.toBool());
         }},
        {QStringLiteral("autoMode"), boolean, store(Key::autoMode)},
        {QStringLiteral("learnWords"), oneOf({QStringLiteral("off"), QStringLiteral("auto"), QStringLiteral("suggest")}),
         [](const QJsonValue& parsed, const MainDeps&) {
             // "suggest" is an older page's word for learning on.
             defaults().setValue(Key::learnWords,
                                 parsed.toString() == QLatin1String("off") ? QStringLiteral("off") : QStringLiteral("auto"));
         }},
        {QStringLiteral("builtinLexicon"), boolean, store(Key::builtinLexicon)},
        {QStringLiteral("saveHistory"), boolean, store(Key::saveHistory)},
        {QStringLiteral("onboardingDone"), boolean, store(Key::onboardingDone)},
        {QStringLiteral("localPolish"), boolean,
         [](const QJsonValue& parsed, const MainDeps& deps) {
             // The local model needs the memory; on a smaller machine the switch stays off.
             const SystemInfo* system = deps.services.system;
             if (system && system->physicalMemory() >= localPolishMemory)
                 defaults().setValue(Key::localPolish, parsed.toBool());
         }},
        {QStringLiteral("cloudPolish"), boolean,
         [](const QJsonValue& parsed, const MainDeps& deps) {
             defaults().setValue(Key::cloudPolishUserDisabled, !parsed.toBool());
             if (deps.services.cloud)
                 deps.services.cloud->clearNotice();
         }},
    };
}

} // namespace

const QList<PrefRule>& rules() {
    static const QList<PrefRule> table = makeRules();
    return table;
}

bool apply(const QString& key, const QJsonValue& value, const MainDeps& deps) {
    for (const PrefRule& rule : rules()) {
        if (rule.key != key)
            continue;
        const auto parsed = rule.parse(value);
        if (!parsed)
            return false;
        rule.set(*parsed, deps);
        return true;
    }
    return false;
}

} // namespace zelk::BridgePrefs
