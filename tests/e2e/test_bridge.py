"""The command bridge as the site's pages meet it: granted commands answer, the rest are refused."""

import json
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "peers"))
from harness import API, SITE, Desktop, main, set_next_navigation, wait_for  # noqa: E402

OTHER_ORIGIN = API  # another port is another origin
from tray_client import TrayClient  # noqa: E402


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

    def test_frames_of_another_origin_cannot_act_for_the_page(self):
        """A site page frames a page of another origin and a sandboxed frame, and hands them the
        invoke key it read off its own call; neither frame's calls reach the shell."""
        with Desktop(watcher=True) as desktop:
            proc = desktop.launch()
            tray = TrayClient()
            tray.wait_for_item(timeout=60)
            wait_for(lambda: desktop.requests("site", "/"), what="the start page")
            # The watcher's own check at start-up comes first, so that any later request is a page's.
            wait_for(lambda: desktop.requests("update", "/desktop/latest.json"), timeout=30, what="the watcher's check")
            time.sleep(1)
            checks_before = len(desktop.requests("update", "/desktop/latest.json"))
            set_next_navigation(SITE + "/__test/frames-bridge")

            def report(stage):
                for r in desktop.requests("site", "/__test/report"):
                    body = json.loads(r["body"])
                    if body["stage"] == stage:
                        return body
                return None

            frames = wait_for(lambda: report("frames"), timeout=40, what="the frames' report")
            self.assertEqual(frames["own"], {"version": {"ok": "0.1.0"}})
            self.assertTrue(frames["key_read"])
            self.assertEqual(sorted(frames["frames"]), ["other-origin", "sandboxed"])
            for name, results in frames["frames"].items():
                with self.subTest(frame=name):
                    self.assertEqual(results["found"], [], "no invoke object in the frame's own window")
                    self.assertEqual(results["top_internals"], "SecurityError")
                    self.assertEqual(results["calls"], ["unanswered"] * 4)
            self.assertEqual(frames["heard"], [], "the frames' events must not reach the page's listeners")
            # The log keeps the servers' order: nothing reached the update server before the report.
            log = desktop.requests()
            until_report = log[:next(i for i, r in enumerate(log) if r["path"] == "/__test/report")]
            self.assertEqual(sum(r["path"] == "/desktop/latest.json" for r in until_report), checks_before,
                             "the frames' update checks must not reach the updater")
            self.assertEqual(len(tray.items()), 1, "the program's tray must still be there")

            own = wait_for(lambda: report("own"), timeout=30, what="the page's own update check")
            self.assertEqual(own["check"], {"ok": None})  # no manifest published: no update
            self.assertEqual(len(desktop.requests("update", "/desktop/latest.json")), checks_before + 1)

            desktop.stop(proc)
            err = desktop.stderr_of(proc)
            dropped = [l for l in err.splitlines() if "not the origin of the page" in l]
            self.assertEqual(sum(OTHER_ORIGIN in l for l in dropped), 4, err)
            self.assertEqual(sum("`null`" in l for l in dropped), 4, err)
            self.assertEqual(len(dropped), 8, err)
            self.assertNotIn("wrong invoke key", err)


if __name__ == "__main__":
    main()
