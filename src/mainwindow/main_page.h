#pragma once

#include <QString>

#include <array>
#include <optional>

namespace zelk {

// The pages of the main window, in sidebar order.
enum class MainPage { overview, history, notes, dictionary, settings };

inline constexpr std::array<MainPage, 5> allMainPages{MainPage::overview, MainPage::history, MainPage::notes,
                                                      MainPage::dictionary, MainPage::settings};

QString rawValue(MainPage page);
std::optional<MainPage> mainPageFromRaw(const QString& raw);

} // namespace zelk
