#pragma once
// Whether a compositor draws the program's windows, so that a window may have see-through pixels of
// its own (an alpha channel) instead of a shape cut out of it. Always so on Wayland; on X11 when a
// compositing manager holds the _NET_WM_CM_S<screen> selection. GUI thread only.

namespace tembrik::platform {

bool CompositorDrawsWindows();

} // namespace tembrik::platform
