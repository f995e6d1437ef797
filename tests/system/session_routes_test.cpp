#include "system/session_routes.h"

#include <gtest/gtest.h>

using namespace zelk;

namespace {

TEST(SessionRoutes, DesktopFamilyFromTheSessionsName) {
    const struct {
        const char* currentDesktop;
        bool swaySocket;
        DesktopFamily family;
    } rows[] = {
        {"GNOME", false, DesktopFamily::gnome},      {"ubuntu:GNOME", false, DesktopFamily::gnome},
        {"KDE", false, DesktopFamily::kde},          {"sway", false, DesktopFamily::wlroots},
        {"Hyprland", false, DesktopFamily::wlroots}, {"", true, DesktopFamily::wlroots},
        {"XFCE", false, DesktopFamily::other},       {"", false, DesktopFamily::other},
    };
    for (const auto& row : rows)
        EXPECT_EQ(desktopFamily(QString::fromLatin1(row.currentDesktop), row.swaySocket), row.family) << row.currentDesktop;
}

SessionFacts wayland(DesktopFamily family) {
    SessionFacts f;
    f.server = DisplayServer::wayland;
    f.family = family;
    f.xserver = true;
    f.accessibility = true;
    return f;
}

TEST(SessionRoutes, OneRoutePerJobForEachSession) {
    SessionFacts x11;
    x11.server = DisplayServer::x11;
    x11.xserver = true;

    SessionFacts gnome47 = wayland(DesktopFamily::gnome);
    gnome47.remoteDesktop = 2;
    gnome47.remoteDesktopKeyboard = true;

    SessionFacts gnome48 = gnome47;
    gnome48.globalShortcuts = 1;

    SessionFacts kde = wayland(DesktopFamily::kde);
    kde.globalShortcuts = 1;
    kde.remoteDesktop = 1;
    kde.remoteDesktopKeyboard = true;
    kde.dataControl = true;
    kde.layerShell = true;

    SessionFacts sway = wayland(DesktopFamily::wlroots);
    sway.dataControl = true;
    sway.layerShell = true;
    sway.virtualKeyboard = true;

    // A portal without a keyboard device, and no XWayland.
    SessionFacts bare = wayland(DesktopFamily::other);
    bare.remoteDesktop = 1;
    bare.xserver = false;

    using H = HotkeyRoute;
    using K = KeystrokeRoute;
    using C = ClipboardRoute;
    using O = OverlayRoute;
    const struct {
        const char* name;
        SessionFacts facts;
        SessionRoutes routes;
    } rows[] = {
        {"x11", x11, {H::x11Grab, K::xtest, C::x11, O::x11}},
        {"gnome 47", gnome47, {H::desktopBinding, K::remoteDesktop, C::xwaylandBridge, O::xwayland}},
        {"gnome 48", gnome48, {H::portal, K::remoteDesktop, C::xwaylandBridge, O::xwayland}},
        {"kde", kde, {H::portal, K::remoteDesktop, C::dataControl, O::xwayland}},
        {"sway", sway, {H::desktopBinding, K::virtualKeyboard, C::dataControl, O::xwaylandNoFocusRule}},
        {"bare", bare, {H::desktopBinding, K::none, C::xwaylandBridge, O::none}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(chooseRoutes(row.facts), row.routes) << row.name;
}

} // namespace
