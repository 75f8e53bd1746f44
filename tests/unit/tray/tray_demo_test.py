#!/usr/bin/python3
"""The tray as a desktop host sees it: tray_demo under Xvfb, registered with a fake
StatusNotifierWatcher on a private session bus, read and clicked over D-Bus.

Usage (ctest runs it inside dbus-run-session): tray_demo_test.py PATH_TO_TRAY_DEMO
"""

import json
import os
import queue
import stat
import subprocess
import sys
import tempfile
import threading
import time

PEERS = os.environ.get("QELM_PEERS_DIR") or os.path.join(os.path.dirname(__file__), "..", "..", "e2e", "peers")
sys.path.insert(0, PEERS)

import gi  # noqa: E402

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

from tray_client import TrayClient  # noqa: E402

FAILURES = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what, flush=True)
    if not condition:
        FAILURES.append(what)


def start_xvfb():
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-nolisten", "tcp", "-screen", "0", "640x480x24"],
                            pass_fds=[write_fd], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as pipe:
        number = pipe.readline().strip()
    if not number:
        xvfb.kill()
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + number


class Demo:
    """tray_demo with its standard output read line by line in the background."""

    def __init__(self, binary, env):
        self.proc = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\n"))

    def next_line(self, timeout=5.0):
        try:
            return self.lines.get(timeout=timeout)
        except queue.Empty:
            raise RuntimeError("tray_demo said nothing for %.1fs" % timeout) from None

    def send(self, command):
        """Sends a command; returns the lines printed before its "ok" (activations, info)."""
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        before = []
        while True:
            line = self.next_line()
            if line == "ok " + command.split()[0]:
                return before
            if line.startswith("error"):
                raise RuntimeError("tray_demo: " + line)
            before.append(line)

    def info(self):
        lines = dict(line.split(" ", 1) for line in self.send("info"))
        return lines["folder"], lines["file"]

    def expect(self, line, timeout=5.0):
        got = self.next_line(timeout)
        check(got == line, "tray_demo printed %r (got %r)" % (line, got))


def labels(entries):
    return [("---" if e.is_separator else e.text) for e in entries]


def pixel(path, x, y):
    picture = GdkPixbuf.Pixbuf.new_from_file(path)
    row = picture.get_rowstride()
    data = picture.get_pixels()
    at = y * row + x * picture.get_n_channels()
    return tuple(data[at:at + 4])


