#include "mainwindow/main_page.h"

namespace zelk {

QString rawValue(MainPage page) {
    switch (page) {
    case MainPage::overview: return QStringLiteral("overview");
    case MainPage::history: return QStringLiteral("history");
    case MainPage::notes: return QStringLiteral("notes");
    case MainPage::dictionary: return QStringLiteral("dictionary");
    case MainPage::settings: return QStringLiteral("settings");
    }
    return {};
}

std::optional<MainPage> mainPageFromRaw(const QString& raw) {
    for (MainPage page : allMainPages) {
        if (rawValue(page) == raw)
            return page;
    }
    return std::nullopt;
}

} // namespace zelk
