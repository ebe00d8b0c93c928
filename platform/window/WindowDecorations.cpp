/*
 * Decides whether the program may be running on Wayland, asks the compositor through the
 * separately loaded Wayland module whether it offers server-side decorations, and tells Qt to
 * leave title bars to the compositor. MayRunOnWayland is only an environment check.
 * WaylandCompositorDecorates resolves the module entry through wayland.get and then makes the one
 * query.
 */
#include "tembrik/platform/WindowDecorations.h"

#include "WaylandModule.h"
#include "tembrik/platform/ProgramModule.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace tembrik::platform {

namespace {

constexpr const char* kDecorationManager = "zxdg_decoration_manager_v1";

constinit ModuleEntry<detail::WaylandOffers>
    wayland({"TEMBRIK_WAYLAND_MODULE", TEMBRIK_WAYLAND_MODULE_NAME, TEMBRIK_WAYLAND_MODULE_BUILD_PATH},
            "tembrik_wayland_module_abi", detail::kWaylandModuleAbi, "tembrik_wayland_offers",
            "asking the Wayland compositor needs the Wayland module");

} // namespace

bool MayRunOnWayland() {
    // A non-empty QT_QPA_PLATFORM decides alone. "wayland-egl" counts as Wayland and "xcb" does
    // not, whatever WAYLAND_DISPLAY says.
    if (const char* platform = std::getenv("QT_QPA_PLATFORM"); platform && *platform)
        return std::string_view(platform).starts_with("wayland");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* session = std::getenv("XDG_SESSION_TYPE");
    return (display && *display) || (session && std::strcmp(session, "wayland") == 0);
}

bool WaylandCompositorDecorates() {
    std::string error;
    // A result of -1 (no compositor answered) counts as not decorating, just as 0 does.
    const detail::WaylandOffers offers = wayland.get(error);
    // Without the module, Qt draws its title bars as it would anyway.
    return offers && offers(kDecorationManager) == 1;
}

void LeaveTitleBarsToCompositor() {
    // An overwrite flag of 0 keeps any value already in the environment.
    setenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1", 0);
}

} // namespace tembrik::platform
