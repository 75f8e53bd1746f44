"""The command line shared by the fake desktop peers: own a bus name, serve until a signal.

Usage of a peer: PEER RECORD_FILE [--ready FILE]. Once the name is owned, "ready" is printed
on standard output (and written to the --ready file, if given).
"""

import argparse
import signal
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib


def run_peer(description, bus_name, make_object):
    """Serves `make_object(bus, record_path)` under `bus_name`; returns the exit status."""
    parser = argparse.ArgumentParser(description=description.splitlines()[0])
    parser.add_argument("record")
    parser.add_argument("--ready")
    args = parser.parse_args()

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    open(args.record, "a", encoding="utf-8").close()
    served = make_object(bus, args.record)
    reply = bus.request_name(bus_name, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    if reply != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        print("cannot own " + bus_name, file=sys.stderr)
        return 1

    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGINT, loop.quit)
    if args.ready:
        with open(args.ready, "w", encoding="utf-8") as out:
            out.write("ready\n")
    print("ready", flush=True)
    loop.run()
    del served
    return 0
