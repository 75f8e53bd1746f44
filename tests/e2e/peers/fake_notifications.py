#!/usr/bin/python3
"""An org.freedesktop.Notifications server on the session bus that records what it is sent.

Usage: fake_notifications.py RECORD_FILE [--ready FILE]

Each Notify call is appended to RECORD_FILE as one JSON line with the keys method ("Notify"),
id (the id answered), app_name, replaces_id, app_icon, summary, body, actions, hints_keys
(sorted), hints (the hints whose values are text, numbers or booleans) and timeout.
CloseNotification calls are recorded as {"method": "CloseNotification", "id": N}.
Once the name is owned, "ready" is printed on standard output (and written to the --ready
file, if given). Ends on SIGTERM or SIGINT.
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

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
IFACE = "org.freedesktop.Notifications"
CAPABILITIES = ["body", "actions", "persistence"]
REASON_CLOSED_BY_CALL = 3


def plain(value):
    """The JSON form of a simple D-Bus value, or None for anything else (byte arrays, images)."""
    if isinstance(value, (dbus.Boolean, bool)):
        return bool(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath, str)):
        return str(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.UInt16, dbus.Int32, dbus.UInt32,
                          dbus.Int64, dbus.UInt64, int)):
        return int(value)
    if isinstance(value, (dbus.Double, float)):
        return float(value)
    return None


class Notifications(dbus.service.Object):
    def __init__(self, bus, record_path):
        super().__init__(bus, PATH)
        self._record_path = record_path
        self._next_id = 1

    def _record(self, entry):
        with open(self._record_path, "a", encoding="utf-8") as out:
            out.write(json.dumps(entry, ensure_ascii=False) + "\n")

    @dbus.service.method(IFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        if replaces_id:
            answered = int(replaces_id)
        else:
            answered = self._next_id
            self._next_id += 1
        simple = {}
        for key, value in hints.items():
            converted = plain(value)
            if converted is not None:
                simple[str(key)] = converted
        self._record({
            "method": "Notify",
            "id": answered,
            "app_name": str(app_name),
            "replaces_id": int(replaces_id),
            "app_icon": str(app_icon),
            "summary": str(summary),
            "body": str(body),
            "actions": [str(a) for a in actions],
            "hints_keys": sorted(str(k) for k in hints.keys()),
            "hints": simple,
            "timeout": int(timeout),
        })
        return dbus.UInt32(answered)

    @dbus.service.method(IFACE, in_signature="u", out_signature="")
    def CloseNotification(self, notification_id):
        self._record({"method": "CloseNotification", "id": int(notification_id)})
        self.NotificationClosed(dbus.UInt32(notification_id), dbus.UInt32(REASON_CLOSED_BY_CALL))

    @dbus.service.method(IFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return dbus.Array(CAPABILITIES, signature="s")

    @dbus.service.method(IFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("fake-notifications", "qelm-tests", "1.0", "1.2")

    @dbus.service.signal(IFACE, signature="uu")
    def NotificationClosed(self, notification_id, reason):
        pass

    @dbus.service.signal(IFACE, signature="us")
    def ActionInvoked(self, notification_id, action_key):
        pass



if __name__ == "__main__":
    sys.exit(run_peer(__doc__, NAME, Notifications))
