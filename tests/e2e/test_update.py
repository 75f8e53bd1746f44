"""Self-update end to end: the program run as an AppImage finds, announces, installs and restarts."""

import json
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "peers"))
from harness import UPDATE_KEY, UPDATES, Desktop, main, settle, sign, wait_for  # noqa: E402
from tray_client import TrayClient  # noqa: E402

UPDATE_ENTRY = "Update available (v1.2.3) \u2014 click to install"


def small_program(path, record, tag):
    """A stand-in for an AppImage: records its tag and arguments, then exits."""
    with open(path, "w") as f:
        f.write("#!/bin/sh\nprintf '%%s\\n' %s \"$@\" > %s\n" % (tag, record))
    os.chmod(path, 0o755)


class SelfUpdate(unittest.TestCase):
    def setUp(self):
        if not os.path.exists(UPDATE_KEY):
            self.skipTest("the loopback build's test key is missing (build with scripts/build-loopback)")

    def prepare(self, desktop, version="1.2.3", package_tag="updated", bad_signature=False):
        self.appimage = os.path.join(desktop.tmp, "apps", "QELM.AppImage")
        os.makedirs(os.path.dirname(self.appimage), exist_ok=True)
        self.record = os.path.join(desktop.tmp, "restarted.txt")
        small_program(self.appimage, self.record, "old")
        with open(self.appimage, "rb") as f:
            self.original = f.read()
        package = os.path.join(desktop.update_dir, "QELM-%s.AppImage" % version)
        small_program(package, self.record, package_tag)
        signature = sign(package)
        if bad_signature:
            with open(package, "a") as f:
                f.write("# changed after signing\n")
        with open(package, "rb") as f:
            self.package = f.read()
        self.write_manifest(desktop, version, os.path.basename(package), signature)

    def write_manifest(self, desktop, version, package_name, signature):
        manifest = {"version": "v" + version, "notes": "test", "pub_date": "2026-12-01T10:00:00Z",
                    "platforms": {"linux-x86_64-appimage": {"url": UPDATES + "/desktop/" + package_name,
                                                            "signature": signature}}}
        with open(os.path.join(desktop.update_dir, "latest.json"), "w") as f:
            json.dump(manifest, f)

    def launch(self, desktop):
        proc = desktop.launch(["--from-test", "two words"], env={"APPIMAGE": self.appimage})
        self.item = TrayClient().wait_for_item(timeout=60)
        menu = self.item.menu()
        menu.wait_for(lambda entries: any(e.text == UPDATE_ENTRY for e in entries), timeout=30,
                      what="the update entry")
        desktop.wait_for_first_poll()
        settle(menu)
        return proc, menu

    def test_update_installs_and_restarts_with_the_same_arguments(self):
        with Desktop(watcher=True) as desktop:
            self.prepare(desktop)
            proc, menu = self.launch(desktop)
            pictures = os.path.dirname(self.item.icon_file())
            menu.click(UPDATE_ENTRY)
            self.assertEqual(proc.wait(timeout=60), 0)
            self.assertFalse(os.path.exists(pictures))
            texts = [(n["summary"], n["body"]) for n in desktop.notifications()]
            self.assertIn(("QELM \u2014 updating", "Downloading v1.2.3\u2026"), texts)
            with open(self.appimage, "rb") as f:
                self.assertEqual(f.read(), self.package)
            wait_for(lambda: os.path.exists(self.record), what="the new program to start")
            with open(self.record) as f:
                self.assertEqual(f.read().splitlines(), ["updated", "--from-test", "two words"])
            # The manifest address names the kind of package asking.
            check = desktop.requests("update", "/desktop/latest.json")[0]
            self.assertTrue(check["target"].endswith("?bundle_type=appimage"), check["target"])

    def test_bad_signature_leaves_the_program_untouched(self):
        with Desktop(watcher=True) as desktop:
            self.prepare(desktop, bad_signature=True)
            proc, menu = self.launch(desktop)
            menu.click(UPDATE_ENTRY)
            wait_for(lambda: any(n["summary"] == "QELM \u2014 updating" for n in desktop.notifications()),
                     what="the download notification")
            wait_for(lambda: desktop.requests("update", "/desktop/QELM-1.2.3.AppImage"), what="the download")
            time.sleep(3)
            self.assertIsNone(proc.poll())
            with open(self.appimage, "rb") as f:
                self.assertEqual(f.read(), self.original)
            self.assertEqual(desktop.notifications()[-1]["summary"], "QELM \u2014 updating")
            self.assertFalse(os.path.exists(self.record))

    def test_no_update_on_the_second_check_shows_the_failure_notification(self):
        with Desktop(watcher=True) as desktop:
            self.prepare(desktop)
            proc, menu = self.launch(desktop)
            with open(os.path.join(desktop.update_dir, "latest.json.status"), "w") as f:
                f.write("204")
            menu.click(UPDATE_ENTRY)
            wait_for(lambda: any(n["body"] == "Couldn't fetch the update. Please try again later."
                                 for n in desktop.notifications()), what="the failure notification")
            note = [n for n in desktop.notifications() if n["body"].startswith("Couldn't")][0]
            self.assertEqual(note["summary"], "QELM")
            self.assertIsNone(proc.poll())
            # The entry stays, so the user can try again.
            self.assertTrue(any(e.text == UPDATE_ENTRY for e in menu.layout()[1]))


if __name__ == "__main__":
    main()