def scenario(demo, client, runtime_dir):
    item = client.wait_for_item(timeout=5)
    check(item.address.split("/", 1)[1].startswith("org/ayatana/NotificationItem/"), "item registered: " + item.address)
    props = item.properties()
    folder, icon = demo.info()
    check(props["Title"] == "QELM", "title QELM")
    check(props["XAyatanaLabel"] == "QELM", "label QELM")
    check(props["Status"] == "Active", "status Active")
    check(props["Id"] == "tray-demo", "id tray-demo")
    check(props["IconAccessibleDesc"] == "Demo — idle", "tooltip kept as the picture's description")
    check(os.path.dirname(folder) == runtime_dir, "icon folder under XDG_RUNTIME_DIR")
    check(stat.S_IMODE(os.stat(folder).st_mode) == 0o700, "icon folder mode 0700")
    check(item.icon_file() == icon and os.path.isfile(icon), "host finds the picture file " + icon)
    check(pixel(icon, 16, 16) == (158, 166, 178, 255) and pixel(icon, 0, 0)[3] == 0, "picture pixels as drawn")

    menu = item.menu()
    revision, entries = menu.layout()
    check(labels(entries) == ["Say hello", "Remember me", "---", "Not now"], "menu labels %s" % labels(entries))
    check([e.enabled for e in entries] == [True, True, True, False], "only 'Not now' disabled")
    check(entries[1].toggle_type == "checkmark" and entries[1].toggle_state == 0, "check entry unchecked")
    check(entries[0].toggle_type == "" and entries[3].toggle_type == "", "plain entries have no toggle")
    check(all(e.visible for e in entries), "all entries visible")

    menu.click("Say hello")
    demo.expect("activated hello")
    # The handler rebuilds the menu from its own record each time, as a program does.
    for expected in (1, 0):
        menu.click("Remember me")
        demo.expect("activated flag")
        revision, entries = menu.wait_for_revision_after(revision)
        entries = menu.wait_for(lambda es: labels(es)[1] == "Remember me" and es[1].toggle_state == expected,
                                what="the rebuilt menu's check to read %d" % expected)
        check(True, "check clicked: the menu rebuilt by the handler shows %d" % expected)

    # A disabled entry reports nothing, even when a peer clicks it over the bus.
    menu.click("Not now")
    check(demo.send("title QELM") == [], "disabled entry clicked over the bus reports nothing")

    # Setting the check from the program is no activation.
    check(demo.send("check flag 1") == [], "programmatic check change reports no activation")
    menu.wait_for(lambda es: es[1].toggle_state == 1, what="the check to be set")
    check(demo.send("check flag 0") == [], "programmatic check change back reports no activation")
    menu.wait_for(lambda es: es[1].toggle_state == 0, what="the check to clear")
    check(True, "programmatic check changes are shown")

    demo.send("icon 255 0 0")
    new_folder, new_icon = demo.info()
    check(new_folder == folder and new_icon != icon, "new picture gets a new file name")
    check(not os.path.exists(icon), "old picture file removed")
    check(os.listdir(folder) == [os.path.basename(new_icon)], "folder holds the current picture only")
    props = item.wait_for_properties(lambda p: p["IconName"] == os.path.basename(new_icon)[:-4], what="new icon")
    check(item.icon_file() == new_icon, "host is told the new picture")
    check(pixel(new_icon, 16, 16) == (255, 0, 0, 255), "new picture is red")

    revision = menu.layout()[0]
    demo.send("menu2")
    _, entries = menu.wait_for_revision_after(revision)
    entries = menu.wait_for(lambda es: labels(es) == ["Other choice", "---", "Second menu", "a_b"], what="the second menu")
    check(True, "set_menu replaces the layout")
    check(entries[0].toggle_type == "checkmark" and entries[0].toggle_state == 1, "second menu's check is on")
    check(entries[3].label == "a__b", "an underscore is text, not an access key (raw %r)" % entries[3].label)
    menu.click("Second menu")
    demo.expect("activated again")
    menu.wait_for(lambda es: labels(es) == ["Say hello", "Remember me", "---", "Not now"],
                  what="the handler to bring the first menu back")
    check(True, "the handler may replace the menu it was chosen from")
    menu.click("Say hello")
    demo.expect("activated hello")

    demo.send("title Other")
    item.wait_for_properties(lambda p: p["Title"] == "Other" and p["XAyatanaLabel"] == "Other", what="new title")
    check(True, "set_title changes title and label")
    demo.send("visible 0")
    item.wait_for_properties(lambda p: p["Status"] == "Passive", what="passive status")
    demo.send("visible 1")
    item.wait_for_properties(lambda p: p["Status"] == "Active", what="active status")
    check(True, "set_visible switches the status")
    return folder


def main():
    binary = sys.argv[1]
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="tray-demo-test-") as scratch:
        runtime_dir = os.path.join(scratch, "runtime")
        os.mkdir(runtime_dir, 0o700)
        record = os.path.join(scratch, "watcher.jsonl")
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime_dir, NO_AT_BRIDGE="1", GTK_A11Y="none", GDK_BACKEND="x11")
        processes = []
        try:
            xvfb, display = start_xvfb()
            processes.append(xvfb)
            env["DISPLAY"] = display
            watcher = subprocess.Popen([sys.executable, os.path.join(PEERS, "fake_status_notifier_watcher.py"), record],
                                       stdout=subprocess.PIPE, text=True, env=env)
            processes.append(watcher)
            check(watcher.stdout.readline().strip() == "ready", "watcher ready")

            demo = Demo(binary, env)
            processes.append(demo.proc)
            demo.expect("ready")
            folder = scenario(demo, TrayClient(), runtime_dir)

            demo.proc.stdin.write("quit\n")
            demo.proc.stdin.flush()
            check(demo.proc.wait(timeout=5) == 0, "tray_demo exits 0")
            check(not os.path.exists(folder), "icon folder removed with the tray")
            deadline = time.monotonic() + 5
            events = []
            while time.monotonic() < deadline:
                with open(record, encoding="utf-8") as f:
                    events = [json.loads(line)["event"] for line in f]
                if "unregistered" in events:
                    break
                time.sleep(0.05)
            check(events == ["registered", "unregistered"], "watcher saw the item come and go: %s" % events)
        except Exception as error:  # a failed wait or a dead peer: report it as a failure
            check(False, "scenario ran to its end (%s: %s)" % (type(error).__name__, error))
        finally:
            for proc in reversed(processes):
                if proc.poll() is None:
                    proc.terminate()
                    try:
                        proc.wait(timeout=3)
                    except subprocess.TimeoutExpired:
                        proc.kill()
                        proc.wait()
    print("took %.1fs" % (time.monotonic() - started))
    if FAILURES:
        print("%d failed: %s" % (len(FAILURES), "; ".join(FAILURES)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
