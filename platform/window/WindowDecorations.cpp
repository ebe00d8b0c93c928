#include "tembrik/platform/WindowDecorations.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tembrik::platform {

namespace {

constexpr const char* kDecorationManager = "zxdg_decoration_manager_v1";

void onGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
    static_cast<std::vector<std::string>*>(data)->emplace_back(interface);
}

void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

bool OffersServerSideDecorations(const std::vector<std::string>& globals) {
    return std::find(globals.begin(), globals.end(), kDecorationManager) != globals.end();
}

bool MayRunOnWayland() {
    if (const char* platform = std::getenv("QT_QPA_PLATFORM"); platform && *platform)
        return startsWith(platform, "wayland");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* session = std::getenv("XDG_SESSION_TYPE");
    return (display && *display) || (session && std::strcmp(session, "wayland") == 0);
}

bool WaylandCompositorDecorates() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return false;
    std::vector<std::string> globals;
    bool answered = false;
    if (wl_registry* registry = wl_display_get_registry(display)) {
        wl_registry_add_listener(registry, &kRegistryListener, &globals);
        // The compositor lists its globals in answer to the registry request; the round trip
        // returns once all of them have come.
        answered = wl_display_roundtrip(display) >= 0;
        wl_registry_destroy(registry);
    }
    wl_display_disconnect(display);
    return answered && OffersServerSideDecorations(globals);
}

void LeaveTitleBarsToCompositor() {
    setenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1", 0);
}

} // namespace tembrik::platform
