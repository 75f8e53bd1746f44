"""Start-up, the main window, the desktop token and the start-up notification."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Desktop, main, process_environment, process_name, wait_for  # noqa: E402

TOKEN_UA = re.compile(r"qelmtok/([0-9a-f]{16}) Safari/605\.1\.15$")


def site_root_requests(desktop):
    return [r for r in desktop.requests("site", "/") if r["user_agent"]]


class StartUp(unittest.TestCase):
    def test_window_shown_and_token_in_user_agent_new_each_run(self):
        tokens = []
        for _ in range(2):
            with Desktop() as desktop:
                proc = desktop.launch()
                window = wait_for(lambda: desktop.visible_windows(), what="the main window to be mapped")[0]
                icon = subprocess.run(["xprop", "-id", window, "_NET_WM_ICON"], env=desktop.env(),
                                      capture_output=True, text=True).stdout
                self.assertIn("Icon (32 x 32)", icon[:80])  # the default window icon
                request = wait_for(lambda: site_root_requests(desktop), what="the site's start page")[0]
                ua = request["user_agent"]
                self.assertEqual(len(ua), 129, ua)
                self.assertTrue(ua.startswith("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 "
                                              "(KHTML, like Gecko) QELMDesktop/0.1 qelmtok/"), ua)
                match = TOKEN_UA.search(ua)
                self.assertIsNotNone(match, ua)
                tokens.append(match.group(1))
                self.assertIsNone(proc.poll())
        self.assertNotEqual(tokens[0], tokens[1])

    def test_start_minimized_flag_hides_window_but_page_and_notification_come(self):
        with Desktop() as desktop:
            desktop.write_flag(b" 1\r\n")
            desktop.launch()
            wait_for(lambda: site_root_requests(desktop), what="the site's start page")
            wait_for(lambda: desktop.notifications(), what="the start-up notification")
            self.assertEqual(desktop.visible_windows(), [])

    def test_other_flag_contents_show_the_window(self):
        for content in (b"0", b"11", b"true", b"\xff1"):
            with self.subTest(content=content), Desktop(notifications=False) as desktop:
                desktop.write_flag(content)
                desktop.launch()
                wait_for(lambda: desktop.visible_windows(), what="the main window to be mapped")

    def test_start_up_notification_texts(self):
        with Desktop() as desktop:
            desktop.launch()
            note = wait_for(lambda: desktop.notifications(), what="the start-up notification")[0]
            self.assertEqual(note["summary"], "QELM is live \U0001F3AE")
            self.assertEqual(len(note["summary"].encode("utf-8")), 17)
            self.assertEqual(note["body"],
                             "Tray app running \u2014 you'll get pinged (with sound) when a match kicks off.")
            self.assertEqual(len(note["body"].encode("utf-8")), 75)
            self.assertEqual(note["app_name"], "QELM")

    def test_web_process_runs_without_compositing_whatever_was_inherited(self):
        with Desktop(notifications=False) as desktop:
            proc = desktop.launch(env={"WEBKIT_DISABLE_COMPOSITING_MODE": "0"})
            wait_for(lambda: site_root_requests(desktop), what="the site's start page")
            web = wait_for(lambda: [p for p in desktop.descendants(proc.pid) if process_name(p).startswith("WebKitWebProces")],
                           what="the web process")
            self.assertEqual(process_environment(web[0]).get("WEBKIT_DISABLE_COMPOSITING_MODE"), "1")

    def test_failed_setup_hook_reports_and_exits_101(self):
        if os.geteuid() != 0 or subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode != 0:
            self.skipTest("needs root and mount namespaces")
        with Desktop() as desktop, tempfile.NamedTemporaryFile() as empty:
            # The random device runs dry at once in a private mount namespace.
            wrapper = ["unshare", "-m", "sh", "-c", 'mount --bind "$0" /dev/urandom && exec "$@"', empty.name]
            proc = desktop.launch(wrapper=wrapper)
            proc.wait(timeout=60)
            err = desktop.stderr_of(proc)
            self.assertEqual(proc.returncode, 101, err)
            self.assertIn("Failed to setup app: error encountered during setup hook: failed to fill whole buffer", err)
            self.assertEqual(desktop.requests("site"), [])
            self.assertEqual(desktop.notifications(), [])
            self.assertEqual(desktop.visible_windows(), [])


if __name__ == "__main__":
    main()
