#pragma once

#include <QString>

#include <exception>

namespace zelk {

// A failure that can tell the user what went wrong in their words; what()
// carries the detail for the log.
class UserError : public std::exception {
public:
    virtual QString userMessage() const = 0;
};

// What the user is shown for a failure: its own message when it has one,
// otherwise the text it carries.
QString userText(const std::exception& error);
// What the log (and a command's detail line) records for a failure.
QString logText(const std::exception& error);

} // namespace zelk
