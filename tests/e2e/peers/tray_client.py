#!/usr/bin/python3
"""Reads and clicks tray items over D-Bus as a desktop's tray host would.

As a library:
    client = TrayClient()                      # the session bus
    item = client.wait_for_item()              # first item the watcher knows
    item.properties()["Title"]
    menu = item.menu()
    revision, entries = menu.layout()          # top-level entries, in order
    menu.click("Open QELM")                    # AboutToShow, then Event "clicked"
    menu.wait_for(lambda entries: ..., timeout=5)

As a program (prints JSON):
    tray_client.py items | props | layout | click LABEL   [--item N]

Items come from the watcher's RegisteredStatusNotifierItems (see
fake_status_notifier_watcher.py), each "<bus name><object path>".
"""

import argparse
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import _system_python  # noqa: E402

_system_python.ensure(run_as_program=__name__ == "__main__")

import dbus  # noqa: E402

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
WATCHER_IFACE = "org.kde.StatusNotifierWatcher"
ITEM_IFACE = "org.kde.StatusNotifierItem"
MENU_IFACE = "com.canonical.dbusmenu"
PROPS_IFACE = "org.freedesktop.DBus.Properties"
POLL_SECONDS = 0.05

ITEM_PROPERTIES = ["Id", "Category", "Title", "Status", "IconName", "IconThemePath",
                   "IconAccessibleDesc", "ToolTip", "Menu", "XAyatanaLabel", "XAyatanaLabelGuide"]


class TrayTimeout(Exception):
    pass


