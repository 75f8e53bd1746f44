"""The shell's page commands as the site's page calls them: real windows, trays and updater."""

import json
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "peers"))
from harness import (APP_IDENTIFIER, SITE, UPDATE_KEY, UPDATES, Desktop, main, set_next_navigation,  # noqa: E402
                     sign, wait_for)
from tray_client import TrayClient  # noqa: E402

import dbus  # noqa: E402  (importable once tray_client has set up Debian's python3-dbus)


def write_update(update_dir, version):
    """A package signed with the build's test key, and the manifest that offers it."""
    package = os.path.join(update_dir, "QELM.AppImage")
    with open(package, "w") as f:
        f.write("#!/bin/sh\nexit 0\n")
    signature = sign(package) if os.path.exists(UPDATE_KEY) else "unused"
    manifest = {"version": "v" + version, "notes": "from the test", "pub_date": "2026-12-01T10:00:00Z",
                "platforms": {"linux-x86_64": {"url": UPDATES + "/desktop/QELM.AppImage", "signature": signature}}}
    with open(os.path.join(update_dir, "latest.json"), "w") as f:
        json.dump(manifest, f)
    return os.path.getsize(package)


def gone(item):
    try:
        item.properties()
        return False
    except dbus.exceptions.DBusException:
        return True


