#pragma once

#include <string>
#include <string_view>

namespace zelk::test {

// A test name from any words: letters and digits are kept, every run of other
// characters becomes one "_" (GoogleTest names allow nothing else).
inline std::string testName(std::string_view words) {
    std::string name;
    for (const char c : words) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name.empty() ? std::string("empty") : name;
}

} // namespace zelk::test
