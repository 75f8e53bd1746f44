"""Window rules and second launch: close hides, other schemes go to xdg-open, launches hand over."""

import contextlib
import json
import os
import stat
import subprocess
import sys
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "peers"))
from tray_client import TrayClient  # noqa: E402
from harness import API, APP_IDENTIFIER, SITE, Desktop, main, set_next_navigation, wait_for  # noqa: E402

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


@contextlib.contextmanager
def showing_the_start_page_with_a_fake_opener():
    """A desktop whose program has loaded its start page, with install_fake_xdg_open's opener:
    yields the desktop and the opener's record."""
    with Desktop() as desktop:
        record = install_fake_xdg_open(desktop)
        desktop.launch()
        wait_for(lambda: desktop.requests("site", "/"), what="the start page")
        yield desktop, record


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
        with showing_the_start_page_with_a_fake_opener() as (desktop, record):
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
        with showing_the_start_page_with_a_fake_opener() as (desktop, record):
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

    def test_plugin_elements_of_other_schemes_never_start_the_opener(self):
        """<object> and <embed> of custom, smb:, steam:, ipc: and app: addresses, and of an http
        address that redirects to a custom scheme, in the page, in a sandboxed srcdoc frame and
        in a frame of another origin: none reaches the opener."""
        with showing_the_start_page_with_a_fake_opener() as (desktop, record):
            set_next_navigation(SITE + "/__test/plugins")
            report = wait_for(lambda: desktop.requests("site", "/__test/report"), timeout=40, what="the page's report")
            self.assertGreater(json.loads(report[0]["body"])["planted"], 0)
            self.assertTrue(desktop.requests("api", "/__test/plugins-framed"), "the other origin's frame loaded")
            self.assertEqual(len(desktop.requests("api", "/__test/plugins.js")), 2, "the page and the srcdoc frame ran it")
            # Each of the three planted its elements of the redirecting address; WebKit fetched at
            # least one before the redirect's target was refused.
            self.assertTrue(desktop.requests("site", "/__test/redirect"), "the redirecting address was asked")
            time.sleep(3)
            self.assertEqual(recorded_calls(record), [], "no plug-in element may start the opener")

    def test_downloads_take_a_free_name_beside_a_file_already_there(self):
        with Desktop() as desktop:
            downloads = os.path.join(desktop.home, "Downloads")
            os.makedirs(downloads)
            thesis = os.path.join(downloads, "thesis.pdf")
            with open(thesis, "wb") as f:
                f.write(b"the only copy of a thesis")
            desktop.launch()
            wait_for(lambda: desktop.requests("site", "/"), what="the start page")

            def download(body, **extra):
                query = urllib.parse.urlencode(dict(name="thesis.pdf", body=body, **extra))
                set_next_navigation(SITE + "/__test/download?" + query)

            def read(name):
                with open(os.path.join(downloads, name), "rb") as f:
                    return f.read()

            def holds(name, data):
                return lambda: os.path.exists(os.path.join(downloads, name)) and read(name) == data

            download("served bytes 1")
            wait_for(holds("thesis (1).pdf", b"served bytes 1"), timeout=30, what="the first download")
            download("served bytes 2")
            wait_for(holds("thesis (2).pdf", b"served bytes 2"), timeout=30, what="the second download")
            # A download that fails half-way takes its own partial file along, nothing else.
            download("x" * 64, cut="10")
            wait_for(lambda: len(desktop.requests("site", "/__test/download")) == 3, what="the failing download")
            time.sleep(4)
            self.assertEqual(sorted(os.listdir(downloads)), ["thesis (1).pdf", "thesis (2).pdf", "thesis.pdf"])
            self.assertEqual(read("thesis.pdf"), b"the only copy of a thesis")
            self.assertNotIn("thesis.pdf", os.listdir(desktop.home), "downloads never land in the home folder")

    def test_new_windows_from_a_click_open_where_a_player_looks(self):
        """A target=_blank link and a window.open button, each clicked for real: a site page loads
        in the window, an outside page goes to the opener. Tried without a click, nothing opens."""
        with showing_the_start_page_with_a_fake_opener() as (desktop, record):
            window = wait_for(lambda: desktop.visible_windows(), what="the main window")[0]
            outside = API + "/__test/outside"
            # The top half of the page is the link, the bottom half the button.
            for what, y in (("link", 200), ("button", 600)):
                for address, in_window in ((SITE + "/games?via=" + what, True), (outside + "?via=" + what, False)):
                    with self.subTest(what=what, address=address):
                        ready = len(desktop.requests("site", "/__test/report"))
                        unasked = SITE + "/wallet?unasked=" + what
                        set_next_navigation(SITE + "/__test/new-windows?" + urllib.parse.urlencode(
                            {"to": address, "unasked": unasked}))
                        wait_for(lambda: len(desktop.requests("site", "/__test/report")) > ready, timeout=30,
                                 what="the test page")
                        time.sleep(1)
                        subprocess.run(["xdotool", "mousemove", "--window", window, "300", str(y), "click", "1"],
                                       env=desktop.env(), check=True)
                        if in_window:
                            wait_for(lambda: [r for r in desktop.requests("site", "/games")
                                              if r["target"] == "/games?via=" + what], what="the site page to load")
                        else:
                            wait_for(lambda: [address] in recorded_calls(record), what="the opener to get it")
                        time.sleep(1)
                        self.assertEqual(desktop.requests("api", "/__test/outside"), [], "outside pages never load here")
                        self.assertEqual([c for c in recorded_calls(record) if "unasked" in c[0]], [])
                        self.assertEqual([r for r in desktop.requests("site", "/wallet") if "unasked" in r["target"]], [])
            self.assertEqual(sorted(c[0] for c in recorded_calls(record)), [outside + "?via=button", outside + "?via=link"])
            self.assertEqual(len(desktop.visible_windows()), 1)


if __name__ == "__main__":
    main()
