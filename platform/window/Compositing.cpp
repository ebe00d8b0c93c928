/*
 * Reports whether a compositor draws the program's windows. It is false without a QGuiApplication
 * and true on a Wayland platform. On X11 it is true when an owner holds the _NET_WM_CM_S selection
 * of the screen named in DISPLAY; every other platform gives false.
 */
#include "tembrik/platform/Compositing.h"

#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace tembrik::platform {

namespace {

// The screen number of an X display name such as ":0.1" or "host:10.0"; 0 when it names none.
int ScreenOfDisplay(const QByteArray& display) {
    const int colon = display.lastIndexOf(':');
    // Searching from the last colon skips dots in a host name: ":0.1" gives 1, "a.b:0" gives 0.
    const int dot = display.indexOf('.', colon < 0 ? 0 : colon);
    if (dot < 0)
        return 0;
    bool ok = false;
    const int screen = display.mid(dot + 1).toInt(&ok);
    return ok ? screen : 0;
}

bool X11CompositingManagerRuns(xcb_connection_t* c) {
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(ScreenOfDisplay(qgetenv("DISPLAY")));
    // only_if_exists 0 creates the atom if absent; both replies are malloc'd and released with
    // free.
    auto* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
    std::free(atom);
    // No reply, or owner None, means no compositing manager.
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}

} // namespace

bool CompositorDrawsWindows() {
    // Null when the program runs only a QCoreApplication.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return false;
    if (QGuiApplication::platformName().startsWith("wayland"))
        return true;
    if (auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>())
        if (xcb_connection_t* c = x11->connection())
            return X11CompositingManagerRuns(c);
    return false;
}

} // namespace tembrik::platform
