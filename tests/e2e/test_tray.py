"""The tray as a desktop sees it: its item, picture and menu over D-Bus, following the service."""

import os
import signal
import subprocess
import sys
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "peers"))
from harness import API, APP_IDENTIFIER, SOURCE_DIR, Desktop, main, settle, wait_for  # noqa: E402
from tray_client import TrayClient  # noqa: E402

BASE_MENU = [
    ("Open QELM", "standard"), ("", "separator"), ("Games", "standard"), ("Wagers", "standard"),
    ("Ranks", "standard"), ("Clans", "standard"), ("Profile", "standard"), ("Wallet", "standard"),
    ("", "separator"), ("Start on boot", "standard"), ("Start minimized to tray", "standard"), ("", "separator"),
    ("QELM v0.1.0", "standard"), ("Quit", "standard"),
]
YELLOW_MENU = BASE_MENU[:8] + [("", "separator"), ("Cancel open wager", "standard")] + BASE_MENU[8:]


def set_tray_state(state):
    request = urllib.request.Request(API + "/__control/tray-state", data=state.encode(), method="PUT")
    urllib.request.urlopen(request, timeout=5).close()


def shape(entries):
    return [(e.text, e.type) for e in entries if e.visible]


def same_picture(path, reference):
    """True when the two PNG files hold the same pixels."""
    result = subprocess.run(["compare", "-metric", "AE", path, reference, "null:"], capture_output=True, text=True)
    return result.returncode == 0


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def tray_picture(colour):
    return os.path.join(SOURCE_DIR, "icons", "tray-%s.png" % colour)


class Tray(unittest.TestCase):
    def start(self, desktop, **launch):
        proc = desktop.launch(**launch)
        item = TrayClient().wait_for_item(timeout=60)
        return proc, item, item.menu()

    def test_look_and_menu_follow_the_polled_state(self):
        with Desktop(watcher=True) as desktop:
            _, item, menu = self.start(desktop)
            props = item.wait_for_properties(lambda p: p.get("Title") == "QELM", what="the title")
            self.assertEqual(props["XAyatanaLabel"], "QELM")
            entries = menu.wait_for(lambda e: shape(e) == BASE_MENU, what="the gray menu")
            version = [e for e in entries if e.text == "QELM v0.1.0"][0]
            self.assertFalse(version.enabled)
            checks = [e for e in entries if e.toggle_type == "checkmark"]
            self.assertEqual([(e.text, e.toggle_state) for e in checks],
                             [("Start on boot", 0), ("Start minimized to tray", 0)])
            wait_for(lambda: same_picture(item.icon_file(), tray_picture("gray")), what="the gray picture")
            folder = os.path.dirname(item.icon_file())
            self.assertEqual(os.stat(folder).st_mode & 0o777, 0o700)

            for state, colour, expected in (("green", "green", BASE_MENU), ("yellow", "yellow", YELLOW_MENU),
                                            ("red", "red", BASE_MENU), ("blue", "gray", BASE_MENU)):
                with self.subTest(state=state):
                    set_tray_state(state)
                    wait_for(lambda: same_picture(item.icon_file(), tray_picture(colour)), timeout=15,
                             what="the %s picture" % colour)
                    menu.wait_for(lambda e: shape(e) == expected, what="the %s menu" % state)
            # Old pictures are removed as new ones come.
            self.assertEqual(len([f for f in os.listdir(folder) if f.endswith(".png")]), 1)

            # The same answer on every poll changes nothing.
            revision = menu.layout()[0]
            time.sleep(7)
            self.assertEqual(menu.layout()[0], revision)

    def test_menu_commands(self):
        with Desktop(watcher=True) as desktop:
            desktop.write_flag(b"1")
            proc, item, menu = self.start(desktop)
            menu.wait_for(lambda e: shape(e) == BASE_MENU, what="the menu")
            desktop.wait_for_first_poll()
            settle(menu)
            self.assertEqual(desktop.visible_windows(), [])

            menu.click("Open QELM")
            wait_for(lambda: desktop.visible_windows(), what="the window to be shown")

            menu.click("Games")
            wait_for(lambda: desktop.requests("site", "/games"), what="the games page")

            set_tray_state("yellow")
            menu.wait_for(lambda e: shape(e) == YELLOW_MENU, timeout=15, what="the yellow menu")
            settle(menu)
            menu.click("Cancel open wager")
            wait_for(lambda: desktop.requests("site", "/my-wagers"), what="the my-wagers page")

            entry_file = os.path.join(desktop.config_home, "autostart", "QELM.desktop")
            menu.click("Start on boot")
            wait_for(lambda: os.path.exists(entry_file), what="the autostart entry")
            with open(entry_file) as f:
                exec_lines = [line for line in f.read().splitlines() if line.startswith("Exec=")]
            self.assertEqual(len(exec_lines), 1)
            self.assertIn(os.path.realpath(os.environ["QELM_BINARY"]), exec_lines[0])
            menu.wait_for(lambda e: menu.find("Start on boot").toggle_state == 1, what="the checked entry")
            menu.click("Start on boot")
            wait_for(lambda: not os.path.exists(entry_file), what="the autostart entry to go")
            menu.wait_for(lambda e: menu.find("Start on boot").toggle_state == 0, what="the unchecked entry")

            flag = os.path.join(desktop.config_home, APP_IDENTIFIER, "start-minimized")
            menu.click("Start minimized to tray")
            wait_for(lambda: read_bytes(flag) == b"0", what="the flag to be 0")
            menu.wait_for(lambda e: menu.find("Start minimized to tray").toggle_state == 0, what="unchecked")
            menu.click("Start minimized to tray")
            wait_for(lambda: read_bytes(flag) == b"1", what="the flag to be 1")
            menu.wait_for(lambda e: menu.find("Start minimized to tray").toggle_state == 1, what="checked")

            folder = os.path.dirname(item.icon_file())
            self.assertTrue(os.path.isdir(folder))
            menu.click("Quit")
            self.assertEqual(proc.wait(timeout=15), 0)
            # No picture folder of this run or any other is left in the runtime folder.
            self.assertFalse(os.path.exists(folder))
            self.assertEqual([f for f in os.listdir(desktop.runtime_dir) if f.startswith("qelm-tray-icons-")], [])

    def test_end_of_session_signals_end_the_program_as_quit_does(self):
        """The desktop's SIGTERM at log-out, a SIGHUP or a Ctrl+C: status 0, the tray's picture
        folder gone and nothing of the program left in the runtime folder."""
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name), Desktop(watcher=True) as desktop:
                before = set(os.listdir(desktop.runtime_dir))
                proc, item, menu = self.start(desktop)
                menu.wait_for(lambda e: shape(e) == BASE_MENU, what="the menu")
                folder = os.path.dirname(item.icon_file())
                self.assertTrue(os.path.isdir(folder))
                proc.send_signal(sig)
                self.assertEqual(proc.wait(timeout=15), 0)
                self.assertFalse(os.path.exists(folder))
                # dconf's and the accessibility bus's folders belong to the desktop's own services.
                left = sorted(set(os.listdir(desktop.runtime_dir)) - before - {"dconf", "at-spi"})
                self.assertEqual(left, [])


if __name__ == "__main__":
    main()
