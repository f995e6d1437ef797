#include "core/user_error.h"

namespace zelk {

QString userText(const std::exception& error) {
    if (const auto* e = dynamic_cast<const UserError*>(&error))
        return e->userMessage();
    return logText(error);
}

QString logText(const std::exception& error) { return QString::fromUtf8(error.what()); }

} // namespace zelk
