#!/usr/bin/python3
"""A StatusNotifierWatcher on the session bus, so that tray items register as on a desktop.

Usage: fake_status_notifier_watcher.py RECORD_FILE [--ready FILE]

Each registration and unregistration is appended to RECORD_FILE as one JSON line:
{"event": "registered" | "unregistered", "item": "<bus name><object path>"}.
Once the name org.kde.StatusNotifierWatcher is owned, "ready" is printed on standard output
(and written to the --ready file, if given). Ends on SIGTERM or SIGINT.
"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import _system_python  # noqa: E402

_system_python.ensure(run_as_program=True)

import dbus  # noqa: E402
import dbus.service  # noqa: E402
from peer_main import run_peer  # noqa: E402

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
WATCHER_IFACE = "org.kde.StatusNotifierWatcher"
PROPS_IFACE = "org.freedesktop.DBus.Properties"
DEFAULT_ITEM_PATH = "/StatusNotifierItem"


class Watcher(dbus.service.Object):
    def __init__(self, bus, record_path):
        super().__init__(bus, WATCHER_PATH)
        self._bus = bus
        self._record_path = record_path
        self._items = []  # "<bus name><path>", in registration order
        self._hosts = []
        bus.add_signal_receiver(self._on_name_owner_changed, signal_name="NameOwnerChanged",
                                dbus_interface="org.freedesktop.DBus", path="/org/freedesktop/DBus")

    def _record(self, event, item):
        with open(self._record_path, "a", encoding="utf-8") as out:
            out.write(json.dumps({"event": event, "item": item}) + "\n")

    @staticmethod
    def _item_key(service, sender):
        # Items may pass their object path (taken on the sender's name) or a bus name.
        if service.startswith("/"):
            return sender + service
        return service + DEFAULT_ITEM_PATH

    @dbus.service.method(WATCHER_IFACE, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        key = self._item_key(str(service), str(sender))
        if key not in self._items:
            self._items.append(key)
            self._record("registered", key)
            self.StatusNotifierItemRegistered(key)

    @dbus.service.method(WATCHER_IFACE, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierHost(self, service, sender=None):
        if str(service) not in self._hosts:
            self._hosts.append(str(service))
            self.StatusNotifierHostRegistered()

    @dbus.service.signal(WATCHER_IFACE, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    @dbus.service.signal(WATCHER_IFACE, signature="s")
    def StatusNotifierItemUnregistered(self, item):
        pass

    @dbus.service.signal(WATCHER_IFACE, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    def _properties(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self._items, signature="s"),
            # A host is always said to be there: the items then stay with the watcher
            # instead of falling back to an X11 tray icon.
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(PROPS_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        props = self._properties()
        if interface != WATCHER_IFACE or name not in props:
            raise dbus.exceptions.DBusException("no such property " + str(name),
                                                name="org.freedesktop.DBus.Error.UnknownProperty")
        return props[name]

    @dbus.service.method(PROPS_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        if interface != WATCHER_IFACE:
            return dbus.Dictionary({}, signature="sv")
        return dbus.Dictionary(self._properties(), signature="sv")

    @dbus.service.method(PROPS_IFACE, in_signature="ssv", out_signature="")
    def Set(self, interface, name, value):
        raise dbus.exceptions.DBusException("read-only", name="org.freedesktop.DBus.Error.PropertyReadOnly")

    def _on_name_owner_changed(self, name, old_owner, new_owner):
        if new_owner or not old_owner:
            return
        gone = [item for item in self._items if item.startswith(str(name) + "/")]
        for item in gone:
            self._items.remove(item)
            self._record("unregistered", item)
            self.StatusNotifierItemUnregistered(item)



if __name__ == "__main__":
    sys.exit(run_peer(__doc__, WATCHER_NAME, Watcher))