def _plain(value):
    """D-Bus values as plain Python ones (for JSON and comparisons)."""
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath, dbus.Signature)):
        return str(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.UInt16, dbus.Int32, dbus.UInt32,
                          dbus.Int64, dbus.UInt64)):
        return int(value)
    if isinstance(value, dbus.Double):
        return float(value)
    if isinstance(value, dbus.Dictionary):
        return {str(k): _plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [_plain(v) for v in value]
    return value


class MenuEntry:
    """One dbusmenu entry with the properties' defaults filled in."""

    def __init__(self, menu_id, props, children):
        self.id = int(menu_id)
        self.props = {str(k): _plain(v) for k, v in props.items()}
        self.label = self.props.get("label", "")  # raw: "_" marks an access key, "__" is "_"
        self.text = _mnemonic_free(self.label)  # what a person reads
        self.enabled = self.props.get("enabled", True)
        self.visible = self.props.get("visible", True)
        self.type = self.props.get("type", "standard")
        self.toggle_type = self.props.get("toggle-type", "")
        self.toggle_state = self.props.get("toggle-state", -1)
        self.children = children

    @property
    def is_separator(self):
        return self.type == "separator"

    def as_dict(self):
        return {"id": self.id, "label": self.label, "text": self.text, "enabled": self.enabled, "visible": self.visible,
                "type": self.type, "toggle_type": self.toggle_type, "toggle_state": self.toggle_state,
                "children": [c.as_dict() for c in self.children]}

    def __repr__(self):
        return "MenuEntry(%r)" % self.as_dict()


def _mnemonic_free(label):
    out, i = [], 0
    while i < len(label):
        if label[i] == "_":
            if label[i + 1:i + 2] == "_":
                out.append("_")
                i += 1
        else:
            out.append(label[i])
        i += 1
    return "".join(out)


def _parse_layout(node):
    menu_id, props, children = node
    return MenuEntry(menu_id, props, [_parse_layout(c) for c in children])


def _wait(probe, timeout, what):
    """Calls probe() until it returns something other than None, for at most timeout seconds."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            result = probe()
            if result is not None:
                return result
        except dbus.exceptions.DBusException as error:
            last_error = error
        if time.monotonic() >= deadline:
            detail = " (last error: %s)" % last_error if last_error else ""
            raise TrayTimeout("timed out after %.1fs waiting for %s%s" % (timeout, what, detail))
        time.sleep(POLL_SECONDS)


class TrayMenu:
    def __init__(self, bus, service, path):
        self.service = service
        self.path = path
        self._menu = dbus.Interface(bus.get_object(service, path, introspect=False), MENU_IFACE)

    def layout(self):
        """(revision, top-level entries) as the host would show them."""
        revision, root = self._menu.GetLayout(0, -1, dbus.Array([], signature="s"))
        return int(revision), _parse_layout(root).children

    def visible_entries(self):
        return [e for e in self.layout()[1] if e.visible]

    def find(self, text):
        """The first entry whose text (label without access-key marks) is `text`."""
        for entry in self.layout()[1]:
            if entry.text == text and not entry.is_separator:
                return entry
        raise KeyError("no menu entry labelled %r" % text)

    def about_to_show(self, menu_id=0):
        return bool(self._menu.AboutToShow(dbus.Int32(menu_id)))

    def click(self, label_or_id):
        """Opens the menu and clicks an entry, found by its text or its dbusmenu id (int)."""
        self.about_to_show(0)
        menu_id = label_or_id if isinstance(label_or_id, int) else self.find(label_or_id).id
        self._menu.Event(dbus.Int32(menu_id), "clicked", dbus.Int32(0, variant_level=1),
                         dbus.UInt32(int(time.time()) & 0xFFFFFFFF))
        return menu_id

    def wait_for(self, predicate, timeout=5.0, what="a menu change"):
        """Polls the layout until predicate(entries) is true; returns the entries."""
        def probe():
            entries = self.layout()[1]
            return entries if predicate(entries) else None
        return _wait(probe, timeout, what)

    def wait_for_revision_after(self, revision, timeout=5.0):
        """Waits until the layout's revision is past `revision`; returns (revision, entries)."""
        def probe():
            current = self.layout()
            return current if current[0] > revision else None
        return _wait(probe, timeout, "a layout revision after %d" % revision)


class TrayItem:
    def __init__(self, bus, address):
        self.address = address
        slash = address.index("/")
        self.service, self.path = address[:slash], address[slash:]
        self._bus = bus
        self._props = dbus.Interface(bus.get_object(self.service, self.path, introspect=False), PROPS_IFACE)

    def properties(self):
        """The item's properties; ToolTip and others the item lacks are None."""
        values = {str(k): _plain(v) for k, v in self._props.GetAll(ITEM_IFACE).items()}
        return {name: values.get(name) for name in sorted(set(ITEM_PROPERTIES) | set(values))}

    def icon_file(self):
        """The picture file the host would load: IconThemePath/IconName.png, or IconName if a path."""
        props = self.properties()
        name = props.get("IconName") or ""
        if name.startswith("/"):
            return name
        return "%s/%s.png" % (props.get("IconThemePath") or "", name)

    def menu(self):
        path = self.properties().get("Menu")
        if not path or path == "/":
            raise KeyError("item %s has no menu" % self.address)
        return TrayMenu(self._bus, self.service, path)

    def wait_for_properties(self, predicate, timeout=5.0, what="item properties"):
        def probe():
            props = self.properties()
            return props if predicate(props) else None
        return _wait(probe, timeout, what)


class TrayClient:
    def __init__(self, bus=None):
        self.bus = bus or dbus.SessionBus()

    def items(self):
        watcher = dbus.Interface(self.bus.get_object(WATCHER_NAME, WATCHER_PATH, introspect=False), PROPS_IFACE)
        return [str(i) for i in watcher.Get(WATCHER_IFACE, "RegisteredStatusNotifierItems")]

    def wait_for_item(self, timeout=5.0, index=0):
        """The index-th registered item, once there is one."""
        def probe():
            found = self.items()
            return TrayItem(self.bus, found[index]) if len(found) > index else None
        return _wait(probe, timeout, "a registered tray item")


def main(argv=None):
    parser = argparse.ArgumentParser(description="Read and click tray items on the session bus.")
    parser.add_argument("command", choices=["items", "props", "layout", "click"])
    parser.add_argument("label", nargs="?")
    parser.add_argument("--item", type=int, default=0, help="which registered item (default 0)")
    parser.add_argument("--timeout", type=float, default=5.0)
    args = parser.parse_args(argv)

    client = TrayClient()
    if args.command == "items":
        result = client.items()
    else:
        item = client.wait_for_item(args.timeout, args.item)
        if args.command == "props":
            result = item.properties()
        elif args.command == "layout":
            revision, entries = item.menu().layout()
            result = {"revision": revision, "entries": [e.as_dict() for e in entries]}
        else:
            if args.label is None:
                parser.error("click needs a LABEL")
            result = {"clicked": item.menu().click(args.label)}
    json.dump(result, sys.stdout, ensure_ascii=False, indent=1)
    sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
