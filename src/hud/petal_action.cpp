#include "hud/petal_action.h"

#include "core/settings.h"
#include "polish/polish_vocabulary.h"

namespace zelk {

using Settings::localized;

QString label(PetalAction action) {
    switch (action) {
    case PetalAction::modes: return localized(QStringLiteral("整理模式"), QStringLiteral("Modes"));
    case PetalAction::tone: return localized(QStringLiteral("语气"), QStringLiteral("Tone"));
    case PetalAction::settings: return localized(QStringLiteral("快捷设置"), QStringLiteral("Shortcuts"));
    default: break;
    }
    const auto mode = selectedMode(action);
    return mode ? label(*mode) : QString();
}

QString shortLabel(PetalAction action) {
    switch (action) {
    case PetalAction::modes: return localized(QStringLiteral("模式"), QStringLiteral("Modes"));
    case PetalAction::tone: return localized(QStringLiteral("语气"), QStringLiteral("Tone"));
    case PetalAction::settings: return localized(QStringLiteral("设置"), QStringLiteral("Setup"));
    case PetalAction::raw: return localized(QStringLiteral("免润色"), QStringLiteral("Raw"));
    case PetalAction::clean: return localized(QStringLiteral("清理口语"), QStringLiteral("Clean"));
    case PetalAction::prompt: return QStringLiteral("Prompt");
    case PetalAction::commit: return QStringLiteral("Git");
    case PetalAction::task: return localized(QStringLiteral("任务"), QStringLiteral("Tasks"));
    case PetalAction::doc: return localized(QStringLiteral("文档"), QStringLiteral("Doc"));
    case PetalAction::translate: return localized(QStringLiteral("翻译"), QStringLiteral("Translate"));
    case PetalAction::custom: return localized(QStringLiteral("自定义"), QStringLiteral("Custom"));
    }
    return {};
}

QString iconName(PetalAction action) {
    switch (action) {
    case PetalAction::modes: return QStringLiteral("line.3.horizontal.decrease.circle");
    case PetalAction::tone: return QStringLiteral("quote.bubble");
    case PetalAction::settings: return QStringLiteral("slider.horizontal.3");
    case PetalAction::raw: return QStringLiteral("doc.plaintext");
    case PetalAction::clean: return QStringLiteral("eraser");
    case PetalAction::prompt: return QStringLiteral("curlybraces.square");
    case PetalAction::commit: return QStringLiteral("arrow.triangle.branch");
    case PetalAction::task: return QStringLiteral("checklist");
    case PetalAction::doc: return QStringLiteral("doc.text");
    case PetalAction::translate: return QStringLiteral("globe");
    case PetalAction::custom: return QStringLiteral("wand.and.stars");
    }
    return {};
}

std::optional<PolishMode> selectedMode(PetalAction action) {
    switch (action) {
    case PetalAction::modes:
    case PetalAction::tone:
    case PetalAction::settings: return std::nullopt;
    default: return polishModeFromRaw(rawValue(action));
    }
}

} // namespace zelk
