#!/usr/bin/python3
"""A stand-in for the XDG desktop portal's global shortcuts on the session bus of a test.

Records every call it gets as one JSON line on standard output, answers as a desktop portal does
(a Request object per call, its Response signal after the reply), and emits Activated for a
shortcut when the test calls org.tembrik.test.StandIn.Press(id) on it.

usage: stand_in_portal.py [--decline-bind] [--no-registry]
  --decline-bind  BindShortcuts answers "cancelled" (response 1), as when the user says no
  --no-registry   without the host application registry of newer portals
"""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

DESKTOP = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"
REGISTRY = "org.freedesktop.host.portal.Registry"


def record(**call):
    print(json.dumps(call, sort_keys=True), flush=True)


def plain(value):
    """D-Bus values as JSON: strings, numbers, lists and dicts."""
    if isinstance(value, dict):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.Boolean, bool)):
        return bool(value)
    if isinstance(value, (int, dbus.Byte)):
        return int(value)
    return str(value)


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, response, results):
        pass


class Session(dbus.service.Object):
    @dbus.service.method("org.freedesktop.portal.Session", in_signature="", out_signature="")
    def Close(self):
        record(method="Close", session=self.__dbus_object_path__)
        self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus, decline_bind, registry):
        super().__init__(bus, DESKTOP)
        self.bus = bus
        self.decline_bind = decline_bind
        self.registry = registry
        self.sessions = []
        self.bound = {}

    def answer(self, sender, token, response, results):
        path = "%s/request/%s/%s" % (DESKTOP, sender[1:].replace(".", "_"), token)
        request = Request(self.bus, path)

        def respond():
            request.Response(dbus.UInt32(response), dbus.Dictionary(results, signature="sv"))
            request.remove_from_connection()
            return False

        GLib.idle_add(respond)
        return dbus.ObjectPath(path)

    @dbus.service.method(REGISTRY, in_signature="sa{sv}", out_signature="", sender_keyword="sender")
    def Register(self, app_id, options, sender=None):
        if not self.registry:
            raise dbus.exceptions.DBusException("no registry", name="org.freedesktop.DBus.Error.UnknownMethod")
        record(method="Register", app_id=str(app_id))

    @dbus.service.method(SHORTCUTS, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        record(method="CreateSession", options=plain(options))
        session = "%s/session/%s/%s" % (DESKTOP, sender[1:].replace(".", "_"), options["session_handle_token"])
        self.sessions.append(Session(self.bus, session))
        return self.answer(sender, options["handle_token"], 0, {"session_handle": dbus.String(session)})

    @dbus.service.method(SHORTCUTS, in_signature="oa(sa{sv})sa{sv}", out_signature="o", sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent_window, options, sender=None):
        record(method="BindShortcuts", session=str(session), shortcuts=plain(shortcuts),
               parent_window=str(parent_window))
        if self.decline_bind:
            return self.answer(sender, options["handle_token"], 1, {})
        bound = dbus.Array([(sid, {"description": o["description"],
                                   "trigger_description": o.get("preferred_trigger", "")})
                            for sid, o in shortcuts], signature="(sa{sv})")
        self.bound[str(session)] = [str(sid) for sid, _ in shortcuts]
        return self.answer(sender, options["handle_token"], 0, {"shortcuts": bound})

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.method("org.tembrik.test.StandIn", in_signature="s", out_signature="b")
    def Press(self, shortcut_id):
        for session, ids in self.bound.items():
            if shortcut_id in ids:
                self.Activated(dbus.ObjectPath(session), shortcut_id, dbus.UInt64(0), dbus.Dictionary({}, signature="sv"))
                return True
        return False


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = Portal(bus, "--decline-bind" in sys.argv, "--no-registry" not in sys.argv)
    name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
    record(ready=True)
    GLib.MainLoop().run()
    del name, portal


if __name__ == "__main__":
    main()
