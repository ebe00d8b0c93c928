#pragma once
// The Wayland client lives in a module of its own (tembrik-wayland.so beside the program), loaded only
// where the program may run on Wayland: a start on X11 maps neither libwayland-client nor libffi.
// On Wayland, Qt's platform plugin loads libwayland-client anyway.

#define TEMBRIK_WAYLAND_EXPORT __attribute__((visibility("default")))

namespace tembrik::platform::detail {

// Raised whenever the entry's meaning changes: a module from another build is refused.
constexpr int kWaylandModuleAbi = 1;

// The module's entry: whether the compositor that the environment names (WAYLAND_DISPLAY) offers a
// global of this interface: 1 if so, 0 if not, -1 when no compositor answers. Any thread; one
// connection of its own, one round trip.
using WaylandOffers = int (*)(const char* interface);

} // namespace tembrik::platform::detail
