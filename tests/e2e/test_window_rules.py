"""Window rules and second launch: close hides, other schemes go to xdg-open, launches hand over."""

import json
import os
import stat
import subprocess
import sys
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "peers"))
from tray_client import TrayClient  # noqa: E402
from harness import API, APP_IDENTIFIER, SITE, Desktop, main, wait_for  # noqa: E402

BUS_NAME = APP_IDENTIFIER + ".SingleInstance"
OBJECT_PATH = "/" + BUS_NAME.replace(".", "/").replace("-", "_")


def install_fake_xdg_open(desktop):
    """An xdg-open first on PATH that records its arguments as one JSON line each call."""
    record = os.path.join(desktop.tmp, "xdg-open.jsonl")
    script = os.path.join(desktop.fake_bin, "xdg-open")
    with open(script, "w") as f:
        f.write("#!/usr/bin/python3\nimport json, sys\nwith open(%r, 'a') as f:\n"
                "    f.write(json.dumps(sys.argv[1:]) + '\\n')\n" % record)
    os.chmod(script, os.stat(script).st_mode | stat.S_IXUSR)
    return record


def recorded_calls(path):
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [json.loads(line) for line in f if line.strip()]


class WindowRules(unittest.TestCase):
    def test_close_hides_and_second_launch_shows_again(self):
        with Desktop(window_manager=True) as desktop:
            first = desktop.launch()
            wait_for(lambda: desktop.visible_windows(), what="the main window")
            wait_for(lambda: desktop.requests("site", "/"), what="the start page")
            loads = len(desktop.requests("site"))
            subprocess.run(["wmctrl", "-c", "QELM"], env=desktop.env(), check=True)
            wait_for(lambda: not desktop.visible_windows(), what="the window to be hidden")
            time.sleep(1)
            self.assertIsNone(first.poll())
            self.assertEqual(len(desktop.requests("site")), loads, "the page must stay loaded, not reload")

            notes_before = len(desktop.notifications())
            second = desktop.launch(["--ignored", "arg"])
            self.assertEqual(second.wait(timeout=30), 0)
            wait_for(lambda: desktop.visible_windows(), what="the window to be shown again")
            self.assertEqual(len(desktop.notifications()), notes_before)
            self.assertEqual(len(desktop.requests("site")), loads)

    def test_three_launches_hand_over_and_exit_zero(self):
        with Desktop(window_manager=True, watcher=True) as desktop:
            desktop.launch()
            wait_for(lambda: desktop.visible_windows(), what="the main window")
            wait_for(lambda: desktop.notifications(), what="the start-up notification")
            tray = TrayClient()
            tray.wait_for_item(timeout=60)
            for _ in range(3):
                subprocess.run(["wmctrl", "-c", "QELM"], env=desktop.env(), check=True)
                wait_for(lambda: not desktop.visible_windows(), what="the window to be hidden")
                launch = desktop.launch()
                self.assertEqual(launch.wait(timeout=30), 0)
                wait_for(lambda: desktop.visible_windows(), what="the window to come back")
            self.assertEqual(len(desktop.notifications()), 1)
            self.assertEqual(len(tray.items()), 1, "the launches must make no tray icon of their own")
            self.assertEqual(len(desktop.visible_windows()), 1)

    def test_execute_callback_over_the_bus_shows_the_window(self):
        with Desktop(window_manager=True) as desktop:
            desktop.write_flag(b"1")
            desktop.launch()
            wait_for(lambda: desktop.requests("site", "/"), what="the start page")
            self.assertEqual(desktop.visible_windows(), [])
            wait_for(lambda: subprocess.run(
                ["gdbus", "call", "--session", "--dest", BUS_NAME, "--object-path", OBJECT_PATH, "--method",
                 "org.SingleInstance.DBus.ExecuteCallback", "['qelm-desktop', '--x']", "/tmp"],
                env=desktop.env(), capture_output=True).returncode == 0, what="the bus call to succeed")
            wait_for(lambda: desktop.visible_windows(), what="the window to be shown")

    def test_other_schemes_go_to_xdg_open_and_the_page_stays(self):
        with Desktop() as desktop:
            record = install_fake_xdg_open(desktop)
            desktop.launch()
            wait_for(lambda: desktop.requests("site", "/"), what="the start page")
            for address in ("mailto:someone@example.org", "qelm-custom:open?x=1"):
                with self.subTest(address=address):
                    before = len(desktop.requests("site"))
                    set_next_navigation(address)
                    wait_for(lambda: [address] in recorded_calls(record), what="xdg-open to get " + address)
                    time.sleep(0.5)
                    self.assertEqual(desktop.requests("site")[before:], [], "the page must stay where it was")
            # http and https addresses load in the window itself.
            set_next_navigation(SITE + "/clans")
            wait_for(lambda: desktop.requests("site", "/clans"), what="the clans page")
            self.assertEqual(len(recorded_calls(record)), 2)

    def test_frames_never_start_the_opener(self):
        """Frame-local and site frames load; frames that try other schemes, by src, by their own
        script, a click, a refresh, a redirect, a link's target or from another origin, come to
        nothing; the page's own navigation to mailto: still reaches the opener, once."""
        with Desktop() as desktop:
            record = install_fake_xdg_open(desktop)
            desktop.launch()
            wait_for(lambda: desktop.requests("site", "/"), what="the start page")
            set_next_navigation(SITE + "/__test/frames-navigation")
            report = wait_for(lambda: desktop.requests("site", "/__test/report"), timeout=40, what="the page's report")
            results = json.loads(report[0]["body"])
            for name in ("blank", "srcdoc", "data", "blob", "site"):
                self.assertIn(name, results["loaded"], name + " frame must load")
            self.assertEqual(results["srcdoc"], "srcdoc frame")
            self.assertEqual(results["blob"], "blob frame")
            self.assertTrue(results["site"])
            self.assertEqual(results["blank"], "about:blank")
            self.assertTrue(desktop.requests("api", "/__test/framed-navigates"), "the other origin's frame loaded")
            self.assertTrue(desktop.requests("site", "/__test/redirect"), "the redirecting frame loaded")
            self.assertEqual(recorded_calls(record), [], "no frame may start the opener")

            set_next_navigation("mailto:top@example.org")
            wait_for(lambda: recorded_calls(record), what="the page's own mailto: to reach the opener")
            time.sleep(1)
            self.assertEqual(recorded_calls(record), [["mailto:top@example.org"]])


def set_next_navigation(address):
    """The site's pages pick this up and assign it to their location, as a link click would."""
    request = urllib.request.Request(API + "/__control/navigation", data=address.encode(), method="PUT")
    urllib.request.urlopen(request, timeout=5).close()


if __name__ == "__main__":
    main()
