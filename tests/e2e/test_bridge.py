"""The command bridge as the site's pages meet it: granted commands answer, the rest are refused."""

import json
import os
import sys
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "peers"))
from harness import API, SITE, Desktop, main, wait_for  # noqa: E402
from tray_client import TrayClient  # noqa: E402


def set_next_navigation(address):
    request = urllib.request.Request(API + "/__control/navigation", data=address.encode(), method="PUT")
    urllib.request.urlopen(request, timeout=5).close()


class Bridge(unittest.TestCase):
    def test_site_page_calls(self):
        with Desktop(watcher=True) as desktop:
            proc = desktop.launch()
            item = TrayClient().wait_for_item(timeout=60)
            wait_for(lambda: desktop.requests("site", "/"), what="the start page")
            icon_before = item.icon_file()
            set_next_navigation(SITE + "/__test/bridge")
            report = wait_for(lambda: desktop.requests("site", "/__test/report"), timeout=30, what="the page's report")
            results = json.loads(report[0]["body"])
            self.assertTrue(results["internals"])
            self.assertEqual(results["namespaces"],
                             ["app", "core", "event", "window", "autostart", "notification", "updater"])
            self.assertEqual(results["version"], {"ok": "0.1.0"})
            self.assertEqual(results["name"], {"ok": "QELM"})
            self.assertEqual(results["set_tray_state"], {"error": "Command set_tray_state not allowed by ACL"})
            self.assertEqual(results["notify"], {"error": "Command plugin:notification|notify not allowed by ACL"})
            self.assertEqual(results["autostart"], {"error": "Command plugin:autostart|enable not allowed by ACL"})
            self.assertEqual(results["no_such_service"], {"error": "Command plugin:nothing|version not allowed by ACL"})
            self.assertEqual(results["channel_data"], {"error": "no channel data with id 7"})  # passed the gate
            self.assertEqual(results["wrong_key"], "unanswered")
            self.assertEqual(item.icon_file(), icon_before, "the tray must not change")
            desktop.stop(proc)
            err = desktop.stderr_of(proc)
            lines = [l for l in err.splitlines() if "wrong invoke key" in l]
            self.assertEqual(len(lines), 1, err)
            self.assertIn("not-the-key", lines[0])


if __name__ == "__main__":
    main()
