// The module tembrik-wayland.so (WaylandModule.h): lists a compositor's globals.
#include "WaylandModule.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstring>

namespace {

struct Search {
    const char* interface;
    bool found = false;
};

void onGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
    auto* search = static_cast<Search*>(data);
    if (std::strcmp(interface, search->interface) == 0)
        search->found = true;
}

void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

} // namespace

extern "C" TEMBRIK_WAYLAND_EXPORT int tembrik_wayland_module_abi() {
    return tembrik::platform::detail::kWaylandModuleAbi;
}

extern "C" TEMBRIK_WAYLAND_EXPORT int tembrik_wayland_offers(const char* interface) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return -1;
    Search search{interface};
    int answer = -1;
    if (wl_registry* registry = wl_display_get_registry(display)) {
        wl_registry_add_listener(registry, &kRegistryListener, &search);
        // The compositor lists its globals in answer to the registry request; the round trip
        // returns once all of them have come.
        if (wl_display_roundtrip(display) >= 0)
            answer = search.found ? 1 : 0;
        wl_registry_destroy(registry);
    }
    wl_display_disconnect(display);
    return answer;
}
