#pragma once
// Title bars on Wayland. Qt 6.4 asks for every window it makes whether it could draw a title bar of
// its own, and to answer loads its OpenGL client integration: Mesa's driver and LLVM, some 65 ms of
// CPU before the first window shows, in a program that never draws with OpenGL. A compositor that
// offers xdg-decoration (KWin, the wlroots compositors) draws title bars itself, so there Qt can be
// told to draw none (QT_WAYLAND_DISABLE_WINDOWDECORATION) and never loads that integration; the
// dialogs get the compositor's title bars. Elsewhere (Weston; GNOME, where Qt uses X11 unless told
// otherwise) Qt keeps drawing them, since nothing else would.

namespace tembrik::platform {

// Whether Qt may pick its Wayland platform from this environment, and so whether the compositor is
// worth asking. Reads the environment only.
bool MayRunOnWayland();

// Asks the compositor that WAYLAND_DISPLAY names (one round trip on a connection of its own, in the
// module tembrik-wayland.so) whether it draws title bars itself. False when no compositor answers or
// the module is missing.
bool WaylandCompositorDecorates();

// Tells Qt to leave title bars to the compositor, unless the user set
// QT_WAYLAND_DISABLE_WINDOWDECORATION already. It changes the environment: call it before other
// threads start, and before Qt's first window, where Qt reads the variable once.
void LeaveTitleBarsToCompositor();

} // namespace tembrik::platform
