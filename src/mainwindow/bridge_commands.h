#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace zelk {

class WebBridge;

// A command the page may send: its name and what it does with the message's
// other members (untrusted; a wrong type or range changes nothing).
struct BridgeCommand {
    QString name;
    void (*run)(WebBridge& bridge, const QJsonObject& args);
};

// What the page may hand over for the dictionary: far above real use (the page
// lets one type 80 characters), small enough for its file to stay readable.
namespace BridgeLimits {
inline constexpr qsizetype termChars = 200;
inline constexpr qsizetype terms = 20000;
// A model's name as servers list them ("qwen2.5:7b", "org/model-GGUF:Q4_K_M").
inline constexpr qsizetype modelChars = 200;
} // namespace BridgeLimits

namespace BridgeCommands {
const QList<BridgeCommand>& all();
// Nothing for a name not in the table (compared exactly).
const BridgeCommand* find(const QString& name);
} // namespace BridgeCommands

} // namespace zelk
