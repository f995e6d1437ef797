#include "app/binding_notice.h"

#include <gtest/gtest.h>

using namespace zelk;

namespace {

const QString root = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");

// The user's own custom shortcuts stay, in their order; ours are added once.
TEST(BindingNotice, GnomeBindingListKeepsTheUsersAndAddsOursOnce) {
    const QStringList ours{root + "zelk-toggle/", root + "zelk-ask/", root + "zelk-cancel/"};
    const struct {
        const char* current;
        QStringList expected;
    } rows[] = {
        {"@as []", ours},
        {"['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/']", QStringList{root + "custom0/"} + ours},
        {"['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/zelk-ask/', "
         "'/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom1/']",
         {root + "zelk-ask/", root + "custom1/", root + "zelk-toggle/", root + "zelk-cancel/"}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(withZelkBindingPaths(QString::fromLatin1(row.current)), row.expected) << row.current;
}

} // namespace