class PageApi(unittest.TestCase):
    def test_site_page_uses_the_granted_commands(self):
        with Desktop(watcher=True) as desktop:
            package_size = write_update(desktop.update_dir, "1.2.3")
            proc = desktop.launch()
            client = TrayClient()
            own_tray = client.wait_for_item(timeout=30)
            wait_for(lambda: desktop.requests("site", "/"), what="the start page")
            set_next_navigation(SITE + "/__test/page-api")
            reports = wait_for(lambda: desktop.requests("site", "/__test/report"), timeout=40, what="the page's report")
            r = json.loads(reports[0]["body"])

            self.assertEqual(r["version"], {"ok": "0.1.0"})
            self.assertEqual(r["name"], {"ok": "QELM"})
            self.assertEqual(r["identifier"], {"ok": APP_IDENTIFIER})
            self.assertEqual(r["join"], {"ok": "a/c"})
            self.assertEqual(r["normalize"], {"ok": "/x/y"})
            self.assertEqual(r["title"], {"ok": "QELM"})
            self.assertEqual(r["scale_factor"], {"ok": 1})
            self.assertEqual(r["inner_size"], {"ok": {"width": 1200, "height": 820}})

            self.assertIn("ok", r["listen"])
            self.assertEqual(r["emit"], {"ok": None})
            self.assertEqual(r["heard"], {"event": "page-test", "id": r["listen"]["ok"], "payload": {"n": 7}})
            # JSON's numbers as the page's numbers hold them, every character, the nesting, and
            # "__proto__" as a key of its own (not the payload's prototype).
            values = r["values"]
            self.assertEqual(values.get("payload"), {
                "big": 9007199254740992, "huge": 18446744073709552000, "low": -9223372036854776000,
                "frac": 0.1, "tiny": 5e-324, "text": "\u00e9 \u2713 \U0001f600 \u2028\u2029 \u0000 \"q\" \\ </script>",
                "nested": {"list": [1, [2, {"deep": None}], True, False], "empty": {}, "none": []},
                "__proto__": {"polluted": True}}, values)
            self.assertEqual((values["own_proto"], values["polluted"]), (True, False))

            self.assertEqual(r["image_size"], {"ok": {"width": 2, "height": 1}})
            self.assertEqual(r["image_rgba"], {"ok": [255, 0, 0, 255, 0, 255, 0, 128]})
            self.assertEqual(r["image_from_path"],
                             {"error": "this command takes file paths only from the shell's own pages"})

            open_item, check_item = r["open_item"]["ok"], r["check_item"]["ok"]
            self.assertEqual(r["items"], {"ok": [{"rid": open_item["rid"], "id": "open", "kind": "MenuItem"},
                                                 {"rid": check_item["rid"], "id": "flag", "kind": "Check"}]})
            self.assertEqual(r["item_text"], {"ok": "Open"})
            self.assertEqual(r["is_checked"], {"ok": True})

            self.assertEqual(r["webviews"], {"ok": [{"windowLabel": "main", "label": "main"}]})
            self.assertEqual(r["webview_size"], {"ok": {"width": 1200, "height": 820}})
            self.assertEqual(r["devtools"], {"error": "the developer tools are only available in debug builds"})
            self.assertEqual(r["windows"], {"ok": ["main"]})
            self.assertEqual(r["is_visible"], {"ok": True})
            self.assertEqual(r["is_resizable"], {"ok": True})
            monitor = r["primary_monitor"]["ok"]
            self.assertEqual((monitor["size"], monitor["position"], monitor["scaleFactor"]),
                             ({"width": 1600, "height": 1000}, {"x": 0, "y": 0}, 1))
            self.assertEqual(r["monitor_from_point"], {"ok": None})
            self.assertIn(r["theme"]["ok"], ("light", "dark"))
            self.assertEqual(r["activity_name"], {"error": "this command is only available on Android"})
            self.assertEqual(r["no_window"], {"error": "window `nowhere` not found"})
            self.assertEqual(r["resolve_home"], {"ok": os.path.join(desktop.home, "x", "y")})
            self.assertIn("must not leave the directory", r["resolve_escape"]["error"])
            self.assertEqual(r["popup"], {"ok": None})
            self.assertEqual(r["window_menu"], {"ok": None})
            # The menu bar takes its room from the web view; the window keeps its size.
            self.assertEqual(r["size_with_bar"], {"ok": {"width": 1200, "height": 820}})
            self.assertEqual(r["nsapp"], {"error": "this command is only available on macOS"})
            self.assertEqual(r["close_image"], {"ok": None})
            self.assertEqual(r["closed_image"], {"error": "resource id %d is invalid" % r["image_new"]["ok"]})

            self.assertEqual(r["tray"]["ok"]["id"], "page-test-tray")
            self.assertEqual(r["tray_by_id"], {"ok": r["tray"]["ok"]["rid"]})
            self.assertEqual(r["tray_temp_dir"], {"error": "this command takes file paths only from the shell's own pages"})
            # The program's own tray is out of the pages' reach.
            self.assertEqual(r["program_tray"], {"ok": None})
            self.assertIn("error", r["program_tray_remove"])

            update = r["update"]["ok"]
            self.assertEqual((update["version"], update["currentVersion"], update["body"]), ("1.2.3", "0.1.0", "from the test"))
            self.assertEqual(r["install_early"], {"error": "the update has not been downloaded; download it first"})
            self.assertIn("pages cannot set the updater's `proxy`", r["steer"]["error"])
            if os.path.exists(UPDATE_KEY):
                self.assertEqual(r["download"], {"ok": None})
                self.assertTrue(r["download_ended"])
                self.assertEqual(r["progress"], [{"event": "Started", "data": {"contentLength": package_size}},
                                                 {"event": "Progress", "data": {"chunkLength": package_size}},
                                                 {"event": "Finished"}])
                # Verified, but this run is no AppImage, deb or rpm: nothing to replace.
                self.assertIn("error", r["install"])
            self.assertEqual(r["autostart"], {"error": "Command plugin:autostart|enable not allowed by ACL"})

            # The page's tray is a second indicator beside the program's, with the page's menu.
            page_tray = client.wait_for_item(timeout=10, index=1)
            self.assertEqual(page_tray.properties()["Id"], "page-test-tray")
            self.assertEqual(own_tray.properties()["Id"], "qelm-tray")
            menu = page_tray.menu()
            entries = menu.wait_for(lambda e: [x.text for x in e] == ["Open", "Flag"], what="the page's tray menu")
            self.assertEqual(entries[1].toggle_state, 1)
            menu.click("Open")
            # A window event reaches the page's listener, in physical pixels.
            window = wait_for(lambda: desktop.visible_windows(), what="the window")[0]
            subprocess.run(["xdotool", "windowsize", window, "1000", "700"], env=desktop.env(), check=True)
            set_next_navigation("remove-tray")
            reports = wait_for(lambda: desktop.requests("site", "/__test/report")[1:], timeout=40, what="the second report")
            second = json.loads(reports[0]["body"])
            self.assertEqual(second["clicked"], "open")
            self.assertEqual(second["clicks"], ["open"])
            self.assertEqual(second["resized"], {"event": "desktop://resize", "id": r["listen_resize"]["ok"],
                                                 "payload": {"width": 1000, "height": 700}})
            self.assertEqual(second["removed"], {"ok": None})
            self.assertEqual(second["after"], {"ok": None})
            wait_for(lambda: gone(page_tray), what="the page's tray to leave the bus")
            self.assertFalse(gone(own_tray))

            # The page's web notification reached no desktop notification server.
            time.sleep(0.5)
            self.assertEqual(len(desktop.notifications()), 1, desktop.notifications())
            self.assertIsNone(proc.poll())
            desktop.stop(proc)


if __name__ == "__main__":
    main()
